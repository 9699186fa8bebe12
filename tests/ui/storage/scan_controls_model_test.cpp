// The scan controls strip: its busy and idle lines, what each area shows in
// each service state, "Pausar" and "Continuar" on a real analysis, and the two
// folder choices.

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/fake_engine.h"
#include "services/support/review_home.h"
#include "ui/storage/scan_controls_model.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// ---- busy line ----

TEST(ScanActivityLine, ShowsTheBarOnlyWithRootsAndNoPhase) {
    // The four middle fields move together. When determinate is true the bar is drawn from value
    // and total and the text stays empty; when it is false both numbers are 0, entries and path
    // are empty, and only the text is shown.
    struct Case {
        const char* name;
        std::optional<ScanProgress> progress;
        bool determinate;
        double value, total;
        const char* entries;
        const char* path;
        const char* text;
    };
    // Each case moves one input. A phase hides the bar even with 1 of 4 roots done, and a total of
    // 0 roots hides it even after 1,234,567 entries. With 9 of 3 roots the value is capped, so the
    // line gives 3 of 3. The home folder is shortened only as a leading run of whole path parts:
    // "/home/al" alone becomes "~", while "/home/alice/x" and "/opt/data/home/al" stay as they
    // are.
    const std::vector<Case> cases = {
        {"no progress yet", std::nullopt, false, 0, 0, "", "", "Preparando a análise…"},
        {"a phase text wins over the counters",
         ScanProgress{"/home/al/x", 50, 1, 4, std::string("Medindo o Docker")}, false, 0, 0, "", "",
         "Medindo o Docker"},
        {"no roots counted, however many entries", ScanProgress{"/home/al/x", 1234567, 0, 0, std::nullopt}, false, 0,
         0, "", "", "Preparando a análise…"},
        {"inside home", ScanProgress{"/home/al/Library/Caches", 1234, 2, 5, std::nullopt}, true, 2, 5,
         "1.234 itens lidos", "~/Library/Caches", ""},
        {"more completed than total stays full", ScanProgress{"/home/al", 7, 9, 3, std::nullopt}, true, 3, 3,
         "7 itens lidos", "~", ""},
        {"outside home unchanged", ScanProgress{"/opt/data/home/al", 0, 0, 1, std::nullopt}, true, 0, 1,
         "0 itens lidos", "/opt/data/home/al", ""},
        {"a longer name that starts like home", ScanProgress{"/home/alice/x", 3, 0, 2, std::nullopt}, true, 0, 2,
         "3 itens lidos", "/home/alice/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is an argument, so the expected "~" paths do not depend on the account
        // that runs the tests.
        const ScanActivityLine line = scanActivityLine(c.progress, QStringLiteral("/home/al"));
        EXPECT_EQ(line.determinate, c.determinate);
        EXPECT_EQ(line.value, c.value);
        EXPECT_EQ(line.total, c.total);
        // Turning the QString into a std::string makes this a comparison of UTF-8 text with the
        // table's literal, accents and "…" included.
        EXPECT_EQ(line.entriesText.toStdString(), c.entries);
        EXPECT_EQ(line.path.toStdString(), c.path);
        EXPECT_EQ(line.text.toStdString(), c.text);
    }
}

// ---- idle line ----

TEST(ScanSummaryText, NamesTheAgeTheDurationOfTheStorageAreaAndAPartialRead) {
    // One reading of the clock for both: a second that turns between two
    // readings would make the age 4 minutes and 59 seconds.
    const platform::Date reading = platform::now();
    // QDateTime counts in milliseconds, so the finer clock reading is cut down to that unit before
    // it is handed over as the present moment.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(reading.time_since_epoch()).count());
    const platform::Date fiveMinutesAgo = reading - 5min;
    struct Case {
        ScanArea area;
        std::optional<platform::Date> date;
        std::optional<double> duration;
        bool resumable;
        const char* text;
    };
    // Without a date the other inputs are ignored: neither a duration of 3.0 nor a resumable read
    // changes the sentence. With a date, the duration is rounded to whole seconds, 12.5 giving "13
    // s" and 12.4 giving "12 s", and a resumable read adds its suffix last.
    const std::vector<Case> cases = {
        {ScanArea::storage, std::nullopt, 3.0, false, "Analisar só lê o disco: nada é apagado sem você confirmar."},
        {ScanArea::map, std::nullopt, std::nullopt, true, "Nenhuma leitura feita ainda."},
        {ScanArea::duplicates, std::nullopt, std::nullopt, false, "Nenhuma leitura feita ainda."},
        {ScanArea::storage, fiveMinutesAgo, 12.5, false, "Analisado há 5 minutos em 13 s"},
        {ScanArea::storage, fiveMinutesAgo, 12.4, true, "Analisado há 5 minutos em 12 s · leitura parcial"},
        {ScanArea::storage, fiveMinutesAgo, std::nullopt, false, "Analisado há 5 minutos"},
        // The duration is the storage analysis's; other areas never show it.
        {ScanArea::map, fiveMinutesAgo, 40.0, false, "Analisado há 5 minutos"},
        {ScanArea::duplicates, fiveMinutesAgo, 40.0, true, "Analisado há 5 minutos · leitura parcial"},
    };
    for (const Case& c : cases) {
        // Some cases expect the same text, so when one fails this trace can match two rows of the
        // table; the area tells them apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanSummaryText(c.area, c.date, c.duration, c.resumable, now).toStdString(), c.text);
    }
}

// ---- the model over a real scanner ----

class ScanControlsTest : public test::ReviewHomeTest {
protected:
    // Models reach the workspace through this shared instance, so folder requests land in the
    // recorder instead of opening a dialog. The member is already constructed when the constructor
    // body runs, so the registered pointer is usable at once.
    ScanControlsTest() { ui::Workspace::setInstance(&workspace_); }
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while the recorder still exists and the next test starts without it.
    ~ScanControlsTest() override { ui::Workspace::setInstance(nullptr); }

    // Tests use it in both directions: they fill chosenFolders with the answer the user would
    // give, and read from calls what the model asked for.
    test::RecordingWorkspace workspace_;
};

// What one area shows in each service state, set through the service's setters.
TEST_F(ScanControlsTest, EachAreaShowsItsVisibleStates) {
    // The pointers to members let one loop drive three areas through the same steps, although the
    // service has a separate setter for each of them.
    struct Area {
        ScanControlsModel::Area area;
        void (DiskScannerService::*setScanning)(bool);
        void (DiskScannerService::*setProgress)(std::optional<ScanProgress>);
        void (DiskScannerService::*setResumable)(bool);
        const char* neverRead;
    };
    // Each row has to keep the setters of a single area together. A setter from another area would
    // leave the model under test unchanged, and the checks after it would fail.
    const std::vector<Area> areas = {
        {ScanControlsModel::Storage, &DiskScannerService::setIsScanningJunk, &DiskScannerService::setScanProgress,
         &DiskScannerService::setCanContinueScan, "Analisar só lê o disco: nada é apagado sem você confirmar."},
        {ScanControlsModel::Map, &DiskScannerService::setIsScanningDiskMap, &DiskScannerService::setMapProgress,
         &DiskScannerService::setCanContinueMap, "Nenhuma leitura feita ainda."},
        {ScanControlsModel::Duplicates, &DiskScannerService::setIsScanningDuplicates,
         &DiskScannerService::setDuplicateProgress, &DiskScannerService::setCanContinueDuplicates,
         "Nenhuma leitura feita ainda."},
    };
    files_.makeDir("home/Downloads");
    for (const Area& a : areas) {
        SCOPED_TRACE(a.area);
        // A new service for each area keeps the flags and dates of one pass out of the next. It is
        // declared before the model, which holds a plain pointer to it, so the model is destroyed
        // first.
        const auto service = makeService();
        ScanControlsModel model(service.get(), a.area, QString::fromStdString(home_));
        // A pointer to member needs an object to act on; with this reference the calls below read
        // as (s.*a.setResumable)(true).
        auto& s = *service;

        // Idle, never read.
        EXPECT_FALSE(model.scanning());
        EXPECT_EQ(model.summaryText().toStdString(), a.neverRead);
        EXPECT_EQ(model.summarySymbol(), QString());
        EXPECT_FALSE(model.continueShown());
        EXPECT_TRUE(model.menuEnabled());
        // Idle, never read, but resumable: still "Continuar".
        (s.*a.setResumable)(true);
        // The sentence depends on the date, which is still missing, so the resumable flag brings
        // up the button without adding "leitura parcial".
        EXPECT_EQ(model.summaryText().toStdString(), a.neverRead);
        EXPECT_TRUE(model.continueShown());
        (s.*a.setResumable)(false);

        // Busy without progress, then with a root count.
        (s.*a.setScanning)(true);
        EXPECT_TRUE(model.scanning());
        EXPECT_FALSE(model.determinate());
        // With the scanning flag on and no progress set, the model gives the same preparing text
        // as scanActivityLine does for an empty progress.
        EXPECT_EQ(model.activityText().toStdString(), "Preparando a análise…");
        EXPECT_FALSE(model.continueShown());
        EXPECT_FALSE(model.menuEnabled());
        (s.*a.setResumable)(true);  // a running read shows "Pausar" only
        EXPECT_FALSE(model.continueShown());
        (s.*a.setResumable)(false);
        (s.*a.setProgress)(ScanProgress{home_ + "/Downloads", 2500, 1, 2, std::nullopt});
        // One root of two is enough for a bar. The 2500 entries are written with the Portuguese
        // thousands point, and the path is shortened against the home folder given to the model's
        // constructor.
        EXPECT_TRUE(model.determinate());
        EXPECT_EQ(model.entriesText().toStdString(), "2.500 itens lidos");
        EXPECT_EQ(model.progressPath().toStdString(), "~/Downloads");
        (s.*a.setScanning)(false);

        // Idle, read: complete, then interrupted.
        switch (a.area) {
            // The date that makes an area count as read comes from a different place in each one.
            // Storage also gets a duration, which the summary check below relies on.
            case ScanControlsModel::Storage:
                s.setSnapshotDate(now - 2h);
                s.setLastScanDurationSeconds(4.5);
                break;
            case ScanControlsModel::Map:
                s.setMapSnapshotDate(now - 2h);
                break;
            case ScanControlsModel::Duplicates:
                // Only a real search makes the read client whose date this is.
                QCoro::waitFor(s.analyzeDuplicates(false));
                break;
        }
        // Only the start is compared, because the duplicates date comes from the search itself and
        // not from a value chosen here.
        EXPECT_TRUE(model.summaryText().startsWith(QStringLiteral("Analisado "))) << model.summaryText().toStdString();
        // Comparing two booleans checks both directions at once: storage must show its 4.5
        // seconds, rounded up to 5, and the other two areas must not show them.
        EXPECT_EQ(model.summaryText().contains(QStringLiteral(" em 5 s")), a.area == ScanControlsModel::Storage);
        EXPECT_EQ(model.summarySymbol(), QStringLiteral("checkmark.circle"));
        EXPECT_FALSE(model.continueShown());
        (s.*a.setResumable)(true);
        // The same flag that changed only the button while there was no date now changes the
        // suffix, the symbol and the button together.
        EXPECT_TRUE(model.summaryText().endsWith(QStringLiteral(" · leitura parcial")));
        EXPECT_EQ(model.summarySymbol(), QStringLiteral("exclamationmark.circle"));
        EXPECT_TRUE(model.continueShown());
        EXPECT_TRUE(model.menuEnabled());
    }
}

TEST_F(ScanControlsTest, TheMenuOffersTheFolderButtonsOfItsArea) {
    const auto service = makeService();
    // Three models share one service, so a change made through one of them can be checked for what
    // it does, and does not do, to the others.
    ScanControlsModel storage(service.get(), ScanControlsModel::Storage, QString::fromStdString(home_));
    ScanControlsModel map(service.get(), ScanControlsModel::Map, QString::fromStdString(home_));
    ScanControlsModel duplicates(service.get(), ScanControlsModel::Duplicates, QString::fromStdString(home_));
    EXPECT_EQ(storage.folderButtonTitle(), QStringLiteral("Incluir outra pasta…"));
    // An empty title is how the map area says that it has no folder button.
    EXPECT_EQ(map.folderButtonTitle(), QString());
    EXPECT_EQ(duplicates.folderButtonTitle(), QStringLiteral("Escolher pastas…"));
    EXPECT_FALSE(duplicates.useDefaultFoldersShown());

    service->setDuplicateRoots({"/data/fotos"});
    // Having chosen roots is what offers the way back to the default folders, and only in the
    // duplicates area, as the next two checks show.
    EXPECT_TRUE(duplicates.useDefaultFoldersShown());
    EXPECT_FALSE(storage.useDefaultFoldersShown());
    EXPECT_FALSE(map.useDefaultFoldersShown());
    EXPECT_EQ(duplicates.duplicateRootsLine(), QStringLiteral("/data/fotos"));
    EXPECT_EQ(storage.duplicateRootsLine(), QString());

    duplicates.useDefaultFolders();
    // An empty list in the service stands for the default folders, so going back to them means
    // clearing the choice.
    EXPECT_TRUE(service->duplicateRoots().empty());
    EXPECT_FALSE(duplicates.useDefaultFoldersShown());

    // The depth is the service's, for every area.
    map.setDepth(1);
    // The model passes the depth as a number, and 1 maps to ScanDepth::deep. It is written through
    // the map model and read back through the other two.
    EXPECT_EQ(service->scanDepth(), ScanDepth::deep);
    EXPECT_EQ(storage.depth(), 1);
    EXPECT_EQ(duplicates.depth(), 1);
}

TEST_F(ScanControlsTest, ChoosingFoldersForTheStorageAreaAddsDropsRepeatsAndSortsByPath) {
    struct Case {
        const char* name;
        std::vector<std::string> current;
        QStringList chosen;
        std::vector<std::string> expected;
    };
    const std::string cafeNfd = "/d/cafe\xcc\x81";  // "e" and a combining acute
    // Both spellings look alike but differ in bytes. Repeats are dropped by exact text, so the two
    // stay as separate entries, while the ordering treats them as equal.
    const std::string cafeNfc = "/d/caf\xc3\xa9";
    // In the first case "/b", "/d" plus "/c", "/a" is first joined and then sorted as a whole, so
    // entries that were already there can move too. A cancelled choice skips the sort as well:
    // "/b", "/a" stays unsorted.
    const std::vector<Case> cases = {
        {"added after, then in path order", {"/b", "/d"}, {"/c", "/a"}, {"/a", "/b", "/c", "/d"}},
        {"an entry already listed stays once", {"/a", "/b"}, {"/b", "/a", "/b"}, {"/a", "/b"}},
        {"uppercase before lowercase", {}, {"/x/b", "/x/B", "/x/a"}, {"/x/B", "/x/a", "/x/b"}},
        {"a folder before what lies inside", {"/a/b"}, {"/a"}, {"/a", "/a/b"}},
        {"a trailing slash is another entry, kept in order", {"/a/"}, {"/a"}, {"/a", "/a/"}},
        // Decomposed, "cafe" + accent would sort before "cafz"; composed, "é"
        // (U+00E9) sorts after "z".
        {"compared in composed form: equal forms keep their order",
         {cafeNfd},
         {QString::fromStdString(cafeNfc), QStringLiteral("/d/cafz")},
         {"/d/cafz", cafeNfd, cafeNfc}},
        {"cancelled changes nothing", {"/b", "/a"}, {}, {"/b", "/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = makeService();
        service->setAdditionalScanRoots(c.current);
        ScanControlsModel model(service.get(), ScanControlsModel::Storage, QString::fromStdString(home_));
        // The recorder belongs to the fixture and outlives each case. Without this the second case
        // would also see the request of the first.
        workspace_.calls.clear();
        workspace_.chosenFolders = c.chosen;
        model.chooseFolder();
        // The request is expected in every case, the cancelled one included, because cancelling is
        // just an empty answer to a chooser that did open.
        EXPECT_EQ(workspace_.calls, QStringList{QStringLiteral("chooseFolders Incluir na análise (several)")});
        EXPECT_EQ(service->additionalScanRoots(), c.expected);
    }
}

TEST_F(ScanControlsTest, ChoosingFoldersForDuplicatesReplacesTheChoiceAsChosen) {
    struct Case {
        const char* name;
        std::vector<std::string> current;
        QStringList chosen;
        std::vector<std::string> expected;
    };
    // Unlike the storage area, nothing is merged, sorted or dropped here. An empty answer must
    // leave "/a" in place, since storing the empty list would switch the search to the default
    // folders.
    const std::vector<Case> cases = {
        {"replaces, in the chooser's order", {"/a"}, {"/c", "/b"}, {"/c", "/b"}},
        {"kept as chosen, repeats included", {}, {"/b", "/b"}, {"/b", "/b"}},
        {"cancelled changes nothing", {"/a"}, {}, {"/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = makeService();
        service->setDuplicateRoots(c.current);
        ScanControlsModel model(service.get(), ScanControlsModel::Duplicates, QString::fromStdString(home_));
        workspace_.chosenFolders = c.chosen;
        model.chooseFolder();
        EXPECT_EQ(service->duplicateRoots(), c.expected);
    }
}

TEST_F(ScanControlsTest, TheMapAreaNeverAsksForFolders) {
    const auto service = makeService();
    ScanControlsModel model(service.get(), ScanControlsModel::Map, QString::fromStdString(home_));
    // An answer is prepared so that a chooser opened by mistake would have a folder to add, and
    // the checks on both root lists would notice it.
    workspace_.chosenFolders = {QStringLiteral("/a")};
    model.chooseFolder();
    EXPECT_TRUE(workspace_.calls.isEmpty());
    EXPECT_TRUE(service->additionalScanRoots().empty());
    EXPECT_TRUE(service->duplicateRoots().empty());
}

TEST_F(ScanControlsTest, RetirarRemovesEveryEqualEntryKeepingTheOthersInOrder) {
    const auto service = makeService();
    service->setAdditionalScanRoots({"/c", "/a", "/c", "/b"});
    ScanControlsModel model(service.get(), ScanControlsModel::Storage, QString::fromStdString(home_));
    // The parentheses are needed because the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ(model.additionalRoots(), (QStringList{"/c", "/a", "/c", "/b"}));
    // The spy starts after the roots are set, so it counts only what the removal emits: one
    // signal, although two entries go away.
    QSignalSpy changed(&model, &ScanControlsModel::changed);
    model.removeAdditionalRoot(QStringLiteral("/c"));
    EXPECT_EQ(service->additionalScanRoots(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(model.additionalRoots(), (QStringList{"/a", "/b"}));
    EXPECT_EQ(changed.count(), 1);
}

// "Pausar" stops the running analysis; the service then offers "Continuar",
// which continues it. Pausing an area with no read does nothing.
TEST_F(ScanControlsTest, PausarStopsTheReadAndContinuarResumesIt) {
    // Shared between the engine's work and the test, which go on at the same time, hence atomic.
    std::atomic<int> runs = 0;
    // The continued run waits for the test to have looked at the busy line:
    // a run that ended at once would be applied before `continueScan` returns.
    std::atomic<bool> continuedSeen = false;
    // The post-increment gives 0 to the first run and 1 to the second. The first run ends only
    // once its control is stopped, so it cannot finish before the test has paused it.
    test::FakeEngine engine([&](const StorageAnalysisRun& run) {
        if (runs++ == 0) {
            while (!run.control->stopped()) std::this_thread::sleep_for(1ms);
        } else {
            while (!continuedSeen) std::this_thread::sleep_for(1ms);
        }
        return StorageReport{};
    });
    // The engine goes into the context before makeService, so that the service runs this function
    // instead of a real analysis.
    context.analysisEngine = engine.engine();
    const auto service = makeService();
    ScanControlsModel storage(service.get(), ScanControlsModel::Storage, QString::fromStdString(home_));
    ScanControlsModel map(service.get(), ScanControlsModel::Map, QString::fromStdString(home_));
    map.pause();  // no map reads: nothing

    auto running = service->analyzeStorage(false);
    // Waiting here makes sure that the first run is under way, so the pauses below meet a running
    // analysis and there is a control to look at.
    engine.waitUntilStarted();
    EXPECT_TRUE(storage.scanning());
    map.pause();
    // The map model shares the service with the storage model, yet its pause must not reach the
    // storage analysis.
    EXPECT_FALSE(service->analysisControl()->stopped());
    storage.pause();
    // pause() only asks the run to stop. Waiting for the task lets the run notice it and the
    // service settle, after which the idle state can be checked.
    QCoro::waitFor(running);
    EXPECT_FALSE(storage.scanning());
    EXPECT_TRUE(storage.resumable());
    EXPECT_TRUE(storage.continueShown());

    storage.continueScan();
    // This cannot race with the end of the second run, which is held back until continuedSeen is
    // set below.
    EXPECT_TRUE(storage.scanning());
    continuedSeen = true;
    // continueScan gives the test no task to wait for, so the end is polled. The limit turns a run
    // that never ends into a failed check instead of a hang, and the steady clock ignores changes
    // to the system time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (service->isScanningJunk() && std::chrono::steady_clock::now() < deadline) {
        // The event loop has to turn for the result to reach the service on this thread; a plain
        // sleep would leave the flag set until the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(storage.scanning());
    // Exactly two runs: the paused one and its continuation. The map's pauses started nothing.
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(storage.continueShown());
}

}  // namespace
}  // namespace tidvane::ui
