#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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

// Runs `body` in a child process without root's privileges (as nobody, owning
// `paths`), so that permission cases mean something on machines where the
// tests run as root; an ordinary user runs it as itself, the paths already
// its own. Returns the child's exit status: 0 when `body` returned.
inline int runUnprivileged(const std::function<void()>& body, const std::vector<std::string>& paths = {}) {
    constexpr uid_t nobody = 65534;
    return runInChild([&] {
        if (geteuid() == 0) {
            for (const auto& path : paths) {
                if (chown(path.c_str(), nobody, nobody) != 0) return 2;
            }
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) return 3;
        }
        try {
            body();
        } catch (...) {
            return 4;
        }
        return 0;
    });
}

}  // namespace tidvane::test
