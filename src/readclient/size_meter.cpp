#include "readclient/size_meter.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include "model/protected_file_names.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/scan_control.h"
#include "readclient/read_inventory.h"
#include "readclient/read_texts.h"
#include "readcore/summary_stream.h"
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
    struct statx status {};
    if (::statx(AT_FDCWD, standardized.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, platform::obstacleStatusMask,
                &status) != 0 ||
        S_ISDIR(status.stx_mode)) {
        return std::nullopt;
    }
    static const std::set<std::string, std::less<>> sensitiveNames(protectedFileNames().begin(),
                                                                   protectedFileNames().end());
    const auto sensitivity =
        SummaryWalker::nameSensitivity(platform::lastPathComponent(standardized), sensitiveNames);
    StorageMeasurement measurement;
    if (S_ISREG(status.stx_mode)) {
        measurement.allocatedBytes = static_cast<std::int64_t>(status.stx_blocks) * 512;
        measurement.logicalBytes = static_cast<std::int64_t>(status.stx_size);
        measurement.freedBytes = freedByRemovingName(measurement.allocatedBytes, status.stx_nlink);
        measurement.linkedOutside =
            LinkedFiles(linkedOutsideOfName(platform::mountRootStatusOf(status).device, status.stx_ino,
                                            measurement.allocatedBytes, status.stx_nlink));
    }
    // The rule the worker's walk applies to an item that is no folder.
    const auto obstacle = platform::removalObstacle(AT_FDCWD, standardized.c_str(), status,
                                                    platform::inKeepingFolder(standardized));
    if (obstacle != platform::RemovalObstacle::none) measurement.unremovable = {standardized, obstacle};
    measurement.complete = true;
    measurement.containsProtectedContent = sensitivity.isProtected;
    measurement.containsSecrets = sensitivity.isSecret;
    return measurement;
}

// A folder walked here rather than by a worker: at most this many entries
// and this long, beyond which the worker measures it after all.
constexpr std::int64_t inProcessEntryLimit = 1'000;
constexpr double inProcessSeconds = 0.25;

// File systems of local disks, where a read returns or fails but does not
// wait on a network or on another program (FUSE): only there is a walk in
// this process sure never to leave a thread of the app stuck.
constexpr std::array<std::uint32_t, 6> localDiskTypes = {
    EXT4_SUPER_MAGIC, BTRFS_SUPER_MAGIC, XFS_SUPER_MAGIC, F2FS_SUPER_MAGIC, TMPFS_MAGIC,
    0x2FC12FC1,  // ZFS
};

bool walksWithinLocalDisk(const std::string& folder) {
    struct statfs disk {};
    if (::statfs(folder.c_str(), &disk) != 0 ||
        std::find(localDiskTypes.begin(), localDiskTypes.end(), static_cast<std::uint32_t>(disk.f_type)) ==
            localDiskTypes.end()) {
        return false;
    }
    // A mount inside the folder may be of any kind; the walk would open it.
    const auto table = platform::currentMountTable();
    return table && platform::mountPointsAtOrBelow(*table, platform::resolveSymlinks(folder)).empty();
}

// The stream of an in-process walk, in memory when the system allows: a
// file made and deleted for every folder measured leaves freed inodes that
// every later creation on a file system without a journal must skip (the
// Trash's info files above all). Else a private temporary file. Nothing when
// neither can be made.
struct WalkStream {
    platform::UniqueFd file;
    std::string name;  // for errors; the file to delete when not empty
    std::string path;

    ~WalkStream() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

std::unique_ptr<WalkStream> openWalkStream(const ReadContext& context) {
    auto stream = std::make_unique<WalkStream>();
    stream->file = platform::UniqueFd(::memfd_create("Tidvane-measure", MFD_CLOEXEC));
    if (stream->file) {
        stream->name = "Tidvane-measure";
        return stream;
    }
    try {
        const std::string& root =
            context.temporaryRoot.empty() ? platform::privateTemporaryRoot() : context.temporaryRoot;
        stream->name = platform::appendPath(root, "Tidvane-measure-XXXXXX");
    } catch (const std::exception&) {
        return nullptr;
    }
    stream->file = platform::UniqueFd(::mkostemp(stream->name.data(), O_CLOEXEC));
    if (!stream->file) return nullptr;
    stream->path = stream->name;
    return stream;
}

// A small folder on a local disk, walked with the worker's own walker and
// read back through the worker's own stream, so the answer is the worker's
// (one walker thread instead of several: the sums do not depend on it).
// Nothing when the walk would leave the local disk, did not end within its
// small budget, or found anything to report: the worker then measures it and
// has the last word.
std::optional<StorageMeasurement> measureSmallFolder(const std::string& folder, std::int64_t maxEntries,
                                                     double timeLimitSeconds, const ReadContext& context) {
    if (!walksWithinLocalDisk(folder)) return std::nullopt;
    const auto stream = openWalkStream(context);
    if (!stream) return std::nullopt;
    try {
        const double seconds = std::min(timeLimitSeconds, inProcessSeconds);
        const auto walker =
            SummaryWalker::create({folder}, protectedFileNames(), seconds, seconds,
                                  std::min(maxEntries, inProcessEntryLimit));
        walker->run(stream->file.get(), stream->name, 1);
        SummaryReader reader;
        reader.update(stream->file.get());
        if (const auto record = reader.records().find(folder);
            record != reader.records().end() && record->second.complete()) {
            return measurementOf(record->second);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

StorageMeasurement measure(const std::string& path, std::int64_t maxEntries, double timeLimitSeconds,
                           const ReadContext& context) {
    if (auto single = measureSingleItem(path)) return *single;
    if (auto folder = measureSmallFolder(platform::standardizePath(path), maxEntries, timeLimitSeconds, context)) {
        return *folder;
    }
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

std::map<std::string, StorageDirectoryListing> listAll(const std::vector<std::string>& paths,
                                                       const ReadContext& context) {
    std::map<std::string, std::string> givenByFolder;  // standardized, as given
    for (const auto& path : paths) givenByFolder.try_emplace(platform::standardizePath(path), path);
    // A run lists the folders none of which holds another (it would walk the
    // inner one as part of the outer, listing only the outer's children); a
    // folder inside another is listed by a run of its own.
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    for (const auto& [folder, given] : givenByFolder) {
        const bool held = std::any_of(givenByFolder.begin(), givenByFolder.end(), [&](const auto& other) {
            return other.first != folder && ReadJournal::contains(other.first, folder);
        });
        (held ? inner : outer).push_back(folder);
    }

    std::map<std::string, StorageDirectoryListing> listings;
    if (outer.empty()) return listings;
    const ScanControl control;
    const auto count = static_cast<double>(outer.size());
    const ReadJournal journal = ReadInventory::create(context)->collect(
        outer, ReadMode::list,
        ReadBudget{listingSeconds, listingSeconds * count,
                   listingEntries * static_cast<std::int64_t>(outer.size())},
        control);

    std::map<std::string, StorageDirectoryListing> byFolder;
    for (const auto& folder : outer) byFolder[folder];
    for (const auto& [entryPath, entry] : journal.entries) {
        if (const auto found = byFolder.find(ReadJournal::parent(entryPath));
            found != byFolder.end() && found->first != entryPath) {
            found->second.children.push_back(entryPath);
        }
    }
    for (auto& [folder, listing] : byFolder) {
        std::sort(listing.children.begin(), listing.children.end());
        const bool erred = std::any_of(journal.errors.begin(), journal.errors.end(), [&](const auto& error) {
            return ReadJournal::contains(folder, error.first) || ReadJournal::contains(error.first, folder);
        });
        const std::string& given = givenByFolder.at(folder);
        if (!journal.listed.contains(folder) || erred)
            listing.issue = std::string(texts::listingIssuePrefix) + given;
        listings.emplace(given, std::move(listing));
    }
    if (!inner.empty()) {
        std::vector<std::string> innerGiven;
        for (const auto& folder : inner) innerGiven.push_back(givenByFolder.at(folder));
        listings.merge(listAll(innerGiven, context));
    }
    return listings;
}

StorageDirectoryListing list(const std::string& path, const ReadContext& context) {
    return std::move(listAll({path}, context).begin()->second);
}

}  // namespace StorageDirectory

}  // namespace tidvane
