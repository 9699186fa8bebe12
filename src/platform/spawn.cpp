#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pidfd.h"
#include "platform/system_tools.h"

extern char** environ;

namespace tidvane::platform {
namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr mode_t kOutputMode = 0600;

ExitStatus exitStatusFrom(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// A child reaped by someone else (SIGCHLD ignored) has no status to report;
// it must never read as success.
ExitStatus unknownExitStatus() { return ExitStatus{true, -1, 0}; }

// Owns the posix_spawn attribute objects for one launch.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or the error of the first step that failed.
    int prepare(const SpawnOptions& options) {
        // The descriptors are opened in the child only, so they need no
        // close-on-exec flag (which would close them at exec when the open
        // lands on the target number directly).
        const int outputFlags = O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC);
        if (int error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, kNullDevice, O_RDONLY, 0))
            return error;
        if (int error = addOutput(STDOUT_FILENO, options.stdoutPath, outputFlags)) return error;
        if (int error = addOutput(STDERR_FILENO, options.stderrPath, outputFlags)) return error;
        // Nothing else this process has open leaks into the child.
        if (int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1))
            return error;

        // The child starts with no blocked signal and default handlers, whatever
        // this process (or the thread that spawns) has set up.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) return error;
        if (int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (options.ownProcessGroup) {
            if (int error = ::posix_spawnattr_setpgroup(&attributes_, 0)) return error;
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        return ::posix_spawnattr_setflags(&attributes_, flags);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    int addOutput(int fd, const std::optional<std::string>& path, int flags) {
        if (!path) return ::posix_spawn_file_actions_addopen(&actions_, fd, kNullDevice, O_WRONLY, 0);
        return ::posix_spawn_file_actions_addopen(&actions_, fd, path->c_str(), flags, kOutputMode);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// NUL-terminated pointer arrays over strings that outlive the spawn call.
std::vector<char*> pointerArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string launchFailure(const std::string& executable, int error) {
    return errnoDescription(error) + ": " + executable;
}

// posix_spawn cannot set a resource limit, so a child that needs one is
// started with vfork and exec instead, set up as posix_spawn would set it up.
// vfork, not fork: the child borrows this process's memory until it execs, so
// a process holding a large analysis does not copy its page tables for each
// command (fork made every git run of a scan cost tens of milliseconds).
// Between the two the child calls only async-signal-safe functions, writes
// nothing of ours and never returns; every signal stays blocked across the
// vfork, so no handler of ours can run in the child before it resets them
// all. It reports a failure through a close-on-exec pipe.
// Returns the child's pid; throws SpawnError.
// What the child of startWithFileSizeLimit needs, all worked out before the
// vfork, so that the child only reads it.
struct LimitedChild {
    const char* executable;
    char* const* argv;
    char* const* envp;
    const char* stdoutPath;
    const char* stderrPath;
    int stdoutFlags;
    int stderrFlags;
    bool ownProcessGroup;
    rlimit limit;
    int reportEnd;
};

[[noreturn]] void reportAndExit(int reportEnd, int error) {
    [[maybe_unused]] auto written = ::write(reportEnd, &error, sizeof error);
    ::_exit(127);
}

// The child's side, in a frame of its own below the borrowed parent's, which
// it never returns to.
[[noreturn]] __attribute__((noinline)) void startLimitedChild(const LimitedChild& child) {
    auto fail = [&](int error) { reportAndExit(child.reportEnd, error); };
    auto place = [&](int target, const char* path, int flags) {
        const int opened = ::open(path, flags, kOutputMode);
        if (opened < 0) fail(errno);
        if (opened != target) {
            if (::dup2(opened, target) < 0) fail(errno);
            ::close(opened);
        }
    };
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (child.ownProcessGroup && ::setpgid(0, 0) != 0) fail(errno);
    if (::setrlimit(RLIMIT_FSIZE, &child.limit) != 0) fail(errno);
    place(STDIN_FILENO, kNullDevice, O_RDONLY);
    place(STDOUT_FILENO, child.stdoutPath, child.stdoutFlags);
    place(STDERR_FILENO, child.stderrPath, child.stderrFlags);
    // Nothing else this process has open leaks into the child; the report
    // pipe closes itself at exec.
    const auto reportEnd = static_cast<unsigned>(child.reportEnd);
    if (reportEnd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, reportEnd - 1, 0);
    ::close_range(reportEnd + 1, ~0U, 0);
    ::execve(child.executable, child.argv, child.envp);
    reportAndExit(child.reportEnd, errno);
}

pid_t startWithFileSizeLimit(const SpawnOptions& options, char* const argv[], char* const envp[]) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        throw SpawnError(launchFailure(options.executable, error), error);
    }
    const int outputFlags = O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC);
    const auto limit = static_cast<rlim_t>(*options.fileSizeLimit);
    const LimitedChild child{
        .executable = options.executable.c_str(),
        .argv = argv,
        .envp = envp,
        .stdoutPath = options.stdoutPath ? options.stdoutPath->c_str() : kNullDevice,
        .stderrPath = options.stderrPath ? options.stderrPath->c_str() : kNullDevice,
        .stdoutFlags = options.stdoutPath ? outputFlags : O_WRONLY,
        .stderrFlags = options.stderrPath ? outputFlags : O_WRONLY,
        .ownProcessGroup = options.ownProcessGroup,
        .limit = {limit, limit},
        .reportEnd = report[1],
    };

    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) startLimitedChild(child);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw SpawnError(launchFailure(options.executable, forkError), forkError);
    }
    int error = 0;
    ssize_t count;
    do {
        count = ::read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    ::close(report[0]);
    if (count != static_cast<ssize_t>(sizeof error)) return pid;  // the pipe closed at exec
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw SpawnError(launchFailure(options.executable, error), error);
}

}  // namespace

Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
    // A program this system does not have (the table keeps macOS-only tools
    // at their macOS paths) is not started at all: no process is made only
    // to fail its exec. The caller meets the same error the exec would give.
    if (const int error = runnableFileError(options.executable)) {
        throw SpawnError(launchFailure(options.executable, error), error);
    }
    SpawnSetup setup;
    if (int error = setup.prepare(options)) throw SpawnError(launchFailure(options.executable, error), error);

    std::vector<std::string> argvStrings;
    argvStrings.reserve(options.arguments.size() + 1);
    argvStrings.push_back(options.executable);
    argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
    auto argv = pointerArray(argvStrings);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** environment = environ;
    if (options.environment) {
        envStrings.reserve(options.environment->size());
        for (const auto& [name, value] : *options.environment) envStrings.push_back(name + "=" + value);
        envp = pointerArray(envStrings);
        environment = envp.data();
    }

    pid_t pid = -1;
    if (options.fileSizeLimit) {
        pid = startWithFileSizeLimit(options, argv.data(), environment);
    } else if (int error = ::posix_spawn(&pid, options.executable.c_str(), setup.actions(), setup.attributes(),
                                         argv.data(), environment)) {
        // glibc reports a failed exec (and a failed file action) as the result.
        throw SpawnError(launchFailure(options.executable, error), error);
    }

    int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // Without a pidfd we do not keep the child. It is still unreaped, so
        // its pid cannot have been reused yet and kill() reaches it.
        int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw SpawnError(launchFailure(options.executable, error), error);
    }
    return ChildProcess(pid, pidfd, options.ownProcessGroup);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      leadsGroup_(other.leadsGroup_),
      status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        leadsGroup_ = other.leadsGroup_;
        status_ = other.status_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
    if (pid_ > 0 && !status_) {
        signal(SIGKILL);
        wait();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
}

bool ChildProcess::signal(int signalNumber) {
    if (pid_ <= 0 || status_ || pidfd_ < 0) return false;
    const bool delivered = pidfdSendSignal(pidfd_, signalNumber) == 0;
    // Other signals are the child's to handle (and to pass on); a kill ends
    // what it started as well.
    if (signalNumber == SIGKILL) signalGroup(SIGKILL);
    return delivered;
}

void ChildProcess::signalGroup(int signalNumber) {
    if (!leadsGroup_ || pid_ <= 0 || status_) return;
    // Where SIGCHLD is ignored the system reaps the child itself, and then
    // its number may belong to a stranger: look before signalling.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    ::kill(-pid_, signalNumber);
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) return status_;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int waitMs = static_cast<int>(std::clamp<std::int64_t>(remaining.count(), 0, INT_MAX));
        pollfd entry{pidfd_, POLLIN, 0};
        int ready = ::poll(&entry, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;

        // The child has ended but is not reaped yet: its group goes first.
        signalGroup(SIGKILL);
        int status = 0;
        pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            status_ = exitStatusFrom(status);
        } else if (reaped < 0 && errno == ECHILD) {
            status_ = unknownExitStatus();
        } else if (reaped < 0 && errno == EINTR) {
            continue;
        } else {
            return std::nullopt;
        }
        return status_;
    }
}

void ChildProcess::killAndReapInBackground(ChildProcess child, std::function<void()> afterReaped) {
    auto orphan = std::make_shared<ChildProcess>(std::move(child));
    auto reap = [orphan, afterReaped = std::move(afterReaped)] {
        if (!orphan->exitStatus()) {
            orphan->signal(SIGKILL);
            orphan->wait();
        }
        if (afterReaped) afterReaped();
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        reap();
    }
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) return unknownExitStatus();  // moved from: never waitpid() on -1
    if (leadsGroup_) {
        // Wait for the end without reaping, so that the group can still be
        // told apart from a stranger's, and end it first.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        signalGroup(SIGKILL);
    }
    int status = 0;
    for (;;) {
        pid_t reaped = ::waitpid(pid_, &status, 0);
        if (reaped == pid_) {
            status_ = exitStatusFrom(status);
            break;
        }
        if (reaped < 0 && errno == EINTR) continue;
        status_ = unknownExitStatus();
        break;
    }
    return *status_;
}

}  // namespace tidvane::platform
