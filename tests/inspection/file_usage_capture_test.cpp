#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "inspection/file_usage_snapshot.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "platform/worker_registry.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

const std::optional<BlockerDetail> openByVim{BlockerDetail{.reason = "Arquivos abertos por um processo.", .owner = "vim"}};

test::FakeToolBehaviour printing(std::string out) {
    test::FakeToolBehaviour behaviour;
    behaviour.stdoutText = std::move(out);
    return behaviour;
}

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

// Fake lsof and ps, and a /proc and /sys fixture tree for the processes ps lists.
class UsageCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools_.lsof = test::writeFakeTool(temp_.path(), "lsof", printingFile("lsof_busy.out"));
        tools_.ps = test::writeFakeTool(temp_.path(), "ps", printing("   10\n   11\n   12\n"));
        ASSERT_EQ(::symlink("/usr/local/bin/node", linkPath("10").c_str()), 0);
        ASSERT_EQ(::symlink("/Applications/Visual Studio Code.app/Contents/MacOS/Electron", linkPath("11").c_str()), 0);
        system_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
        system_.writeFile("sys/block/loop0/dev", "7:0\n");
        system_.writeFile("sys/block/loop0/loop/backing_file", "/Images/Installer.dmg\n");
    }

    std::string linkPath(const std::string& pid) {
        system_.makeDir("proc/" + pid);
        return system_ / ("proc/" + pid + "/exe");
    }

    FileUsageSnapshot capture(const ScanControl* control = nullptr) {
        const platform::ScopedSystemTools scoped(tools_);
        return FileUsageSnapshot::capture(control, LinuxSystemReader(system_.path()));
    }

    test::TempDir temp_;
    test::TempDir system_;
    platform::SystemTools tools_;
};

TEST_F(UsageCaptureTest, RunsLsofAndPsAndReadsProgramsAndImagesFromTheSystem) {
    const auto snapshot = capture();
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_EQ(test::readFakeToolCalls(tools_.lsof), (std::vector<std::vector<std::string>>{{"-w", "-n", "-P", "-F0pcn"}}));
    EXPECT_EQ(test::readFakeToolCalls(tools_.ps), (std::vector<std::vector<std::string>>{{"-axo", "pid="}}));

    // Process 12 is gone by the time it is read.
    EXPECT_EQ(snapshot.executablePaths, (std::vector<std::string>{"/usr/local/bin/node",
                                                                  "/Applications/Visual Studio Code.app/Contents/MacOS/Electron"}));
    EXPECT_EQ(snapshot.mountedPaths, (std::set<std::string>{"/Images/Installer.dmg", "/mnt/disk image", "/srv/bound"}));
    EXPECT_EQ(snapshot.blockerDetail("/srv/a/b"), openByVim);
    EXPECT_EQ(snapshot.blockerDetail("/mnt"), (BlockerDetail{.reason = "Imagem de disco ou volume montado.", .owner = std::nullopt}));
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/Library/Application Support/Code/Cache"),
              (BlockerDetail{.reason = "Aplicativo responsável está aberto. Feche-o e analise novamente.",
                             .owner = "Visual Studio Code"}));
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/scanned/big.bin"),
              (BlockerDetail{.reason = "Arquivos abertos por um processo.", .owner = "TidvaneReadWorker"}));
}

TEST_F(UsageCaptureTest, FilesOfOurRegisteredWorkersAreSkipped) {
    const RegisteredWorker worker(314);
    const auto snapshot = capture();
    ASSERT_TRUE(snapshot.issues.empty());
    EXPECT_EQ(snapshot.blockerDetail("/Users/u/scanned/big.bin"), std::nullopt);
    EXPECT_EQ(snapshot.blockerDetail("/srv/a/b/c"), openByVim);
}

TEST_F(UsageCaptureTest, StoppedControlStartsNoToolAndReportsEveryCheck) {
    ScanControl control;
    control.stop();
    const auto snapshot = capture(&control);
    EXPECT_EQ(snapshot.issues, (std::vector<std::string>{std::string(FileUsageSnapshot::openFilesIssue),
                                                          std::string(FileUsageSnapshot::processesIssue),
                                                          std::string(FileUsageSnapshot::mountsIssue)}));
    EXPECT_TRUE(test::readFakeToolCalls(tools_.lsof).empty());
    EXPECT_TRUE(test::readFakeToolCalls(tools_.ps).empty());
}

TEST_F(UsageCaptureTest, EachFailedSourceAddsItsIssue) {
    tools_.lsof = test::writeFakeTool(temp_.path(), "lsof", printingFile("lsof_busy.out", "lsof: no pwd entry for UID 1001\n"));
    tools_.ps = temp_ / "missing-ps";
    system_.writeFile("proc/self/mountinfo", "garbage\n");
    const auto snapshot = capture();
    EXPECT_EQ(snapshot.issues, (std::vector<std::string>{std::string(FileUsageSnapshot::openFilesIssue),
                                                          std::string(FileUsageSnapshot::processesIssue),
                                                          std::string(FileUsageSnapshot::mountsIssue)}));
}

// The real tools on this machine, with a real process holding a real file.
class UsageCaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto tools = platform::SystemTools::current();
        if (::access(tools.lsof.c_str(), X_OK) != 0 || ::access(tools.ps.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "lsof or ps is not installed";
        }
    }

    // A shell that opens `path` on descriptor 3 and then becomes `sleep`.
    platform::ChildProcess holdOpen(const std::string& path) {
        auto child = platform::ChildProcess::spawn({.executable = "/bin/sh",
                                                    .arguments = {"-c", "exec 3<\"$0\"; exec sleep 120", path},
                                                    .environment = std::nullopt,
                                                    .stdoutPath = std::nullopt,
                                                    .stderrPath = std::nullopt});
        const std::string descriptor = "/proc/" + std::to_string(child.pid()) + "/fd/3";
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (readLink(descriptor) != path && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(readLink(descriptor), path);
        return child;
    }

    static std::string readLink(const std::string& path) {
        char buffer[4096];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
        return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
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
    const BlockerDetail heldBySleep{.reason = "Arquivos abertos por um processo.", .owner = "sleep"};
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

}  // namespace
}  // namespace tidvane
