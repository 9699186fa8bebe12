/*
 * Drives the real home screen QML over test services and checks what clicks, the Return key and
 * the scanner's state do to it. A test first builds the services, then publishes them through
 * HomeScreenServices, and then loads the screen, which finds them through process-wide instances.
 * That order also makes the screen go away first, while the services it uses still exist. The
 * screenshot tests stage a state by setting the scanner and the laptop readings directly, then
 * render it in both palettes.
 */
#include <gtest/gtest.h>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "services/support/demo_home.h"
#include "support/byte_units.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/workspace.h"
#include "ui/home/home_fixture.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

const QByteArray kHomeScreen = R"qml(
import QtQuick
import Tidvane
Rectangle {
    color: Theme.contentBackground
    HomeChannelView { anchors.fill: parent }
})qml";

// Readings of a busy laptop, so the tiles show numbers; two samples give the
// processor figure.
void sampleLaptop(test::HomeWatchers& watchers, std::int64_t free) {
    using platform::ProcessorTicks;
    // Processor ticks are running totals, so one reading says nothing about the load. Between the
    // two samples user grows by 30, system by 10 and idle by 60, which is 40 busy ticks out of
    // 100.
    test::SettableReadings::State state{
        .ticks = std::vector<ProcessorTicks>{{.user = 100, .system = 50, .idle = 850, .nice = 0}},
        .memory =
            platform::MemoryReading{.totalBytes = 16 * test::GiB, .usedBytes = 9 * test::GiB + test::GiB / 2},
        .disk = platform::DiskReading{.totalBytes = 494'384'795'648, .availableBytes = free},
        .battery = platform::BatteryReading{.percent = 76, .onExternalPower = false},
        .network = platform::NetworkTotals{.receivedBytes = 1'000'000, .sentBytes = 100'000}};
    watchers.readings->set(state);
    QCoro::waitFor(watchers.monitor->refreshAll(true));
    // Only the ticks change for the second sample; memory, disk, battery and network totals stay
    // as they were. Since both samples are taken on every call, a later call ends on the same
    // 100-tick step and differs only in the free disk space.
    state.ticks = std::vector<ProcessorTicks>{{.user = 130, .system = 60, .idle = 910, .nice = 0}};
    watchers.readings->set(state);
    QCoro::waitFor(watchers.monitor->refreshAll(true));
}

// Hands the three services and a recording workspace to the screens made
// while it lives.
class HomeScreenServices {
public:
    // Hands over plain pointers; the caller keeps ownership, so the scanner and the watchers must
    // be declared before this object and outlive it.
    HomeScreenServices(DiskScannerService* scanner, test::HomeWatchers& watchers) {
        setAppServices({.scanner = scanner,
                        .monitor = watchers.monitor.get(),
                        .guardian = watchers.guardian.get(),
                        .updater = {}});
        Workspace::setInstance(&workspace);
        Navigation::setInstance(&navigation);
    }
    // Clears the process-wide pointers before the workspace and navigation members are destroyed,
    // so nothing made later can reach them.
    ~HomeScreenServices() {
        setAppServices({});
        Workspace::setInstance(nullptr);
        Navigation::setInstance(nullptr);
    }
    // A copy would clear the shared instances when it died, while the first object was still in
    // use.
    HomeScreenServices(const HomeScreenServices&) = delete;
    HomeScreenServices& operator=(const HomeScreenServices&) = delete;

    // Public so that tests can read what the screen did, such as the section a shortcut opened.
    test::RecordingWorkspace workspace;
    Navigation navigation{nullptr};
};

// The first-run button starts the analysis: the card leaves while it runs
// and the disk button takes over; a shortcut opens its section; leaving the
// screen clears the dashboard mark.
TEST(HomeScreen, FirstRunAnalysisShortcutsAndLeaving) {
    test::HomeServices services;
    HomeScreenServices shared(services.scanner.get(), *services.watchers);
    test::QmlWarnings warnings;
    {
        // The inner block ends the screen's life before the dashboard mark is read again, while
        // the warnings collector outlives it and also covers loading and teardown.
        test::ScreenWindow screen(kHomeScreen, QSize(1000, 900));
        ASSERT_TRUE(screen.root()) << screen.error.toStdString();
        EXPECT_TRUE(services.monitor->isDashboardActive());
        QQuickItem* firstRun = screen.find("firstRunCard");
        ASSERT_NE(firstRun, nullptr);
        EXPECT_TRUE(firstRun->isVisible());
        EXPECT_EQ(screen.findAll("metricTile").size(), 4);
        // A fatal check, unlike the tile count, because the second shortcut is indexed below.
        ASSERT_EQ(screen.findAll("toolShortcut").size(), 6);

        QQuickItem* start = screen.find("firstRunAnalyzeButton");
        ASSERT_NE(start, nullptr);
        screen.click(start);
        // The click only starts the analysis; the scan date appears once it has ended. The run
        // count then shows that one click started exactly one run.
        ASSERT_TRUE(test::waitFor([&] { return services.scanner->lastScanDate().has_value(); }, 10'000));
        EXPECT_EQ(services.engine.runs().size(), 1u);
        screen.settle();
        // Reads the pointer found before the click, so the test relies on the card being hidden
        // rather than destroyed.
        EXPECT_FALSE(firstRun->isVisible());
        EXPECT_EQ(screen.find("diskAnalyzeButton")->property("text").toString(), "Analisar de novo");

        screen.click(screen.findAll("toolShortcut").at(1));
        EXPECT_EQ(shared.navigation.section(), Navigation::Duplicates);
    }
    EXPECT_FALSE(services.monitor->isDashboardActive());
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// Return presses the focused button of the home screen; only with the focus
// on no button does it run the card's default action ("Analisar agora"
// before the first analysis, "Limpar agora" after one).
TEST(HomeScreen, ReturnPressesTheFocusedButtonBeforeTheDefaultAction) {
    // The possible results exclude each other. Every case checks all of them, so a Return that
    // both pressed the button and ran the default action would fail.
    enum class Ran { opensDuplicates, analyses, opensReview };
    struct Case {
        const char* focus;  // an objectName; empty: no control
        bool analysed;
        Ran ran;
    };
    const Case cases[] = {
        {"toolShortcut", false, Ran::opensDuplicates},
        {"firstRunAnalyzeButton", false, Ran::analyses},
        {"", false, Ran::analyses},
        {"toolShortcut", true, Ran::opensDuplicates},
        {"cleanNowButton", true, Ran::opensReview},
        {"", true, Ran::opensReview},
    };
    // An analysis finds one cache the plan offers.
    const auto oneCache = [](const StorageAnalysisRun&) {
        StorageFinding cache;
        cache.url = "/home/al/.cache/pip";
        cache.title = "Cache";
        cache.category = JunkCategory::userCaches;
        // A complete measurement, a candidate disposition, a category and an identity together
        // make the finding one the cleanup can offer.
        cache.measurement = {.allocatedBytes = 300'000'000, .logicalBytes = 300'000'000, .complete = true};
        cache.disposition = StorageDisposition::candidate;
        cache.identity = FileIdentity{.device = 1, .inode = 42, .stamp = 7};
        StorageReport report;
        report.findings = {cache};
        return report;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "focus on \"" << c.focus << "\"" << (c.analysed ? " after an analysis" : ""));
        test::HomeServices services(oneCache);
        DiskScannerService& scanner = *services.scanner;
        // The analysis and the trash scan finish before the screen exists, so it opens in its
        // state after an analysis.
        if (c.analysed) {
            QCoro::waitFor(scanner.analyzeStorage(false));
            QCoro::waitFor(scanner.scanTrash(true));
        }
        HomeScreenServices shared(&scanner, *services.watchers);
        test::ScreenWindow screen(kHomeScreen, QSize(1000, 1400));
        ASSERT_TRUE(screen.root()) << screen.error.toStdString();
        screen.window()->requestActivate();
        // Key focus needs an active window, so the key press must wait for the activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.window(), tidvane::test::scaled(5000)));
        // "toolShortcut" is the one name here starting with 't', and its second item opens the
        // duplicates; other names take their first match. value() gives null when there are too
        // few matches, which the next check reports. An empty name puts the focus on the root
        // rectangle, which is no button.
        QQuickItem* control = *c.focus
                                  ? screen.findAll(QString::fromUtf8(c.focus)).value(*c.focus == 't' ? 1 : 0)
                                  : screen.root();
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        control->forceActiveFocus(Qt::TabFocusReason);
        // Created after the analysis above, so it counts only scanning changes that follow the key
        // press.
        QSignalSpy analyses(&scanner, &DiskScannerService::isScanningJunkChanged);
        QTest::keyClick(screen.window(), Qt::Key_Return);
        screen.settle(100);

        EXPECT_EQ(shared.navigation.section() == Navigation::Duplicates, c.ran == Ran::opensDuplicates);
        EXPECT_EQ(scanner.cleanupRequest().has_value(), c.ran == Ran::opensReview);
        EXPECT_EQ(analyses.count() > 0, c.ran == Ran::analyses);
        // An analysis started by Return may still be running; it must end before this round's
        // services are destroyed. In the other cases the wait is over at once.
        ASSERT_TRUE(test::waitFor([&] { return !scanner.isScanningJunk(); }, 30'000));
    }
}

// The main states in both palettes, for people to look at.
TEST(HomeScreen, Screenshots) {
    test::HomeServices services;
    HomeScreenServices shared(services.scanner.get(), *services.watchers);
    sampleLaptop(*services.watchers, 231'000'000'000);
    QString error;
    const QSize size(1040, 900);

    auto images = test::renderQmlInBothPalettes(QStringLiteral("home-first-run"), kHomeScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // Stages a running analysis without starting one. The laptop readings sampled above still
    // apply, and the progress stands at 12 of 40 roots.
    services.scanner->setIsScanningJunk(true);
    services.scanner->setScanProgress(ScanProgress{.path = "/home/al/.cache/pip",
                                                   .entries = 48'210,
                                                   .completedRoots = 12,
                                                   .totalRoots = 40,
                                                   .phase = std::nullopt});
    images = test::renderQmlInBothPalettes(QStringLiteral("home-analysing"), kHomeScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    services.scanner->setIsScanningJunk(false);
    // With the scanner idle again and an analysis date set, the next two pictures no longer show
    // the first-run state.
    services.scanner->setLastScanDate(test::fixedNow());

    sampleLaptop(*services.watchers, 11 * test::GiB);
    images = test::renderQmlInBothPalettes(QStringLiteral("home-low"), kHomeScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // 3 GiB is under the 5 GiB floor of the critical status, whereas the 11 GiB above is over it.
    sampleLaptop(*services.watchers, 3 * test::GiB);
    images = test::renderQmlInBothPalettes(QStringLiteral("home-critical"), kHomeScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
}

// After a real analysis of the demo home.
TEST(HomeScreen, ScreenshotAfterAnAnalysis) {
    test::DemoHome demo;
    // The analysis runs before the watchers and the screen are made, so the picture shows its
    // finished results.
    demo.analyze();
    test::HomeWatchers watchers(&demo.scanner(), platform::UserDefaults::standard());
    HomeScreenServices shared(&demo.scanner(), watchers);
    sampleLaptop(watchers, 231'000'000'000);
    QString error;
    auto images = test::renderQmlInBothPalettes(QStringLiteral("home-after-analysis"), kHomeScreen,
                                                QSize(1040, 1500), &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
}

}  // namespace
}  // namespace tidvane::ui
