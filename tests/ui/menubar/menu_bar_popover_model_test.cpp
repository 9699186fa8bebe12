/*
 * Checks the menu bar popover's model against services whose readings, clock and reports the test
 * sets by hand. Each test builds PopoverServices and a MenuBarPopoverModel over it, then compares
 * the model's texts, flags and rows with what the user should see. Setters on the scanner,
 * guardian and updater take effect in the model at once, while new system readings go in through
 * readings().change() and reach it with settle(). Actions run the other way: the test calls the
 * model, then looks at the quits, channel, window signal or cleanup request that result.
 */
#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <limits>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_plan.h"
#include "support/byte_units.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/menubar/popover_fixture.h"

namespace tidvane::ui {
namespace {

using test::PopoverServices;
using test::SetReadings;

// One image with no name and no container using it. Its shared size is 0, so the 700,000,000 bytes
// are all its own. The table below uses it for the case where Docker alone has something to clean.
DockerInventory unusedUntaggedImage() {
    return {.socket = "unix:///var/run/docker.sock",
            .daemonID = "DAEMON",
            .images = {{.id = "sha256:untagged", .names = {}, .size = 700'000'000, .containers = 0,
                        .created = std::nullopt, .sharedSize = 0}},
            .caches = {}};
}

// The status line, the spinner, the main button's title and whether the two
// analyse buttons are on, from the scanner's state; each row changes one thing.
TEST(MenuBarPopoverModel, StatusLineAndMainButtonFollowTheScannerFirstMatchWins) {
    // The defaults describe an analysed, idle scanner with no findings and no Docker, so a row
    // names just what differs. `status` and `title` have no default; a row without them would hold
    // null pointers, which cannot be compared with a string.
    struct Case {
        const char* name;
        bool analysed = true;
        bool scanning = false;
        bool cleaning = false;
        std::vector<StorageFinding> findings{};
        std::optional<DockerInventory> docker{};
        const char* status;
        const char* title;
        bool busy = false;
    };
    // Status and title follow separate rules. For the status, a running analysis comes first, then
    // a cleanup, then the lack of an analysis, then the byte counts. The title ignores running
    // work: it is "Analisar" until an analysis exists, then "Limpar agora" if something is
    // recommended, else "Escolher o que limpar". Sizes here are decimal, so 1,500,000,000 bytes
    // read as "1,5 GB".
    const Case cases[] = {
        {.name = "before any analysis", .analysed = false, .status = "Ainda não analisado.", .title = "Analisar"},
        {.name = "a report but no analysis of this run",
         .analysed = false,
         .findings = {test::safeFinding("/h/.cache/a", 2'000'000'000)},
         .status = "Ainda não analisado.",
         .title = "Analisar"},
        {.name = "nothing in any tier", .status = "Nada para limpar no momento.", .title = "Escolher o que limpar"},
        {.name = "choice only",
         .findings = {test::choiceFinding("/h/Downloads/b", 1'500'000'000)},
         .status = "Nada automático agora · 1,5 GB à sua escolha",
         .title = "Escolher o que limpar"},
        {.name = "ready only: the choice part is left out",
         .findings = {test::safeFinding("/h/.cache/a", 2'000'000'000)},
         .status = "2 GB prontos para liberar",
         .title = "Limpar agora"},
        {.name = "ready and choice",
         .findings = {test::safeFinding("/h/.cache/a", 2'000'000'000),
                      test::choiceFinding("/h/Downloads/b", 500'000'000)},
         .status = "2 GB prontos para liberar · mais 500 MB à sua escolha",
         .title = "Limpar agora"},
        {.name = "a shared-blocks finding counts for nothing",
         .findings = {[] {
             // The same finding as in the "ready only" row except for this flag, so the missing 2
             // GB comes from the flag alone. The lambda is called on the spot to let the table
             // stay const.
             auto f = test::safeFinding("/h/.cache/a", 2'000'000'000);
             f.sharedBlocks = true;
             return f;
         }()},
         .status = "Nada para limpar no momento.",
         .title = "Escolher o que limpar"},
        {.name = "only Docker is recommended: no ready bytes, yet something to clean",
         .docker = unusedUntaggedImage(),
         .status = "Nada para limpar no momento.",
         .title = "Limpar agora"},
        {.name = "an analysis runs",
         .scanning = true,
         .findings = {test::safeFinding("/h/.cache/a", 2'000'000'000)},
         .status = "Analisando o disco…",
         .title = "Limpar agora",
         .busy = true},
        {.name = "a cleanup runs",
         .cleaning = true,
         .status = "Limpando…",
         .title = "Escolher o que limpar",
         .busy = true},
        {.name = "both run: the analysis wins",
         .scanning = true,
         .cleaning = true,
         .status = "Analisando o disco…",
         .title = "Escolher o que limpar",
         .busy = true},
        {.name = "the first analysis runs", .analysed = false, .scanning = true,
         .status = "Analisando o disco…", .title = "Analisar", .busy = true},
    };
    for (const Case& c : cases) {
        // New services for each row, so no report, date or flag carries over from the row before.
        PopoverServices services;
        StorageReport report;
        report.findings = c.findings;
        report.dockerInventory = c.docker;
        services.scanner().setStorageReport(report);
        // It is this date, not the presence of a report, that marks the disk as analysed; the
        // second row has a report without a date and still reads "Ainda não analisado."
        if (c.analysed) services.scanner().setLastScanDate(test::fixedNow());
        services.scanner().setIsScanningJunk(c.scanning);
        services.scanner().setIsCleaningJunk(c.cleaning);
        // Created after the state is set, so these rows check what a new model reads, not how it
        // reacts to changes.
        MenuBarPopoverModel model(services.services());
        EXPECT_EQ(model.statusText().toStdString(), c.status) << c.name;
        EXPECT_EQ(model.mainButtonTitle().toStdString(), c.title) << c.name;
        EXPECT_EQ(model.statusBusy(), c.busy) << c.name;
        // The analyse buttons are off exactly while the spinner turns, so one expected value
        // serves both checks.
        EXPECT_EQ(model.canAnalyze(), !c.busy) << c.name;
    }
}

// Ready is 200 MiB of cache plus 300 MiB of idle project artifacts, 500 MiB in all. Choice is the
// 1 GiB image file, without the 5 MiB entry below its path.
TEST(MenuBarPopoverModel, ReadyAndChoiceBytesAreTheTiersMeasuredBytes) {
    PopoverServices services;
    // Built as a choice finding, then moved to the ready tier by its category and its 45 idle
    // days.
    StorageFinding idle = test::choiceFinding("/h/dev/app/node_modules", 300 * test::MiB);
    idle.category = JunkCategory::projectArtifacts;
    idle.idleDays = 45;
    StorageReport report;
    // The last path lies inside the one before it. Adding both would count the same 5 MiB twice
    // and promise more space than exists.
    report.findings = {test::safeFinding("/h/.cache/a", 200 * test::MiB), idle,
                       test::choiceFinding("/h/Downloads/big.iso", 1 * test::GiB),
                       test::choiceFinding("/h/Downloads/big.iso/inner", 5 * test::MiB)};
    services.scanner().setStorageReport(report);
    services.scanner().setLastScanDate(test::fixedNow());
    MenuBarPopoverModel model(services.services());
    EXPECT_EQ(model.readyBytes(), 500 * test::MiB);
    EXPECT_EQ(model.choiceBytes(), 1 * test::GiB) << "a finding inside another counts once";
    EXPECT_TRUE(model.hasRecommendation());

    // A never-clean folder moves its findings out of every tier, without a new report.
    QSignalSpy changed(&model, &MenuBarPopoverModel::changed);
    // Protecting the parent folder covers "/h/.cache/a" too: 500 MiB less its 200 MiB leaves the
    // 300 MiB of project artifacts.
    services.guardian().protect("/h/.cache");
    EXPECT_EQ(model.readyBytes(), 300 * test::MiB);
    // At least one signal, since a single change may be announced more than once; without one,
    // bound views would keep showing the old total.
    EXPECT_GE(changed.count(), 1);
}

// Free space, its colour and the bar, with the one low-space rule.
TEST(MenuBarPopoverModel, DiskCardReadsTheMonitorAndTheThreshold) {
    // Two units meet in this table: `thresholdGB` counts in 1024-based gigabytes, while the texts
    // are decimal. A threshold of 15 is therefore 16,106,127,360 bytes, but 10,000,000,000 free
    // bytes read as "10 GB livres".
    struct Case {
        const char* name;
        std::int64_t free;
        std::int64_t total;
        qint64 thresholdGB;
        bool low;
        const char* freeText;  // nullptr: not checked
        const char* totalText;
        double usedPercent;
    };
    // The used share is (total - free) / total: with 10 of 500 GB free, 490 / 500 = 98%. A total
    // of 0 gives 0% instead of a division by zero. Low means strictly below the threshold, so 10
    // GiB free with a threshold of 10 is not low. The largest possible threshold must not overflow
    // when turned into bytes, or its row would stop being low.
    const Case cases[] = {
        {"a reading of 0 is never low", 0, 0, 15, false, "0 MB livres", "de 0 MB", 0},
        {"below the threshold", 10'000'000'000, 500'000'000'000, 15, true, "10 GB livres", "de 500 GB", 98},
        {"above it", 20'000'000'000, 500'000'000'000, 15, false, "20 GB livres", "de 500 GB", 96},
        {"one byte is known and low", 1, 1'000'000'000, 5, true, "1 byte livres", "de 1 GB", 100},
        {"exactly the threshold is not low", 10 * test::GiB, 100 * test::GiB, 10, false, nullptr, nullptr,
         90},
        // As the guardian reads it: the largest threshold offered, 50 GiB.
        {"a threshold too large for bytes", 10 * test::GiB, 100 * test::GiB,
         std::numeric_limits<qint64>::max(), true, nullptr, nullptr, 90},
    };
    for (const Case& c : cases) {
        auto readings = test::desktopReadings();
        // Goes into the readings before the services are built, so the model has this disk from
        // its first look.
        readings.disk = platform::DiskReading{.totalBytes = c.total, .availableBytes = c.free};
        PopoverServices services(readings);
        services.guardian().setLowSpaceThresholdGB(c.thresholdGB);
        MenuBarPopoverModel model(services.services());
        EXPECT_EQ(model.isLow(), c.low) << c.name;
        // A null pointer marks a text the row does not check, and must not reach the string
        // comparison.
        if (c.freeText) {
            EXPECT_EQ(model.freeText().toStdString(), c.freeText) << c.name;
        }
        if (c.totalText) {
            EXPECT_EQ(model.totalText().toStdString(), c.totalText) << c.name;
        }
        // The tolerance covers the row with one free byte, where 99.9999999% is expected as 100.
        EXPECT_NEAR(model.usedPercent(), c.usedPercent, 0.01) << c.name;
    }

    // The threshold turns the card orange at once, without a new sample.
    auto readings = test::desktopReadings();
    // 8 GiB free lies between the two thresholds used below: enough for 5, too little for 10.
    readings.disk = platform::DiskReading{.totalBytes = 100 * test::GiB, .availableBytes = 8 * test::GiB};
    PopoverServices services(readings);
    services.guardian().setLowSpaceThresholdGB(5);
    MenuBarPopoverModel model(services.services());
    QSignalSpy changed(&model, &MenuBarPopoverModel::changed);
    EXPECT_FALSE(model.isLow());
    // The disk reading stays the same; the guardian's setting alone has to make the model judge it
    // again and announce the change.
    services.guardian().setLowSpaceThresholdGB(10);
    EXPECT_TRUE(model.isLow());
    EXPECT_GE(changed.count(), 1);
}

// Takes one model through a series of service changes and reads it right after each setter, with
// no settle() in between, so the model has to follow these services directly.
TEST(MenuBarPopoverModel, HeaderUpdateRowAndAutomaticCleanup) {
    PopoverServices services;
    MenuBarPopoverModel model(services.services());
    EXPECT_TRUE(model.monitoring());
    EXPECT_EQ(model.monitoringText().toStdString(), "Monitorando");
    services.guardian().setMonitoringEnabled(false);
    EXPECT_EQ(model.monitoringText().toStdString(), "Monitor pausado");

    // With no update on offer the row is hidden, and installing is refused as well.
    EXPECT_FALSE(model.showsUpdate());
    EXPECT_FALSE(model.canInstallUpdate());
    AppUpdateInfo update;
    // The version is all the row's text needs; the other fields keep their defaults.
    update.version = "1.4.0";
    services.updater().setAvailableUpdate(update);
    EXPECT_TRUE(model.showsUpdate());
    EXPECT_EQ(model.updateText().toStdString(), "Versão 1.4.0 disponível");
    EXPECT_TRUE(model.canInstallUpdate());
    // A download blocks a second start but does not withdraw the offer, so the button goes off
    // while the row stays.
    services.updater().setDownloading(true);
    EXPECT_FALSE(model.canInstallUpdate());
    EXPECT_TRUE(model.showsUpdate()) << "the row stays while the update is on offer";
    // Turned off before the next flag goes on, so each of the two is shown to block the button by
    // itself.
    services.updater().setDownloading(false);
    services.updater().setInstalling(true);
    EXPECT_FALSE(model.canInstallUpdate());

    // Empty until an automatic cleanup has been recorded; after that, the guardian's text is
    // passed on unchanged.
    EXPECT_EQ(model.lastAutomaticAction(), QString());
    services.guardian().setLastAutomaticAction("09:12 · 3 itens removidos · 42 GB livres");
    EXPECT_EQ(model.lastAutomaticAction().toStdString(), "09:12 · 3 itens removidos · 42 GB livres");
}

// The three tiles from the monitor's readings.
TEST(MenuBarPopoverModel, ReadingTiles) {
    // An absent `ticks` means there is no processor sample, shown as "…" and not as 0%. An absent
    // `battery` gives the third tile to the network.
    struct Case {
        const char* name;
        std::optional<std::vector<platform::ProcessorTicks>> ticks;
        std::optional<platform::BatteryReading> battery;
        const char* cpu;
        const char* thirdTitle;
        const char* thirdSymbol;
        const char* thirdText;
    };
    using Ticks = std::vector<platform::ProcessorTicks>;
    // Busy share is everything but idle over all ticks: 1 of 3 is 33.3%, shown as 33%, and 2 of 3
    // is 66.7%, shown as 67%. The last row has 7% charge and still expects "battery.75", so that
    // symbol does not track the charge; external power switches it to the bolt.
    const Case cases[] = {
        {"no processor sample, no battery", std::nullopt, std::nullopt, "…", "Rede", "network", "↓ 0 MB/s"},
        {"a third of the ticks busy", Ticks{{.user = 1, .system = 0, .idle = 2, .nice = 0}}, std::nullopt, "33%",
         "Rede", "network", "↓ 0 MB/s"},
        {"two thirds, rounded up", Ticks{{.user = 1, .system = 1, .idle = 1, .nice = 0}}, std::nullopt, "67%",
         "Rede", "network", "↓ 0 MB/s"},
        {"charging", std::nullopt, platform::BatteryReading{.percent = 64, .onExternalPower = true}, "…",
         "Bateria", "battery.100.bolt", "64%"},
        {"on battery", std::nullopt, platform::BatteryReading{.percent = 7, .onExternalPower = false}, "…",
         "Bateria", "battery.75", "7%"},
    };
    for (const Case& c : cases) {
        auto readings = test::desktopReadings();
        readings.ticks = c.ticks;
        readings.battery = c.battery;
        PopoverServices services(readings);
        MenuBarPopoverModel model(services.services());
        EXPECT_EQ(model.cpuText().toStdString(), c.cpu) << c.name;
        // No row touches the memory reading, so this 25% comes from desktopReadings() and must
        // stay the same throughout.
        EXPECT_EQ(model.memoryText().toStdString(), "25%") << c.name;
        EXPECT_EQ(model.thirdTileTitle().toStdString(), c.thirdTitle) << c.name;
        EXPECT_EQ(model.thirdTileSymbol().toStdString(), c.thirdSymbol) << c.name;
        EXPECT_EQ(model.thirdTileText().toStdString(), c.thirdText) << c.name;
    }

    // A known download rate: 3 MB received over 3 seconds.
    auto readings = test::desktopReadings();
    // These are running totals, not rates. Starting at 1,000 and not at 0 shows that the earlier
    // total is subtracted: (3,001,000 - 1,000) / 3 s = 1,000,000 bytes per second, or "1 MB/s".
    readings.network = platform::NetworkTotals{.receivedBytes = 1'000, .sentBytes = 1'000};
    PopoverServices services(readings);
    MenuBarPopoverModel model(services.services());
    services.readings().change([](SetReadings::State& state) {
        state.network = platform::NetworkTotals{.receivedBytes = 3'001'000, .sentBytes = 1'000};
    });
    // The clock has to move before settle(), so that the new totals are sampled three seconds
    // after the first ones; the rate is divided by that time.
    services.clock += 3;
    services.settle();
    EXPECT_EQ(model.thirdTileText().toStdString(), "↓ 1 MB/s");
}

// The first four memory users in the monitor's order, their memory in
// 1024-based units and their icons when the desktop has them.
TEST(MenuBarPopoverModel, FirstFourMemoryUsers) {
    test::TempDir folder;
    const std::string iconPath = folder.path() + "/editor.png";
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(QString::fromStdString(iconPath)));

    auto readings = test::desktopReadings();
    // Deliberately out of order by memory. The largest four are Jogo (6 GiB), Chat (2 GiB), Editor
    // (1.5 GiB) and Navegador (512 MiB); Música and Notas fall off the end.
    readings.applications = {test::runningApp(10, 3 * test::GiB / 2, "Editor", iconPath),
                             test::runningApp(20, 512 * test::MiB, "Navegador", "no-such-icon-in-any-theme"),
                             test::runningApp(30, 6 * test::GiB, "Jogo"),
                             test::runningApp(40, 100 * test::MiB, "Música", folder.path() + "/missing.png"),
                             test::runningApp(50, 50 * test::MiB, "Notas"),
                             test::runningApp(60, 2 * test::GiB, "Chat")};
    PopoverServices services(readings);
    MenuBarPopoverModel model(services.services());
    // Watches the item model through all the changes below; in Fatal mode a wrong row signal or
    // index ends the test program on the spot.
    QAbstractItemModelTester tester(model.memoryUserModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    const auto& rows = model.memoryUsers().rows();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name.toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Jogo", "Chat", "Editor", "Navegador"}));
    EXPECT_EQ(rows[0].memoryText.toStdString(), "6 GB");
    EXPECT_EQ(rows[2].memoryText.toStdString(), "1,5 GB");
    EXPECT_EQ(rows[3].memoryText.toStdString(), "512 MB");
    EXPECT_EQ(rows[2].quitToolTip.toStdString(), "Encerrar Editor");
    EXPECT_EQ(rows[2].pid, 10);
    // Three icon outcomes: a readable image path becomes an image provider address, a theme name
    // that is not found gives an empty source, and so does an app without an icon.
    EXPECT_TRUE(rows[2].iconSource.startsWith(QStringLiteral("image://desktopicon/"))) << rows[2].iconSource.toStdString();
    EXPECT_EQ(rows[3].iconSource, QString()) << "a theme without the icon: the row draws its own";
    EXPECT_EQ(rows[0].iconSource, QString());

    // Fewer users: rows go, none is rebuilt.
    QSignalSpy reset(model.memoryUserModel(), &QAbstractItemModel::modelReset);
    // Shrinks the list in its given order, not the sorted one, so Editor is left. It was the third
    // row and must now be the first.
    services.readings().change([](SetReadings::State& state) { state.applications.resize(1); });
    services.settle();
    ASSERT_EQ(model.memoryUsers().rows().size(), 1u);
    EXPECT_EQ(model.memoryUsers().rows()[0].name.toStdString(), "Editor");
    // A reset would make the view throw away and recreate each row; removing rows keeps the ones
    // that remain.
    EXPECT_EQ(reset.count(), 0);

    // The empty list is checked as well: the last row must go, not linger from the earlier sample.
    services.readings().change([](SetReadings::State& state) { state.applications.clear(); });
    services.settle();
    EXPECT_EQ(model.memoryUserModel()->rowCount(), 0);
}

// Follows the quit question through its ways of closing: cancelling, hiding the popover,
// confirming, and the app disappearing. Of these, confirming alone may lead to a quit.
TEST(MenuBarPopoverModel, EncerrarAsksFirstAndOnlyTheConfirmationQuits) {
    auto readings = test::desktopReadings();
    readings.applications = {test::runningApp(10, test::GiB, "Editor"),
                             test::runningApp(20, 2 * test::GiB, "Navegador")};
    PopoverServices services(readings);
    MenuBarPopoverModel model(services.services());
    QSignalSpy question(&model, &MenuBarPopoverModel::quitConfirmationChanged);

    // A pid without a row is ignored, and no signal is sent; the signal count further down depends
    // on that.
    model.askToQuit(99);  // not listed
    EXPECT_FALSE(model.showsQuitConfirmation());

    model.askToQuit(10);
    EXPECT_TRUE(model.showsQuitConfirmation());
    EXPECT_EQ(model.quitAppName().toStdString(), "Editor");
    model.cancelQuit();
    EXPECT_FALSE(model.showsQuitConfirmation());
    // Gives a wrongly sent quit time to arrive, since checking for an empty list right away could
    // pass too early.
    services.settle();
    EXPECT_TRUE(services.readings().quits().empty());

    // The popover going away drops the question too.
    model.askToQuit(20);
    model.hidden();
    EXPECT_FALSE(model.showsQuitConfirmation());
    // hidden() has dropped the pending app, so a late confirmation has no target and must not fall
    // back on pid 20.
    model.confirmQuit();  // nothing is pending
    services.settle();
    EXPECT_TRUE(services.readings().quits().empty());

    model.askToQuit(20);
    model.confirmQuit();
    EXPECT_FALSE(model.showsQuitConfirmation());
    // The quit may reach the readings after confirmQuit() returns, so the test waits for it. The
    // settle() after it leaves room for an unwanted second one, which the exact comparison would
    // catch.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !services.readings().quits().empty(); }, 5000));
    services.settle();
    EXPECT_EQ(services.readings().quits(), std::vector<int>{20});
    // Three questions opened (10, 20, 20) and three closed by cancelQuit(), hidden() and
    // confirmQuit() make six. The unknown pid and the confirmation with nothing pending add none.
    EXPECT_EQ(question.count(), 6);

    // An app that ended while it was asked about: the question goes with it.
    model.askToQuit(10);
    // The app leaves the list while its question is open, and the next sample has to close it
    // without any call to the model.
    services.readings().change([](SetReadings::State& state) { state.applications.clear(); });
    services.settle();
    EXPECT_FALSE(model.showsQuitConfirmation());
}

// "Editor" ends between the question and the answer, and "Terminal" starts
// under its pid: the answer sends nothing and says the app already ended.
// A resample that lists the newcomer under that pid closes the question.
TEST(MenuBarPopoverModel, APidTakenByAnotherProgramIsNeverSignalled) {
    auto readings = test::desktopReadings();
    readings.applications = {test::runningApp(10, test::GiB, "Editor")};
    PopoverServices services(readings);
    MenuBarPopoverModel model(services.services());
    // Keeps pid 10 but changes the name and the start ticks. A pid can be reused once its program
    // has ended, so the pid alone does not say which program it stands for.
    const auto takeOver = [](SetReadings::State& state) {
        auto newcomer = test::runningApp(10, 2 * test::GiB, "Terminal");
        newcomer.processes[0].startTicks = 900;
        state.applications = {newcomer};
    };

    model.askToQuit(10);
    ASSERT_TRUE(model.showsQuitConfirmation());
    // No settle() here: the model still lists Editor and the question stays open, so confirmQuit()
    // itself has to find out that the pid has changed hands.
    services.readings().change(takeOver);
    model.confirmQuit();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !model.quitNotice().isEmpty(); }, 5000));
    // The notice names the app the user was asked about, not the newcomer under its pid.
    EXPECT_EQ(model.quitNotice().toStdString(), "Editor já foi encerrado.");
    services.settle();
    EXPECT_TRUE(services.readings().quits().empty());

    // Brings Editor back under pid 10, so that the second half starts with a row that can be asked
    // about.
    services.readings().change(
        [](SetReadings::State& state) { state.applications = {test::runningApp(10, test::GiB, "Editor")}; });
    services.settle();
    model.askToQuit(10);
    // A new question clears the notice left by the last one.
    EXPECT_TRUE(model.quitNotice().isEmpty());
    services.readings().change(takeOver);
    // This time the sample reaches the model before the answer. The pid is still listed, so its
    // presence alone must not keep the question open.
    services.settle();
    EXPECT_FALSE(model.showsQuitConfirmation()) << "the row under that pid is another app now";
    model.confirmQuit();
    services.settle();
    EXPECT_TRUE(services.readings().quits().empty());
}

// The main button's three actions, the open button, and a busy scanner.
TEST(MenuBarPopoverModel, MainButtonActions) {
    // `section` is the channel expected after the action, and `reviewPublished` says whether the
    // scanner then holds a cleanup request.
    struct Case {
        const char* name;
        std::vector<StorageFinding> findings;
        bool busy;
        int windowRequests;
        SorvikChannel section;
        bool reviewPublished;
    };
    // The last row has the same recommendation as the first and differs in being busy, so the
    // missing window, channel change and review come from that alone.
    const Case cases[] = {
        {"a recommendation: the recommended review, over the overview",
         {test::safeFinding("/h/.cache/a", 2 * test::GiB)}, false, 1, SorvikChannel::home, true},
        {"nothing recommended: the developer screen, to choose",
         {test::choiceFinding("/h/Downloads/b", test::GiB)}, false, 1, SorvikChannel::devAndAI, false},
        {"busy: nothing happens", {test::safeFinding("/h/.cache/a", 2 * test::GiB)}, true, 0,
         SorvikChannel::trash, false},
    };
    for (const Case& c : cases) {
        PopoverServices services;
        StorageReport report;
        report.findings = c.findings;
        services.scanner().setStorageReport(report);
        services.scanner().setLastScanDate(test::fixedNow());
        services.scanner().setIsCleaningJunk(c.busy);
        // Neither action leads to the trash channel, so finding it unchanged in the busy row
        // proves that no navigation took place.
        services.navigation().setChannel(SorvikChannel::trash);
        MenuBarPopoverModel model(services.services());
        QSignalSpy window(&model, &MenuBarPopoverModel::windowRequested);
        // Its results are read at once, without settle(): the window signal, the channel and the
        // request must all be in place when the call returns.
        model.performMainAction();
        EXPECT_EQ(window.count(), c.windowRequests) << c.name;
        EXPECT_EQ(services.navigation().channel(), c.section) << c.name;
        EXPECT_EQ(services.scanner().cleanupRequest().has_value(), c.reviewPublished) << c.name;
        // The disk already counts as analysed in every row, so the button must not start another
        // analysis, not even when nothing is recommended.
        EXPECT_FALSE(services.scanner().isScanningJunk()) << c.name;
    }

    // "Abrir" brings the window as it is, whatever the scanner does.
    PopoverServices services;
    // A running analysis makes the scanner busy, which stops the main button but must not stop
    // this one.
    services.scanner().setIsScanningJunk(true);
    services.navigation().setChannel(SorvikChannel::history);
    MenuBarPopoverModel model(services.services());
    QSignalSpy window(&model, &MenuBarPopoverModel::windowRequested);
    model.openWindow();
    EXPECT_EQ(window.count(), 1);
    // Opening the window does not navigate: the history channel chosen beforehand is still there.
    EXPECT_EQ(services.navigation().channel(), SorvikChannel::history);
}

}  // namespace
}  // namespace tidvane::ui
