/*
 * Makes a uniquely named folder under /tmp, creates files and folders inside it, and deletes the
 * tree when the object goes. Relative names are joined to the folder's path, and missing parent
 * folders are created before a file is written. Deletion first tries the tree as it stands; if
 * that throws, it opens up the folders' permissions and tries once more.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane::test {
namespace {

using platform::UniqueFd;

// Gives us full access to every folder below `folderFd` (never following a
// link) so a tree a test made read-only can still be deleted.
void grantAccessBelow(int folderFd) {
    // closedir closes the descriptor the listing was built on, so a duplicate is listed and
    // folderFd stays open for the calls relative to it.
    UniqueFd listFd(::dup(folderFd));
    if (!listFd) return;
    DIR* dir = ::fdopendir(listFd.get());
    if (dir == nullptr) return;
    // From here closedir owns the descriptor; had fdopendir failed, listFd would still have closed
    // it.
    listFd.release();
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        ::fchmodat(folderFd, name.c_str(), 0700, 0);
        // Opened only after the chmod above, since a folder of mode 0000 would refuse its ordinary
        // owner.
        UniqueFd child(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child) grantAccessBelow(child.get());
    }
    ::closedir(dir);
}

void removeEverything(const std::string& path) {
    UniqueFd parent(::open(platform::parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return;
    const std::string name = platform::lastPathComponent(path);
    try {
        platform::removeTreeAt(parent.get(), name);
        return;
    } catch (const std::system_error&) {
    }
    ::fchmodat(parent.get(), name.c_str(), 0700, 0);
    // The top folder had its own mode changed just before, because grantAccessBelow changes only
    // what lies below the descriptor it gets.
    UniqueFd self(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (self) grantAccessBelow(self.get());
    try {
        platform::removeTreeAt(parent.get(), name);
    } catch (const std::system_error&) {
        // Nothing more a destructor can do; the folder stays under /tmp.
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = "/tmp/tidvane-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() { removeEverything(path_); }

std::string TempDir::operator/(const std::string& relative) const {
    return platform::appendPath(path_, relative);
}

std::string TempDir::makeDir(const std::string& relative) const {
    std::string path = *this / relative;
    std::filesystem::create_directories(path);
    return path;
}

std::string TempDir::writeFile(const std::string& relative, const std::string& content) const {
    std::string path = *this / relative;
    std::filesystem::create_directories(platform::parentPath(path));
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path);
    if (!platform::writeAll(fd.get(), content)) {
        throw std::system_error(errno, std::generic_category(), "write " + path);
    }
    return path;
}

}  // namespace tidvane::test
