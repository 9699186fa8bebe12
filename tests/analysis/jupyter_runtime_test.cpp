#include "analysis/jupyter_runtime.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/catalog_test.h"
#include "inspection/linux_system_reader.h"

namespace tidvane {
namespace {

using JupyterRuntime::RuntimeFile;

constexpr const char* kKernelNote =
    "Arquivo de conexão de um kernel do Jupyter que já terminou; o Jupyter cria outro a cada kernel.";
constexpr const char* kServerNote =
    "Arquivo de um servidor do Jupyter que já terminou; o Jupyter cria outros a cada servidor.";

TEST(JupyterRuntimeFiles, NamesSayWhoseFileItIs) {
    const RuntimeFile kernel{.kind = RuntimeFile::Kind::kernel};
    const auto server = [](int pid) { return RuntimeFile{.kind = RuntimeFile::Kind::server, .serverPid = pid}; };
    const std::vector<std::pair<std::string, std::optional<RuntimeFile>>> cases{
        {"kernel-3f1c2a9e-05b4-4d6e-9c1d-7a0f2b8e6d11.json", kernel},
        {"kernel-v2-4127a1b2c3.json", kernel},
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

class JupyterRuntimeTest : public CatalogTest {
protected:
    JupyterRuntimeTest() {
        env_.unset("JUPYTER_RUNTIME_DIR").unset("XDG_RUNTIME_DIR").unset("XDG_DATA_HOME");
        system_.makeDir("proc/self");
        system_.writeFile("proc/self/mountinfo", "");
        system_.makeDir("sys/block");
    }

    // A running process of the fixture's /proc with this command line.
    void process(int pid, const std::vector<std::string>& arguments) {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        std::string commandLine;
        for (const auto& argument : arguments) commandLine += argument + '\0';
        system_.writeFile(folder + "comm", platform::lastPathComponent(arguments.front()) + "\n");
        system_.writeFile(folder + "cmdline", commandLine);
        system_.writeFile(folder + "maps", "");
        system_.makeDir(folder + "fd");
        const std::vector<std::pair<std::string, std::string>> links{
            {"exe", arguments.front()}, {"cwd", "/"}, {"root", "/"}};
        for (const auto& [link, target] : links) {
            ASSERT_EQ(::symlink(target.c_str(), (system_ / (folder + link)).c_str()), 0);
        }
    }

    // A runtime file written `age` ago.
    std::string runtimeFile(const std::string& relative, std::chrono::seconds age = std::chrono::hours(2)) {
        const std::string path = dir_.writeFile("home/" + relative, "{\"shell_port\": 50123}");
        test::setModifiedAgo(path, age);
        return path;
    }

    // What was in use as the analysis read it from the fixture's /proc.
    FileUsageSnapshot usage() const { return FileUsageSnapshot::capture(nullptr, LinuxSystemReader(system_.path())); }

    test::TempDir system_;
};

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

TEST_F(JupyterRuntimeTest, OnlyFilesOfKernelsAndServersThatEndedAndStayedUntouchedAreOffered) {
    env_.set("XDG_RUNTIME_DIR", home("run/user"));
    const std::string runtime = ".local/share/jupyter/runtime/";
    // A live kernel is started with its file's path; a live server runs with its own id.
    const std::string live = runtimeFile(runtime + "kernel-live.json");
    process(501, {"/usr/bin/python3", "-m", "ipykernel_launcher", "-f", live});
    runtimeFile(runtime + "kernel-ended.json");
    // Changed within the hour: a kernel that may be starting right now.
    runtimeFile(runtime + "kernel-starting.json", std::chrono::minutes(5));
    process(600, {"/usr/bin/python3", "/home/u/.local/bin/jupyter-lab", "--no-browser"});
    runtimeFile(runtime + "jpserver-600.json");
    runtimeFile(runtime + "jpserver-600-open.html");
    runtimeFile(runtime + "jpserver-700.json");  // no process 700
    runtimeFile(runtime + "jpserver-700-open.html");
    // The id of an ended server, taken since by a program that is no Jupyter.
    process(800, {"/usr/bin/bash", "-l"});
    runtimeFile(runtime + "nbserver-800.json");
    runtimeFile(runtime + "nbserver-800-open.html", std::chrono::minutes(10));
    runtimeFile(runtime + "jupyter_cookie_secret");
    dir_.makeDir("home/" + runtime + "kernel-folder.json");
    // The session's runtime folder, when it lies in the home.
    runtimeFile("run/user/jupyter/kernel-other.json");

    const auto scanner = planned(scanJupyterRuntime, usage());
    EXPECT_EQ(rows(scanner), (std::vector<PlannedRow>{
                                 kernelRow("run/user/jupyter/kernel-other.json"),
                                 serverRow(runtime + "jpserver-700-open.html"),
                                 serverRow(runtime + "jpserver-700.json"),
                                 kernelRow(runtime + "kernel-ended.json"),
                                 serverRow(runtime + "nbserver-800.json"),
                             }));
}

TEST_F(JupyterRuntimeTest, NothingIsOfferedWhenTheRunningProcessesAreUnknown) {
    runtimeFile(".local/share/jupyter/runtime/kernel-ended.json");
    EXPECT_EQ(rows(planned(scanJupyterRuntime, usage())).size(), 1U);

    // Not read at all (no /proc), or read with an issue.
    EXPECT_TRUE(rows(planned(scanJupyterRuntime, FileUsageSnapshot{})).empty());
    std::filesystem::remove(system_ / "proc/self/mountinfo");
    const FileUsageSnapshot partial = usage();
    ASSERT_TRUE(partial.processArguments.has_value());
    ASSERT_FALSE(partial.issues.empty());
    EXPECT_TRUE(rows(planned(scanJupyterRuntime, partial)).empty());
}

TEST_F(JupyterRuntimeTest, RuntimeFoldersAreTheVariablesAndTheDataFolderInsideTheHomeEachOnce) {
    using Folders = std::vector<std::string>;
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home()), (Folders{home(".local/share/jupyter/runtime")}));

    env_.set("JUPYTER_RUNTIME_DIR", home("jr")).set("XDG_RUNTIME_DIR", home("run")).set("XDG_DATA_HOME", home("data"));
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home()),
              (Folders{home("jr"), home("run/jupyter"), home("data/jupyter/runtime")}));

    // The same folder named twice is listed once; one outside the home never.
    env_.set("JUPYTER_RUNTIME_DIR", home("data/jupyter/runtime/")).set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(JupyterRuntime::runtimeFolders(home()), (Folders{home("data/jupyter/runtime")}));
    env_.set("JUPYTER_RUNTIME_DIR", "relative/runtime").set("XDG_DATA_HOME", dir_ / "elsewhere");
    EXPECT_TRUE(JupyterRuntime::runtimeFolders(home()).empty());
}

}  // namespace
}  // namespace tidvane
