// Read clients, size measurements, inspection commands and the self-update
// work in folders of their own inside the private temporary root and remove
// them when done. A folder outlives its run when a worker could not be
// stopped or the app ended first (a crash); the next launch removes those in
// which nothing has changed for ten minutes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::string_view stalePrefixes[] = {"Tidvane-read-", "Tidvane-inspection-", "Tidvane-measure-",
                                               "Tidvane-update-"};
constexpr auto staleAfter = std::chrono::seconds(600);

bool hasStalePrefix(std::string_view name) {
    for (const std::string_view prefix : stalePrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

platform::Date modificationDate(const struct stat& info) {
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// When something last changed in a folder's own entries: a file written
// for a long time (a download) changes its own date, not its folder's.
platform::Date lastChangeWithin(int root, const std::string& name, const struct stat& info) {
    platform::Date latest = modificationDate(info);
    if (!S_ISDIR(info.st_mode)) return latest;
    platform::UniqueFd folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return latest;
    for (const std::string& child : platform::directoryNamesAt(folder.get()).value_or(std::vector<std::string>{})) {
        struct stat childInfo {};
        if (::fstatat(folder.get(), child.c_str(), &childInfo, AT_SYMLINK_NOFOLLOW) == 0)
            latest = std::max(latest, modificationDate(childInfo));
    }
    return latest;
}

}  // namespace

void DiskScannerService::cleanupStaleReadWorkerDirectories() {
    try {
        cleanupStaleReadWorkerDirectories(platform::privateTemporaryRoot(), platform::now());
    } catch (const platform::PlatformError&) {
        // No private root, so nothing of ours to remove.
    }
}

void DiskScannerService::cleanupStaleReadWorkerDirectories(const std::string& temporaryRoot,
                                                           platform::Date now) {
    platform::UniqueFd root;
    try {
        root = platform::openDirectoryNoFollow(temporaryRoot);
    } catch (const std::system_error&) {
        return;
    }
    const platform::Date cutoff = now - staleAfter;
    const uid_t user = ::geteuid();
    for (const std::string& name : platform::directoryNamesAt(root.get()).value_or(std::vector<std::string>{})) {
        if (!hasStalePrefix(name)) continue;
        struct stat info {};
        // Only what this user made; an entry that cannot be examined is left alone.
        if (::fstatat(root.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != user)
            continue;
        if (lastChangeWithin(root.get(), name, info) >= cutoff) continue;
        try {
            platform::removeTreeAt(root.get(), name);
        } catch (const std::system_error&) {
            // What cannot be removed stays; the other entries are still looked at.
        }
    }
}

}  // namespace tidvane
