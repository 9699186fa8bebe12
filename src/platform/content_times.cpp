#include "platform/content_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"

namespace tidvane::platform {
namespace {

Date modifiedAt(const struct stat& info) {
    return fromUnixNanoseconds(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                               info.st_mtim.tv_nsec);
}

Date statusChangedAt(const struct stat& info) {
    return fromUnixNanoseconds(static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 +
                               info.st_ctim.tv_nsec);
}

// The later of the two: tar, cp -p, rsync -a and Python's tarfile give a
// file an old modification time, and the change time says when they did.
Date lastChangeAt(const struct stat& info) { return std::max(modifiedAt(info), statusChangedAt(info)); }

// As many entries as the hour's test looks at before it answers by the
// place's own times.
constexpr std::int64_t recentWalkLimit = 200'000;

UniqueFd openFolder(int at, const char* name) {
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

enum class Walk { ended, stopped, failed };

// Visits every entry below the folder `place` (opened as `top`), depth
// first: `visitFolder` each folder before it is entered, `visit` each entry
// that is no folder, until either answers false; folders whose name
// `leaveOut` accepts are neither visited nor entered. `failed` when a folder
// cannot be read or more than `entryLimit` entries were looked at.
template <class LeaveOut, class VisitFolder, class Visit>
Walk walkEntries(UniqueFd top, const struct stat& place, std::int64_t entryLimit, const LeaveOut& leaveOut,
                 const VisitFolder& visitFolder, const Visit& visit) {
    // Depth first, one open folder per level, so a wide tree holds few descriptors.
    std::vector<std::unique_ptr<DirectoryStream>> open;
    open.push_back(std::make_unique<DirectoryStream>(std::move(top)));
    std::int64_t looked = 0;
    while (!open.empty()) {
        DirectoryStream& folder = *open.back();
        const std::optional<DirectoryEntry> entry = folder.next();
        if (!entry) {
            if (folder.error() != 0) return Walk::failed;
            open.pop_back();
            continue;
        }
        if (++looked > entryLimit) return Walk::failed;
        struct stat info {};
        // Gone meanwhile.
        if (::fstatat(folder.fd(), entry->name(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // Another disk mounted inside keeps times that are not this place's.
            if (info.st_dev != place.st_dev || leaveOut(std::string_view(entry->name()))) continue;
            if (!visitFolder(info)) return Walk::stopped;
            UniqueFd inner = openFolder(folder.fd(), entry->name());
            if (!inner) return Walk::failed;
            open.push_back(std::make_unique<DirectoryStream>(std::move(inner)));
            continue;
        }
        if (!visit(info)) return Walk::stopped;
    }
    return Walk::ended;
}

template <class LeaveOut, class Visit>
Walk walkFiles(UniqueFd top, const struct stat& place, std::int64_t entryLimit, const LeaveOut& leaveOut,
               const Visit& visit) {
    return walkEntries(
        std::move(top), place, entryLimit, leaveOut, [](const struct stat&) { return true; }, visit);
}

// Whether some entry below the folder `place` (opened as `top`) answers
// `matchesFolder` or `matches` (a folder or a file); a folder holding no file
// at all is judged by its own modification time. Unknown where the folder
// could not be read whole.
template <class MatchesFolder, class Matches>
std::optional<bool> anyEntryBelow(UniqueFd top, const struct stat& place, Date since, std::int64_t entryLimit,
                                  const MatchesFolder& matchesFolder, const Matches& matches) {
    bool sawFile = false;
    const Walk walk = walkEntries(
        std::move(top), place, entryLimit, [](std::string_view) { return false; },
        [&](const struct stat& info) { return !matchesFolder(info); },
        [&](const struct stat& info) {
            sawFile = true;
            return !matches(info);
        });
    if (walk == Walk::stopped) return true;
    if (walk == Walk::failed) return std::nullopt;
    return sawFile ? false : modifiedAt(place) > since;
}

}  // namespace

std::optional<bool> contentWrittenAfter(const std::string& path, Date since, std::int64_t entryLimit) {
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0) return std::nullopt;
    if (!S_ISDIR(place.st_mode)) return modifiedAt(place) > since;

    UniqueFd top = openFolder(AT_FDCWD, path.c_str());
    if (!top) return std::nullopt;
    return anyEntryBelow(
        std::move(top), place, since, entryLimit, [](const struct stat&) { return false; },
        [&](const struct stat& info) { return modifiedAt(info) > since; });
}

std::optional<Date> lastContentWrite(const std::string& path,
                                     const std::function<bool(std::string_view name)>& leaveOut,
                                     std::int64_t entryLimit) {
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0) return std::nullopt;
    if (!S_ISDIR(place.st_mode)) return modifiedAt(place);

    UniqueFd top = openFolder(AT_FDCWD, path.c_str());
    if (!top) return std::nullopt;
    std::optional<Date> latest;
    const Walk walk = walkFiles(std::move(top), place, entryLimit, leaveOut, [&](const struct stat& info) {
        const Date written = modifiedAt(info);
        if (!latest || written > *latest) latest = written;
        return true;
    });
    return walk == Walk::ended ? latest : std::nullopt;
}

bool changedAfter(const struct stat& file, Date since, const OwnChange& ownChange) {
    if (statusChangedAt(file) <= since) return false;
    return !ownChange || !ownChange(file);
}

std::optional<bool> changedAfter(int folderFd, Date since, const OwnChange& ownChange,
                                 std::int64_t entryLimit) {
    struct stat place {};
    if (::fstat(folderFd, &place) != 0 || !S_ISDIR(place.st_mode)) return std::nullopt;
    UniqueFd top(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) return std::nullopt;
    return anyEntryBelow(
        std::move(top), place, since, entryLimit,
        [&](const struct stat& folder) { return folderChangedAfter(folder, since); },
        [&](const struct stat& info) { return changedAfter(info, since, ownChange); });
}

std::optional<bool> changedAfter(const std::string& path, Date since, const OwnChange& ownChange,
                                 std::int64_t entryLimit) {
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0) return std::nullopt;
    if (!S_ISDIR(place.st_mode)) return changedAfter(place, since, ownChange);
    UniqueFd top = openFolder(AT_FDCWD, path.c_str());
    if (!top) return std::nullopt;
    return changedAfter(top.get(), since, ownChange, entryLimit);
}

bool changedRecently(const std::string& path, Date now) {
    const Date since = now - recentChangeWindow;
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0) return false;
    if (lastChangeAt(place) > since) return true;
    if (!S_ISDIR(place.st_mode)) return false;
    UniqueFd top = openFolder(AT_FDCWD, path.c_str());
    // What cannot be read is judged by the place's own times, read above.
    if (!top) return false;
    const auto older = [&](const struct stat& info) { return lastChangeAt(info) <= since; };
    return walkEntries(
               std::move(top), place, recentWalkLimit, [](std::string_view) { return false; }, older,
               older) == Walk::stopped;
}

bool folderChangedAfter(const struct stat& folder, Date since) { return statusChangedAt(folder) > since; }

std::optional<Date> lastChangeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return lastChangeAt(info);
}

}  // namespace tidvane::platform
