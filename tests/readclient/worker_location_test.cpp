/*
 * Checks which worker program a process picks: the one installed with it, the one in its build
 * tree, or one named by an environment variable. The table rows feed WorkerLocation plain paths,
 * so the choice is tested without starting a worker. The first test settles when a program counts
 * as running from a build tree; the second shows that the variable has a say only when it does.
 * The last test asks ReadInventory about this very test program, with the real environment.
 */
#include "readclient/worker_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "readclient/read_inventory.h"
#include "readclient/test_helpers.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

TEST(WorkerLocationTest, RunsFromTheBuildTreeOnlyInsideIt) {
    test::TempDir dir;
    const auto build = dir.makeDir("build");
    dir.makeDir("build/tests");
    // The same folder under a second name: rows two and three pass only if both paths are resolved
    // before they are compared.
    ASSERT_EQ(::symlink(build.c_str(), (dir / "linked").c_str()), 0);
    struct Case {
        const char* name;
        std::string executable;
        std::string buildTree;
        bool expected;
    };
    // The programs are not made on disk; the paths alone decide. A bare text prefix test would
    // accept build + "2/tests/x_tests", since the build path is its beginning.
    const std::vector<Case> cases = {
        {"program in the build", build + "/tests/x_tests", build, true},
        {"build tree named through a link", build + "/tests/x_tests", dir / "linked", true},
        {"program named through a link", dir / "linked/tests/x_tests", build, true},
        {"sibling sharing a prefix", build + "2/tests/x_tests", build, false},
        {"the build folder itself", build, build, false},
        {"installed program", "/usr/bin/tidvane", build, false},
        {"no build tree known", build + "/tests/x_tests", "", false},
        {"relative build tree", build + "/tests/x_tests", "build", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkerLocation::runsFromBuildTree(c.executable, c.buildTree), c.expected);
    }
}

// An installed prefix and a build tree, each with the programs where the build
// and the installation put them.
TEST(WorkerLocationTest, SearchHonoursTheChosenWorkerOnlyInTheBuildTree) {
    test::TempDir dir;
    const auto installedWorker = writeScript(dir, "prefix/libexec/tidvane/TidvaneReadWorker", "exit 0");
    const auto app = writeScript(dir, "prefix/bin/tidvane", "exit 0");
    const auto build = dir.makeDir("build");
    const auto builtWorker = writeScript(dir, "build/bin/TidvaneReadWorker", "exit 0");
    const auto builtApp = writeScript(dir, "build/bin/tidvane", "exit 0");
    const auto testProgram = writeScript(dir, "build/tests/readclient_tests", "exit 0");
    const auto chosen = writeScript(dir, "chosen", "exit 0");
    const auto plain = dir.writeFile("plain", "x");
    struct Case {
        const char* name;
        WorkerLocation::Search search;
        std::optional<std::string> expected;
    };
    // A row gives the program, its build tree and, if present, the chosen worker. A choice that
    // cannot be used yields nothing: there is no fallback to builtWorker, though that file exists
    // in each of those rows.
    const std::vector<Case> cases = {
        {"installed app", {app, build}, installedWorker},
        {"installed app ignores the variable", {app, build, chosen}, installedWorker},
        {"app in the build finds the worker beside it", {builtApp, build}, builtWorker},
        {"test program finds the build's worker", {testProgram, build}, builtWorker},
        {"test program without a build tree", {testProgram, ""}, std::nullopt},
        {"variable in the build tree", {testProgram, build, chosen}, chosen},
        {"variable replaces the worker beside the app", {builtApp, build, chosen}, chosen},
        {"empty variable is no choice", {testProgram, build, ""}, builtWorker},
        {"chosen file not executable", {testProgram, build, plain}, std::nullopt},
        {"chosen folder", {testProgram, build, dir.path()}, std::nullopt},
        {"chosen missing", {testProgram, build, dir / "missing"}, std::nullopt},
        {"chosen relative", {testProgram, build, "chosen"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkerLocation::find(c.search), c.expected);
    }
}

// The test programs run from the build tree: they find the worker the build
// made, and the variable replaces it.
TEST(WorkerLocationTest, ThisProgramRunsFromItsBuildTree) {
    test::TempDir dir;
    test::ScopedEnv env;
    // A variable inherited from the shell that started the tests would otherwise decide the first
    // answer.
    env.unset("TIDVANE_READ_WORKER");
    EXPECT_EQ(ReadInventory::workerURL(), TIDVANE_WORKER_PATH);
    const auto chosen = writeScript(dir, "worker", "exit 0");
    env.set("TIDVANE_READ_WORKER", chosen);
    EXPECT_EQ(ReadInventory::workerURL(), chosen);
}

}  // namespace
}  // namespace tidvane
