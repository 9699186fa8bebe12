#pragma once

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tidvane::test {

// What a child returns when this system lets it make no mounts; tests skip then.
inline constexpr int kNoMountHere = 77;
// What runInChild returns for a child that did not end by itself.
inline constexpr int kChildHung = 92;

// Runs `body` in a forked child and returns its exit code. The child is a
// copy of this process with the forking thread alone: a lock that another
// thread held at the fork stays held there for good (the shared worker pool
// runs a child's calls on the child's own thread for that reason). A child
// still running after `bound` is killed, so that a hang fails its test
// instead of stopping the whole program.
inline int runInChild(const std::function<int()>& body, std::chrono::seconds bound = std::chrono::minutes(2)) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    if (child < 0) return 91;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (pid_t ended; (ended = ::waitpid(child, &status, WNOHANG)) != child;) {
        if (ended < 0 && errno != EINTR) return 91;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return kChildHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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

// runUnprivileged for a body that answers with a text, handed back through a
// pipe: the text, or nothing when the child did not end well.
inline std::optional<std::string> answerUnprivileged(const std::function<std::string()>& body,
                                                     const std::vector<std::string>& paths = {}) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const int status = runUnprivileged(
        [&] {
            ::close(channel[0]);
            const std::string text = body();
            for (std::size_t written = 0; written < text.size();) {
                const ssize_t count = ::write(channel[1], text.data() + written, text.size() - written);
                if (count <= 0) throw std::runtime_error("the answer could not be written");
                written += static_cast<std::size_t>(count);
            }
            ::close(channel[1]);
        },
        paths);
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    ::close(channel[0]);
    if (status != 0) return std::nullopt;
    return text;
}

// The built read worker where a child of runUnprivileged can start it. The
// build folder may lie below a folder closed to others (a clone in root's
// home, a folder made by mktemp), which nobody cannot enter: as root the
// child is given its own copy in `folder`, a folder open to it.
inline std::string workerForUnprivileged(const std::string& folder) {
    if (geteuid() != 0) return TIDVANE_WORKER_PATH;
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder) / fs::path(TIDVANE_WORKER_PATH).filename();
    // Copied once: a worker a former call started may still be ending, and its
    // file cannot be written over then.
    fs::copy_file(TIDVANE_WORKER_PATH, copy, fs::copy_options::skip_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

// Every path in and below `root` but links (whose chown would reach their
// targets) and `except`: what a child of runUnprivileged is to own.
inline std::vector<std::string> pathsBelow(const std::string& root,
                                           const std::vector<std::string>& except = {}) {
    std::vector<std::string> paths{root};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (entry.is_symlink() || std::find(except.begin(), except.end(), path) != except.end()) continue;
        paths.push_back(path);
    }
    return paths;
}

}  // namespace tidvane::test
