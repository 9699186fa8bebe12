#include "readcore/folder_opener.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <string_view>

#include "platform/paths.h"

namespace tidvane {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders with paths at least this long are kept: a member's path may then
// pass PATH_MAX.
constexpr std::size_t keepFrom = PATH_MAX / 2;
constexpr std::size_t keptFolders = 8;

// Opens `path` relative to `start` (AT_FDCWD for an absolute path) in pieces
// of fewer than PATH_MAX bytes, cut at slashes. The folders on the way are
// opened O_PATH, which needs the same search permission as resolving them
// within one path would.
platform::UniqueFd openInPieces(int start, std::string_view path) {
    platform::UniqueFd current;
    int at = start;
    while (path.size() >= PATH_MAX) {
        const auto cut = path.rfind('/', PATH_MAX - 1);
        if (cut == std::string_view::npos || cut == 0) {
            errno = ENAMETOOLONG;
            return {};
        }
        platform::UniqueFd next(::openat(at, std::string(path.substr(0, cut)).c_str(),
                                         O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) return {};
        current = std::move(next);
        at = current.get();
        path.remove_prefix(cut + 1);
    }
    return platform::UniqueFd(::openat(at, std::string(path).c_str(), folderFlags));
}

bool isBelow(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

platform::UniqueFd FolderOpener::open(const std::string& path) {
    if (path.size() < PATH_MAX) return platform::UniqueFd(::open(path.c_str(), folderFlags));
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
        if (isBelow(kept->path, path)) {
            return openInPieces(kept->folder.get(), std::string_view(path).substr(kept->path.size() + 1));
        }
    }
    return openInPieces(AT_FDCWD, path);
}

void FolderOpener::keep(const std::string& path, platform::UniqueFd folder) {
    if (path.size() < keepFrom || !folder) return;
    if (kept_.size() == keptFolders) kept_.pop_front();
    kept_.push_back(Kept{path, std::move(folder)});
}

platform::UniqueFd FolderOpener::openIn(int folder, const std::string& name) {
    return platform::UniqueFd(::openat(folder, name.c_str(), folderFlags));
}

std::string folderOpenIssue(const std::string& path, int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "Sem acesso: " + path;
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return "Não foi possível ler: " + path;
        default: return "Falha ao abrir: " + path + " (" + platform::errnoDescription(error) + ")";
    }
}

}  // namespace tidvane
