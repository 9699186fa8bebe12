// The record a cleanup keeps while it runs, written by the items' threads at
// once: every line whole and every item in it, whichever thread syncs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/scanner/cleanup_journal.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

// Eight threads call record() on one journal with no lock of their own, so the journal has to keep
// the lines apart itself. Each id joins the thread and item numbers, so a lost, merged or repeated
// line changes a count below.
TEST(CleanupJournal, ItemsEndingOnManyThreadsAreAllReadBackWithTheirReceipts) {
    test::TempDir dir;
    const std::string path = dir / "cleanup-in-progress.jsonl";
    const CleanupActivity activity{.id = platform::Uuid(), .title = "Arquivos selecionados"};
    CleanupJournal journal(path, activity);

    constexpr int threads = 8;
    constexpr int perThread = 150;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&journal, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string id = "/home/u/item-" + std::to_string(t) + "-" + std::to_string(i);
                // Items 0, 3, ... 147 of each thread fail and carry no receipt: 50 of 150, which
                // leaves 100 that can be restored.
                const bool moved = i % 3 != 0;
                std::vector<TrashReceipt> receipts;
                if (moved) {
                    receipts.push_back({.id = platform::Uuid(),
                                        .originalURL = id,
                                        .trashURL = "/home/u/.local/share/Trash/files/" + id.substr(8),
                                        .sizeBytes = 4096});
                }
                journal.record({.id = id, .title = id.substr(8), .success = moved, .message = "ok"}, receipts);
            }
        });
    }
    // The threads hold the journal by reference and may still be writing; reading before the join
    // could miss lines.
    for (auto& thread : running) thread.join();

    const auto left = CleanupJournal::read(path);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->activity.id, activity.id);
    std::set<std::string> rows;
    for (const auto& row : left->activity.rows) rows.insert(row.id);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(threads * perThread));
    // The list and the set of ids have the same size only if no row was read twice.
    EXPECT_EQ(left->activity.rows.size(), rows.size());
    std::set<std::string> restorable;
    for (const auto& receipt : left->receipts) restorable.insert(receipt.originalURL);
    // 150 / 3 = 50 is exact, so 8 * (150 - 50) = 800 receipts. A perThread that is not a multiple
    // of 3 would need rounding up, since item 0 fails too.
    EXPECT_EQ(restorable.size(), static_cast<std::size_t>(threads * (perThread - perThread / 3)));
    EXPECT_TRUE(restorable.contains("/home/u/item-7-149"));
    EXPECT_FALSE(restorable.contains("/home/u/item-7-0"));

    journal.finish();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    journal.record({.id = "/home/u/late", .title = "late"}, {});  // after the end: nothing, no crash
    // The late record must not bring the file back, or a finished cleanup would look like one cut
    // short.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// A run that ends before its completion (the service destroyed mid-run)
// never finishes its record: every line written is there for the next start.
TEST(CleanupJournal, ARecordNeverFinishedKeepsEveryLineWritten) {
    test::TempDir dir;
    const std::string path = dir / "cleanup-in-progress.jsonl";
    const CleanupActivity activity{.id = platform::Uuid(), .title = "Arquivos selecionados"};
    {
        // Leaving this scope destroys the journal without finish(), so its destructor must leave
        // the file in place.
        CleanupJournal journal(path, activity);
        for (int i = 0; i < 50; ++i) {
            const std::string id = "/home/u/item-" + std::to_string(i);
            journal.record({.id = id, .title = "item", .success = true, .message = "ok"},
                           {{.id = platform::Uuid(), .originalURL = id, .trashURL = id + "-trash", .sizeBytes = 1}});
        }
    }
    const auto left = CleanupJournal::read(path);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->activity.id, activity.id);
    // Stops here on a wrong count, since back() on an empty list is undefined.
    ASSERT_EQ(left->activity.rows.size(), 50u);
    EXPECT_EQ(left->activity.rows.back().id, "/home/u/item-49");
    EXPECT_EQ(left->receipts.size(), 50u);
}

}  // namespace
}  // namespace tidvane
