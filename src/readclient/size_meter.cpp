#include "readclient/size_meter.h"

#include <algorithm>

#include "platform/file_url.h"
#include "readclient/read_inventory.h"
#include "readclient/read_texts.h"
#include "platform/scan_control.h"

namespace tidvane {

namespace StorageMeter {

StorageMeasurement measure(const std::string& path, std::int64_t maxEntries, double timeLimitSeconds,
                           const ReadContext& context) {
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
    const ReadJournal journal =
        inventory->collect({path}, "list", ReadBudget{listingSeconds, listingSeconds, listingEntries}, control);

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
