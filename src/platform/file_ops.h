#pragma once

#include <cstdint>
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

// Writes the whole text, going on after interrupted or partial writes.
// False (errno set) on the first real failure.
bool writeAll(int fd, std::string_view content);

// Opens an absolute folder path that must hold no symbolic link in any
// component: openat2(RESOLVE_NO_SYMLINKS) where the kernel has it, else one
// component at a time with O_DIRECTORY|O_NOFOLLOW. Throws std::system_error
// (ELOOP/ENOTDIR when a link was met).
UniqueFd openDirectoryNoFollow(const std::string& absolutePath);

// Deletes `name` inside the folder `parentFd`: a file or link with unlinkat, a
// folder by descending with openat(O_NOFOLLOW)/fdopendir and unlinkat. Never
// follows a link; never leaves the file system of `parentFd`'s entry.
// Throws std::system_error on the first failure it cannot get past.
void removeTreeAt(int parentFd, const std::string& name);

// True when the open folder is the root of a mount, bind mounts of the same
// file system included (which a change of device number does not show).
bool isMountRoot(int folderFd);

// Device and inode of `name` in `parentFd` without following links.
struct DeviceInode {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DeviceInode&) const = default;
};
std::optional<DeviceInode> identityAt(int parentFd, const std::string& name);

// At most `maxBytes` of a regular file. The file is opened without blocking
// and read only when it is a regular file, so a FIFO or a device planted where
// a file is expected can neither hang nor flood the reader; with `followLink`
// false a symbolic link in the last component is refused too. Nothing when
// the file cannot be opened or read; `truncated` says that more bytes followed.
struct BoundedRead {
    std::string content;
    bool truncated = false;
};
std::optional<BoundedRead> readRegularFile(const std::string& path, std::size_t maxBytes, bool followLink = true);

// The content modification time of the entry itself (a link is not followed);
// nothing when it cannot be read.
std::optional<Date> modificationDate(const std::string& path);

}  // namespace tidvane::platform
