/*
 * Tests the update's shell script and the C++ functions that write, configure and start it, with
 * real processes and files rather than mocks. The first tests take the start-time reader, the
 * environment filter and the script writer one at a time. The fixture then builds an old prefix
 * and a new bundle: replace() runs the step that swaps files, while run() and startInstallScript
 * run the step that waits for the old app, starts the installed one and removes the work folder.
 * The installed program is a tiny shell script that records its version and environment in a file
 * the tests poll for.
 */
#include "update/install_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/spawn.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

using test::readFile;

// Waits for a file that a detached process writes; gives up after a generous while.
bool eventually(const std::function<bool()>& condition) {
    // 400 rounds of 25 ms give about ten seconds, plus whatever the condition itself takes.
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // One last look after the final sleep, so a change during that sleep still counts.
    return condition();
}

TEST(InstallScript, StartTimeIsField22EvenWhenTheCommandNameHoldsBlanksAndParentheses) {
    test::TempDir proc;
    std::string fields;
    // Each field holds ten times its own number, so the expected "220" proves that field 22 was
    // read. Splitting the line at blanks would count the name as three words and return "200";
    // stopping at the first closing parenthesis would take "(x)" for field 3 and return "210". The
    // name has to end at the last parenthesis.
    for (int field = 3; field <= 25; ++field) fields += " " + std::to_string(field * 10);
    proc.writeFile("41/stat", "41 (old app) (x)" + fields + "\n");
    // Ends at field 5, so there is no field 22 to return. Process 43 has no stat file at all, and
    // both cases must give nullopt rather than an empty string.
    proc.writeFile("42/stat", "42 (short) R 1 2\n");
    EXPECT_EQ(processStartTime(41, proc.path()), "220");
    EXPECT_EQ(processStartTime(42, proc.path()), std::nullopt);
    EXPECT_EQ(processStartTime(43, proc.path()), std::nullopt);
    // The running process, as the kernel reports it.
    EXPECT_TRUE(processStartTime(static_cast<int>(::getpid())).has_value());
}

TEST(InstallScript, EnvironmentKeepsOnlyTheSessionAndAFixedPath) {
    // The first six entries describe the user's session and must pass unchanged. PATH must be
    // replaced, not copied, and the rest must vanish: they can make a shell or the loader run
    // other code (BASH_ENV, LD_PRELOAD, an exported function named rm) or change how the shell
    // reads commands and paths (SHELLOPTS, IFS, CDPATH).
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
    // Compares the whole environment, so a variable that slips through fails the test even if
    // nobody thought of naming it here.
    EXPECT_EQ(installScriptEnvironment(current), expected);
}

TEST(InstallScript, IsWrittenOnceAsAnExecutableFixedFile) {
    test::TempDir work;
    const std::string script = writeInstallScript(work.path());
    EXPECT_EQ(script, work / "relaunch.sh");
    EXPECT_EQ(readFile(script), std::string(kInstallScript));
    struct stat status {};
    ASSERT_EQ(::stat(script.c_str(), &status), 0);
    // The mask keeps the set-ID and sticky bits in the comparison, so the mode must be exactly
    // 0755.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // A second write into the same folder must throw instead of overwriting. That is why
    // scriptPath() below looks for the file first.
    EXPECT_THROW(writeInstallScript(work.path()), platform::PlatformError);
}

// A temporary install: an old prefix among other programs' files, a
// verified new copy and a work folder, below a folder whose name holds every
// character a shell would expand.
class InstallScriptRun : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialized
    // in the order of their declaration.
    test::TempDir dir;
    // The name has no single quote on purpose, because writeApp puts paths below this folder
    // between single quotes in a shell script.
    std::string root = dir.makeDir("a \"b\" $c `d` \\e");
    std::string target = root + "/opt/tidvane";
    std::string work = root + "/work";
    std::string bundle = work + "/bundle";
    // Lies outside the work folder, which the restart step deletes; otherwise the new app's record
    // could disappear before a test reads it.
    std::string relaunched = root + "/relaunched";
    // What the replace step is told to take away and to put in. old-only appears only in this
    // list, so it has to be gone after an update.
    std::vector<std::string> oldPaths{"bin/tidvane", "share/tidvane/old-only",
                                      "share/tidvane/installed-files"};
    // The order matters to AFailedMovePutsEveryFileBack: installed-files comes last, so two files
    // are already in place when its move fails.
    std::vector<std::string> newPaths{"bin/tidvane", "libexec/tidvane/TidvaneReadWorker",
                                      "share/tidvane/installed-files"};

    void SetUp() override {
        writeApp(target, "old");
        write(target + "/share/tidvane/old-only", "x");
        write(target + "/share/tidvane/installed-files", "old list");
        // Not ours: never touched.
        write(target + "/bin/other-program", "other");
        write(target + "/share/doc/notes", "notes");
        writeApp(bundle, "new");
        write(bundle + "/libexec/tidvane/TidvaneReadWorker", "worker");
        write(bundle + "/share/tidvane/installed-files", "new list");
        // Present in the bundle but in neither list; it must not reach the target, which shows
        // that the step follows the list and not the folder's content.
        write(bundle + "/share/tidvane/unlisted", "not in the list");
    }

    static void write(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the next step runs.
        std::ofstream(path) << content;
    }

    // bin/tidvane writes which version started, and with what environment.
    void writeApp(const std::string& prefix, const std::string& version) {
        fs::create_directories(prefix + "/bin");
        const std::string program = prefix + "/bin/tidvane";
        // Writes to a .tmp name and then renames it within the same folder. The tests wait for the
        // final name to exist, so it must appear with its full content: the version on the first
        // line, then the environment.
        std::ofstream(program) << "#!/bin/sh\n{ echo " << version << "; /usr/bin/env; } > '" << relaunched
                               << ".tmp'\n/usr/bin/mv '" << relaunched << ".tmp' '" << relaunched << "'\n";
        // Mode 0750. The owner's execute bit has to survive the copy into the target, or the
        // restart step could not start the program.
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    ReplaceRequest replaceRequest() {
        ReplaceRequest request{target, bundle, work + "/old-files", work + "/new-files"};
        // Lists that already exist are kept, so a test can ask for the request more than once or
        // prepare its own lists beforehand.
        if (!fs::exists(request.oldList)) writePathList(request.oldList, oldPaths);
        if (!fs::exists(request.newList)) writePathList(request.newList, newPaths);
        return request;
    }

    ReplaceOutcome replace() {
        // Returns only when the step is over, so a test can look at the target right away without
        // polling.
        return runReplaceStep(scriptPath(), replaceRequest(), platform::SystemTools{});
    }

    // The start time goes with the pid because a pid alone may belong to a different process
    // later. The default wait of 30 seconds is far longer than any old app that is meant to quit
    // here needs.
    InstallRequest request(int pid, std::string startTime, int waitSeconds = 30) const {
        return InstallRequest{pid, std::move(startTime), waitSeconds, target, work};
    }

    std::string scriptPath() {
        const std::string script = work + "/relaunch.sh";
        // Reuses the script when there is one, since writeInstallScript throws if the file exists.
        return fs::exists(script) ? script : writeInstallScript(work);
    }

    // Runs the restart step to its end, as the app would start it but waited for.
    platform::ExitStatus run(const InstallRequest& request) {
        platform::SpawnOptions options;
        options.executable = "/bin/bash";
        options.arguments = installScriptArguments(scriptPath(), request);
        // Passes the test's own environment through the same filter that the app uses, so the
        // script sees what it would see in a real update.
        options.environment = installScriptEnvironment(platform::currentEnvironment());
        return platform::ChildProcess::spawn(options).wait();
    }

    std::string relaunchedVersion() {
        // An app that never starts gives "" after the wait, which matches neither "old" nor "new".
        if (!eventually([&] { return fs::exists(relaunched); })) return "";
        const std::string content = readFile(relaunched);
        // Keeps the first line only: "new\nHOME=..." becomes "new".
        return content.substr(0, content.find('\n'));
    }

    // Every name below the target, links and folders included, in order.
    std::vector<std::string> namesBelowTarget() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(target))
            names.push_back(fs::relative(entry.path(), target).string());
        // A directory iterator promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A stand-in for the running app: alive until killed.
    static platform::ChildProcess fakeOldApp(const char* seconds) {
        platform::SpawnOptions options;
        options.executable = "/usr/bin/sleep";
        // The duration is passed as text, so fractions such as "0.3" work too.
        options.arguments = {seconds};
        return platform::ChildProcess::spawn(options);
    }
};

TEST_F(InstallScriptRun, ReplacesExactlyTheListedFilesAndLeavesEverythingElse) {
    EXPECT_EQ(replace(), ReplaceOutcome::replaced);
    EXPECT_NE(readFile(target + "/bin/tidvane").find("echo new"), std::string::npos);
    EXPECT_EQ(readFile(target + "/libexec/tidvane/TidvaneReadWorker"), "worker");
    EXPECT_EQ(readFile(target + "/share/tidvane/installed-files"), "new list");
    // The full listing also proves what is absent: old-only, the bundle's unlisted file, and any
    // .tidvane-old or .tidvane-new name left from the swap. The libexec folders did not exist
    // before and had to be created.
    EXPECT_EQ(namesBelowTarget(), (std::vector<std::string>{
                                      "bin", "bin/other-program", "bin/tidvane", "libexec", "libexec/tidvane",
                                      "libexec/tidvane/TidvaneReadWorker", "share", "share/doc",
                                      "share/doc/notes", "share/tidvane", "share/tidvane/installed-files"}));
    EXPECT_EQ(readFile(target + "/bin/other-program"), "other");
    EXPECT_EQ(readFile(target + "/share/doc/notes"), "notes");
    // The mode came along.
    EXPECT_NE(fs::status(target + "/bin/tidvane").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallScriptRun, AFailedMovePutsEveryFileBack) {
    // The last new file cannot be moved into place: a folder holds the name
    // its old copy would be set aside under.
    const std::vector<std::string> before = [&] {
        // Writing the blocker turns the set-aside name into a folder that is not empty, and a file
        // cannot be renamed over that. It is created before the listing is taken, so it belongs to
        // the state that must come back.
        write(target + "/share/tidvane/installed-files.tidvane-old/blocker", "x");
        return namesBelowTarget();
    }();
    EXPECT_EQ(replace(), ReplaceOutcome::rolledBack);
    // Equal listings mean that the worker and the libexec folders made for it are gone again as
    // well.
    EXPECT_EQ(namesBelowTarget(), before);
    EXPECT_NE(readFile(target + "/bin/tidvane").find("echo old"), std::string::npos);
    EXPECT_EQ(readFile(target + "/share/tidvane/old-only"), "x");
    EXPECT_EQ(readFile(target + "/share/tidvane/installed-files"), "old list");
    EXPECT_EQ(readFile(target + "/bin/other-program"), "other");
}

TEST_F(InstallScriptRun, AFailedMoveOfAnOldFilePutsTheNewOnesBackToo) {
    // Every new file is in place when an old one cannot be set aside.
    const std::vector<std::string> before = [&] {
        // old-only is not among the new paths, so its turn to be set aside comes after the new
        // files were moved in. The rollback therefore has to undo a complete installation, not
        // just a part of it.
        write(target + "/share/tidvane/old-only.tidvane-old/blocker", "x");
        return namesBelowTarget();
    }();
    EXPECT_EQ(replace(), ReplaceOutcome::rolledBack);
    EXPECT_EQ(namesBelowTarget(), before);
    EXPECT_NE(readFile(target + "/bin/tidvane").find("echo old"), std::string::npos);
    EXPECT_EQ(readFile(target + "/share/tidvane/installed-files"), "old list");
}

TEST_F(InstallScriptRun, AFailedCopyChangesNothing) {
    const std::vector<std::string> before = namesBelowTarget();
    fs::rename(bundle, bundle + "-gone");  // the new copy cannot be read
    // A copy that fails before any file was moved reports the same outcome as a rollback after
    // moves; callers cannot tell the two apart by this value.
    EXPECT_EQ(replace(), ReplaceOutcome::rolledBack);
    EXPECT_EQ(namesBelowTarget(), before);
    EXPECT_NE(readFile(target + "/bin/tidvane").find("echo old"), std::string::npos);
}

TEST_F(InstallScriptRun, StartsTheAppOfThePrefixOnceTheOldAppQuit) {
    platform::ChildProcess oldApp = fakeOldApp("30");
    // Read while the process is alive, because its entry under /proc goes away once it has ended
    // and been reaped.
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    oldApp.signal(SIGTERM);
    // Reaps the process, so its pid is really free when the script looks for it.
    oldApp.wait();
    ASSERT_EQ(replace(), ReplaceOutcome::replaced);

    // If bash read this file it would create the sourced marker, which the last check looks for.
    // Both variables are set in the test's own environment, from which the script's environment is
    // derived.
    test::ScopedEnv env("BASH_ENV", dir.writeFile("bash_env", "echo sourced > '" + root + "/sourced'\n"));
    env.set("TIDVANE_CANARY", "inherited");
    platform::SystemTools tools;  // the real bash and setsid: the script runs detached, as in the app
    startInstallScript(scriptPath(), request(oldApp.pid(), *started), tools);

    // "new" because replace() ran first; the restart step starts whatever program the prefix
    // holds.
    EXPECT_EQ(relaunchedVersion(), "new");
    // The script runs detached and nobody waits for it, so its cleanup has to be polled for too.
    EXPECT_TRUE(eventually([&] { return !fs::exists(work); }));
    // The new app got the clean environment.
    const std::string launched = readFile(relaunched);
    // The leading line feed ties the match to the start of a line, so a longer variable name that
    // ends in PATH cannot satisfy it.
    EXPECT_NE(launched.find("\nPATH=/usr/bin:/bin\n"), std::string::npos) << launched;
    EXPECT_EQ(launched.find("TIDVANE_CANARY"), std::string::npos) << launched;
    EXPECT_FALSE(fs::exists(root + "/sourced")) << "bash read BASH_ENV";
}

TEST_F(InstallScriptRun, WaitsForAnOldAppThatQuitsLater) {
    // Ends by itself while the script waits; left unreaped, it lingers as a zombie.
    platform::ChildProcess oldApp = fakeOldApp("0.3");
    // Nothing in this test waits for the child before the script does its work, so the pid keeps
    // its entry and start time even after the sleep ends. The script has to recognize a zombie as
    // an app that quit, or it would wait out its 30 seconds.
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    const platform::ExitStatus status = run(request(oldApp.pid(), *started));
    EXPECT_TRUE(status.exited && status.code == 0) << status.code;
    // No replace() ran here, so the prefix still holds the old version, and that is the one
    // started.
    EXPECT_EQ(relaunchedVersion(), "old");
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallScriptRun, APidTakenOverByAnotherProcessIsNotWaitedFor) {
    const auto ours = processStartTime(static_cast<int>(::getpid()));
    ASSERT_TRUE(ours);
    // This test process stays alive throughout, but the added digit makes the start time differ:
    // "220" would become "2201". A script that looked only at the pid would wait in vain and not
    // exit with 0.
    const platform::ExitStatus status = run(request(static_cast<int>(::getpid()), *ours + "1"));
    EXPECT_TRUE(status.exited && status.code == 0) << status.code;
    EXPECT_EQ(relaunchedVersion(), "old");
}

TEST_F(InstallScriptRun, AnOldAppThatDoesNotQuitIsNeitherKilledNorJoined) {
    platform::ChildProcess oldApp = fakeOldApp("30");
    const auto started = processStartTime(oldApp.pid());
    ASSERT_TRUE(started);
    // One second of patience against a process that sleeps for 30.
    const platform::ExitStatus status = run(request(oldApp.pid(), *started, 1));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 75);
    // A wait of zero milliseconds only asks; nullopt means that the process is still running.
    EXPECT_TRUE(oldApp.waitFor(std::chrono::milliseconds(0)) == std::nullopt) << "the old app was killed";
    EXPECT_FALSE(fs::exists(relaunched));
    // Even when the script gives up, it removes its work folder, though it starts nothing.
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallScriptRun, ARelativeTargetOrAnUnknownStepIsRefusedBeforeAnythingIsTouched) {
    const std::vector<std::string> before = namesBelowTarget();
    InstallRequest relative = request(static_cast<int>(::getpid()), "0");
    relative.target = "opt/tidvane";
    // Here the script itself refuses with exit code 64. The replace step's refusal below arrives
    // as an exception instead, because runReplaceStep turns no such case into an outcome.
    EXPECT_EQ(run(relative).code, 64);
    ReplaceRequest relativeReplace = replaceRequest();
    relativeReplace.target = "opt/tidvane";
    EXPECT_THROW(runReplaceStep(scriptPath(), relativeReplace, platform::SystemTools{}),
                 platform::PlatformError);

    platform::SpawnOptions options;
    options.executable = "/bin/bash";
    // The target is a valid absolute path, so the unknown step name is what gets refused.
    options.arguments = {scriptPath(), "remove", target};
    EXPECT_EQ(platform::ChildProcess::spawn(options).wait().code, 64);
    // Unlike the run that gave up waiting, a refused call leaves the work folder alone.
    EXPECT_TRUE(fs::exists(work));
    EXPECT_FALSE(fs::exists(relaunched));
    EXPECT_EQ(namesBelowTarget(), before);
}

}  // namespace
}  // namespace tidvane
