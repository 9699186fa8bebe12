/*
 * Builds a HistoryModel over a DiskScannerService and checks what its growth card, restore card,
 * activity cards and records say. The tests set the scanner's state through its setters, before or
 * after the model is made, then read the model's properties and the roles of its lists by name.
 * Setting state first checks the initial reading; setting it afterwards checks that the model
 * follows the scanner, with signal spies and model testers watching how rows change. Two tests
 * move real files to a Trash inside a temporary folder and restore them, so they wait for work
 * that ends later. The last test gives the model no scanner.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/trash.h"
#include "services/support/service_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"
#include "ui/history/history_model.h"
#include "ui/support/model_roles.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// Goes through milliseconds since the epoch, so anything finer is cut off. The expected texts are
// then written with the UI's own date functions, which take a QDateTime.
QDateTime qtDate(platform::Date date) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// Ids and titles are numbered from 1, so entry n stands at row n - 1: "Pasta 12" is row 11. Calls
// with different counts give the same ids for the numbers they share, which lets a later list be
// matched against an earlier one by key. A count of 0 gives an empty list.
std::vector<StorageGrowth> growthEntries(int count, std::int64_t delta = 2'000'000) {
    std::vector<StorageGrowth> entries;
    for (int i = 1; i <= count; ++i) {
        entries.push_back({.id = "/home/al/folder" + std::to_string(i),
                           .title = "Pasta " + std::to_string(i),
                           .delta = delta});
    }
    return entries;
}

// GoogleTest makes a new instance for each test, so no scanner state passes from one test to the
// next.
class HistoryModelTest : public ::testing::Test {
protected:
    // A new scanner over a home in `dir` with a Trash of its own, whose last
    // cleanup moved `item` there (the folder or file of `file`, written
    // first); the item's path.
    std::string trashedByLastCleanup(const test::TempDir& dir, const std::string& file,
                                     const std::string& item) {
        // Shared between the context and this function, so the item is moved into the same Trash
        // the new scanner is given.
        const auto trash = std::make_shared<const platform::Trash>(dir.path() + "/home/.local/share/Trash");
        fixture.context.home = dir.makeDir("home");
        fixture.context.trash = trash;
        // Made only once the context has its home and Trash. The assignment destroys the scanner
        // the fixture started with, so a model must be built after this call: one built before
        // would keep a pointer to the destroyed scanner.
        scanner = fixture.makeService();
        // `item` may be the file itself or a folder above it: with ".cache/pip/wheel.whl" and
        // ".cache/pip" the whole folder is moved, along with whatever the test had already put
        // there.
        dir.writeFile("home/" + file, "content");
        const std::string original = dir / ("home/" + item);
        const TrashReceipt receipt{.originalURL = original, .trashURL = trash->trashItem(original)};
        // The receipts below are recorded under this activity's id, and that link is what makes it
        // the cleanup a restore brings back. Its row and its receipt name the same original path.
        const CleanupActivity cleanup{
            .title = "Limpeza",
            .rows = {{.id = original,
                      .title = item,
                      .success = true,
                      .message = std::string(DiskScannerService::movedToTrashText)}}};
        scanner->setCleanupActivities({cleanup});
        scanner->recordTrashReceipts(cleanup.id, {receipt});
        return original;
    }

    // Declared before the scanner because the scanner's initializer calls it; members are
    // destroyed in reverse order, so the fixture also outlives the scanner.
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
};

// The growth card's three states and its cut at twelve rows.
TEST_F(HistoryModelTest, GrowthCardShowsWhatTheBaselineAllows) {
    const platform::Date baseline = test::fixedNow() - 48h;
    // A null `firstDelta` means the case has no first row to read, so its text checks are skipped.
    struct Case {
        const char* name;
        bool hasBaseline;
        std::vector<StorageGrowth> growth;
        bool showsNoGrowth;
        int rows;
        const char* firstDelta;
    };
    // The first case has entries but no baseline, so its 0 rows can come only from the missing
    // baseline. The last two show that an entry which did not grow still has a row, and that a
    // delta of -4096 is written "+0 MB", with no minus sign.
    const Case cases[] = {
        {"no baseline, entries ignored", false, growthEntries(3), false, 0, nullptr},
        {"baseline, nothing grew", true, {}, true, 0, nullptr},
        {"baseline, three entries", true, growthEntries(3), false, 3, "+2 MB"},
        {"thirteen entries show twelve", true, growthEntries(13), false, 12, "+2 MB"},
        {"zero delta", true, growthEntries(1, 0), false, 1, "+0 MB"},
        {"negative delta", true, growthEntries(1, -4096), false, 1, "+0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One scanner serves all the cases, so both values are set each time to replace those of
        // the case before. The model is new each time and reads them as it is built.
        scanner->setPreviousScanDate(c.hasBaseline ? std::optional(baseline) : std::nullopt);
        scanner->setStorageGrowth(c.growth);
        HistoryModel model(scanner.get());
        EXPECT_EQ(model.hasBaseline(), c.hasBaseline);
        EXPECT_EQ(model.showsNoGrowth(), c.showsNoGrowth);
        // An ASSERT, because the checks below read rows by number; on a mismatch it leaves the
        // test, and the remaining cases do not run.
        ASSERT_EQ(model.growthRows()->rowCount(), c.rows);
        if (c.hasBaseline) {
            EXPECT_EQ(model.comparedWithText(), "Comparado com " + abbreviatedDateTime(qtDate(baseline)));
        } else {
            EXPECT_TRUE(model.comparedWithText().isEmpty());
        }
        if (c.firstDelta) {
            EXPECT_EQ(test::roleText(model.growthRows(), 0, "deltaText").toStdString(), c.firstDelta);
            EXPECT_EQ(test::roleText(model.growthRows(), 0, "title").toStdString(), "Pasta 1");
        }
        // The cut keeps the first twelve entries in their order: the thirteenth, "Pasta 13", is
        // the one dropped.
        if (c.rows == 12) {
            EXPECT_EQ(test::roleText(model.growthRows(), 11, "title").toStdString(), "Pasta 12");
        }
    }
}

// A new analysis changes the rows in place as a keyed list: a location that
// left is removed, a new one inserted, never a reset.
TEST_F(HistoryModelTest, GrowthFollowsTheScannerWithoutResets) {
    scanner->setPreviousScanDate(test::fixedNow());
    scanner->setStorageGrowth(growthEntries(3));
    HistoryModel model(scanner.get());
    // In Fatal mode the tester aborts the test as soon as the list breaks the rules of
    // QAbstractItemModel, such as a row count that does not match the announced inserts and
    // removals.
    QAbstractItemModelTester tester(model.growthRows(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model.growthRows(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &HistoryModel::growthChanged);

    // Leaves folder2, folder3 and folder4. The first two keep their ids and so their rows, and
    // folder4 lands at row 2.
    auto next = growthEntries(4);
    next.erase(next.begin());  // folder1 left, folder4 came
    scanner->setStorageGrowth(next);
    EXPECT_EQ(resets.count(), 0);
    // One signal for the whole update, though it holds both a removal and an insertion.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(model.growthRows()->rowCount(), 3);
    EXPECT_EQ(test::roleText(model.growthRows(), 2, "title").toStdString(), "Pasta 4");

    // The scanner still holds its three entries; losing the baseline alone is enough to empty the
    // list.
    scanner->setPreviousScanDate(std::nullopt);
    EXPECT_FALSE(model.hasBaseline());
    EXPECT_EQ(model.growthRows()->rowCount(), 0);
}

// The restore card's count and text, and the busy flags that disable it;
// "Ver Lixeira" works whatever runs.
TEST_F(HistoryModelTest, RestoreCardCountsReceiptsAndObeysTheBusyFlags) {
    // Built before any receipt exists, so the card can appear below only if the model follows the
    // scanner.
    HistoryModel model(scanner.get());
    EXPECT_FALSE(model.showsRestoreCard());

    scanner->setLastTrashReceipts({TrashReceipt{.originalURL = "/home/al/a", .trashURL = "/t/a"}});
    EXPECT_TRUE(model.showsRestoreCard());
    EXPECT_EQ(model.receiptText().toStdString(),
              "1 item da última operação continua registrado para restauração. Arquivos existentes não serão "
              "sobrescritos.");
    EXPECT_TRUE(model.restoreEnabled());

    // `showTrash` takes no argument and reaches the navigation through the installed instance, so
    // that must be set before the loop.
    Navigation navigation(nullptr);
    Navigation::setInstance(&navigation);
    // Holds each setter as a pointer to member, so one loop can raise and lower the three flags in
    // the same way.
    struct Flag {
        const char* name;
        void (DiskScannerService::*set)(bool);
    };
    const Flag flags[] = {{"cleaning", &DiskScannerService::setIsCleaningJunk},
                          {"scanning", &DiskScannerService::setIsScanningJunk},
                          {"restoring", &DiskScannerService::setIsRestoring}};
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        // A new spy for each flag starts from zero. Its count is read before the flag is lowered,
        // so the 1 is the signal from raising it.
        QSignalSpy changed(&model, &HistoryModel::restoreChanged);
        (scanner.get()->*flag.set)(true);
        EXPECT_FALSE(model.restoreEnabled());
        EXPECT_EQ(changed.count(), 1);
        // Puts the section back to History, or the Trash left by the previous turn of the loop
        // would satisfy the check even if this call did nothing.
        navigation.setSection(Navigation::History);
        model.showTrash();
        EXPECT_EQ(navigation.section(), Navigation::Trash);
        (scanner.get()->*flag.set)(false);
        EXPECT_TRUE(model.restoreEnabled());
    }
    // The instance is a local object, so the pointer is cleared before it goes out of scope. The
    // loop uses only EXPECT, which does not leave the test, so a failed check there still gets
    // here.
    Navigation::setInstance(nullptr);

    scanner->setLastTrashReceipts({});
    EXPECT_FALSE(model.showsRestoreCard());
}

// What each activity card says, from its rows and free-space figures.
TEST_F(HistoryModelTest, ActivityCardsCountAndWriteTheirResults) {
    const platform::Date date = test::fixedNow();
    const CleanupResultRow ok{
        .id = "/home/al/a", .title = "a", .success = true, .message = "Movido para a Lixeira."};
    const CleanupResultRow kept{.id = "/home/al/b", .title = "b", .success = false, .message = "Em uso."};
    const CleanupResultRow freed{
        .id = "podman", .title = "Podman", .success = true, .message = "m", .freedBytes = 20'000'000};
    // Not confirmed, so its 7 MB must stay out of the sum: the second case expects "20 MB
    // liberados", not 27.
    const CleanupResultRow keptFreed{
        .id = "/home/al/c", .title = "c", .success = false, .message = "Em uso.", .freedBytes = 7'000'000};
    struct Case {
        const char* name;
        CleanupActivity activity;
        const char* counts;
        const char* freeSpace;
        bool restored;
    };
    // In "mixed", ok, kept, ok give 2 confirmed and 1 kept. No row there has freed bytes, so the
    // counts say nothing of space freed even though free space rose by 500 MB: that part comes
    // from the rows, not from the free-space figures. An unknown figure of -1 is written as 0 MB.
    // Zero takes the plural, "0 operações", and one the singular, "1 operação".
    const Case cases[] = {
        {"mixed",
         {.date = date,
          .title = "Limpeza",
          .rows = {ok, kept, ok},
          .freeBefore = 1'000'000'000,
          .freeAfter = 1'500'000'000},
         "2 operações confirmadas · 1 preservada ou não confirmada",
         "Espaço físico livre observado: 1 GB → 1,5 GB. A variação pode incluir atividade de outros apps.",
         false},
        // What the removals measured gone, of confirmed rows only.
        {"all succeeded, some freed",
         {.date = date, .rows = {freed, ok, keptFreed}, .freeBefore = 5'000'000, .freeAfter = 6'000'000},
         "2 operações confirmadas · 20 MB liberados · 1 preservada ou não confirmada",
         "Espaço físico livre observado: 5 MB → 6 MB. A variação pode incluir atividade de outros apps.",
         false},
        {"no rows, unknown free space",
         {.date = date, .freeBefore = 0, .freeAfter = -1},
         "0 operações confirmadas · 0 preservadas ou não confirmadas",
         "Espaço físico livre observado: 0 MB → 0 MB. A variação pode incluir atividade de outros apps.",
         false},
        {"restored",
         {.date = date, .rows = {ok}, .restoredAt = date},
         "1 operação confirmada · 0 preservadas ou não confirmadas",
         "Espaço físico livre observado: 0 MB → 0 MB. A variação pode incluir atividade de outros apps.",
         true},
    };
    // Filled in the order of the cases, and the list keeps that order, so one index serves both
    // below. The copies keep their ids, which the `activityId` check relies on.
    std::vector<CleanupActivity> activities;
    for (const Case& c : cases) activities.push_back(c.activity);
    scanner->setCleanupActivities(activities);
    HistoryModel model(scanner.get());
    const QAbstractItemModel* list = model.activities();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_FALSE(model.showsNoActivities());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(test::roleText(list, i, "activityId").toStdString(), cases[i].activity.id.text());
        EXPECT_EQ(test::roleText(list, i, "countsText").toStdString(), cases[i].counts);
        EXPECT_EQ(test::roleText(list, i, "freeSpaceText").toStdString(), cases[i].freeSpace);
        EXPECT_EQ(test::roleValue(list, i, "restored").toBool(), cases[i].restored);
        // The expected text uses the same date function, so this checks which date is shown and in
        // which form, not the exact words.
        EXPECT_EQ(test::roleText(list, i, "dateText"), dayMonthTime(qtDate(date)));
        EXPECT_EQ(test::roleValue(list, i, "results").toList().size(),
                  static_cast<qsizetype>(cases[i].activity.rows.size()));
    }
    // The rows of "mixed" keep their order: ok is first and has the check mark, kept is second and
    // has the exclamation mark with its own message.
    const QVariantList results = test::roleValue(list, 0, "results").toList();
    EXPECT_EQ(results[0].toMap()["symbol"].toString().toStdString(), "checkmark.circle");
    EXPECT_EQ(results[1].toMap()["symbol"].toString().toStdString(), "exclamationmark.circle");
    EXPECT_EQ(results[1].toMap()["message"].toString().toStdString(), "Em uso.");
}

// Each card says what is true of it now: only the cleanup Undo restores
// offers Undo, a restored one says its items came back, and an older one
// that went to the Trash no longer offers anything.
TEST_F(HistoryModelTest, EachCardSaysWhatIsTrueOfItNow) {
    // The two notes from DiskScannerService are what a cleanup has stored. The texts after them
    // are what the card is expected to show in their place once Undo no longer applies.
    const std::string undoNote(DiskScannerService::trashNoteText);
    const std::string plainTrashNote(DiskScannerService::trashWithoutUndoNoteText);
    const std::string older =
        "Os itens foram para a Lixeira e lá ficam até ela ser esvaziada. O Desfazer vale só para a última "
        "limpeza "
        "que usou a Lixeira.";
    const std::string restored = "Os itens que foram para a Lixeira voltaram às pastas originais.";
    const std::string other =
        "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.";
    // `note` is the text expected on the card; the note stored with the cleanup is inside
    // `activity`, and the two may differ.
    struct Case {
        const char* name;
        CleanupActivity activity;
        std::string note;
    };
    const platform::Date date = test::fixedNow();
    // The first two cases store the same date and note. Only the receipts recorded below tell them
    // apart, so the cards cannot be judging by the stored note alone. The permanent cleanup shows
    // its own note unchanged.
    const Case cases[] = {
        {"the cleanup Undo restores", {.date = date, .note = undoNote}, undoNote},
        {"an older cleanup sent to the Trash", {.date = date, .note = undoNote}, older},
        {"an older cleanup whose items had no receipt", {.date = date, .note = plainTrashNote}, older},
        {"a restored cleanup", {.date = date, .note = undoNote, .restoredAt = date}, restored},
        {"a permanent cleanup", {.date = date, .note = other}, other},
    };
    std::vector<CleanupActivity> activities;
    for (const Case& c : cases) activities.push_back(c.activity);
    scanner->setCleanupActivities(activities);
    // Recorded under the id of the first case, which its copy in the scanner shares, so only row 0
    // is the cleanup Undo restores.
    scanner->recordTrashReceipts(cases[0].activity.id,
                                 {TrashReceipt{.originalURL = "/home/al/a", .trashURL = "/t/a"}});
    HistoryModel model(scanner.get());
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(test::roleText(model.activities(), i, "note").toStdString(), cases[i].note);
    }
    // So do their rows: "pode ser restaurado" only where Undo would.
    scanner->setCleanupActivities({});
    const CleanupResultRow moved{.id = "/home/al/a",
                                 .title = "a",
                                 .success = true,
                                 .message = std::string(DiskScannerService::movedToTrashText)};
    // The copies keep their ids, so the receipts recorded earlier still belong to the first one
    // and need not be recorded again.
    for (auto& activity : activities) activity.rows = {moved};
    scanner->setCleanupActivities(activities);
    // In the order of the cases. The permanent cleanup is given the same row as the others, so its
    // message is rewritten too: the wording follows the row's own message and whether Undo
    // applies, not the note of the card.
    const std::string rowMessages[] = {
        std::string(DiskScannerService::movedToTrashText), "Movido para a Lixeira.", "Movido para a Lixeira.",
        "Movido para a Lixeira e depois restaurado.", "Movido para a Lixeira."};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QVariantList results = test::roleValue(model.activities(), i, "results").toList();
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].toMap()["message"].toString().toStdString(), rowMessages[i]);
    }
    // With no receipt left, not even the last cleanup offers Undo.
    scanner->setLastTrashReceipts({});
    // The activity still stores the Undo note; the card changes because its text is worked out
    // from the receipts left, not copied from the record.
    EXPECT_EQ(test::roleText(model.activities(), 0, "note").toStdString(), older);
}

// A row removed only in part counts as confirmed, and the card shows it.
TEST_F(HistoryModelTest, ARowRemovedInPartCountsAsConfirmedAndIsMarked) {
    // A success with a partial removal of 81 entries and 4096 bytes. It sets no freed bytes of its
    // own, so the "4 KB liberados" expected below has to come from the partial removal; sizes are
    // in decimal units, and 4.096 KB is shown as 4.
    const CleanupResultRow part{.id = "/home/al/go/pkg/mod",
                                .title = "Go",
                                .success = true,
                                .message = "Removido em parte",
                                .partial = PartialRemoval{81, 4096}};
    const CleanupResultRow whole{.id = "/home/al/a", .title = "a", .success = true, .message = "Apagado"};
    scanner->setCleanupActivities({{.date = test::fixedNow(), .rows = {part, whole}}});
    HistoryModel model(scanner.get());
    EXPECT_EQ(test::roleText(model.activities(), 0, "countsText").toStdString(),
              "2 operações confirmadas (1 em parte) · 4 KB liberados · 0 preservadas ou não confirmadas");
    const QVariantList results = test::roleValue(model.activities(), 0, "results").toList();
    ASSERT_EQ(results.size(), 2);
    // Counted as confirmed, yet marked with the same symbol as a failed row, so the user sees that
    // something was left behind.
    EXPECT_EQ(results[0].toMap()["symbol"].toString().toStdString(), "exclamationmark.circle");
    EXPECT_EQ(results[1].toMap()["symbol"].toString().toStdString(), "checkmark.circle");
}

// Records without activities: the empty-results text and the records both
// show; neither: only the empty text.
TEST_F(HistoryModelTest, RecordsShowBesideTheEmptyResultsText) {
    HistoryModel model(scanner.get());
    EXPECT_TRUE(model.showsNoActivities());
    EXPECT_FALSE(model.showsRecords());

    QSignalSpy recordsChanged(&model, &HistoryModel::recordsChanged);
    // The second record checks the edges of the text: one item takes the singular, and nothing
    // freed is still written, as "0 MB".
    scanner->setCleanupHistory(
        {{.channelTitle = "Lixo do Sistema", .freedBytes = 2'500'000, .itemsCount = 12},
         {.channelTitle = "Lixeira", .freedBytes = 0, .itemsCount = 1}});
    EXPECT_EQ(recordsChanged.count(), 1);
    // Records do not count as activities, so the empty text stays beside them.
    EXPECT_TRUE(model.showsNoActivities());
    EXPECT_TRUE(model.showsRecords());
    ASSERT_EQ(model.records()->rowCount(), 2);
    EXPECT_EQ(test::roleText(model.records(), 0, "summaryText").toStdString(),
              "12 itens · 2,5 MB processados");
    EXPECT_EQ(test::roleText(model.records(), 1, "summaryText").toStdString(), "1 item · 0 MB processados");
}

// The restore over a real Trash: the new "Restauração" activity arrives
// first as one inserted row, the restored activity is marked and the card
// goes once no receipt is left.
TEST_F(HistoryModelTest, RestoreArrivesAsOneNewActivityAndEndsTheCard) {
    test::TempDir dir;
    // Comes before the model is built, since it replaces the scanner.
    const std::string original = trashedByLastCleanup(dir, "notes.txt", "notes.txt");

    HistoryModel model(scanner.get());
    QAbstractItemModelTester tester(model.activities(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model.activities(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(model.activities(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(model.showsRestoreCard());

    // Returns before the restore has ended, so the test waits both for the scanner to finish and
    // for the model to allow another restore before it looks at the result.
    model.restoreLastOperation();
    ASSERT_TRUE(
        tidvane::test::waitFor([&] { return !scanner->isRestoring() && model.restoreEnabled(); }, 10000));
    EXPECT_TRUE(std::filesystem::exists(original));
    EXPECT_FALSE(model.showsRestoreCard());
    ASSERT_EQ(model.activities()->rowCount(), 2);
    // The cleanup moves from row 0 to row 1 by this one insertion and is marked there. A reset
    // would make a view throw away all its rows.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(test::roleText(model.activities(), 0, "title").toStdString(), "Restauração");
    EXPECT_EQ(test::roleText(model.activities(), 0, "destination").toStdString(), "Pastas originais");
    EXPECT_TRUE(test::roleValue(model.activities(), 1, "restored").toBool());
}

// After a restore every list that shows sizes is read again from the disk as
// it now is: the analysis behind the plan and the growth card, the apps and
// large files that had been listed (here with entries the disk no longer
// has, which a new reading drops), and the Disk Map that had been shown.
TEST_F(HistoryModelTest, AfterARestoreTheListsThatShowSizesAreReadAgain) {
    test::TempDir dir;
    // Moved to the Trash together with the small wheel.whl, since both are in .cache/pip. Its 256
    // KiB make the size of .cache plainly larger once the folder is back.
    dir.writeFile("home/.cache/pip/big.whl", std::string(256 * 1024, 'w'));
    const std::string original = trashedByLastCleanup(dir, ".cache/pip/wheel.whl", ".cache/pip");
    // Nothing is ever written at this path, so the entry can leave the list only through a new
    // reading of the disk.
    InstalledApp gone;
    gone.bundleURL = dir / "gone/Gone.app";
    scanner->setInstalledApps({gone});
    scanner->setLargeFiles({LargeFileItem{.url = dir / "gone/video.mkv"}});
    // No analysis has run yet, so a scan date found later shows that the restore led to one.
    ASSERT_FALSE(scanner->lastScanDate().has_value());
    // Runs to its end here, while .cache/pip is still in the Trash, so the map holds the size from
    // before the restore.
    QCoro::waitFor(scanner->scanDiskMap());
    ASSERT_TRUE(scanner->diskMapRoot());
    // Looks at the scanner's current map on each call, so it follows a new reading. If .cache is
    // not in the map the answer is -1, below any real size, and the later comparison still works.
    const auto cacheSize = [&] {
        for (const DiskNode& child : scanner->diskMapRoot()->children)
            if (child.name == ".cache") return child.sizeBytes;
        return std::int64_t{-1};
    };
    const std::int64_t cacheBefore = cacheSize();

    HistoryModel model(scanner.get());
    model.restoreLastOperation();
    // The busy flags alone would not do: they are also down before the readings begin. The scan
    // date, the dropped entries and the larger .cache show that each reading took place, and all
    // must hold at once because they may end at different times.
    const auto listsReadAgain = [&] {
        const auto& apps = scanner->installedApps();
        const auto& files = scanner->largeFiles();
        return scanner->lastScanDate().has_value() && !scanner->isScanningApps() &&
               !scanner->isScanningLargeFiles() && !scanner->isScanningDiskMap() &&
               std::none_of(apps.begin(), apps.end(),
                            [&](const InstalledApp& app) { return app.bundleURL == gone.bundleURL; }) &&
               std::none_of(files.begin(), files.end(),
                            [&](const LargeFileItem& file) { return file.url == dir / "gone/video.mkv"; }) &&
               cacheSize() > cacheBefore;
    };
    // On failure the two sizes are printed, which tells whether the map was what fell behind.
    EXPECT_TRUE(tidvane::test::waitFor(listsReadAgain, 120000)) << cacheBefore << " → " << cacheSize();
    EXPECT_TRUE(std::filesystem::exists(original));
}

// The restore is asked for first, so the checks after it also show that the request changed
// nothing. The cast gives the null pointer the scanner's type.
TEST(HistoryModelWithoutScanner, ShowsTheEmptyScreenAndDoesNothing) {
    HistoryModel model(static_cast<DiskScannerService*>(nullptr));
    model.restoreLastOperation();
    EXPECT_FALSE(model.hasBaseline());
    EXPECT_FALSE(model.showsRestoreCard());
    EXPECT_TRUE(model.showsNoActivities());
    EXPECT_FALSE(model.showsRecords());
}

}  // namespace
}  // namespace tidvane::ui
