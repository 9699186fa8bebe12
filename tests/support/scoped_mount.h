#pragma once

// A file system of its own on a folder of the test's, for as long as the
// object lives: detached when it goes, so nothing of it outlives the test.

#include <sys/mount.h>

#include <string>

namespace tidvane::test {

class ScopedMount {
public:
    // Mounts a `type` file system with `options` on `point`; mounted() says
    // whether this process may (root in a namespace that allows it).
    ScopedMount(std::string point, const char* type, const char* options)
        : point_(std::move(point)), mounted_(::mount(type, point_.c_str(), type, 0, options) == 0) {}
    ~ScopedMount() {
        if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string point_;
    bool mounted_;
};

}  // namespace tidvane::test
