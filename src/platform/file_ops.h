#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/date.h"

namespace tidvane::platform {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Whether the entry itself is there, without following a symbolic link: a
// link counts, even one whose target is gone. False also when it cannot be
// examined.
bool entryExists(const std::string& path);

// Writes the whole text, going on after interrupted or partial writes.
// False (errno set) on the first real failure.
bool writeAll(int fd, std::string_view content);

// Replaces `path` with `content` atomically: a private temporary file in the
// same folder with `mode`, flushed to disk, renamed over the old file, then
// the folder flushed. The old file stays whole on any failure. Returns the
// errno of the step that failed, or 0.
int replaceFileAtomically(const std::string& path, std::string_view content, unsigned mode = 0600);

// Opens an absolute folder path that must hold no symbolic link in any
// component: openat2(RESOLVE_NO_SYMLINKS) where the kernel has it, else one
// component at a time with O_DIRECTORY|O_NOFOLLOW. Throws PlatformError
// (ELOOP/ENOTDIR when a link was met).
UniqueFd openDirectoryNoFollow(const std::string& absolutePath);

// The files with several names met by the removals of one selection: a file
// is freed once as many of its names went as it had when first met, whichever
// removal took the last one, also when two removals read its link count
// before either name went. Names outside the selection keep it. Thread-safe.
class LinkLedger {
public:
    LinkLedger();
    ~LinkLedger();
    LinkLedger(const LinkLedger&) = delete;
    LinkLedger& operator=(const LinkLedger&) = delete;
    // Whether the name just removed, which `info` was read from right before,
    // was the file's last.
    bool lastNameGone(const struct stat& info);
    // Told right before a name of a file with several names is removed, which
    // sets that file's change time for all its names; whether one was.
    void removingName(const struct stat& info);
    bool removedNameOf(const struct stat& info) const;

private:
    struct Files;
    std::atomic<bool> any_{false};
    std::atomic<bool> touchedAny_{false};
    std::unique_ptr<Files> files_;
};

// What a removal had deleted when it ended, counted as it went: the entries
// (folders included) and the bytes they held on disk, a file's only when its
// last link went, so that what is counted is what was freed. One tally may be
// shared by the threads of one removal; the removals of one selection share
// one ledger, so a file linked from two of its items counts once.
struct RemovalTally {
    std::atomic<std::int64_t> entries{0};
    std::atomic<std::int64_t> bytes{0};
    std::shared_ptr<LinkLedger> links = std::make_shared<LinkLedger>();
};

// How removeTreeAt reports: `tally` (may be null) counts what it deleted;
// errors name the failing entry by its path below `shownAs` (which stands for
// the removed entry, e.g. its absolute path or the name it had before being
// renamed aside), or below the entry's own name when `shownAs` is empty.
struct TreeRemovalReport {
    RemovalTally* tally = nullptr;
    std::string shownAs{};
};

// Gives the open folder back its owner's write bit when this user owns it and
// it lacks that bit, as a package cache made read-only (chmod a-w) is left,
// so that its entries can be deleted. Acts on the descriptor alone, never on a
// name; a folder of another owner keeps its mode. True when the mode changed.
bool allowRemovalInOwnFolder(int folderFd);

// What keeps this user from deleting an entry, so that a removal of a tree
// holding it would stop part way there, after taking what came before.
enum class RemovalObstacle : std::uint8_t {
    none,
    othersFolder,  // a folder of another owner that this user may not both write and search
    stickyFolder,  // an entry of another owner in a sticky folder (chmod +t) of another owner
    immutable,     // chattr +i: nobody, root included, deletes it or anything in it
    appendOnly,    // chattr +a: the same
    mountPoint,    // the root of another mount, a bind mount of the same file system included
};

// The first entry of a tree that this user cannot delete, and why.
struct UnremovableEntry {
    std::string path{};
    RemovalObstacle obstacle = RemovalObstacle::none;
    bool operator==(const UnremovableEntry&) const = default;
};

// What statx must be asked for the rules below: type, mode, owner, and the
// mount (the file flags come with any request where the file system reports
// them).
inline constexpr unsigned obstacleStatusMask = STATX_BASIC_STATS | STATX_MNT_ID;

// Whether in the folder read into `folder` this user may delete only the
// entries of its own: a sticky folder of another owner, and this user not root
// (only the owner of an entry or of the folder, or root, deletes there).
bool keepsOthersEntries(const struct statx& folder);

// The one rule of what this user cannot delete whole, asked by the walk that
// measures a place, and so by its offer and by the removal, which measures it
// again: the obstacle of the entry `name` in `parentFd` (whose status
// `status`, read by statx with obstacleStatusMask, was just read; "." in a
// folder's own descriptor names the folder itself), which lies in a folder
// that keepsOthersEntries when `inKeepingFolder`. A file flagged immutable or
// append-only (chattr +i, +a), also to root; in a keeping folder, an entry of
// another owner; a folder of another owner that this user may not both write
// and search (the kernel's answer for the effective user, its groups and any
// access list). A folder of this user's own is never such a folder, as the
// removal gives it back its write bit. A folder whose access cannot be asked
// counts as one this user cannot empty. The flags are those statx reports; a
// folder asked by "." on a file system that reports none is asked by ioctl.
RemovalObstacle removalObstacle(int parentFd, const char* name, const struct statx& status, bool inKeepingFolder);
// Whether the folder that holds `path` (absolute) keepsOthersEntries; false
// when it cannot be read.
bool inKeepingFolder(const std::string& path);

// Deletes `name` inside the folder `parentFd`: a file or link with unlinkat, a
// folder by descending with openat(O_NOFOLLOW), the directory reader and
// unlinkat; each folder on the way is first made writable by
// allowRemovalInOwnFolder. Never follows a link; never leaves the file system
// of `parentFd`'s entry.
// Throws PlatformError (a std::system_error) on the first failure it cannot
// get past, with the path of the entry that resisted (see TreeRemovalReport).
void removeTreeAt(int parentFd, const std::string& name, const TreeRemovalReport& report = {});

// Device and inode: what tells one file system object from another.
struct DeviceInode {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DeviceInode&) const = default;
};
struct DeviceInodeHash {
    std::size_t operator()(const DeviceInode& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^
                                          static_cast<std::uint64_t>(identity.device));
    }
};

// The one mount-root test: whether `path` in `folderFd` (an empty path: the
// open folder itself) is the root of a mount, bind mounts of the same file
// system included (which a change of device number does not show), with its
// device number, as st_dev gives it, and its mount id where the kernel gives
// one (statx STATX_MNT_ID, the first field of /proc/self/mountinfo). A last
// link is not followed (and said to be one). Nothing when it cannot be read.
struct MountRootStatus {
    bool mountRoot = false;
    std::int64_t device = 0;
    bool symbolicLink = false;
    std::optional<std::uint64_t> mountId{};
};
std::optional<MountRootStatus> mountRootStatusAt(int folderFd, const std::string& path);
// The same of a status statx read with obstacleStatusMask.
MountRootStatus mountRootStatusOf(const struct statx& status);
// True when the open folder is the root of a mount.
bool isMountRoot(int folderFd);
// Whether `below`, read somewhere inside the tree of `above`, lies on another
// mount: by mount id where both have one, else by device or by being a mount
// root itself.
bool onAnotherMount(const MountRootStatus& below, const MountRootStatus& above);

// What tells one object from every other, also from one made later under a
// freed inode number (ext4 hands a freed number to the next new file at once):
// device, inode and when that inode came to be, its birth time where the file
// system reports one (statx STATX_BTIME), else its last status change. The
// fallback also changes when the object is renamed or its owner or mode
// change; an identity read before such a change no longer matches, which
// refuses rather than acts.
struct FileIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t stamp = 0;  // nanoseconds since the epoch

    // lstat-like: a symbolic link is identified itself; nothing on any failure.
    static std::optional<FileIdentity> read(const std::string& path);
    static std::optional<FileIdentity> readAt(int parentFd, const std::string& name);
    static std::optional<FileIdentity> readOf(int fd);

    DeviceInode deviceInode() const { return {device, inode}; }
    bool operator==(const FileIdentity&) const = default;
};

// Device and inode of `name` in `parentFd` without following links.
std::optional<DeviceInode> identityAt(int parentFd, const std::string& name);
// Device and inode of an open descriptor.
std::optional<DeviceInode> identityOf(int fd);

// Opens `name` in `parentFd` as it is, a link as the link (O_PATH|O_NOFOLLOW):
// the one object a caller checks and then acts on, wherever it is moved
// meanwhile. Usable as the folder of *at calls when it is a folder.
UniqueFd openEntryNoFollow(int parentFd, const std::string& name);

// Deletes the entry `name` of `parentFd` (a whole tree, as removeTreeAt) only
// when it is still the object `expected`. A name is looked up again by every
// call that takes one, so the entry is first renamed to a name of our own in
// the same folder and checked there: another object that was swapped in under
// `name` is put back untouched. Returns false in that case. When the tree
// cannot be deleted whole, what is left goes back under `name`. Throws
// PlatformError.
// `report` as removeTreeAt's, its `shownAs` standing for `name`.
bool removeEntryIfSame(int parentFd, const std::string& name, const DeviceInode& expected,
                       const TreeRemovalReport& report = {});
// The same for an identity read earlier, when nothing holds the object open:
// the entry must still be that object, stamp included, unless the stamp is a
// change time that `report`'s tally says this selection set by removing
// another name of the same file.
bool removeEntryIfSame(int parentFd, const std::string& name, const FileIdentity& expected,
                       const TreeRemovalReport& report = {});

// The private name removeEntryIfSame gives an entry before deleting it:
// this prefix and a UUID. A process killed between the rename and the end of
// the deletion leaves such an entry behind for good.
inline constexpr std::string_view removingPrefix = ".tidvane-removing-";
bool isRemovingLeftoverName(std::string_view name);
// Deletes, in the folder `folderFd`, the entries named as removeEntryIfSame
// names them that belong to this user, each as removeTreeAt does (a link is
// removed itself, never followed). Other entries are left alone; an entry that
// resists stays. Returns how many were deleted.
std::size_t removeRemovingLeftoversAt(int folderFd);

// Opens `path` (relative to `folderFd`, which may be AT_FDCWD) to read its
// contents without setting its access time, so that "last opened" keeps
// meaning the user's own opening: O_NOATIME, which the kernel grants only on
// files this user owns (EPERM otherwise), then as it is. `flags` as openat's;
// O_NOATIME is added here. Every read of a file's contents opens it so.
UniqueFd openForReading(int folderFd, const std::string& path, int flags);

// Reading files: every read of a whole file goes through these, so none can
// hang on a FIFO or a device planted where a file is expected, nor be flooded
// by a file without end.
//
// The first `maxBytes` of a regular file. The file is opened without blocking
// and read only when it is a regular file; with `followLink` false a symbolic
// link in the last component is refused too. `truncated` says that more bytes
// followed; `error` is the errno of the failure (EINVAL for what is no regular
// file), the content empty then.
struct FileRead {
    std::string content;
    bool truncated = false;
    int error = 0;
    explicit operator bool() const { return error == 0; }
};
FileRead readRegularFilePrefix(const std::string& path, std::size_t maxBytes, bool followLink = true);
// The same for `path` relative to the open folder `folderFd`.
FileRead readRegularFilePrefixAt(int folderFd, const std::string& path, std::size_t maxBytes,
                                 bool followLink = true);

// The whole content of a regular file of at most `maxBytes` bytes. Nothing
// when it is missing, unreadable, larger, or not a regular file.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// Truncates the open file just after its last line feed (to nothing when it
// holds none): what follows is a line a writer left unfinished. Reads the
// tail backwards in pieces. `readError` is the errno when the file could not
// be read (nothing is cut then), `cutError` when it could not be truncated.
struct TornLineCut {
    bool cut = false;
    int readError = 0;
    int cutError = 0;
};
TornLineCut cutTornLastLine(int fd);

// The content modification time of the entry itself (a link is not followed);
// nothing when it cannot be read.
std::optional<Date> modificationDate(const std::string& path);

}  // namespace tidvane::platform
