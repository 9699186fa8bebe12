#include "platform/content_times.h"

#include <fcntl.h>
#include <sys/stat.h>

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

UniqueFd openFolder(int at, const char* name) {
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::optional<bool> contentWrittenAfter(const std::string& path, Date since, std::int64_t entryLimit) {
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0) return std::nullopt;
    if (!S_ISDIR(place.st_mode)) return modifiedAt(place) > since;

    UniqueFd top = openFolder(AT_FDCWD, path.c_str());
    if (!top) return std::nullopt;
    // Depth first, one open folder per level, so a wide tree holds few descriptors.
    std::vector<std::unique_ptr<DirectoryStream>> open;
    open.push_back(std::make_unique<DirectoryStream>(std::move(top)));
    std::int64_t looked = 0;
    bool sawFile = false;
    while (!open.empty()) {
        DirectoryStream& folder = *open.back();
        const std::optional<DirectoryEntry> entry = folder.next();
        if (!entry) {
            if (folder.error() != 0) return std::nullopt;
            open.pop_back();
            continue;
        }
        if (++looked > entryLimit) return std::nullopt;
        struct stat info {};
        if (::fstatat(folder.fd(), entry->name(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISDIR(info.st_mode)) {
            // Another disk mounted inside keeps times that are not this place's.
            if (info.st_dev != place.st_dev) continue;
            UniqueFd inner = openFolder(folder.fd(), entry->name());
            if (!inner) return std::nullopt;
            open.push_back(std::make_unique<DirectoryStream>(std::move(inner)));
            continue;
        }
        sawFile = true;
        if (modifiedAt(info) > since) return true;
    }
    return sawFile ? false : modifiedAt(place) > since;
}

bool changedRecently(const std::string& path, Date now) {
    const Date since = now - recentChangeWindow;
    if (const auto written = contentWrittenAfter(path, since)) return *written;
    struct stat place {};
    return ::lstat(path.c_str(), &place) == 0 && modifiedAt(place) > since;
}

}  // namespace tidvane::platform
