#include "platform/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/platform_error.h"
#include "platform/uuid.h"

namespace tidvane::platform {
namespace {

// Folders deeper than this are closed while their subtrees are removed and
// reopened afterwards through "..", so a tree of any depth needs only this
// many descriptors and directory buffers at once.
constexpr std::size_t kOpenFolderWindow = 32;
// Passes over one folder before giving up on entries that keep appearing.
constexpr int kMaxPassesPerFolder = 3;

[[noreturn]] void throwErrno(int error, const std::string& path) { throw PlatformError::ofPath(error, path); }

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

UniqueFd openDirectoryWithOpenat2(const std::string& path) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return UniqueFd(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
}

UniqueFd openDirectoryByComponents(const std::string& path) {
    UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) return current;
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) {
            std::string component = path.substr(start, slash - start);
            UniqueFd next(
                ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) return next;
            current = std::move(next);
        }
        start = slash + 1;
    }
    return current;
}

DeviceInode identityFromStat(const struct stat& info) {
    return DeviceInode{static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Adds the owner's write bit to the open folder described by `status`, when
// this user owns it and the bit is missing.
bool allowRemovalIn(int folderFd, const struct stat& status) {
    if (!S_ISDIR(status.st_mode) || (status.st_mode & S_IWUSR) != 0 || status.st_uid != ::geteuid())
        return false;
    return ::fchmod(folderFd, (status.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace

struct LinkLedger::Files {
    struct Names {
        nlink_t had = 0;
        nlink_t gone = 0;
    };
    mutable std::mutex mutex;
    std::unordered_map<DeviceInode, Names, DeviceInodeHash> names;
    std::unordered_set<DeviceInode, DeviceInodeHash> touched;
};

LinkLedger::LinkLedger() : files_(std::make_unique<Files>()) {}
LinkLedger::~LinkLedger() = default;

bool LinkLedger::lastNameGone(const struct stat& info) {
    // Most files have one name and no other removal met them with more.
    if (info.st_nlink <= 1 && !any_.load(std::memory_order_acquire)) return true;
    const DeviceInode key{static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    std::lock_guard lock(files_->mutex);
    auto found = files_->names.find(key);
    if (found == files_->names.end()) {
        if (info.st_nlink <= 1) return true;
        found = files_->names.emplace(key, Files::Names{.had = info.st_nlink, .gone = 0}).first;
        any_.store(true, std::memory_order_release);
    }
    return ++found->second.gone == found->second.had;
}

void LinkLedger::removingName(const struct stat& info) {
    if (info.st_nlink <= 1 || S_ISDIR(info.st_mode)) return;
    std::lock_guard lock(files_->mutex);
    files_->touched.insert({static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
    touchedAny_.store(true, std::memory_order_release);
}

bool LinkLedger::removedNameOf(const struct stat& info) const {
    if (!touchedAny_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(files_->mutex);
    return files_->touched.contains(
        {static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

namespace {

void noteRemoving(RemovalTally* tally, const struct stat& info) {
    if (tally != nullptr && tally->links) tally->links->removingName(info);
}

void countRemoved(RemovalTally* tally, const struct stat& info) {
    if (tally == nullptr) return;
    tally->entries.fetch_add(1, std::memory_order_relaxed);
    // A file with other links frees nothing until its last one goes.
    const bool freed = S_ISDIR(info.st_mode) ||
                       (tally->links ? tally->links->lastNameGone(info) : info.st_nlink <= 1);
    if (freed) {
        tally->bytes.fetch_add(static_cast<std::int64_t>(info.st_blocks) * 512, std::memory_order_relaxed);
    }
}

// Removes one folder tree without following links or leaving its file system.
// Keeps at most kOpenFolderWindow folders open; a closed folder is reopened
// through ".." from its child and accepted only if it is still the same folder.
class TreeRemover {
public:
    TreeRemover(int parentFd, dev_t device, std::string shownRoot, RemovalTally* tally)
        : parentFd_(parentFd), device_(device), shownRoot_(std::move(shownRoot)), tally_(tally) {}

    void run(const std::string& name, const struct stat& info) {
        try {
            descend(parentFd_, name, info);
            while (!levels_.empty()) {
                Level& current = levels_.back();
                const std::optional<DirectoryEntry> entry = current.dir->next();
                if (!entry) {
                    if (current.dir->error() != 0) throwErrno(current.dir->error(), shownPath({}));
                    finishCurrent();
                    continue;
                }
                removeEntry(current.dir->fd(), entry->name());
            }
        } catch (...) {
            restoreModes();
            throw;
        }
    }

private:
    struct Level {
        std::string name;  // in its parent
        struct stat status;
        std::optional<DirectoryStream> dir;  // empty while closed to save descriptors
        int passes = 1;
        bool madeWritable = false;  // `status` holds the mode it had

        DeviceInode identity() const { return identityFromStat(status); }
    };

    // A removal that stops leaves every folder it could not delete with the
    // mode it had: a read-only cache folder stays read-only. Best effort: a
    // folder that can no longer be reached keeps the write bit.
    void restoreModes() noexcept {
        while (!levels_.empty()) {
            Level& current = levels_.back();
            if (!current.dir) break;
            if (current.madeWritable) ::fchmod(current.dir->fd(), current.status.st_mode & 07777);
            if (levels_.size() >= 2 && !levels_[levels_.size() - 2].dir) {
                try {
                    levels_[levels_.size() - 2].dir.emplace(reopenParent(levels_[levels_.size() - 2]));
                } catch (...) {
                    // Left as it is: nothing above it is reached any more.
                }
            }
            levels_.pop_back();
        }
    }

    // The path errors name for the folder levels_[count - 1]: the removed
    // entry's shown path, then the names below it.
    std::string folderPath(std::size_t count) const {
        std::string path = shownRoot_;
        for (std::size_t i = 1; i < count && i < levels_.size(); ++i)
            path = appendPath(path, levels_[i].name);
        return path;
    }
    // `child` of the current folder; the current folder itself when empty; the
    // removed entry while no folder is open yet.
    std::string shownPath(std::string_view child) const {
        if (levels_.empty()) return shownRoot_;
        const std::string folder = folderPath(levels_.size());
        return child.empty() ? folder : appendPath(folder, child);
    }

    int parentFdOfCurrent() {
        if (levels_.size() == 1) return parentFd_;
        Level& parent = levels_[levels_.size() - 2];
        if (!parent.dir) parent.dir.emplace(reopenParent(parent));
        return parent.dir->fd();
    }

    UniqueFd reopenParent(const Level& parent) {
        UniqueFd fd(::openat(levels_.back().dir->fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) throwErrno(errno, folderPath(levels_.size() - 1));
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) throwErrno(errno, folderPath(levels_.size() - 1));
        if (identityFromStat(info) != parent.identity())
            throwErrno(ESTALE, folderPath(levels_.size() - 1));  // moved while we were below
        return fd;
    }

    void removeEntry(int folderFd, const char* name) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return;  // already gone
            throwErrno(errno, shownPath(name));
        }
        if (!S_ISDIR(info.st_mode)) {
            noteRemoving(tally_, info);
            if (::unlinkat(folderFd, name, 0) == 0) {
                countRemoved(tally_, info);
            } else if (errno != ENOENT) {
                throwErrno(errno, shownPath(name));
            }
            return;
        }
        descend(folderFd, name, info);
    }

    void descend(int folderFd, const std::string& name, const struct stat& expected) {
        const auto fail = [&](int error) { throwErrno(error, shownPath(levels_.empty() ? "" : name)); };
        if (expected.st_dev != device_) fail(EXDEV);  // a mount point: not ours to empty
        UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) fail(errno);
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) fail(errno);
        if (identityFromStat(opened) != identityFromStat(expected)) fail(ESTALE);  // swapped after the check
        if (isMountRoot(fd.get())) fail(EXDEV);
        const bool madeWritable = allowRemovalIn(fd.get(), opened);
        levels_.push_back(Level{name, opened, DirectoryStream(std::move(fd)), 1, madeWritable});
        if (levels_.size() > kOpenFolderWindow) levels_[levels_.size() - 1 - kOpenFolderWindow].dir.reset();
    }

    // The current folder has been read to its end: remove it, or read it once
    // more when entries appeared or were skipped meanwhile.
    void finishCurrent() {
        int parentFd = parentFdOfCurrent();
        Level& current = levels_.back();
        if (::unlinkat(parentFd, current.name.c_str(), AT_REMOVEDIR) == 0) {
            countRemoved(tally_, current.status);
        } else {
            if (errno == ENOTEMPTY && current.passes < kMaxPassesPerFolder) {
                ++current.passes;
                if (!current.dir->rewind()) throwErrno(current.dir->error(), shownPath({}));
                return;
            }
            if (errno != ENOENT) throwErrno(errno, shownPath({}));
        }
        levels_.pop_back();
    }

    int parentFd_;
    dev_t device_;
    std::string shownRoot_;
    RemovalTally* tally_;
    std::vector<Level> levels_;
};

}  // namespace

bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool writeAll(int fd, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<MountRootStatus> mountRootStatusAt(int folderFd, const std::string& path) {
    struct statx info {};
    // As lstat does, a look never mounts an automount point (statx would,
    // and a link resolution reads every place on its way through here).
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (path.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(folderFd, path.c_str(), flags, obstacleStatusMask, &info) != 0) return std::nullopt;
    return mountRootStatusOf(info);
}

MountRootStatus mountRootStatusOf(const struct statx& info) {
    return MountRootStatus{
        .mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0,
        .device = static_cast<std::int64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
        .symbolicLink = S_ISLNK(info.stx_mode),
        .mountId = (info.stx_mask & STATX_MNT_ID) != 0 ? std::optional<std::uint64_t>(info.stx_mnt_id)
                                                       : std::nullopt};
}

bool isMountRoot(int folderFd) {
    const auto status = mountRootStatusAt(folderFd, "");
    return status && status->mountRoot;
}

bool onAnotherMount(const MountRootStatus& below, const MountRootStatus& above) {
    // A bind mount of the same file system keeps the device number; only its
    // mount id (or, on a kernel without one, its being a mount root) tells.
    if (below.mountId && above.mountId) return *below.mountId != *above.mountId;
    return below.device != above.device || below.mountRoot;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd openDirectoryNoFollow(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') throwErrno(EINVAL, absolutePath);
    UniqueFd fd = openDirectoryWithOpenat2(absolutePath);
    if (!fd && (errno == ENOSYS || errno == EPERM)) {
        // No openat2 here (old kernel, or a filter that forbids it).
        fd = openDirectoryByComponents(absolutePath);
    }
    if (!fd) throwErrno(errno, absolutePath);
    return fd;
}

bool keepsOthersEntries(const struct statx& folder) {
    if (!S_ISDIR(folder.stx_mode) || (folder.stx_mode & S_ISVTX) == 0) return false;
    const uid_t user = ::geteuid();
    return user != 0 && folder.stx_uid != user;
}

RemovalObstacle removalObstacle(int parentFd, const char* name, const struct statx& status, bool inKeepingFolder) {
    // The flags bind root too, so they come before the user's rights.
    std::uint64_t attributes = status.stx_attributes & status.stx_attributes_mask;
    constexpr std::uint64_t flagged = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    const bool dir = S_ISDIR(status.stx_mode);
    if (dir && (status.stx_attributes_mask & flagged) != flagged && std::string_view(name) == ".") {
        // A file system that does not report the flags to statx: one ioctl per
        // folder, on the descriptor the walk holds open anyway.
        int flags = 0;
        if (::ioctl(parentFd, FS_IOC_GETFLAGS, &flags) == 0) {
            if ((flags & FS_IMMUTABLE_FL) != 0) attributes |= STATX_ATTR_IMMUTABLE;
            if ((flags & FS_APPEND_FL) != 0) attributes |= STATX_ATTR_APPEND;
        }
    }
    if ((attributes & STATX_ATTR_IMMUTABLE) != 0) return RemovalObstacle::immutable;
    if ((attributes & STATX_ATTR_APPEND) != 0) return RemovalObstacle::appendOnly;
    // Most entries are files in folders of this user's: no call at all for them.
    if (!dir && !inKeepingFolder) return RemovalObstacle::none;
    // Asked each time rather than kept: a process may change its user.
    const uid_t user = ::geteuid();
    if (user == 0 || status.stx_uid == user) return RemovalObstacle::none;
    if (inKeepingFolder) return RemovalObstacle::stickyFolder;
    // The kernel's answer for the effective user, its groups and any access
    // list, which the mode bits alone do not tell.
    if (dir && ::faccessat(parentFd, name, W_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return RemovalObstacle::othersFolder;
    return RemovalObstacle::none;
}

bool inKeepingFolder(const std::string& path) {
    struct statx folder {};
    return ::statx(AT_FDCWD, parentPath(path).c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                   &folder) == 0 &&
           keepsOthersEntries(folder);
}

bool allowRemovalInOwnFolder(int folderFd) {
    struct stat status {};
    return ::fstat(folderFd, &status) == 0 && allowRemovalIn(folderFd, status);
}

void removeTreeAt(int parentFd, const std::string& name, const TreeRemovalReport& report) {
    const std::string& shown = report.shownAs.empty() ? name : report.shownAs;
    if (!isPlainName(name)) throwErrno(EINVAL, shown);
    struct stat info {};
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) throwErrno(errno, shown);
    if (!S_ISDIR(info.st_mode)) {
        noteRemoving(report.tally, info);
        if (::unlinkat(parentFd, name.c_str(), 0) != 0) throwErrno(errno, shown);
        countRemoved(report.tally, info);
        return;
    }
    struct stat parent {};
    if (::fstat(parentFd, &parent) != 0) throwErrno(errno, shown);
    TreeRemover(parentFd, parent.st_dev, shown, report.tally).run(name, info);
}

namespace {

std::optional<FileIdentity> statxIdentity(int folderFd, const char* name, int flags) {
    struct statx info {};
    if (::statx(folderFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    const struct statx_timestamp& time = born ? info.stx_btime : info.stx_ctime;
    return FileIdentity{static_cast<std::int64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                        static_cast<std::uint64_t>(info.stx_ino),
                        time.tv_sec * 1'000'000'000LL + time.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::read(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return statxIdentity(AT_FDCWD, path.c_str(), 0);
}

std::optional<FileIdentity> FileIdentity::readAt(int parentFd, const std::string& name) {
    if (name.empty()) return std::nullopt;
    return statxIdentity(parentFd, name.c_str(), 0);
}

std::optional<FileIdentity> FileIdentity::readOf(int fd) { return statxIdentity(fd, "", AT_EMPTY_PATH); }

std::optional<DeviceInode> identityAt(int parentFd, const std::string& name) {
    struct stat info {};
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return identityFromStat(info);
}

std::optional<DeviceInode> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return identityFromStat(info);
}

UniqueFd openEntryNoFollow(int parentFd, const std::string& name) {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return UniqueFd();
    }
    return UniqueFd(::openat(parentFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

// Whether the open object's stamp may have moved only because this removal's
// selection took another of its names: where a file system keeps no birth
// time, the stamp is the change time, which removing any name of the file
// sets for all its names.
bool changedByOwnRemoval(int fd, const RemovalTally* tally) {
    struct stat info {};
    return tally != nullptr && tally->links && ::fstat(fd, &info) == 0 && tally->links->removedNameOf(info);
}

}  // namespace

bool removeEntryIfSame(int parentFd, const std::string& name, const DeviceInode& expected,
                       const TreeRemovalReport& report) {
    if (!isPlainName(name)) throwErrno(EINVAL, name);
    const std::string aside = std::string(removingPrefix) + Uuid().text();
    // Renaming it aside sets its change time, for its other names too.
    if (struct stat info{};
        report.tally != nullptr && ::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        noteRemoving(report.tally, info);
    if (::renameat2(parentFd, name.c_str(), parentFd, aside.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without RENAME_NOREPLACE: the name is ours and random.
        if (errno != EINVAL || ::renameat(parentFd, name.c_str(), parentFd, aside.c_str()) != 0)
            throwErrno(errno, name);
    }
    auto putBack = [&] {
        if (::renameat2(parentFd, aside.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE) != 0 &&
            (errno != EINVAL || ::renameat(parentFd, aside.c_str(), parentFd, name.c_str()) != 0)) {
            // Something took the name meanwhile: what we moved stays beside it.
            throwErrno(errno, aside);
        }
    };
    if (identityAt(parentFd, aside) != expected) {
        putBack();
        return false;
    }
    try {
        // Errors name the entry as the caller knows it, not by its name aside.
        removeTreeAt(parentFd, aside,
                     {.tally = report.tally, .shownAs = report.shownAs.empty() ? name : report.shownAs});
    } catch (const std::system_error&) {
        if (identityAt(parentFd, aside)) putBack();
        throw;
    }
    return true;
}

bool removeEntryIfSame(int parentFd, const std::string& name, const FileIdentity& expected,
                       const TreeRemovalReport& report) {
    // Held open, the object keeps its inode number for as long as the removal
    // runs, so device and inode tell it apart from then on, whatever renaming
    // it aside does to its change time.
    const UniqueFd held = openEntryNoFollow(parentFd, name);
    if (!held) throwErrno(errno, name);
    const auto identity = FileIdentity::readOf(held.get());
    if (!identity) throwErrno(errno, name);
    if (*identity != expected && !(identity->deviceInode() == expected.deviceInode() &&
                                   changedByOwnRemoval(held.get(), report.tally))) {
        return false;
    }
    return removeEntryIfSame(parentFd, name, identity->deviceInode(), report);
}

bool isRemovingLeftoverName(std::string_view name) {
    return name.starts_with(removingPrefix) && Uuid::parse(name.substr(removingPrefix.size())).has_value();
}

std::size_t removeRemovingLeftoversAt(int folderFd) {
    std::size_t removed = 0;
    const uid_t user = ::geteuid();
    for (const std::string& name : directoryNamesAt(folderFd).value_or(std::vector<std::string>{})) {
        if (!isRemovingLeftoverName(name)) continue;
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != user)
            continue;
        try {
            removeTreeAt(folderFd, name);
            ++removed;
        } catch (const std::system_error&) {
            // What resists stays; the other leftovers are still removed.
        }
    }
    return removed;
}

int replaceFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
    std::string temporary = path + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return errno;
    int error = 0;
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0 || !writeAll(fd.get(), content) ||
        ::fsync(fd.get()) != 0)
        error = errno;
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    UniqueFd folder(::open(parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return 0;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    FileRead file = readRegularFilePrefix(path, maxBytes);
    if (!file || file.truncated) return std::nullopt;
    return std::move(file.content);
}

FileRead readRegularFilePrefix(const std::string& path, std::size_t maxBytes, bool followLink) {
    return readRegularFilePrefixAt(AT_FDCWD, path, maxBytes, followLink);
}

UniqueFd openForReading(int folderFd, const std::string& path, int flags) {
    UniqueFd fd(::openat(folderFd, path.c_str(), flags | O_NOATIME));
    if (!fd && errno == EPERM) fd = UniqueFd(::openat(folderFd, path.c_str(), flags));
    return fd;
}

FileRead readRegularFilePrefixAt(int folderFd, const std::string& path, std::size_t maxBytes,
                                 bool followLink) {
    const auto failure = [](int error) {
        return FileRead{.content = {}, .truncated = false, .error = error};
    };
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    UniqueFd fd = openForReading(folderFd, path, flags);
    if (!fd) return failure(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return failure(errno);
    if (!S_ISREG(status.st_mode)) return failure(EINVAL);
    FileRead result;
    // One byte past the limit tells a file of exactly maxBytes from a longer one.
    const std::size_t wanted = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    std::size_t filled = 0;
    while (filled < wanted) {
        result.content.resize(std::min(wanted, std::max<std::size_t>(filled * 2, 16 * 1024)));
        const ssize_t count =
            ::read(fd.get(), result.content.data() + filled, result.content.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failure(errno);
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    result.truncated = filled > maxBytes;
    result.content.resize(std::min(filled, maxBytes));
    return result;
}

TornLineCut cutTornLastLine(int fd) {
    constexpr off_t pieceBytes = 64 * 1024;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return TornLineCut{.readError = errno};
    std::string piece;
    off_t end = status.st_size;
    off_t keep = 0;
    while (end > 0) {
        const off_t start = std::max<off_t>(end - pieceBytes, 0);
        piece.resize(static_cast<std::size_t>(end - start));
        ssize_t count;
        do {
            count = ::pread(fd, piece.data(), piece.size(), start);
        } while (count < 0 && errno == EINTR);
        if (count < 0) return TornLineCut{.readError = errno};
        if (static_cast<std::size_t>(count) != piece.size()) return TornLineCut{.readError = EIO};
        if (const auto feed = piece.rfind('\n'); feed != std::string::npos) {
            keep = start + static_cast<off_t>(feed) + 1;
            break;
        }
        end = start;
    }
    if (keep == status.st_size) return {};
    if (::ftruncate(fd, keep) != 0) return TornLineCut{.cutError = errno};
    return TornLineCut{.cut = true};
}

std::optional<Date> modificationDate(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return fromUnixNanoseconds(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                               info.st_mtim.tv_nsec);
}

}  // namespace tidvane::platform
