/*
 * Checks the parallel map by handing it lambdas that record what happened to them (call counts,
 * thread ids, values seen) and comparing those records and the returned vector afterwards. Records
 * that several calls may touch at once are atomics or sit behind a mutex. Tests for overlap let
 * two calls wait for each other under a deadline, so that a serial run ends in a failed
 * expectation. The second suite, for `mapWithWidth`, adds a bound on simultaneous calls and
 * independence from the shared pool.
 */
#include "inspection/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tidvane {
namespace {

using namespace std::chrono_literals;

TEST(ParallelMap, EmptyListNeverCallsTheTransform) {
    std::atomic<int> calls = 0;
    const auto results = Parallel::map(std::vector<int>{}, [&](int value) {
        ++calls;
        return value;
    });
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(calls, 0);
}

TEST(ParallelMap, OneElementRunsOnceOnTheCallingThread) {
    // Needs no lock because the one call is expected on this very thread; the comparison below
    // fails if the id differs or if there is more than one.
    std::vector<std::thread::id> threads;
    const auto results = Parallel::map(std::vector<int>{7}, [&](int value) {
        threads.push_back(std::this_thread::get_id());
        return value * 2;
    });
    EXPECT_EQ(results, std::vector<int>{14});
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(ParallelMap, ResultsFollowTheListOrderWhateverOrderCallsEndIn) {
    std::vector<int> items(100);
    for (int i = 0; i < 100; ++i) items[static_cast<std::size_t>(i)] = i;
    std::mutex mutex;
    std::multiset<int> seen;
    // Early elements take longest, so they end after later ones.
    const auto results = Parallel::map(items, [&](int value) {
        // Sleeps from 5000 µs for value 0 down to 50 µs for value 99, taken before the lock so
        // that the calls can overlap.
        std::this_thread::sleep_for(std::chrono::microseconds((100 - value) * 50));
        std::lock_guard lock(mutex);
        seen.insert(value);
        return "item " + std::to_string(value);
    });
    ASSERT_EQ(results.size(), items.size());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], "item " + std::to_string(i));
    EXPECT_EQ(seen, std::multiset<int>(items.begin(), items.end()));  // each element exactly once
}

TEST(ParallelMap, FailuresReportedAsValuesLeaveOtherResultsAlone) {
    const std::vector<int> items{1, 0, 4, 0, 5};
    const auto results = Parallel::map(items, [](int divisor) -> std::optional<int> {
        if (divisor == 0) return std::nullopt;
        return 20 / divisor;
    });
    // 20/1, 20/4 and 20/5 give 20, 5 and 4, while each zero divisor leaves an empty optional in
    // its own slot.
    const std::vector<std::optional<int>> expected{20, std::nullopt, 5, std::nullopt, 4};
    EXPECT_EQ(results, expected);
}

// Two elements that each wait for the other can only finish when they run at
// the same time.
TEST(ParallelMap, ElementsRunSideBySide) {
    std::atomic<int> arrived = 0;
    const auto results = Parallel::map(std::vector<int>{0, 1}, [&](int) {
        ++arrived;
        // The deadline turns a serial run into a failure: the first call would give up after 30 s
        // with `arrived` at 1 and return false.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return arrived.load() == 2;
    });
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST(ParallelMap, SharesOnePoolInsteadOfAThreadPerElement) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    const std::vector<int> items(2000, 1);
    // Repeated rounds also show up a pool that grows from one call to the next, since the ids
    // gather in one set.
    for (int round = 0; round < 3; ++round) {
        Parallel::map(items, [&](int value) {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            return value;
        });
    }
    // `hardware_concurrency` may return 0 when the count is unknown, hence the floor of two.
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    EXPECT_LE(threads.size(), cores);
}

// A transform that maps again must not wait on a pool it has filled itself.
TEST(ParallelMap, NestedMapsFinish) {
    std::vector<int> outer(16);
    for (int i = 0; i < 16; ++i) outer[static_cast<std::size_t>(i)] = i;
    const auto results = Parallel::map(outer, [](int row) {
        const std::vector<int> inner{1, 2, 3, 4};
        int sum = 0;
        for (int value : Parallel::map(inner, [&](int column) {
                 std::this_thread::sleep_for(1ms);
                 return row * column;
             })) {
            sum += value;
        }
        return sum;
    });
    // Each row sums to i * (1 + 2 + 3 + 4); row 3 gives 3 + 6 + 9 + 12 = 30.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i * 10);
}

TEST(ParallelMap, ConcurrentCallersEachGetTheirOwnResults) {
    std::vector<std::thread> callers;
    std::vector<std::vector<int>> results(4);
    for (int caller = 0; caller < 4; ++caller) {
        // `caller` is captured by value because the loop goes on changing it. `results` already
        // has its four slots, so no thread causes a reallocation and each writes its own slot.
        callers.emplace_back([caller, &results] {
            std::vector<int> items(200, caller);
            results[static_cast<std::size_t>(caller)] = Parallel::map(items, [](int value) { return value + 1; });
        });
    }
    for (auto& thread : callers) thread.join();
    for (int caller = 0; caller < 4; ++caller) {
        EXPECT_EQ(results[static_cast<std::size_t>(caller)], std::vector<int>(200, caller + 1));
    }
}

// At most `width` calls at once, every element once, in list order; and no
// wait behind a pool that another caller keeps busy.
TEST(ParallelMapWithWidth, BoundsTheCallsAtOnceAndKeepsTheOrder) {
    // Width 0 is expected to behave like 1, and 500 exceeds the 200 elements.
    for (const std::size_t width : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
        std::atomic<int> running = 0;
        std::atomic<int> most = 0;
        std::vector<int> items(200);
        for (int i = 0; i < 200; ++i) items[static_cast<std::size_t>(i)] = i;
        const auto results = Parallel::mapWithWidth(items, width, [&](int value) {
            const int now = ++running;
            // Raises `most` to `now` without a lock. A failed exchange reloads `seen`, so the loop
            // ends once this call has stored its count or another has stored one at least as high.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(100us);
            --running;
            return value * 2;
        });
        for (int i = 0; i < 200; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i * 2);
        EXPECT_LE(most.load(), static_cast<int>(std::max<std::size_t>(width, 1))) << width;
    }
}

TEST(ParallelMapWithWidth, RunsWhileThePoolIsBusy) {
    std::atomic<bool> release = false;
    // Fills every pool thread until the bounded call below has finished.
    std::thread blocker([&] {
        Parallel::map(std::vector<int>(64, 0), [&](int) {
            while (!release) std::this_thread::sleep_for(1ms);
            return 0;
        });
    });
    std::atomic<int> arrived = 0;
    const auto together = Parallel::mapWithWidth(std::vector<int>{0, 1}, 2, [&](int) {
        ++arrived;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return arrived.load() == 2;
    });
    // Must come before the join, as the blocker's calls spin until they see it.
    release = true;
    blocker.join();
    EXPECT_EQ(together, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace tidvane
