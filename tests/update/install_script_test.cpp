#include "update/install_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/spawn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Waits for a file that a detached process writes; gives up after a generous while.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

TEST(InstallScript, StartTimeIsField22EvenWhenTheCommandNameHoldsBlanksAndParentheses) {
    test::TempDir proc;
    std::string fields;
    for (int field = 3; field <= 25; ++field) fields += " " + std::to_string(field * 10);
    proc.writeFile("41/stat", "41 (old app) (x)" + fields + "\n");
    proc.writeFile("42/stat", "42 (short) R 1 2\n");
    EXPECT_EQ(processStartTime(41, proc.path()), "220");
    EXPECT_EQ(processStartTime(42, proc.path()), std::nullopt);
    EXPECT_EQ(processStartTime(43, proc.path()), std::nullopt);
    // The running process, as the kernel reports it.
    EXPECT_TRUE(processStartTime(static_cast<int>(::getpid())).has_value());
}

TEST(InstallScript, EnvironmentKeepsOnlyTheSessionAndAFixedPath) {
    const platform::Environment current{
        {"HOME", "/home/u"},
        {"DISPLAY", ":0"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"},
        {"LANG", "pt_BR.UTF-8"},
        {"XDG_RUNTIME_DIR", "/run/user/1"},
        {"PATH", "/evil:/usr/bin"},
        {"BASH_ENV", "/tmp/evil.sh"},
        {"ENV", "/tmp/evil.sh"},
        {"LD_PRELOAD", "/tmp/evil.so"},
        {"SHELLOPTS", "xtrace"},
        {"BASH_FUNC_rm%%", "() { :; }"},
        {"IFS", "/"},
        {"CDPATH", "/tmp"},
    };
    const platform::Environment expected{
        {"HOME", "/home/u"},
        {"DISPLAY", ":0"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"},
        {"LANG", "pt_BR.UTF-8"},
        {"XDG_RUNTIME_DIR", "/run/user/1"},
        {"PATH", "/usr/bin:/bin"},
    };
    EXPECT_EQ(installScriptEnvironment(current), expected);
}

TEST(InstallScript, IsWrittenOnceAsAnExecutableFixedFile) {
    test::TempDir work;
    const std::string script = writeInstallScript(work.path());
    EXPECT_EQ(script, work / "relaunch.sh");
    EXPECT_EQ(contentOf(script), std::string(kInstallScript));
    struct stat status {};
    ASSERT_EQ(::stat(script.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_THROW(writeInstallScript(work.path()), platform::PlatformError);
}

// A temporary install: an old prefix, a verified new copy and a work folder,
// below a folder whose name holds every character a shell would expand.
class InstallScriptRun : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string root = dir.makeDir("a \"b\" $c `d` \\e");
    std::string target = root + "/opt/tidvane";
    std::string work = root + "/work";
    std::string bundle = work + "/bundle";
    std::string relaunched = root + "/relaunched";

    void SetUp() override {
        writeApp(target, "old");
        fs::create_directories(target + "/share/tidvane");
        std::ofstream(target + "/share/tidvane/old-only") << "x";
        writeApp(bundle, "new");
        fs::create_directories(bundle + "/libexec/tidvane");
        std::ofstream(bundle + "/libexec/tidvane/TidvaneReadWorker") << "worker";
    }

    // bin/tidvane writes which version started, and with what environment.
    void writeApp(const std::string& prefix, const std::string& version) {
        fs::create_directories(prefix + "/bin");
        const std::string program = prefix + "/bin/tidvane";
        std::ofstream(program) << "#!/bin/sh\n{ echo " << version << "; /usr/bin/env; } > '" << relaunched
                               << ".tmp'\n/usr/bin/mv '" << relaunched << ".tmp' '" << relaunched << "'\n";
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    InstallRequest request(int pid, std::string startTime, int waitSeconds = 30) const {
        return InstallRequest{pid, std::move(startTime), waitSeconds, target, bundle, work};
    }

    // Runs the script to its end, as the app would start it but waited for.
    platform::ExitStatus run(const InstallRequest& request) {
        const std::string script = writeInstallScript(work);
        platform::SpawnOptions options;
        options.executable = "/bin/bash";
        options.arguments = installScriptArguments(script, request);
        options.environment = installScriptEnvironment(platform::currentEnvironment());
        return platform::ChildProcess::spawn(options).wait();
    }

    std::string relaunchedVersion() {
        if (!eventually([&] { return fs::exists(relaunched); })) return "";
        const std::string content = contentOf(relaunched);
        return content.substr(0, content.find('\n'));
    }

    // A stand-in for the running app: alive until killed.
    static platform::ChildProcess fakeOldApp(const char* seconds) {
        platform::SpawnOptions options;
        options.executable = "/usr/bin/sleep";
        options.arguments = {seconds};
        return platform::ChildProcess::spawn(options);
    }
};

TEST_F(InstallScriptRun, ReplacesThePrefixAfterTheOldAppQuitAndStartsTheNewApp) {
    platform::ChildProcess oldApp = fakeOldApp("30");
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    oldApp.signal(SIGTERM);
    oldApp.wait();

    test::ScopedEnv env("BASH_ENV", dir.writeFile("bash_env", "echo sourced > '" + root + "/sourced'\n"));
    env.set("TIDVANE_CANARY", "inherited");
    platform::SystemTools tools;  // the real bash and setsid: the script runs detached, as in the app
    startInstallScript(writeInstallScript(work), request(oldApp.pid(), *started), tools);

    EXPECT_EQ(relaunchedVersion(), "new");
    EXPECT_TRUE(eventually([&] { return !fs::exists(work); }));
    EXPECT_EQ(contentOf(target + "/libexec/tidvane/TidvaneReadWorker"), "worker");
    EXPECT_FALSE(fs::exists(target + "/share/tidvane/old-only"));
    EXPECT_FALSE(fs::exists(target + ".update"));
    EXPECT_FALSE(fs::exists(target + ".previous"));
    // The new app got the clean environment.
    const std::string launched = contentOf(relaunched);
    EXPECT_NE(launched.find("\nPATH=/usr/bin:/bin\n"), std::string::npos) << launched;
    EXPECT_EQ(launched.find("TIDVANE_CANARY"), std::string::npos) << launched;
    EXPECT_FALSE(fs::exists(root + "/sourced")) << "bash read BASH_ENV";
}

TEST_F(InstallScriptRun, WaitsForAnOldAppThatQuitsLater) {
    // Ends by itself while the script waits; left unreaped, it lingers as a zombie.
    platform::ChildProcess oldApp = fakeOldApp("0.3");
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    const platform::ExitStatus status = run(request(oldApp.pid(), *started));
    EXPECT_TRUE(status.exited && status.code == 0) << status.code;
    EXPECT_EQ(relaunchedVersion(), "new");
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallScriptRun, APidTakenOverByAnotherProcessIsNotWaitedFor) {
    const auto ours = processStartTime(static_cast<int>(::getpid()));
    ASSERT_TRUE(ours);
    const platform::ExitStatus status = run(request(static_cast<int>(::getpid()), *ours + "1"));
    EXPECT_TRUE(status.exited && status.code == 0) << status.code;
    EXPECT_EQ(relaunchedVersion(), "new");
}

TEST_F(InstallScriptRun, AnOldAppThatDoesNotQuitKeepsEverythingAsItWas) {
    platform::ChildProcess oldApp = fakeOldApp("30");
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    const platform::ExitStatus status = run(request(oldApp.pid(), *started, 1));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 75);
    EXPECT_TRUE(oldApp.waitFor(std::chrono::milliseconds(0)) == std::nullopt) << "the old app was killed";
    EXPECT_EQ(contentOf(target + "/share/tidvane/old-only"), "x");
    EXPECT_NE(contentOf(target + "/bin/tidvane").find("echo old"), std::string::npos);
    EXPECT_FALSE(fs::exists(relaunched));
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallScriptRun, AFailedCopyKeepsTheOldVersionWholeAndStartsIt) {
    fs::rename(bundle, bundle + "-gone");  // the new copy cannot be read
    const platform::ExitStatus status = run(request(static_cast<int>(::getpid()), "0"));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(relaunchedVersion(), "old");
    EXPECT_EQ(contentOf(target + "/share/tidvane/old-only"), "x");
    EXPECT_FALSE(fs::exists(target + ".update"));
    EXPECT_FALSE(fs::exists(target + ".previous"));
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallScriptRun, ARelativeTargetIsRefusedBeforeAnythingIsTouched) {
    InstallRequest relative = request(static_cast<int>(::getpid()), "0");
    relative.target = "opt/tidvane";
    const platform::ExitStatus status = run(relative);
    EXPECT_EQ(status.code, 64);
    EXPECT_TRUE(fs::exists(work));
    EXPECT_FALSE(fs::exists(relaunched));
}

}  // namespace
}  // namespace tidvane
