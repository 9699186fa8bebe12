/*
 * Checks the starting, waiting for, signalling and cleaning up of child processes against real
 * programs. Each case of the Spawn fixture builds options for a small shell script, starts it and
 * then reads the files its output went to. The parameter switches a file size limit on, which
 * selects the second way of starting a child, so both must give the same results. A ChildProcess
 * owns its child until the child is reaped; isReaped asks the kernel whether that really happened.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "platform/file_ops.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::readFile;

using namespace std::chrono_literals;

// Only keeps a hanging child from blocking the run. No check relies on this much time passing.
constexpr auto kGenerous = std::chrono::milliseconds(30'000);

// True once the pid is no child of ours any more: reaped, no zombie left.
bool isReaped(int pid) {
    int status = 0;
    // A running child makes waitpid return 0, and a zombie makes it return the pid; both read as
    // not reaped. In the zombie case this call reaps the child itself, so a second call would
    // answer differently.
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Every case runs twice: started by posix_spawn, and by the vfork that a file
// size limit needs, which must set the child up the same way.
class Spawn : public ::testing::TestWithParam<bool> {
protected:
    SpawnOptions shell(const std::string& script) {
        SpawnOptions options;
        // One GiB is far above what the scripts write, so the limit changes how the child is
        // started and nothing the case can observe.
        if (GetParam()) options.fileSizeLimit = 1 << 30;
        options.executable = "/bin/sh";
        options.arguments = {"-c", script};
        options.stdoutPath = dir / "out";
        options.stderrPath = dir / "err";
        return options;
    }
    ExitStatus run(const SpawnOptions& options) {
        auto child = ChildProcess::spawn(options);
        auto status = child.waitFor(kGenerous);
        EXPECT_TRUE(status);
        // After a timeout the failure is already recorded, and an empty status lets the calling
        // test go on without reading a missing value.
        return status.value_or(ExitStatus{});
    }

    test::TempDir dir;
};

TEST_P(Spawn, WritesOutputFilesAndReportsTheExitCode) {
    auto status = run(shell("printf 'out\\n'; printf 'err' >&2; exit 3"));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 3);
    // One number covers both endings: the exit code here, the signal number when a signal ended
    // the child.
    EXPECT_EQ(status.terminationStatus(), 3);
    EXPECT_EQ(readFile(dir / "out"), "out\n");
    EXPECT_EQ(readFile(dir / "err"), "err");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &info), 0);
    // Output may hold private text, so the new file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_P(Spawn, TruncatesOutputUnlessAppending) {
    // The old content is longer than the new, so any part left behind by a missing truncation
    // would show.
    dir.writeFile("out", "old content that is longer\n");
    run(shell("echo new"));
    EXPECT_EQ(readFile(dir / "out"), "new\n");

    auto options = shell("echo more");
    options.appendOutput = true;
    run(options);
    EXPECT_EQ(readFile(dir / "out"), "new\nmore\n");
}

TEST_P(Spawn, StandardInputIsTheNullDeviceAndDefaultOutputIsDiscarded) {
    // The null device gives end of file at once, so cat copies nothing and ends. With the test's
    // own input it could wait for ever.
    auto options = shell("cat; echo end");
    run(options);
    EXPECT_EQ(readFile(dir / "out"), "end\n");

    // The same script runs again without paths. The file from the first run is refilled, so a
    // write to it would be noticed.
    options.stdoutPath.reset();
    options.stderrPath.reset();
    dir.writeFile("out", "untouched");
    EXPECT_EQ(run(options).code, 0);
    EXPECT_EQ(readFile(dir / "out"), "untouched");
}

TEST_P(Spawn, ReportsTheSignalThatEndedTheChild) {
    // $$ is the shell's own pid, so the child itself dies by the signal. There is then no exit
    // code.
    auto status = run(shell("kill -KILL $$"));
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_EQ(status.terminationStatus(), SIGKILL);
}

TEST_P(Spawn, PassesTheEnvironmentGivenOrInherited) {
    test::ScopedEnv env("TIDVANE_SPAWN_TEST", "inherited");
    EXPECT_EQ(currentEnvironment().at("TIDVANE_SPAWN_TEST"), "inherited");

    run(shell("printf '%s' \"$TIDVANE_SPAWN_TEST\""));
    EXPECT_EQ(readFile(dir / "out"), "inherited");

    auto options = shell("printf '%s|%s' \"$TIDVANE_SPAWN_TEST\" \"$ONLY\"");
    // A given environment replaces the inherited one and is not merged with it. The first variable
    // therefore prints as nothing, and the output starts with the bar. The value holds a further
    // equals sign, which must survive.
    options.environment = Environment{{"ONLY", "a b=c"}};
    run(options);
    EXPECT_EQ(readFile(dir / "out"), "|a b=c");
}

TEST_P(Spawn, ArgumentsReachTheChildUninterpreted) {
    auto options = shell("for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    // After -c and the script, sh takes the next argument as $0. "name" fills that place, so "$@"
    // starts at the second one and the output has three brackets.
    options.arguments.insert(options.arguments.end(), {"name", "$(touch injected)", "a b;c", "*"});
    run(options);
    EXPECT_EQ(readFile(dir / "out"), "[$(touch injected)][a b;c][*]");
    EXPECT_NE(::access((dir / "injected").c_str(), F_OK), 0);
}

struct LaunchFailure {
    std::string name;
    std::string executable;  // "@" stands for the test's folder
    int error;
};

TEST_P(Spawn, ProgramsThatCannotStartThrowWithTheSystemsDescription) {
    dir.writeFile("not-executable", "#!/bin/sh\necho hi\n");
    // Executable but without a #! line. Shells and execvp run such a file through /bin/sh; here
    // the kernel's ENOEXEC must reach the caller.
    dir.writeFile("no-interpreter", "echo hi\n");
    ASSERT_EQ(::chmod((dir / "no-interpreter").c_str(), 0755), 0);
    const std::vector<LaunchFailure> cases = {
        {"missing", "@/missing", ENOENT},
        {"relative, never looked up in PATH", "sh", ENOENT},
        {"empty", "", ENOENT},
        {"not executable", "@/not-executable", EACCES},
        {"a folder", "@", EACCES},
        {"no interpreter line", "@/no-interpreter", ENOEXEC},
    };
    for (const auto& c : cases) {
        SpawnOptions options;
        // The test for an empty name comes first so that no first character is looked at.
        // "@/missing" becomes the folder plus "/missing", and "@" alone the folder itself.
        options.executable = c.executable.empty() || c.executable[0] != '@'
                                 ? c.executable
                                 : dir.path() + c.executable.substr(1);
        try {
            ChildProcess::spawn(options);
            ADD_FAILURE() << c.name << ": started";
        } catch (const SpawnError& error) {
            EXPECT_EQ(error.error(), c.error) << c.name;
            EXPECT_NE(std::string(error.what()).find(errnoDescription(c.error)), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

// With no process left to this user (RLIMIT_NPROC 0, in a child of the test
// so that nothing else is held back), a launch that makes a process fails with
// EAGAIN: a missing program still reports ENOENT, so it made none. The limit
// does not bind root.
TEST_P(Spawn, AProgramTheSystemLacksIsNeverStarted) {
    if (::geteuid() == 0) GTEST_SKIP() << "the process limit does not bind root";
    const bool limited = GetParam();
    const std::string missing = dir / "missing";
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    // The forked copy leaves through _exit on every path, so it never returns into the test
    // framework or runs the destructors that would remove the shared folder.
    if (tester == 0) {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(10);
        auto launchError = [&](const std::string& executable) {
            SpawnOptions options;
            options.executable = executable;
            if (limited) options.fileSizeLimit = 1 << 20;
            try {
                // Returns 0 when the launch worked, which is no errno, so the caller can tell it
                // from both expected errors.
                ChildProcess::spawn(options).wait();
                return 0;
            } catch (const SpawnError& error) {
                return error.error();
            }
        };
        // This control comes first. Without it an ENOENT for the missing program would prove
        // nothing, because the limit might not be in force.
        if (launchError("/bin/true") != EAGAIN) ::_exit(11);  // the limit holds
        ::_exit(launchError(missing) == ENOENT ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: the limit did not hold, 12: a process was made";
}

TEST_P(Spawn, AnOutputFileThatCannotBeCreatedIsALaunchFailure) {
    auto options = shell("echo hi");
    // The program itself is fine; only the folder of its output is missing. The launch must fail
    // rather than run with its output lost.
    options.stdoutPath = dir / "missing-folder/out";
    try {
        ChildProcess::spawn(options);
        ADD_FAILURE() << "started";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.error(), ENOENT);
    }
}

TEST_P(Spawn, WaitForPollsUntilTheChildEnds) {
    // With exec the sleep takes the shell's place under the same pid, so the signal below ends the
    // sleeping program and not just a shell around it.
    auto child = ChildProcess::spawn(shell("exec sleep 30"));
    // A time of zero is a single look without waiting. No result means still running and is no
    // failure.
    EXPECT_FALSE(child.waitFor(0ms));
    EXPECT_FALSE(child.waitFor(50ms));
    EXPECT_FALSE(child.exitStatus());

    EXPECT_TRUE(child.signal(SIGTERM));
    auto status = child.waitFor(kGenerous);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_EQ(child.exitStatus()->signal, SIGTERM);
    EXPECT_TRUE(isReaped(child.pid()));

    // Once reaped, nothing more is signalled and the status stays.
    EXPECT_FALSE(child.signal(SIGKILL));
    EXPECT_EQ(child.waitFor(0ms)->signal, SIGTERM);
    EXPECT_EQ(child.wait().signal, SIGTERM);
}

TEST_P(Spawn, WaitBlocksUntilTheEnd) {
    auto child = ChildProcess::spawn(shell("sleep 0.2; exit 7"));
    EXPECT_EQ(child.wait().code, 7);
    EXPECT_TRUE(isReaped(child.pid()));
}

TEST_P(Spawn, DestroyingARunningChildKillsAndReapsIt) {
    int pid = 0;
    {
        // An ignored signal stays ignored across exec, so SIGTERM would not end this child. The
        // destructor has to use SIGKILL and then wait for the end.
        auto child = ChildProcess::spawn(shell("trap '' TERM; exec sleep 30"));
        pid = child.pid();
        ASSERT_FALSE(child.waitFor(0ms));
    }
    EXPECT_TRUE(isReaped(pid));
}

TEST_P(Spawn, KillAndReapInBackgroundReturnsAtOnceAndReapsLater) {
    auto child = ChildProcess::spawn(shell("trap '' TERM; exec sleep 30"));
    const int pid = child.pid();
    std::promise<void> reaped;
    // The callback runs once the child is reaped, which is why isReaped may be asked right after
    // the future is ready. It refers to a local promise, so the test has to wait for it before
    // leaving.
    ChildProcess::killAndReapInBackground(std::move(child), [&] { reaped.set_value(); });
    ASSERT_EQ(reaped.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(isReaped(pid));
}

TEST_P(Spawn, MovingKeepsOneOwner) {
    auto first = ChildProcess::spawn(shell("exec sleep 30"));
    const int pid = first.pid();
    ChildProcess second = std::move(first);
    EXPECT_EQ(second.pid(), pid);
    EXPECT_FALSE(first.signal(SIGTERM));  // NOLINT(bugprone-use-after-move): the moved-from object is inert

    auto third = ChildProcess::spawn(shell("exit 0"));
    const int thirdPid = third.pid();
    third = std::move(second);  // the child third held is killed and reaped first
    // The pid was read before the assignment, since afterwards third answers for the child it took
    // over.
    EXPECT_TRUE(isReaped(thirdPid));
    EXPECT_EQ(third.pid(), pid);
    EXPECT_TRUE(third.signal(SIGKILL));
    EXPECT_EQ(third.wait().signal, SIGKILL);
}

TEST_P(Spawn, ChildGetsNoInheritedDescriptorsSignalMaskOrIgnoredSignals) {
    UniqueFd leaked(::open("/dev/null", O_RDONLY));  // deliberately without O_CLOEXEC
    ASSERT_TRUE(leaked);
    // A blocked signal and an ignored one are both inherited through exec unless reset. Setting
    // one of each in the caller makes a missing reset visible in the child.
    sigset_t blockTerm;
    sigemptyset(&blockTerm);
    sigaddset(&blockTerm, SIGTERM);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blockTerm, &previousMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);

    // The shell's own descriptors, listed by a child of it.
    auto listed = run(shell("ls /proc/$$/fd"));
    const std::string descriptors = readFile(dir / "out");
    // The signal state of the spawned program itself (not of a shell, which
    // blocks signals around its own forks).
    SpawnOptions grep;
    grep.executable = "/bin/grep";
    grep.arguments = {"-E", "^Sig(Blk|Ign):", "/proc/self/status"};
    grep.stdoutPath = dir / "signals";
    auto grepped = run(grep);
    // The start blocks every signal around its vfork: the caller gets its own mask back.
    sigset_t afterwards;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &afterwards), 0);
    // Two signs are needed: SIGTERM is still blocked as the test set it, and SIGINT is not, as it
    // would be if the mask used around the start had stayed.
    const bool callerMaskKept = sigismember(&afterwards, SIGTERM) == 1 && sigismember(&afterwards, SIGINT) == 0;

    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // The checks wait until the signal state of the test process is put back, so a failing one
    // does not carry it into later tests.
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(grepped.code, 0);
    EXPECT_EQ(descriptors, "0\n1\n2\n");
    EXPECT_TRUE(callerMaskKept);

    std::istringstream lines(readFile(dir / "signals"));
    std::map<std::string, std::uint64_t> masks;
    for (std::string line; std::getline(lines, line);) {
        // A line such as "SigBlk:", a tab and hex digits gives the key "SigBlk" and the number
        // read in base 16. Bit n - 1 stands for signal n, so the mask 0x7FFFFFFF further down
        // keeps signals 1 to 31.
        masks[line.substr(0, 6)] = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    }
    EXPECT_EQ(masks.at("SigBlk"), 0U);
    // The C library keeps its two internal signals (32 and 33) ignored in the
    // child; no standard signal may be.
    EXPECT_EQ(masks.at("SigIgn") & 0x7FFFFFFFU, 0U);
}


TEST_P(Spawn, AFileSizeLimitStopsWritesAtItWithoutKillingTheChild) {
    auto options = shell("head -c 3000000 /dev/zero; echo \"head $?\" >&2");
    // Replaces the fixture's own setting, so both runs have a limit here. head wants to write
    // 3,000,000 bytes and gets a write error at 1,000,000, which makes it exit with 1; a killing
    // signal would show as a status above 128.
    options.fileSizeLimit = 1'000'000;
    const auto status = run(options);
    EXPECT_TRUE(status.exited);
    struct stat output {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &output), 0);
    EXPECT_EQ(output.st_size, 1'000'000);
    // head writes its own error message to the same file first, so the last "head" is the start of
    // the line echoed by the script.
    EXPECT_EQ(readFile(dir / "err").substr(readFile(dir / "err").rfind("head")), "head 1\n");
}

TEST_P(Spawn, AChildLeadingItsGroupTakesWhatItStartedWithIt) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended by itself");
        // The background sleep is the grandchild and $! its pid, the only thing written to the
        // output. The shell then either sleeps until killed or exits and leaves the grandchild
        // behind.
        auto options = shell(std::string("sleep 300 & echo $!; ") + (killed ? "sleep 300" : "exit 0"));
        options.ownProcessGroup = true;
        auto child = ChildProcess::spawn(options);
        if (killed) {
            // Kill once the grandchild's pid is out.
            for (int polls = 0; polls < 3000 && readFile(dir / "out").empty(); ++polls) std::this_thread::sleep_for(10ms);
            child.signal(SIGKILL);
        }
        // In the case without a kill nothing is signalled by the test, so noticing the child's end
        // must be enough to take the rest of the group along.
        ASSERT_TRUE(child.waitFor(kGenerous));
        const int grandchild = std::stoi(readFile(dir / "out"));
        // The grandchild may stay a zombie of its new parent; it must not run.
        auto runs = [&] {
            const std::string stat = readFile("/proc/" + std::to_string(grandchild) + "/stat");
            // The state letter stands two characters after the last closing parenthesis, as in "7
            // (sleep) S". An empty text means that the process is gone.
            return !stat.empty() && stat[stat.rfind(')') + 2] != 'Z';
        };
        // The end of the grandchild is not awaited by anyone here, so it is polled, for at most
        // 1000 times 10 ms.
        for (int polls = 0; polls < 1000 && runs(); ++polls) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(runs());
        // Clears away a survivor, so that a failed check does not leave a sleep of five minutes
        // behind.
        if (runs()) ::kill(grandchild, SIGKILL);
    }
}

// The names replace the plain parameter index in the test output, so a failure tells which way of
// starting was used.
INSTANTIATE_TEST_SUITE_P(Launch, Spawn, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ForkWithLimit" : "PosixSpawn"; });

}  // namespace
}  // namespace tidvane::platform
