#include "analysis/jupyter_runtime.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/catalog_test.h"
#include "platform/spawn.h"
#include "platform/uuid.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKernelNote =
    "Arquivo de conexão de um kernel do Jupyter que já terminou; o Jupyter cria outro a cada kernel.";
constexpr const char* kServerNote =
    "Arquivo de um servidor do Jupyter que já terminou; o Jupyter cria outros a cada servidor.";

PlannedRow kernelRow(const std::string& location) {
    return {.location = location,
            .title = "Jupyter · kernel encerrado (" + platform::lastPathComponent(location) + ")",
            .category = JunkCategory::devCaches,
            .note = kKernelNote};
}

PlannedRow serverRow(const std::string& location) {
    return {.location = location,
            .title = "Jupyter · servidor encerrado (" + platform::lastPathComponent(location) + ")",
            .category = JunkCategory::devCaches,
            .note = kServerNote};
}

class JupyterRuntimeTest : public CatalogTest {
protected:
    JupyterRuntimeTest() { env_.unset("JUPYTER_RUNTIME_DIR").unset("XDG_RUNTIME_DIR").unset("XDG_DATA_HOME"); }

    // A runtime file written now and last modified `age` before the scanner's reading.
    std::string runtimeFile(const std::string& relative, std::chrono::seconds age = 2h) {
        const std::string path = dir_.writeFile("home/" + relative, "{\"shell_port\": 50123}");
        test::setModifiedAgo(path, age - readLater);
        return path;
    }

    // What the catalog offers when `processes` ran as the analysis began (nothing: not known).
    std::vector<PlannedRow> offered(const std::optional<JupyterRuntime::Processes>& processes) {
        FileUsageSnapshot usage;
        if (processes) {
            usage.processArguments.emplace();
            for (const auto& [pid, process] : *processes) {
                usage.processArguments->emplace(pid, process.arguments);
                if (process.started) usage.processStarts.emplace(pid, *process.started);
            }
        }
        return rows(planned(scanJupyterRuntime, std::move(usage)));
    }

    // What the catalog offers by what runs now.
    std::vector<PlannedRow> offeredNow() { return rows(planned(scanJupyterRuntime, FileUsageSnapshot::capture())); }
};

TEST_F(JupyterRuntimeTest, OnlyFilesOfKernelsAndServersThatEndedAndStayedUntouchedAreOffered) {
    env_.set("XDG_RUNTIME_DIR", home("run/user"));
    const std::string runtime = ".local/share/jupyter/runtime/";
    const platform::Date now = platform::now();
    // A live kernel is started with its file's path; a live server runs with
    // its own id, however it was started.
    const std::string live = runtimeFile(runtime + "kernel-live.json");
    runtimeFile(runtime + "kernel-ended.json");
    // Changed within the hour: a kernel that may be starting right now.
    runtimeFile(runtime + "kernel-starting.json", 5min);
    runtimeFile(runtime + "jpserver-600.json");
    runtimeFile(runtime + "jpserver-600-open.html");
    runtimeFile(runtime + "jpserver-700.json");  // no process 700
    runtimeFile(runtime + "jpserver-700-open.html");
    // The id of an ended server, taken since by a program started after its files.
    runtimeFile(runtime + "nbserver-800.json");
    runtimeFile(runtime + "nbserver-800-open.html", 10min);
    runtimeFile(runtime + "jupyter_cookie_secret");
    dir_.makeDir("home/" + runtime + "kernel-folder.json");
    // The session's runtime folder, when it lies in the home.
    runtimeFile("run/user/jupyter/kernel-other.json");

    const JupyterRuntime::Processes processes{
        {501, {.arguments = {"/usr/bin/python3", "-m", "ipykernel_launcher", "-f", live}, .started = now}},
        {600, {.arguments = {"/usr/bin/python3", "-m", "notebook", "--no-browser"}, .started = now - 3h}},
        {800, {.arguments = {"/usr/bin/python3", "-m", "jupyter_server"}, .started = now + 2h}},
    };
    EXPECT_EQ(offered(processes), (std::vector<PlannedRow>{
                                      kernelRow("run/user/jupyter/kernel-other.json"),
                                      serverRow(runtime + "jpserver-700-open.html"),
                                      serverRow(runtime + "jpserver-700.json"),
                                      kernelRow(runtime + "kernel-ended.json"),
                                      serverRow(runtime + "nbserver-800.json"),
                                  }));
    // Not knowing what runs, nothing is offered.
    EXPECT_TRUE(offered(std::nullopt).empty());
}

// ---- against Jupyter itself ----

constexpr const char* kPython = "/usr/bin/python3";

// A kernel connection file's name as a kernel manager makes it, of a new
// random id. The rule keeps such a file while any process of any user names
// it: a fixed name would be kept by the kernel of another run of this test
// side by side (another build, the other user), as a real kernel's id is
// never another's.
std::string newKernelFileName() {
    std::string id = platform::Uuid().text();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "kernel-" + id + ".json";
}

// Jupyter's server and kernel, started by the test from Debian's packages
// (python3-jupyter-server, jupyter-notebook, python3-ipykernel) as a user
// would start them, without "jupyter" in their command lines, in a home of
// the test's own; they are killed with their children when the test ends,
// whatever its outcome.
class JupyterRealToolTest : public JupyterRuntimeTest {
protected:
    void SetUp() override {
        runtime_ = home(".local/share/jupyter/runtime");
        env_.set("JUPYTER_RUNTIME_DIR", runtime_);
        if (!python({"-c", "import importlib.util as u, sys; "
                     "sys.exit(not all(u.find_spec(m) for m in ('jupyter_server', 'notebook', 'ipykernel')))"})) {
            GTEST_SKIP() << "Jupyter is not installed for " << kPython
                         << " (python3-jupyter-server, jupyter-notebook, python3-ipykernel)";
        }
    }

    platform::Environment environment() const {
        return {{"HOME", home()},
                {"PATH", "/usr/bin:/bin"},
                {"LANG", "C.UTF-8"},
                {"JUPYTER_RUNTIME_DIR", runtime_},
                {"JUPYTER_CONFIG_DIR", home(".jupyter")},
                {"JUPYTER_DATA_DIR", home(".local/share/jupyter")},
                {"IPYTHONDIR", home(".ipython")},
                {"PYDEVD_DISABLE_FILE_VALIDATION", "1"}};
    }

    // Runs Python to its end; whether it succeeded.
    bool python(std::vector<std::string> arguments, const std::string& output = {}) {
        auto child = platform::ChildProcess::spawn(
            {.executable = kPython,
             .arguments = std::move(arguments),
             .environment = environment(),
             .stdoutPath = output.empty() ? std::nullopt : std::optional<std::string>(output),
             .stderrPath = dir_ / "python-errors.txt",
             .ownProcessGroup = true});
        const auto status = child.waitFor(30s);
        return status && status->exited && status->code == 0;
    }

    // Starts a Jupyter program of Python's that runs until killed.
    platform::ChildProcess& start(const std::string& name, std::vector<std::string> arguments) {
        running_.push_back(platform::ChildProcess::spawn({.executable = kPython,
                                                          .arguments = std::move(arguments),
                                                          .environment = environment(),
                                                          .stdoutPath = dir_ / (name + ".log"),
                                                          .stderrPath = dir_ / (name + ".log"),
                                                          .appendOutput = true,
                                                          .ownProcessGroup = true}));
        return running_.back();
    }

    // Waits until Jupyter wrote each of `names` in its runtime folder (its
    // programs take a second or two to start).
    bool written(const std::vector<std::string>& names) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        const auto all = [&] {
            return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
                return std::filesystem::exists(platform::appendPath(runtime_, name));
            });
        };
        while (!all() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
        return all();
    }

    // While what was started runs, of its runtime files (given old
    // modification times, so that only the processes keep them) none is
    // offered and each is kept by the check before removal; `offered` alone
    // are. Killed, they leave their files behind (a clean stop removes them),
    // and those are offered too.
    void expectKeptWhileRunningAndOfferedOnceKilled(const std::vector<std::string>& files,
                                                    const std::vector<std::string>& offered) {
        const std::string folder = ".local/share/jupyter/runtime/";
        const auto rowOf = [&](const std::string& name) {
            return name.starts_with("kernel-") ? kernelRow(folder + name) : serverRow(folder + name);
        };
        const auto sorted = [](std::vector<PlannedRow> rows) {
            std::sort(rows.begin(), rows.end(),
                      [](const PlannedRow& a, const PlannedRow& b) { return a.location < b.location; });
            return rows;
        };
        for (const auto& name : files) test::setModifiedAgo(platform::appendPath(runtime_, name), 2h);
        std::vector<PlannedRow> expected;
        for (const auto& name : offered) expected.push_back(rowOf(name));
        EXPECT_EQ(sorted(offeredNow()), sorted(expected));
        for (const auto& name : files) {
            EXPECT_TRUE(blockerNow(name)) << name;
        }
        for (const auto& name : offered) {
            EXPECT_EQ(blockerNow(name), std::nullopt) << name;
        }

        for (auto& child : running_) {
            child.signal(SIGKILL);
            child.wait();
        }
        for (const auto& name : files) {
            expected.push_back(rowOf(name));
            EXPECT_EQ(blockerNow(name), std::nullopt) << name;
        }
        EXPECT_EQ(sorted(offeredNow()), sorted(expected));
    }

    // The check before a removal of the runtime file `name`, at the scanner's reading.
    std::optional<std::string> blockerNow(const std::string& name) const {
        return JupyterRuntime::blocker(platform::appendPath(runtime_, name), home(), readingTime());
    }

    std::string runtime_;
    std::vector<platform::ChildProcess> running_;
};

TEST_F(JupyterRealToolTest, ServersStartedAsModulesKeepTheirFilesUntilKilledAsJupyterItselfJudges) {
    const std::vector<std::string> options{"--no-browser", "--allow-root", "--ip=127.0.0.1", "--port=0"};
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), options.begin(), options.end());
        return head;
    };
    const int server = start("server", with({"-m", "jupyter_server", "--ServerApp.token="})).pid();
    const int notebook = start("notebook", with({"-m", "notebook", "--NotebookApp.token="})).pid();
    const std::vector<std::string> files{
        "jpserver-" + std::to_string(server) + ".json",
        "jpserver-" + std::to_string(server) + "-open.html",
        "nbserver-" + std::to_string(notebook) + ".json",
        "nbserver-" + std::to_string(notebook) + "-open.html",
    };
    ASSERT_TRUE(written(files)) << test::readFile(dir_ / "server.log") << test::readFile(dir_ / "notebook.log");
    // Jupyter lists the running server by its file.
    const std::string listed = dir_ / "listed.json";
    ASSERT_TRUE(python({"-m", "jupyter_server", "list", "--json"}, listed));
    EXPECT_NE(test::readFile(listed).find("\"pid\": " + std::to_string(server)), std::string::npos)
        << test::readFile(listed);

    expectKeptWhileRunningAndOfferedOnceKilled(files, {});

    // Listing its servers, Jupyter drops the killed one's file as stale.
    ASSERT_TRUE(python({"-m", "jupyter_server", "list", "--json"}, listed));
    EXPECT_EQ(test::readFile(listed), "");
    EXPECT_FALSE(std::filesystem::exists(platform::appendPath(runtime_, files.front())));
}

TEST_F(JupyterRealToolTest, KernelsKeepTheirConnectionFilesUntilKilledAndAnEndedOnesIsOfferedBesideThem) {
    // A kernel started by itself names its file by its pid; one started by a
    // kernel manager is given its file.
    const int kernel = start("kernel", {"-m", "ipykernel_launcher"}).pid();
    const std::string managed = newKernelFileName();
    start("managed-kernel", {"-m", "ipykernel_launcher", "-f", platform::appendPath(runtime_, managed)});
    const std::vector<std::string> files{"kernel-" + std::to_string(kernel) + ".json", managed};
    ASSERT_TRUE(written(files)) << test::readFile(dir_ / "kernel.log") << test::readFile(dir_ / "managed-kernel.log");
    // The connection file of a kernel no process runs, as a killed one left it a month ago.
    const std::string ended = newKernelFileName();
    const std::string endedPath = platform::appendPath(runtime_, ended);
    dir_.writeFile("home/.local/share/jupyter/runtime/" + ended,
                   test::readFile(platform::appendPath(runtime_, files.front())));
    test::setModifiedAgo(endedPath, std::chrono::hours(24 * 30));

    expectKeptWhileRunningAndOfferedOnceKilled(files, {ended});
}

}  // namespace
}  // namespace tidvane
