#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tidvane::test {

// What a child returns when this system lets it make no mounts; tests skip then.
inline constexpr int kNoMountHere = 77;

// Runs `body` in a forked child and returns its exit code.
inline int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// Runs `body` in a forked child with a mount namespace of its own, so that the
// mounts it makes end with it. kNoMountHere when no such namespace can be made.
inline int runWithPrivateMounts(const std::function<int()>& body) {
    return runInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return kNoMountHere;
        }
        return body();
    });
}

}  // namespace tidvane::test
