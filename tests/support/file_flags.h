#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tidvane::test {

// Gives the file or folder at `path` the file flags `flags` (FS_IMMUTABLE_FL,
// FS_APPEND_FL: chattr +i, +a) for the life of the object and takes them off
// again, so that the test folder can be removed. `why()` tells a test to skip
// when they could not be set: only root (CAP_LINUX_IMMUTABLE) sets them, and
// some file systems have none.
class ScopedFileFlags {
public:
    ScopedFileFlags(std::string path, int flags) : path_(std::move(path)), flags_(flags) {
        error_ = change(true);
    }
    ~ScopedFileFlags() {
        if (error_ == 0) change(false);
    }
    ScopedFileFlags(const ScopedFileFlags&) = delete;
    ScopedFileFlags& operator=(const ScopedFileFlags&) = delete;

    bool set() const { return error_ == 0; }
    // Why the flags are not set; empty when they are.
    std::string why() const {
        if (error_ == 0) return {};
        if (error_ == EPERM) return "needs root (CAP_LINUX_IMMUTABLE) to set chattr +i or +a";
        return "the file system of the temporary folder keeps no chattr flags (error " + std::to_string(error_) +
               ")";
    }

private:
    int change(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        int current = 0;
        int error = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &current) != 0) {
            error = errno;
        } else {
            const int wanted = on ? current | flags_ : current & ~flags_;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) error = errno;
        }
        ::close(fd);
        return error;
    }

    std::string path_;
    int flags_;
    int error_ = 0;
};

}  // namespace tidvane::test
