#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace tidvane::platform {
namespace {

// A child forked while the pool's threads run has none of them, and may
// inherit the pool's lock taken, or its condition with waiters that do not
// exist there: each of its calls still ends, every index once. The parent
// keeps the pool busy from another thread meanwhile, so that some forks
// happen in the middle of a call.
TEST(SharedWorkerPool, AChildForkedWhileThePoolWorksStillEndsItsCalls) {
    std::atomic<bool> stop = false;
    std::atomic<long> parentCalls = 0;
    std::thread busy([&] {
        while (!stop) {
            forEachIndexOnSharedPool(sharedPoolWidth() * 4, [&](std::size_t) { ++parentCalls; });
        }
    });
    // The pool's threads have started once the busy thread's first call ended.
    while (parentCalls.load() == 0) std::this_thread::yield();

    int outcome = 0;
    int round = 0;
    for (; round < 40 && outcome == 0; ++round) {
        outcome = test::runInChild(
            [] {
                std::vector<std::atomic<int>> calls(64);
                for (int call = 0; call < 3; ++call) {
                    forEachIndexOnSharedPool(calls.size(), [&](std::size_t index) { ++calls[index]; });
                }
                for (const auto& count : calls) {
                    if (count != 3) return 1;
                }
                return 0;
            },
            std::chrono::seconds(30));
    }
    stop = true;
    busy.join();
    EXPECT_EQ(outcome, 0) << "child " << round << (outcome == test::kChildHung ? " hung" : " failed");
}

}  // namespace
}  // namespace tidvane::platform
