#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/formatting.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "services/support/fake_engine.h"
#include "support/du_bytes.h"
#include "support/wait_for.h"
#include "ui/review/review_sheet_model.h"

namespace tidvane::ui {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kConfirmPlenty = 100'000'000'000;

// The sheet's confirmation against the real scanner over a small home: what
// it sends, in which order it calls the service, and how it behaves while the
// cleanup runs.
class ReviewSheetConfirm : public test::ReviewedCleanupTest {
protected:
    ReviewSheetConfirm() { context.analysisEngine = engine.engine(); }

    std::unique_ptr<ReviewSheetModel> open(DiskScannerService& scanner, CleanupRequest request) {
        return std::make_unique<ReviewSheetModel>(&scanner, std::move(request),
                                                  [] { return kConfirmPlenty; });
    }

    // What the sheet makes happen, in order: its outcome, then the analysis, then the Trash listing.
    std::vector<std::string> record(ReviewSheetModel& model, DiskScannerService& scanner) {
        QObject::connect(&model, &ReviewSheetModel::changed, [&model, this] {
            if (model.hasOutcome() && std::find(events.begin(), events.end(), "outcome") == events.end())
                events.push_back("outcome");
        });
        QObject::connect(&scanner, &DiskScannerService::isScanningJunkChanged, [&scanner, this] {
            if (scanner.isScanningJunk()) events.push_back("analysis");
        });
        QObject::connect(&scanner, &DiskScannerService::isScanningTrashChanged, [&scanner, this] {
            if (scanner.isScanningTrash()) events.push_back("trash");
        });
        return {};
    }

    bool settled(DiskScannerService& scanner) const {
        return !scanner.isCleaningJunk() && !scanner.isScanningJunk() && !scanner.isScanningTrash();
    }

    test::FakeEngine engine;
    std::vector<std::string> events;
};

TEST_F(ReviewSheetConfirm, SendsOutermostPathsThenAnalysesAndListsTheTrash) {
    const std::string inner = homeFile("Caches/dir/inner.bin", std::string(5000, 'x'));
    const std::string dir = home("Caches/dir");
    const std::string loose = homeFile("Caches/loose.bin", std::string(5000, 'y'));
    const std::string kept = homeFile("Caches/kept.bin", "z");
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({finding(dir), finding(inner), finding(loose), finding(kept)}));
    model->toggleAll();
    model->toggle(QString::fromStdString(kept), false);
    record(*model, *scanner);

    model->perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return events.size() >= 3 && settled(*scanner); }, 20000));
    EXPECT_EQ(events, (std::vector<std::string>{"outcome", "analysis", "trash"}));

    ASSERT_TRUE(model->outcome());
    std::vector<std::string> ids;
    for (const auto& row : model->outcome()->rows) {
        ids.push_back(row.id);
        EXPECT_TRUE(row.success) << row.id << ": " << row.message;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{dir, loose}));  // the inner file went with its folder
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_EQ(engine.runs().size(), 1u);
    EXPECT_EQ(model->outcomeHeadline().toStdString(), "2 itens movidos para a Lixeira");
    EXPECT_TRUE(model->showsTrashHint());
    EXPECT_TRUE(model->showsUndo());
    EXPECT_EQ(static_cast<ReviewResultListModel*>(model->resultRows())->count(), 2);

    // While an analysis runs the undo waits: it would restore under the reading.
    scanner->setIsScanningJunk(true);
    model->undo();
    QTest::qWait(200);
    EXPECT_FALSE(scanner->isRestoring());
    EXPECT_FALSE(fs::exists(dir)) << "restored while an analysis ran";
    scanner->setIsScanningJunk(false);
}

// Refused while a restore runs: the busy outcome is shown, the analysis is
// refused by the service, and the Trash is listed anyway.
TEST_F(ReviewSheetConfirm, BusyOutcomeStillFollowedByTheRefreshes) {
    const std::string file = homeFile("Caches/a.bin", "x");
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({finding(file)}));
    model->toggle(QString::fromStdString(file), true);
    scanner->setIsRestoring(true);
    record(*model, *scanner);

    model->perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome() && settled(*scanner); }, 20000));
    ASSERT_EQ(model->outcome()->rows.size(), 1u);
    EXPECT_EQ(model->outcome()->rows[0].id, "busy");
    EXPECT_EQ(model->outcomeHeadline().toStdString(), "Nada foi removido");
    EXPECT_EQ(model->outcomeDetail().toStdString(), "Espaço livre: 0 MB → 0 MB · 1 item preservado");
    EXPECT_FALSE(model->showsUndo());  // nothing of this run is in the Trash
    EXPECT_TRUE(engine.runs().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"outcome", "trash"}));
    EXPECT_TRUE(fs::exists(file));
}

// A folder added to the never-clean list after it was ticked is dropped when
// confirming, even before the sheet heard of the change.
TEST_F(ReviewSheetConfirm, StaleSelectionIsDroppedWhenConfirming) {
    const std::string file = homeFile("Caches/a.bin", "x");
    const std::string later = homeFile("Later/b.bin", "y");
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({finding(file), finding(later)}));
    model->toggleAll();
    CleanupPreferences::setExcludedPaths({home("Later")});

    model->perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome() && settled(*scanner); }, 20000));
    ASSERT_EQ(model->outcome()->rows.size(), 1u);
    EXPECT_EQ(model->outcome()->rows[0].id, file);
    EXPECT_TRUE(fs::exists(later));
}

// A permanent deletion says what its removals counted gone, not what the
// review had measured; the item that stayed counts for nothing, whatever the
// free space did.
TEST_F(ReviewSheetConfirm, APermanentDeletionCountsWhatItRemoved) {
    StorageFinding big = finding(homeFile("Caches/big.bin", std::string(200'000, 'b')));
    big.measurement.allocatedBytes = 3'000'000;
    StorageFinding small = finding(homeFile("Caches/small.bin", "s"));
    small.measurement.allocatedBytes = 1'300'000;
    const std::int64_t onDisk = test::duBytes(big.url).value_or(-1) + test::duBytes(small.url).value_or(-1);
    // Replaced since the review measured it: another object, kept.
    StorageFinding replaced = finding(homeFile("Caches/replaced.bin", "r"));
    replaced.measurement.allocatedBytes = 9'000'000;
    replaced.identity->inode += 1'000'000;
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({big, small, replaced}));
    model->setPermanent(true);
    model->toggleAll();

    model->perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome() && settled(*scanner); }, 20000));
    ASSERT_EQ(model->outcome()->rows.size(), 3u);
    EXPECT_EQ(model->outcomeHeadline().toStdString(), ByteFormatter::string(onDisk) + " liberados");
    EXPECT_FALSE(fs::exists(big.url));
    EXPECT_TRUE(fs::exists(replaced.url));
}

// A folder protected after the analysis, inside a cache the review offers:
// the cache is shown blocked, named for the folder it holds, and neither
// ticked nor sent.
TEST_F(ReviewSheetConfirm, ACacheHoldingANeverCleanFolderIsBlockedAndKept) {
    const std::string thesis = homeFile(".gradle/caches/guardar/tese-final.odt", "tese");
    const std::string loose = homeFile("Caches/loose.bin", "y");
    const std::string caches = home(".gradle/caches");
    CleanupPreferences::setExcludedPaths({home(".gradle/caches/guardar")});
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({finding(caches), finding(loose)}));
    auto* rows = static_cast<ReviewFindingListModel*>(model->findings());
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->at(1).path.toStdString(), caches);
    EXPECT_EQ(rows->at(1).section.toStdString(), "blocked");
    EXPECT_FALSE(rows->at(1).selectable);
    EXPECT_EQ(rows->at(1).explanation.toStdString(),
              "Protegido por você · Contém " + home(".gradle/caches/guardar") +
                  ", uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza.");
    model->toggleAll();
    EXPECT_FALSE(model->isSelected(caches));

    model->perform();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome() && settled(*scanner); }, 20000));
    ASSERT_EQ(model->outcome()->rows.size(), 1u);
    EXPECT_EQ(model->outcome()->rows[0].id, loose);
    EXPECT_TRUE(fs::exists(thesis));
    CleanupPreferences::setExcludedPaths({});
}

// A request that lists one path twice, once in use and once selectable, in
// either order: one row, blocked, never ticked or counted, and the path stays
// even when the service is handed it directly.
TEST_F(ReviewSheetConfirm, APathListedTwiceIsBlockedWhenEitherFindingIs) {
    const std::string twice = homeFile("Caches/twice.bin", "x");
    const std::string other = homeFile("Caches/other.bin", "y");
    StorageFinding inUse = finding(twice);
    inUse.disposition = StorageDisposition::inUse;
    inUse.reason = "Arquivos abertos por um processo.";
    for (const bool inUseFirst : {true, false}) {
        SCOPED_TRACE(inUseFirst ? "in-use finding first" : "selectable finding first");
        std::vector<StorageFinding> findings{finding(twice), finding(other)};
        findings.insert(inUseFirst ? findings.begin() : findings.end(), inUse);
        auto scanner = makeService();
        auto request = filesRequest(findings);
        request.initialSelection = {twice, other};
        auto model = open(*scanner, request);
        auto* rows = static_cast<ReviewFindingListModel*>(model->findings());
        ASSERT_EQ(rows->count(), 2);
        EXPECT_EQ(rows->at(0).path.toStdString(), other);
        EXPECT_EQ(rows->at(1).path.toStdString(), twice);
        EXPECT_EQ(rows->at(1).section.toStdString(), "blocked");
        EXPECT_FALSE(rows->at(1).selectable);
        EXPECT_EQ(rows->at(1).explanation.toStdString(), "Em uso · bloqueado · Arquivos abertos por um processo.");
        EXPECT_FALSE(model->isSelected(twice));
        EXPECT_EQ(model->available(), std::set<std::string>{other});
        EXPECT_EQ(model->moveTitle().toStdString(), "Mover 1 item para a Lixeira");

        const CleanupOutcome direct =
            QCoro::waitFor(scanner->performReviewedCleanup(request, {twice}, RemovalMode::trash));
        ASSERT_EQ(direct.rows.size(), 1u);
        EXPECT_FALSE(direct.rows[0].success);
        EXPECT_EQ(direct.rows[0].message, test::kReguard);
        EXPECT_TRUE(fs::exists(twice));
    }
}

// While the removal is held open, every control that changes the review is
// inert, and the progress line shows the service's text.
TEST_F(ReviewSheetConfirm, ControlsAreDisabledWhileTheCleanupRuns) {
    test::Gate gate;
    context.removeReviewedItem = [&gate](const std::string& path, RemovalMode mode,
                                         const std::optional<FileIdentity>& identity,
                                         const std::optional<FileUsageSnapshot>& snapshot,
                                         const std::function<void()>& finalValidation,
                                         const SafetyGuard::RemovalContext& removal) {
        gate.wait();
        return SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
    };
    const std::string a = homeFile("Caches/a.bin", "x");
    const std::string b = homeFile("Caches/b.bin", "y");
    auto scanner = makeService();
    auto model = open(*scanner, filesRequest({finding(a), finding(b)}));
    model->toggle(QString::fromStdString(a), true);

    model->perform();
    EXPECT_TRUE(model->cleaning());  // set before the first suspension
    EXPECT_FALSE(model->confirmEnabled());
    EXPECT_FALSE(model->selectionBarEnabled());
    model->toggle(QString::fromStdString(b), true);
    model->toggleAll();
    model->setPermanent(true);
    EXPECT_EQ(model->selection(), (std::unordered_set<std::string>{a}));
    EXPECT_FALSE(model->permanent());
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !model->cleanupProgress().isEmpty(); }, 10000));
    gate.open();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return model->hasOutcome() && settled(*scanner); }, 20000));
    EXPECT_FALSE(model->cleaning());
    EXPECT_FALSE(model->confirmEnabled());  // one confirmation per sheet
}

}  // namespace
}  // namespace tidvane::ui
