// The Disk Map follows a cleanup of one place as it follows a full cleanup:
// a map shown before files leave "Grandes e Antigos" or "Duplicados" through
// their review, or before the Trash is emptied, shows afterwards what the
// disk holds, as du counts it. Real files, the real read worker, the screens'
// own view models.
#include <QTest>
#include <gtest/gtest.h>

#include <QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/formatting.h"
#include "platform/trash.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "services/support/fake_engine.h"
#include "support/du_bytes.h"
#include "support/wait_for.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/duplicates/duplicates_model.h"
#include "ui/largefiles/large_files_model.h"
#include "ui/review/review_sheet_model.h"
#include "ui/trash/trash_channel_view_model.h"

namespace tidvane::ui {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kConfirmPlenty = 100'000'000'000;

class DiskMapAfterCleanup : public test::ReviewedCleanupTest {
protected:
    DiskMapAfterCleanup() {
        context.analysisEngine = engine.engine();
        // The user's Trash inside the home, as the desktop keeps it.
        context.trash = trash;
    }

    // The size text of the map's row named `name`; empty when there is none.
    static std::string rowText(DiskMapChannelViewModel& map, const std::string& name) {
        const auto& rows = map.items()->rows();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (rows[static_cast<std::size_t>(i)].name.toStdString() == name)
                return map.items()->data(map.items()->index(i), DiskMapItemListModel::SizeTextRole)
                    .toString()
                    .toStdString();
        }
        return {};
    }
    // What the map should say of `path`: du's allocated bytes, as its rows write them.
    static std::string duText(const std::string& path) {
        const std::optional<std::int64_t> bytes = test::duBytes(path);
        return bytes ? describeMeasuredSize(*bytes, false) : "du failed";
    }
    // The review the section published, confirmed with what it chose.
    void confirmPublishedReview(DiskScannerService& scanner) {
        ASSERT_TRUE(test::waitFor([&] { return scanner.cleanupRequest().has_value(); }, 20000))
            << "no review was published";
        sheet = std::make_unique<ReviewSheetModel>(&scanner, *scanner.cleanupRequest(),
                                                   [] { return kConfirmPlenty; });
        ASSERT_FALSE(scanner.cleanupRequest()->initialSelection.empty()) << "the review chose nothing";
        sheet->perform();
    }

    test::FakeEngine engine;
    std::shared_ptr<const platform::Trash> trash =
        std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    std::unique_ptr<ReviewSheetModel> sheet;
};

TEST_F(DiskMapAfterCleanup, TheMapShowsWhatEachCleanupOfOnePlaceLeft) {
    const std::string film = homeFile("Videos/filme-antigo.mkv", std::string(3 * 1024 * 1024, 'f'));
    homeFile("Videos/trailer.mkv", std::string(200 * 1024, 't'));
    const std::string copy = homeFile("Pictures/viagem.jpg", std::string(2 * 1024 * 1024, 'c'));
    homeFile("Pictures/viagem (1).jpg", std::string(2 * 1024 * 1024, 'c'), std::chrono::hours(3));
    homeFile(".local/share/notes.txt", "n");
    homeFile("Documents/old-backup.tar", std::string(1024 * 1024, 'b'));
    ASSERT_TRUE(trash->trashItem(home("Documents/old-backup.tar")).size() > 0);

    auto scanner = makeService();
    scanner->setDuplicateRoots({home("Pictures")});
    QCoro::waitFor(scanner->scanDiskMap());
    DiskMapChannelViewModel map(scanner.get());
    LargeFilesModel largeFiles(scanner.get());
    DuplicatesModel duplicates(scanner.get());
    TrashChannelViewModel trashScreen(scanner.get());

    struct Step {
        const char* section;
        std::string row;  // the map's row of the place cleaned
        std::string place;
        std::function<void()> cleanUp;
    };
    const std::vector<Step> steps{
        {"Grandes e Antigos", "Videos", home("Videos"),
         [&] {
             scanner->setLargeFiles({LargeFileItem{.url = film,
                                                   .name = "filme-antigo.mkv",
                                                   .sizeBytes = 3 * 1024 * 1024,
                                                   .lastAccessed = now - std::chrono::hours(24 * 400),
                                                   .category = LargeFileCategory::video,
                                                   .isSelected = true}});
             largeFiles.review();
             confirmPublishedReview(*scanner);
         }},
        {"Duplicados", "Pictures", home("Pictures"),
         [&] {
             QCoro::waitFor(scanner->analyzeDuplicates(false));
             ASSERT_EQ(scanner->duplicateGroups().size(), 1U);
             duplicates.keepNewest();
             duplicates.review();
             confirmPublishedReview(*scanner);
         }},
        {"Lixeira", ".local", home(".local"),
         [&] {
             trashScreen.appear();
             ASSERT_TRUE(test::waitFor([&] { return scanner->busyFlags() == BusyFlags(); }, 20000));
             ASSERT_FALSE(trashScreen.holdDisabled());
             trashScreen.emptyTrash();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.section);
        const std::string before = rowText(map, step.row);
        ASSERT_EQ(before, duText(step.place)) << "the map before the cleanup";
        ASSERT_FALSE(scanner->cleanupRequest().has_value()) << "a review is still open";
        step.cleanUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(test::waitFor(
            [&] { return scanner->busyFlags() == BusyFlags() && duText(step.place) != before; }, 30000))
            << "nothing left " << step.place;
        EXPECT_TRUE(test::waitFor([&] { return rowText(map, step.row) == duText(step.place); }, 30000))
            << "the map still shows " << rowText(map, step.row) << " for " << step.row << ", du "
            << duText(step.place);
        // The sheet closed, as the shell closes it.
        sheet.reset();
        scanner->setCleanupRequest(std::nullopt);
    }
    EXPECT_FALSE(fs::exists(film));
    EXPECT_TRUE(fs::exists(copy) != fs::exists(home("Pictures/viagem (1).jpg"))) << "one copy stays";
}

}  // namespace
}  // namespace tidvane::ui
