#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "inspection/inspection_command.h"
#include "inspection/file_usage_snapshot.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "platform/worker_registry.h"
#include "support/child_process.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

const std::optional<BlockerDetail> openByVim{BlockerDetail{.reason = "Arquivos abertos por um processo.", .owner = "vim"}};
const BlockerDetail heldBySleep{.reason = "Arquivos abertos por um processo.", .owner = "sleep"};

using test::printing;

test::FakeToolBehaviour printingFile(const std::string& fixtureName, std::string err = {}) {
    test::FakeToolBehaviour behaviour;
    behaviour.stdoutFile = test::fixturePath(fixtureName);
    behaviour.stderrText = std::move(err);
    return behaviour;
}

// Registers a pid as one of our read workers for the life of the object.
class RegisteredWorker {
public:
    explicit RegisteredWorker(int pid) : pid_(pid) { WorkerRegistry::shared().add(pid_); }
    ~RegisteredWorker() { WorkerRegistry::shared().remove(pid_); }
    RegisteredWorker(const RegisteredWorker&) = delete;
    RegisteredWorker& operator=(const RegisteredWorker&) = delete;

private:
    int pid_;
};

const std::vector<std::string> allThreeIssues{std::string(FileUsageSnapshot::openFilesIssue),
                                              std::string(FileUsageSnapshot::processesIssue),
                                              std::string(FileUsageSnapshot::mountsIssue)};

// A /proc and /sys fixture tree, and fake lsof and ps that must stay unused
// while the tree holds a process table.
class UsageCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools_.lsof = test::writeFakeTool(temp_.path(), "lsof", printingFile("lsof_busy.out"));
        tools_.ps = test::writeFakeTool(temp_.path(), "ps", printing("   10\n   11\n   12\n"));
        system_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
        system_.writeFile("sys/block/loop0/dev", "7:0\n");
        system_.writeFile("sys/block/loop0/loop/backing_file", "/Images/Installer.dmg\n");
    }

    void process(int pid, const std::string& command, const std::string& program, const std::vector<std::string>& open) {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        system_.writeFile(folder + "comm", command + "\n");
        system_.writeFile(folder + "cmdline", "");
        system_.writeFile(folder + "maps", "");
        system_.makeDir(folder + "fd");
        link(folder + "exe", program);
        link(folder + "cwd", "/");
        link(folder + "root", "/");
        for (std::size_t i = 0; i < open.size(); ++i) link(folder + "fd/" + std::to_string(i + 3), open[i]);
    }

    void link(const std::string& relative, const std::string& target) {
        ASSERT_EQ(::symlink(target.c_str(), (system_ / relative).c_str()), 0) << relative;
    }

    // The processes lsof_busy.out names, as /proc shows them.
    void busyProcesses() {
        process(310, "vim", "/usr/bin/vim", {"/srv/a/b/c"});
        process(311, "Electron", "/Applications/Visual Studio Code.app/Contents/MacOS/Electron", {});
        process(314, "TidvaneReadWorker", "/opt/tidvane/TidvaneReadWorker", {"/Users/u/scanned/big.bin"});
    }

    FileUsageSnapshot capture(const ScanControl* control = nullptr) {
        const platform::ScopedSystemTools scoped(tools_);
        return FileUsageSnapshot::capture(control, LinuxSystemReader(system_.path()));
    }

    test::TempDir temp_;
    test::TempDir system_;
    platform::SystemTools tools_;
};

TEST_F(UsageCaptureTest, ReadsOpenFilesProgramsAndImagesFromTheSystemWithoutRunningATool) {
    busyProcesses();
    system_.writeFile("proc/310/cmdline", std::string("vim\0/srv/a/b/c\0", 15));
    const auto snapshot = capture();
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_TRUE(test::readFakeToolCalls(tools_.lsof).empty());
    EXPECT_TRUE(test::readFakeToolCalls(tools_.ps).empty());

    EXPECT_EQ(snapshot.executablePaths,
              (std::vector<std::string>{"/usr/bin/vim", "/Applications/Visual Studio Code.app/Contents/MacOS/Electron",
                                        "/opt/tidvane/TidvaneReadWorker"}));
    EXPECT_EQ(snapshot.mountedPaths, (std::set<std::string>{"/Images/Installer.dmg", "/mnt/disk image", "/srv/bound"}));
    EXPECT_EQ(snapshot.blockerDetail("/srv/a/b"), openByVim);
    EXPECT_EQ(snapshot.blockerDetail("/mnt"), (BlockerDetail{.reason = "Imagem de disco ou volume montado.", .owner = std::nullopt}));
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/Library/Application Support/Code/Cache"),
              (BlockerDetail{.reason = "Aplicativo responsável está aberto. Feche-o e analise novamente.",
                             .owner = "Visual Studio Code"}));
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/scanned/big.bin"),
              (BlockerDetail{.reason = "Arquivos abertos por um processo.", .owner = "TidvaneReadWorker"}));
    EXPECT_EQ(snapshot.uninspectedProcesses, 0U);
    EXPECT_EQ(snapshot.processArguments, (std::map<int, std::vector<std::string>>{
                                             {310, {"vim", "/srv/a/b/c"}}, {311, {}}, {314, {}}}));
}

// What this process and the read workers it started hold open is never a
// reason to keep a finding; their programs still count as running.
TEST_F(UsageCaptureTest, FilesOfThisProcessAndOfOurRegisteredWorkersAreSkipped) {
    busyProcesses();
    const int self = static_cast<int>(::getpid());
    process(self, "tidvane", "/usr/bin/tidvane", {"/Users/u/loja-web/node_modules/.cache/x"});
    const RegisteredWorker worker(314);
    const auto snapshot = capture();
    ASSERT_TRUE(snapshot.issues.empty());
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/scanned/big.bin"), std::nullopt);
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/loja-web/node_modules"), std::nullopt);
    EXPECT_EQ(snapshot.blockerDetail("/srv/a/b/c"), openByVim);
    EXPECT_NE(std::find(snapshot.executablePaths.begin(), snapshot.executablePaths.end(), "/usr/bin/tidvane"),
              snapshot.executablePaths.end());
}

TEST_F(UsageCaptureTest, AStoppedControlOrAnUnreadableTableReportsEveryCheckItCouldNotMake) {
    busyProcesses();
    ScanControl control;
    control.stop();
    EXPECT_EQ(capture(&control).issues, allThreeIssues);
    EXPECT_FALSE(capture(&control).processArguments.has_value());

    // One process folder that fails other than by ending: neither its open
    // files nor its program can be vouched for.
    std::filesystem::remove(system_ / "proc/311/maps");
    system_.makeDir("proc/311/maps");
    EXPECT_EQ(capture().issues, (std::vector<std::string>{std::string(FileUsageSnapshot::openFilesIssue),
                                                          std::string(FileUsageSnapshot::processesIssue)}));
    // Which processes run is unknown then, never "none".
    EXPECT_FALSE(capture().processArguments.has_value());
    EXPECT_TRUE(test::readFakeToolCalls(tools_.lsof).empty());
    EXPECT_TRUE(test::readFakeToolCalls(tools_.ps).empty());
}

// Where no /proc is mounted, lsof and ps answer instead.
class UsageCaptureWithoutProcessTable : public UsageCaptureTest {
protected:
    void SetUp() override {
        UsageCaptureTest::SetUp();
        std::filesystem::remove_all(system_ / "proc");
    }
};

TEST_F(UsageCaptureWithoutProcessTable, RunsLsofAndPsSkippingThisProcessAndOurWorkers) {
    const std::string self = std::to_string(::getpid());
    tools_.lsof = test::writeFakeTool(
        temp_.path(), "lsof",
        printing(test::fixture("lsof_busy.out") + "p" + self + std::string("\0ctidvane\0\nn/Users/u/own/held\0", 27)));
    const RegisteredWorker worker(314);
    const auto snapshot = capture();
    EXPECT_EQ(test::readFakeToolCalls(tools_.lsof), (std::vector<std::vector<std::string>>{{"-w", "-n", "-P", "-F0pcn"}}));
    EXPECT_EQ(test::readFakeToolCalls(tools_.ps), (std::vector<std::vector<std::string>>{{"-axo", "pid="}}));
    EXPECT_EQ(snapshot.openPaths.count("/srv/a/b/c"), 1U);
    EXPECT_EQ(snapshot.openPaths.count("/Users/u/scanned/big.bin"), 0U);
    EXPECT_EQ(snapshot.openPaths.count("/Users/u/own/held"), 0U);
    // The programs and images of the processes ps lists come from /proc,
    // which is missing too.
    EXPECT_EQ(snapshot.issues, (std::vector<std::string>{std::string(FileUsageSnapshot::processesIssue),
                                                          std::string(FileUsageSnapshot::mountsIssue)}));
    EXPECT_FALSE(snapshot.processArguments.has_value());
}

TEST_F(UsageCaptureWithoutProcessTable, AStoppedControlStartsNoToolAndAFailedToolAddsItsIssue) {
    ScanControl control;
    control.stop();
    EXPECT_EQ(capture(&control).issues, allThreeIssues);
    EXPECT_TRUE(test::readFakeToolCalls(tools_.lsof).empty());
    EXPECT_TRUE(test::readFakeToolCalls(tools_.ps).empty());

    tools_.lsof = test::writeFakeTool(temp_.path(), "lsof", printingFile("lsof_busy.out", "lsof: no pwd entry for UID 1001\n"));
    tools_.ps = temp_ / "missing-ps";
    EXPECT_EQ(capture().issues, allThreeIssues);
}

// A child process kept for a test and killed and reaped at its end.
class HeldChild {
public:
    explicit HeldChild(pid_t pid) : pid_(pid) {}
    HeldChild(HeldChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    ~HeldChild() { end(); }

    int pid() const { return pid_; }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// Whether `pid`'s /proc folder shows `target` under the link `link` within a minute.
bool eventuallyLinks(int pid, const std::string& link, const std::string& target) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + link;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (readLink(path) != target && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return readLink(path) == target;
}

// A shell that opens `path` on descriptor 3 and then becomes `sleep`; the
// caller waits for the descriptor.
platform::ChildProcess spawnHolding(const std::string& path) {
    return platform::ChildProcess::spawn({.executable = "/bin/sh",
                                          .arguments = {"-c", "exec 3<\"$0\"; exec sleep 120", path},
                                          .environment = std::nullopt,
                                          .stdoutPath = std::nullopt,
                                          .stderrPath = std::nullopt});
}

// Whether `pid` runs `command` (its /proc comm) and has gone to sleep within a
// minute: a shell that ends in `exec` is the program it became only from then
// on, and until the program sleeps it is still mapping its libraries and
// locale files, so two readings taken meanwhile would differ.
bool eventuallyRuns(int pid, const std::string& command) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto runs = [&] {
        if (platform::readRegularFile(folder + "/comm", 64) != command + "\n") return false;
        const std::string stat = platform::readRegularFile(folder + "/stat", 4096).value_or("");
        const auto nameEnd = stat.rfind(") ");
        return nameEnd != std::string::npos && stat.compare(nameEnd + 2, 1, "S") == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!runs() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return runs();
}

// A forked copy of this process that runs `setUp` (only calls safe after a
// fork), tells the parent it is ready and then waits to be killed.
HeldChild forkHolding(const std::function<bool()>& setUp) {
    int ready[2];
    if (::pipe(ready) != 0) return HeldChild(-1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const char answer = setUp() ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    const bool told = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    HeldChild child(pid);
    if (!told) child.end();
    return child;
}

// A child mapping `path` into its memory, with no descriptor left open on it.
HeldChild mapInChild(const std::string& path) {
    return forkHolding([&path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        return mapped != MAP_FAILED;
    });
}

// The real /proc of this machine, with real processes holding real files.
class UsageCaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LinuxSystemReader().hasProcessTable()) GTEST_SKIP() << "no /proc here";
    }

    // A shell that opens `path` on descriptor 3 and then becomes `sleep`.
    static platform::ChildProcess holdOpen(const std::string& path) {
        auto child = spawnHolding(path);
        EXPECT_TRUE(eventuallyLinks(child.pid(), "fd/3", path));
        EXPECT_TRUE(eventuallyRuns(child.pid(), "sleep"));
        return child;
    }

    // `sleep` working in `folder`.
    static platform::ChildProcess workIn(const std::string& folder) {
        auto child = platform::ChildProcess::spawn({.executable = "/bin/sh",
                                                    .arguments = {"-c", "cd \"$0\" && exec sleep 120", folder},
                                                    .environment = std::nullopt,
                                                    .stdoutPath = std::nullopt,
                                                    .stderrPath = std::nullopt});
        EXPECT_TRUE(eventuallyLinks(child.pid(), "cwd", folder));
        EXPECT_TRUE(eventuallyRuns(child.pid(), "sleep"));
        return child;
    }

    test::TempDir temp_;
};

TEST_F(UsageCaptureEndToEnd, AFileHeldOpenAndItsFolderAreInUseUntilTheHolderEnds) {
    const std::string folder = temp_.makeDir("pasta");
    const std::string file = temp_.writeFile("pasta/caf\xC3\xA9 a\xC3\xA7\xC3\xA3o.txt", "conteúdo");
    const std::string untouched = temp_.writeFile("outra/livre.txt", "x");
    auto holder = holdOpen(file);

    const auto busy = FileUsageSnapshot::capture();
    ASSERT_TRUE(busy.issues.empty()) << busy.issues.front();
    EXPECT_EQ(busy.blockerDetail(file), heldBySleep);
    EXPECT_EQ(busy.blockerDetail(folder), heldBySleep);
    EXPECT_EQ(busy.blockerDetail(untouched), std::nullopt);

    {
        // The same process counts as our read worker once registered by pid.
        const RegisteredWorker worker(holder.pid());
        const auto skipped = FileUsageSnapshot::capture();
        ASSERT_TRUE(skipped.issues.empty()) << skipped.issues.front();
        EXPECT_EQ(skipped.blockerDetail(file), std::nullopt);
    }

    holder.signal(SIGKILL);
    holder.wait();
    const auto idle = FileUsageSnapshot::capture();
    ASSERT_TRUE(idle.issues.empty()) << idle.issues.front();
    EXPECT_EQ(idle.blockerDetail(file), std::nullopt);
    EXPECT_EQ(idle.blockerDetail(folder), std::nullopt);
}

TEST_F(UsageCaptureEndToEnd, AWorkingFolderOrAMappedFileInsideAFindingHoldsIt) {
    const std::string project = temp_.makeDir("projeto/build");
    const std::string library = temp_.writeFile("cache/libmapeada.so", std::string(8192, 'x'));
    auto worker = workIn(project);
    const auto mapper = mapInChild(library);
    ASSERT_GT(mapper.pid(), 0);

    const auto snapshot = FileUsageSnapshot::capture();
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_EQ(snapshot.blockerDetail(temp_ / "projeto"), heldBySleep);
    // The mapping child is a copy of this test program, under its name.
    const auto command = platform::readRegularFile("/proc/" + std::to_string(mapper.pid()) + "/comm", 64);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(snapshot.blockerDetail(temp_ / "cache"),
              (BlockerDetail{.reason = "Arquivos abertos por um processo.",
                             .owner = std::string(platform::withoutTrailingNewline(*command))}));
}

TEST_F(UsageCaptureEndToEnd, WhatThisProcessHoldsOpenIsNeverAReasonToKeepAFinding) {
    const std::string modules = temp_.makeDir("loja-web/node_modules");
    const std::string file = temp_.writeFile("loja-web/node_modules/.cache/pacote.json", "{}");
    const platform::UniqueFd ours(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(ours);

    const auto snapshot = FileUsageSnapshot::capture();
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_EQ(snapshot.blockerDetail(modules), std::nullopt);

    // The same file held by another process is in use.
    auto holder = holdOpen(file);
    EXPECT_EQ(FileUsageSnapshot::capture().blockerDetail(modules), heldBySleep);
}

// Processes start and end all the time: one that ends while it is read is
// gone, never a failed check.
TEST_F(UsageCaptureEndToEnd, AProcessEndingWhileItIsReadIsLeftOutWithoutAnIssue) {
    const std::string file = temp_.writeFile("dados/aberto.txt", "x");
    auto holder = holdOpen(file);
    // Ended but not yet reaped: still listed, its folder gives nothing more.
    HeldChild ended(::fork());
    if (ended.pid() == 0) ::_exit(0);
    ASSERT_GT(ended.pid(), 0);

    std::atomic<bool> done{false};
    std::vector<std::jthread> churn;
    // Declared after the threads, so it ends them before they are joined,
    // whatever way the test leaves.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> stopChurn(&done, [](std::atomic<bool>* flag) {
        *flag = true;
    });
    for (int i = 0; i < 2; ++i) {
        churn.emplace_back([&done] {
            while (!done) {
                try {
                    platform::ChildProcess::spawn({.executable = "/bin/true",
                                                   .arguments = {},
                                                   .environment = std::nullopt,
                                                   .stdoutPath = std::nullopt,
                                                   .stderrPath = std::nullopt})
                        .wait();
                } catch (const platform::SpawnError&) {
                    std::this_thread::sleep_for(1ms);
                }
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        const auto snapshot = FileUsageSnapshot::capture();
        ASSERT_TRUE(snapshot.issues.empty()) << round << ": " << snapshot.issues.front();
        EXPECT_EQ(snapshot.blockerDetail(file), heldBySleep);
    }
}

// The kernel cannot name a place deeper than a path may be: that one fact is
// missing (as from lsof), the process is counted, and nothing fails.
TEST_F(UsageCaptureEndToEnd, APlaceDeeperThanAPathCanNameIsCountedNotAFailure) {
    const std::string file = temp_.writeFile("raso/aberto.txt", "x");
    const std::string deep(200, 'p');
    const int levels = 30;  // 6,000 bytes below the test's folder, past PATH_MAX
    const auto child = forkHolding([&] {
        if (::open(file.c_str(), O_RDONLY) < 0 || ::chdir(temp_.path().c_str()) != 0) return false;
        for (int level = 0; level < levels; ++level) {
            if (::mkdir(deep.c_str(), 0700) != 0 || ::chdir(deep.c_str()) != 0) return false;
        }
        return true;
    });
    ASSERT_GT(child.pid(), 0);

    const auto snapshot = FileUsageSnapshot::capture();
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_GE(snapshot.uninspectedProcesses, 1U);
    // What else it holds is read as ever.
    EXPECT_TRUE(snapshot.blockerDetail(file).has_value());

    // A tree that deep is removed relative to its folder, never by its path.
    const platform::UniqueFd top(::open(temp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(top);
    platform::removeTreeAt(top.get(), deep);
}

// Run as an ordinary user (as nobody when the tests run as root): the
// processes of other users cannot be read, are counted, and fail nothing.
TEST_F(UsageCaptureEndToEnd, ProcessesOfAnotherUserAreCountedAndFailNothing) {
    const std::string own = temp_.writeFile("meu/arquivo.txt", "x");
    // Under root, this holder is another user's process to the run below.
    std::optional<platform::ChildProcess> rootHolder;
    if (::geteuid() == 0) rootHolder.emplace(holdOpen(temp_.writeFile("raiz/outro.txt", "x")));

    const int status = test::runUnprivileged(
        [&] {
            const auto require = [](bool holds, const char* what) {
                if (!holds) {
                    std::fprintf(stderr, "unprivileged capture: %s\n", what);
                    throw std::runtime_error(what);
                }
            };
            auto holder = spawnHolding(own);
            require(eventuallyLinks(holder.pid(), "fd/3", own) && eventuallyRuns(holder.pid(), "sleep"),
                    "the holder opened the file and became sleep");
            // Whether any process of another user runs, by the owners of the process folders.
            bool othersRun = false;
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                struct stat info {};
                const std::string name = entry.path().filename();
                if (name.find_first_not_of("0123456789") == std::string::npos && ::stat(entry.path().c_str(), &info) == 0 &&
                    info.st_uid != ::geteuid()) {
                    othersRun = true;
                }
            }
            const auto snapshot = FileUsageSnapshot::capture();
            require(snapshot.issues.empty(), "no issue");
            require(snapshot.blockerDetail(own) == heldBySleep, "our own process's file is in use");
            require(!othersRun || snapshot.uninspectedProcesses > 0, "other users' processes are counted");
        },
        {temp_.path(), temp_ / "meu", own});
    EXPECT_EQ(status, 0);
}

// Where lsof is installed, it names the same files for the same processes.
TEST_F(UsageCaptureEndToEnd, EachProcessHoldsTheFilesLsofListsForIt) {
    const auto tools = platform::SystemTools::current();
    if (::access(tools.lsof.c_str(), X_OK) != 0) GTEST_SKIP() << "lsof is not installed";
    auto holder = holdOpen(temp_.writeFile("aberto/dados com espa\xC3\xA7o.txt", "x"));
    const std::string removed = temp_.writeFile("aberto/apagado.txt", "x");
    auto removedHolder = holdOpen(removed);
    std::filesystem::remove(removed);
    auto worker = workIn(temp_.makeDir("pasta de trabalho"));
    const auto mapper = mapInChild(temp_.writeFile("mapa/lib.so", std::string(8192, 'x')));
    ASSERT_GT(mapper.pid(), 0);

    const auto table = LinuxSystemReader().processTable();
    ASSERT_TRUE(table.has_value());
    for (const int pid : {holder.pid(), removedHolder.pid(), worker.pid(), mapper.pid()}) {
        SCOPED_TRACE(pid);
        const auto listed =
            InspectionCommand::run(tools.lsof, {"-w", "-n", "-P", "-F0pcn", "-p", std::to_string(pid)}, 20);
        const auto files = parseOpenFiles(listed, {});
        ASSERT_TRUE(files.has_value()) << listed.error;
        std::set<std::string> paths;
        std::set<std::string> commands;
        for (const auto& file : *files) {
            paths.insert(file.path);
            commands.insert(file.command);
        }
        const auto process =
            std::find_if(table->begin(), table->end(), [pid](const ProcessFacts& facts) { return facts.pid == pid; });
        ASSERT_NE(process, table->end());
        EXPECT_TRUE(process->inspected);
        EXPECT_EQ(std::set<std::string>(process->openPaths.begin(), process->openPaths.end()), paths);
        EXPECT_EQ(commands, std::set<std::string>{process->command});
    }
}

}  // namespace
}  // namespace tidvane
