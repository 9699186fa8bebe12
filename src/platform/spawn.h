#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace tidvane::platform {

using Environment = std::map<std::string, std::string>;

// This process's environment.
Environment currentEnvironment();

struct SpawnOptions {
    std::string executable;              // absolute path; never looked up in PATH, never a shell
    std::vector<std::string> arguments;  // argv[1...]
    std::optional<Environment> environment;  // nothing: inherit this process's environment
    std::optional<std::string> stdoutPath;   // nothing: the null device
    std::optional<std::string> stderrPath;   // nothing: the null device
    // Output files are created with mode 0600; truncated unless this is set.
    bool appendOutput = false;
    // The child leads a process group of its own, and whatever is left in
    // that group is killed when the child is killed or reaped: nothing it
    // started runs on after it.
    bool ownProcessGroup = false;
    // The child's RLIMIT_FSIZE in bytes: no file it writes, its output files
    // included, grows beyond it; a write past it fails with EFBIG (SIGXFSZ is
    // ignored in the child, so the tool sees the error and ends by itself).
    std::optional<std::uint64_t> fileSizeLimit = std::nullopt;
};

struct ExitStatus {
    bool exited = false;   // ended by itself through exit()
    int code = 0;          // exit code when exited
    int signal = 0;        // the signal that ended it otherwise
    // The single number a termination status is reported as: the exit code, or
    // the signal number when a signal ended the process.
    int terminationStatus() const { return exited ? code : signal; }
};

class SpawnError : public PlatformError {
public:
    SpawnError(const std::string& description, int error) : PlatformError(description, error) {}
};

// One child started with posix_spawn (standard input from the null device).
// Signals go through a pidfd so they can never reach a recycled pid; reaping
// waits for this pid only. The destructor of a child that was never reaped
// kills it and reaps it, so no zombie is ever left behind.
class ChildProcess {
public:
    // Throws SpawnError (with the system's description) when the program cannot
    // be started: missing, not executable, output file not creatable.
    static ChildProcess spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    int pid() const { return pid_; }
    // Sends a signal unless the child has already been reaped (SIGKILL goes
    // to its whole process group too when it leads one). Returns false when
    // it could not be delivered to the child (already gone).
    bool signal(int signalNumber);
    // Waits up to timeout for the child to end and reaps it; nothing when it is
    // still running. A zero timeout only polls.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds timeout);
    ExitStatus wait();  // blocks until the child ends

    // Kills a child that has not been reaped and reaps it on a thread of its
    // own, then runs `afterReaped` there; for callers that must go on even when
    // a child is stuck in the kernel. Without a thread to spare it all happens
    // on the calling thread.
    static void killAndReapInBackground(ChildProcess child, std::function<void()> afterReaped = {});
    std::optional<ExitStatus> exitStatus() const { return status_; }

private:
    ChildProcess(int pid, int pidfd, bool leadsGroup) : pid_(pid), pidfd_(pidfd), leadsGroup_(leadsGroup) {}
    void release();
    // Signals the child's process group when it leads one. Only while the
    // child is unreaped: until then no other process can own that number.
    void signalGroup(int signalNumber);

    int pid_ = -1;
    int pidfd_ = -1;
    bool leadsGroup_ = false;
    std::optional<ExitStatus> status_;
};

}  // namespace tidvane::platform
