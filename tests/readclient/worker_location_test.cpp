#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/scan_control.h"
#include "readclient/read_inventory.h"
#include "readclient/test_helpers.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

TEST(WorkerLocationTest, ChosenWorkerMustBeAnExecutableFile) {
    test::TempDir dir;
    const auto worker = writeScript(dir, "worker", "exit 0");
    const auto plain = dir.writeFile("plain", "x");
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"executable", worker, worker},
        {"not executable", plain, std::nullopt},
        {"a folder", dir.path(), std::nullopt},
        {"missing", dir / "missing", std::nullopt},
        {"relative", "worker", std::nullopt},
        // The test program's folder holds no worker, nor does ../libexec/tidvane.
        {"no choice", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv env;
        if (c.variable) {
            env.set("TIDVANE_READ_WORKER", *c.variable);
        } else {
            env.unset("TIDVANE_READ_WORKER");
        }
        EXPECT_EQ(ReadInventory::workerURL(), c.expected);
    }
}

TEST(WorkerLocationTest, TestChoiceComesFirst) {
    test::TempDir dir;
    const auto worker = writeScript(dir, "worker", "exit 0");
    test::ScopedEnv env("TIDVANE_READ_WORKER", writeScript(dir, "other", "exit 0"));
    ReadInventory::setWorkerURLForTesting(worker);
    EXPECT_EQ(ReadInventory::workerURL(), worker);
    ReadInventory::setWorkerURLForTesting(std::nullopt);
    EXPECT_EQ(ReadInventory::workerURL(), dir / "other");
}

}  // namespace
}  // namespace tidvane
