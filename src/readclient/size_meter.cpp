#include "readclient/size_meter.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "model/protected_file_names.h"
#include "platform/file_url.h"
#include "platform/scan_control.h"
#include "readclient/read_inventory.h"
#include "readclient/read_texts.h"
#include "readcore/summary_walker.h"

namespace tidvane {

namespace StorageMeter {

namespace {

// An item that is no folder has nothing to walk: the worker would only read
// its status and judge its name, which is done here without starting a
// process (a removal of many small files measures each one again). Nothing
// for a folder, or when the item cannot be read: the worker says why.
std::optional<StorageMeasurement> measureSingleItem(const std::string& path) {
    const std::string standardized = platform::standardizePath(path);
    struct stat status {};
    if (::lstat(standardized.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
    static const std::set<std::string, std::less<>> sensitiveNames(protectedFileNames().begin(),
                                                                   protectedFileNames().end());
    const auto sensitivity =
        SummaryWalker::nameSensitivity(platform::lastPathComponent(standardized), sensitiveNames);
    StorageMeasurement measurement;
    if (S_ISREG(status.st_mode)) {
        measurement.allocatedBytes = static_cast<std::int64_t>(status.st_blocks) * 512;
        measurement.logicalBytes = static_cast<std::int64_t>(status.st_size);
    }
    measurement.complete = true;
    measurement.containsProtectedContent = sensitivity.isProtected;
    measurement.containsSecrets = sensitivity.isSecret;
    return measurement;
}

}  // namespace

StorageMeasurement measure(const std::string& path, std::int64_t maxEntries, double timeLimitSeconds,
                           const ReadContext& context) {
    if (auto single = measureSingleItem(path)) return *single;
    const ScanControl control;
    const auto inventory = ReadInventory::create(context);
    const auto summaries =
        inventory->summarize({path}, ReadBudget{timeLimitSeconds, timeLimitSeconds, maxEntries}, control);
    if (const auto found = summaries.find(platform::standardizePath(path)); found != summaries.end()) {
        return found->second;
    }
    StorageMeasurement missing;
    missing.issues.push_back(texts::missingResult(path));
    return missing;
}

}  // namespace StorageMeter

namespace StorageDirectory {

namespace {
constexpr double listingSeconds = 6;
constexpr std::int64_t listingEntries = 500'000;
}  // namespace

StorageDirectoryListing list(const std::string& path, const ReadContext& context) {
    const ScanControl control;
    const auto inventory = ReadInventory::create(context);
    const ReadJournal journal = inventory->collect(
        {path}, ReadMode::list, ReadBudget{listingSeconds, listingSeconds, listingEntries}, control);

    const std::string folder = platform::standardizePath(path);
    StorageDirectoryListing listing;
    for (const auto& [entryPath, entry] : journal.entries) {
        if (entryPath != folder && ReadJournal::parent(entryPath) == folder) listing.children.push_back(entryPath);
    }
    std::sort(listing.children.begin(), listing.children.end());
    if (!journal.listed.contains(folder) || !journal.errors.empty()) {
        listing.issue = std::string(texts::listingIssuePrefix) + path;
    }
    return listing;
}

}  // namespace StorageDirectory

}  // namespace tidvane
