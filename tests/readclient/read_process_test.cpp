/*
 * Checks how ReadProcess launches a worker, waits for it and shares a limited number of slots
 * between runs. Shell scripts stand in for workers, and the tick callback that the runner calls is
 * where several tests look at the running worker or request a stop through the control. The result
 * then tells whether a limit or stop was noticed and how the process ended. Slots and the worker
 * registry are shared by the whole process, so a run has to give both back when it ends.
 */
#include "readclient/read_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/spawn.h"
#include "platform/worker_registry.h"
#include "readclient/test_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

class ReadProcessTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

// When the test requests the stop: before run is called, from the first tick on, or at the first
// tick that finds the script's .ready file.
enum class Stop { never, beforeTheRun, inATick, onceReady };

// In expected, the first flag is the time limit, the second the stop, and the number is an exit
// code or the signal that ended the worker. The script text is not owned, so ignoresTerm has to
// outlive the cases.
struct OutcomeCase {
    const char* name;
    const char* script;
    double timeout;
    Stop stop;
    ReadProcessResult expected;
};

// Each worker's way of ending, and what the runner reports for it.
TEST_F(ReadProcessTest, ReportsHowTheWorkerEnded) {
    // Stopped only once its trap is in place, so that a slow start cannot let
    // SIGTERM end it first.
    const std::string ignoresTerm = "trap '' TERM\n: > \"$0.ready\"\nwhile :; do sleep 0.05; done";
    // A limit of zero or below still starts the worker, then ends it. When stop and limit meet,
    // both are reported. The worker stopped after its end also ignores SIGTERM, so its status
    // stays 0 even if the signal comes early.
    const std::vector<OutcomeCase> cases = {
        {"ends by itself", "exit 3", 60, Stop::never, {false, false, false, 3}},
        {"limit of zero", scripts::neverEnds, 0, Stop::never, {true, false, false, SIGTERM}},
        {"negative limit", scripts::neverEnds, -5, Stop::never, {true, false, false, SIGTERM}},
        {"stopped while running", scripts::neverEnds, 60, Stop::inATick, {false, true, false, SIGTERM}},
        {"stop and limit at the same poll", scripts::neverEnds, 0, Stop::beforeTheRun, {true, true, false, SIGTERM}},
        {"stopped after it ended", "trap '' TERM\nexit 0", 60, Stop::inATick, {false, true, false, 0}},
        {"ignores SIGTERM", ignoresTerm.c_str(), 60, Stop::onceReady, {false, true, false, SIGKILL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto worker = writeScript(dir, "worker", c.script);
        // The script path is the same in each case, so a .ready file left by an earlier one would
        // trigger the stop too soon.
        const auto ready = worker + ".ready";
        ::unlink(ready.c_str());
        ScanControl control;
        if (c.stop == Stop::beforeTheRun) control.stop();
        int ticks = 0;
        const auto result = ReadProcess::run(worker, {"request.json"}, c.timeout, control, [&] {
            ++ticks;
            if (c.stop == Stop::inATick || (c.stop == Stop::onceReady && ::access(ready.c_str(), F_OK) == 0)) {
                control.stop();
            }
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_GE(ticks, 1);  // at least the one after the end
        EXPECT_TRUE(WorkerRegistry::shared().snapshot().empty());
    }
}

TEST_F(ReadProcessTest, PassesTheArgumentsAndRegistersTheWorkerWhileItRuns) {
    const auto record = dir / "arguments";
    // One line per argument shows a path with a space arriving unsplit; exec sleep keeps the
    // worker alive until the stop.
    const auto worker = writeScript(dir, "worker", "printf '%s\\n' \"$@\" > '" + record + "'\nexec sleep 30");
    ScanControl control;
    std::set<int> seen;
    ReadProcess::run(worker, {"/a b/request.json", "x"}, 60, control, [&] {
        if (seen.empty()) seen = WorkerRegistry::shared().snapshot();
        if (readFile(record) == "/a b/request.json\nx\n") control.stop();
    });
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(readFile(record), "/a b/request.json\nx\n");
    EXPECT_TRUE(WorkerRegistry::shared().snapshot().empty());
}

TEST_F(ReadProcessTest, LaunchFailuresGiveTheirSlotBack) {
    const auto notAProgram = dir.writeFile("garbage", std::string("\x7f\x01\x02\x03", 4));
    ::chmod(notAProgram.c_str(), 0755);
    ScanControl control;
    for (const auto& executable : {dir / "missing", notAProgram}) {
        // One attempt more than there are slots: if failed launches kept theirs, the last would
        // find none free and, with no waiting time, fail with another error.
        for (int attempt = 0; attempt <= ReadProcess::capacity; ++attempt) {
            EXPECT_THROW(ReadProcess::runWaitingForSlotAtMost(0ms, executable, {}, 5, control, [] {}),
                         platform::SpawnError);
        }
    }
    const auto result = ReadProcess::run(writeScript(dir, "worker", "exit 0"), {}, 5, control, [] {});
    EXPECT_EQ(result.terminationStatus, 0);
}

// Six workers hold every slot; a seventh run waits for one of them to end and
// fails when none does in time. The six run until told to stop, so nothing
// here depends on how fast the machine is.
class SlotsTest : public ReadProcessTest {
protected:
    // result comes last so that it is destroyed first: a future from std::async waits for its
    // thread, which still uses control and started.
    struct Holder {
        ScanControl control;
        std::promise<void> started;
        std::future<ReadProcessResult> result;
    };

    void SetUp() override {
        const auto worker = writeScript(dir, "worker", scripts::neverEnds);
        std::vector<std::future<void>> started;
        for (int i = 0; i < ReadProcess::capacity; ++i) {
            auto holder = std::make_unique<Holder>();
            started.push_back(holder->started.get_future());
            holder->result = std::async(std::launch::async, [worker, h = holder.get()] {
                bool first = true;
                return ReadProcess::run(worker, {}, 600, h->control, [&] {
                    // set_value throws when called twice, so later ticks must skip it.
                    if (std::exchange(first, false)) h->started.set_value();
                });
            });
            holders.push_back(std::move(holder));
        }
        for (auto& each : started) ASSERT_EQ(each.wait_for(30s), std::future_status::ready);
    }
    // get waits for the run to return, so the slots are free for the next test.
    void TearDown() override {
        for (auto& holder : holders) {
            holder->control.stop();
            holder->result.get();
        }
    }

    std::vector<std::unique_ptr<Holder>> holders;
};

TEST_F(SlotsTest, SeventhRunFailsWhenNoSlotComesFree) {
    ScanControl control;
    try {
        ReadProcess::runWaitingForSlotAtMost(300ms, writeScript(dir, "quick", "exit 0"), {}, 5, control, [] {});
        FAIL() << "a seventh worker started";
    } catch (const ReadProcessError& error) {
        EXPECT_STREQ(error.what(), "Há leituras anteriores em encerramento. Tente novamente em instantes.");
    }
}

TEST_F(SlotsTest, SeventhRunStartsOnceOneWorkerHasEnded) {
    ScanControl control;
    auto seventh = std::async(std::launch::async, [&] {
        return ReadProcess::run(writeScript(dir, "quick", "exit 7"), {}, 5, control, [] {});
    });
    // Still pending after half a second, since run waits for a slot instead of failing at once.
    EXPECT_EQ(seventh.wait_for(500ms), std::future_status::timeout);
    holders.front()->control.stop();
    ASSERT_EQ(seventh.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(seventh.get().terminationStatus, 7);
}

}  // namespace
}  // namespace tidvane
