#include "safety/jupyter_runtime.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/spawn.h"
#include "safety/safety_guard.h"
#include "safety/safety_violation_error.h"
#include "safety_test_home.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;
using JupyterRuntime::Process;
using JupyterRuntime::Processes;
using JupyterRuntime::RuntimeFile;

void setModifiedAgo(const std::string& path, std::chrono::seconds age) {
    const auto since = (std::chrono::system_clock::now() - age).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec stamp{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(JupyterRuntimeFiles, NamesSayWhoseFileItIs) {
    const auto kernel = [](int pid) { return RuntimeFile{.kind = RuntimeFile::Kind::kernel, .pid = pid}; };
    const auto server = [](int pid) { return RuntimeFile{.kind = RuntimeFile::Kind::server, .pid = pid}; };
    const std::vector<std::pair<std::string, std::optional<RuntimeFile>>> cases{
        {"kernel-3f1c2a9e-05b4-4d6e-9c1d-7a0f2b8e6d11.json", kernel(0)},
        {"kernel-v2-4127a1b2c3.json", kernel(0)},
        // A kernel started by itself names its file after its own pid.
        {"kernel-4127.json", kernel(4127)},
        {"kernel-0.json", kernel(0)},
        {"kernel-99999999999.json", kernel(0)},
        {"jpserver-4127.json", server(4127)},
        {"jpserver-4127-open.html", server(4127)},
        {"nbserver-88.json", server(88)},
        {"nbserver-88-open.html", server(88)},
        // The server's key, and names that only look alike.
        {"jupyter_cookie_secret", std::nullopt},
        {"notebook_cookie_secret", std::nullopt},
        {"kernel-.json", std::nullopt},
        {"kernel-1.json.bak", std::nullopt},
        {"jpserver-.json", std::nullopt},
        {"jpserver-12a.json", std::nullopt},
        {"jpserver-0.json", std::nullopt},
        {"jpserver-99999999999.json", std::nullopt},
        {"jpserver-12.html", std::nullopt},
        {"nbserver-12-open.json", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(JupyterRuntime::runtimeFileOf(name), expected) << name;
    }
}

TEST(JupyterRuntimeFiles, RuntimeFoldersAreTheVariablesAndTheDataFolderInsideTheHomeEachOnce) {
    test::TempDir dir;
    const std::string home = dir.makeDir("home");
    test::ScopedEnv env;
    env.unset("JUPYTER_RUNTIME_DIR").unset("XDG_RUNTIME_DIR").unset("XDG_DATA_HOME");
    using Folders = std::vector<std::string>;
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home), (Folders{home + "/.local/share/jupyter/runtime"}));

    env.set("JUPYTER_RUNTIME_DIR", home + "/jr").set("XDG_RUNTIME_DIR", home + "/run").set("XDG_DATA_HOME", home + "/data");
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home),
              (Folders{home + "/jr", home + "/run/jupyter", home + "/data/jupyter/runtime"}));

    // The same folder named twice is listed once; one outside the home never.
    env.set("JUPYTER_RUNTIME_DIR", home + "/data/jupyter/runtime/").set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home), (Folders{home + "/data/jupyter/runtime"}));
    env.set("JUPYTER_RUNTIME_DIR", "relative/runtime").set("XDG_DATA_HOME", dir / "elsewhere");
    EXPECT_TRUE(JupyterRuntime::runtimeFolders(home).empty());
}

// What runs, and a runtime file of each kind written now (its change time)
// with its modification time two hours back unless the case says otherwise.
// The hour of a recent change is read past the one the files were made in,
// so their ages count from `later`.
TEST(JupyterRuntimeRule, AFileStaysWhileAProcessOfItsPidThatStartedBeforeItRunsOrAKernelIsStartedWithIt) {
    test::TempDir dir;
    const platform::Date now = platform::now();
    const platform::Date later = now + 2h;
    const auto started = [&](std::chrono::seconds offset) { return std::optional<platform::Date>(now + offset); };
    const std::string live = "kernel-5c1f0e2a-live.json";
    const Processes processes{
        // A server started as a module: no "jupyter" in its command line.
        {600, {.arguments = {"/usr/bin/python3", "-m", "notebook", "--no-browser"}, .started = started(-24h)}},
        // A pid taken, after its server ended, by a program started later than the file.
        {700, {.arguments = {"/usr/bin/python3", "-m", "jupyter_server"}, .started = started(2h)}},
        // One whose start could not be read may have written the file.
        {710, {.arguments = {}, .started = std::nullopt}},
        // A kernel started by itself, and one started with its connection file.
        {801, {.arguments = {"/usr/bin/python3", "-m", "ipykernel_launcher"}, .started = started(-5min)}},
        {802, {.arguments = {"/usr/bin/python3", "-m", "ipykernel_launcher", "-f", "../runtime/" + live},
               .started = started(1h)}},
        // A server whose file was put back with its old modification time (a
        // restored copy): written, for the rule, when the copy was made.
        {900, {.arguments = {"/usr/bin/python3", "-m", "jupyter_server"}, .started = started(-3h)}},
    };
    const std::string runningServer = "Servidor do Jupyter em execução (processo ";
    struct Case {
        std::string name;
        std::optional<std::string> kept;
        std::chrono::seconds age = 2h;
    };
    const std::vector<Case> cases{
        {"jpserver-600.json", runningServer + "600); preservado."},
        {"jpserver-600-open.html", runningServer + "600); preservado."},
        {"nbserver-600.json", runningServer + "600); preservado."},
        {"jpserver-700.json", std::nullopt},
        {"jpserver-700-open.html", std::nullopt},
        {"jpserver-710.json", runningServer + "710); preservado."},
        {"jpserver-720.json", std::nullopt},  // nothing runs as 720
        {"jpserver-900.json", runningServer + "900); preservado.", 48h},
        {"kernel-801.json", "Kernel do Jupyter em execução (processo 801); preservado."},
        {live, "Kernel do Jupyter em execução com este arquivo (processo 802); preservado."},
        // A kernel no process runs, beside the live ones.
        {"kernel-0b7d2f4e-ended.json", std::nullopt},
        // Its pid runs, started before it: a kernel started by itself, whatever its command line.
        {"kernel-600.json", "Kernel do Jupyter em execução (processo 600); preservado."},
        // Written within the hour: a kernel or server may be starting.
        {"kernel-9e3a-starting.json", "Arquivo do Jupyter alterado na última hora; preservado.", 5min},
        {"jpserver-720-open.html", "Arquivo do Jupyter alterado na última hora; preservado.", 10min},
        // No runtime file: not judged here.
        {"jupyter_cookie_secret", std::nullopt},
    };
    for (const auto& entry : cases) {
        const std::string path = dir.writeFile("runtime/" + entry.name, R"({"shell_port": 50123})");
        setModifiedAgo(path, entry.age - 2h);
        EXPECT_EQ(JupyterRuntime::keptBecause(path, processes, later), entry.kept) << entry.name;
    }
    // A file that cannot be read stays.
    EXPECT_EQ(JupyterRuntime::keptBecause(dir / "runtime/kernel-gone.json", processes, later),
              "Não foi possível ler o arquivo do Jupyter; preservado.");
}

TEST(JupyterRuntimeRule, TheRunningSystemShowsThisProcessStartedBeforeNow) {
    const auto processes = JupyterRuntime::runningProcesses();
    ASSERT_TRUE(processes.has_value());
    const auto self = processes->find(static_cast<int>(::getpid()));
    ASSERT_NE(self, processes->end());
    std::ifstream commandLine("/proc/self/cmdline");
    std::string first;
    std::getline(commandLine, first, '\0');
    ASSERT_FALSE(self->second.arguments.empty());
    EXPECT_EQ(self->second.arguments.front(), first);
    ASSERT_TRUE(self->second.started.has_value());
    EXPECT_LE(*self->second.started, platform::now() + 2s);
    EXPECT_GE(*self->second.started, platform::now() - 24h);
}

// The gate asks the same rule right before a removal, over the processes running then.
class JupyterRuntimeGateTest : public test::SafetyHomeTest {
protected:
    JupyterRuntimeGateTest() { env_.unset("JUPYTER_RUNTIME_DIR"); }

    void expectRefused(const std::string& path, const std::string& reason) {
        try {
            SafetyGuard::validateCanMoveToTrash(path, safety_);
            ADD_FAILURE() << "allowed: " << path;
        } catch (const SafetyViolationError& error) {
            EXPECT_EQ(std::string(error.what()), reason + " " + path);
        }
    }
};

TEST_F(JupyterRuntimeGateTest, ARuntimeFileOfARunningProcessIsRefusedAndGoesOnceItEnded) {
    // Past the hour the files are made in; a file's age counts from then.
    const platform::Date later = platform::now() + 2h;
    safety_.now = [later] { return later; };
    platform::ChildProcess child = platform::ChildProcess::spawn(
        {.executable = "/bin/sleep", .arguments = {"30"}, .environment = {}, .stdoutPath = {}, .stderrPath = {}});
    const std::string pid = std::to_string(child.pid());
    const std::string server = writeHomeFile(".local/share/jupyter/runtime/jpserver-" + pid + ".json", "{}");
    const std::string page = writeHomeFile(".local/share/jupyter/runtime/jpserver-" + pid + "-open.html", "<html>");
    // Elsewhere the same name is no runtime file of Jupyter's.
    const std::string elsewhere = writeHomeFile("notes/jpserver-" + pid + ".json", "{}");
    for (const auto& path : {server, page, elsewhere}) setModifiedAgo(path, 2h);

    for (const auto& path : {server, page}) {
        expectRefused(path, "Servidor do Jupyter em execução (processo " + pid + "); preservado.");
    }
    EXPECT_NO_THROW(SafetyGuard::validateCanMoveToTrash(elsewhere, safety_));

    ASSERT_TRUE(child.signal(SIGKILL));
    child.wait();
    for (const auto& path : {server, page}) EXPECT_NO_THROW(SafetyGuard::validateCanMoveToTrash(path, safety_));

    // Written within the hour, it waits.
    const std::string fresh = writeHomeFile(".local/share/jupyter/runtime/kernel-f00d.json", "{}");
    setModifiedAgo(fresh, 5min - 2h);
    expectRefused(fresh, "Arquivo do Jupyter alterado na última hora; preservado.");
}

// Right before a removal, a process table that cannot be read (none mounted,
// as in a sandbox; a process in it that fails to read) keeps the file: that
// nothing runs with it is then unknown, never "no".
TEST_F(JupyterRuntimeGateTest, AProcessTableThatCannotBeReadKeepsTheFileRightBeforeItsRemoval) {
    const std::string file = writeHomeFile(".local/share/jupyter/runtime/kernel-0b7d2f4e-ended.json", "{}");
    setModifiedAgo(file, 2h);
    // Read past the hour the file was made in: only the processes decide.
    const platform::Date later = platform::now() + 2h;
    // The running system shows no process started with it: it may go.
    ASSERT_EQ(JupyterRuntime::blocker(file, home(), later), std::nullopt);

    struct Case {
        const char* table;
        std::function<void(const std::string& root)> arrange;  // the root's place in the test's folder
    };
    const Case cases[] = {
        {"none mounted", [](const std::string&) {}},
        {"a process folder that is no folder",
         [&](const std::string& root) {
             dir_.makeDir(root + "/proc/self");
             dir_.writeFile(root + "/proc/4127", "");
         }},
    };
    for (const auto& c : cases) {
        const std::string root = dir_.makeDir(std::string("system/") + c.table);
        c.arrange(std::string("system/") + c.table);
        EXPECT_EQ(JupyterRuntime::runningProcesses(root), std::nullopt) << c.table;
        EXPECT_EQ(JupyterRuntime::blocker(file, home(), later, root),
                  std::string(
                      "Não foi possível verificar os processos do Jupyter em execução; arquivo preservado."))
            << c.table;
    }
}

}  // namespace
}  // namespace tidvane
