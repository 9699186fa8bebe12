/*
 * Tests the popover at three levels: the placement arithmetic as a table, a TrayPopover whose real
 * window gets clicks, keys and focus changes, and a MenuBarPopoverModel driven without a window.
 * Heavy samples, focus changes and quits land later through the event loop, so the checks on them
 * poll with a time limit. The window tests share a fixture that publishes the services globally
 * before the window exists and withdraws them after it is gone.
 */
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "services/support/demo_home.h"
#include "support/byte_units.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/menubar/popover_fixture.h"
#include "ui/menubar/tray_popover.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using test::PopoverServices;
using test::SetReadings;

// Beside the icon, away from the edge the tray sits on, and inside the
// screen's available area; at the pointer when the tray gives no geometry.
TEST(TrayPopover, PlacementBesideTheIconInsideTheAvailableArea) {
    struct Case {
        const char* name;
        QRect icon;
        QPoint pointer;
        QSize popover;
        QRect available;
        QPoint expected;
    };
    const QSize popover(320, 400);
    // In the first row the icon's centre is 1800 + 12 = 1812, so a centred popover would start at
    // 1812 - 160 = 1652; the screen allows at most 1920 - 320 = 1600. Its top, 30, is 4 below the
    // icon's lower edge at 2 + 24 = 26. For the bottom panel the area's limit decides: 1040 - 400
    // = 640.
    const Case cases[] = {
        {"top bar, icon at the right: below it, moved left to fit", QRect(1800, 2, 24, 24), {}, popover,
         QRect(0, 28, 1920, 1052), QPoint(1600, 30)},
        {"top bar, icon in the middle: centred under it", QRect(948, 2, 24, 24), {}, popover,
         QRect(0, 28, 1920, 1052), QPoint(800, 30)},
        {"bottom panel: above it, clear of the panel", QRect(900, 1050, 24, 24), {}, popover,
         QRect(0, 0, 1920, 1040), QPoint(752, 640)},
        {"left panel: to its right", QRect(10, 500, 24, 24), {}, popover, QRect(48, 0, 1872, 1080),
         QPoint(48, 312)},
        {"right panel: to its left, clear of the panel", QRect(1880, 500, 24, 24), {}, popover,
         QRect(0, 0, 1872, 1080), QPoint(1552, 312)},
        {"no geometry: at the pointer", QRect(), QPoint(500, 500), popover, QRect(0, 28, 1920, 1052),
         QPoint(500, 500)},
        {"no geometry, pointer in the top bar's corner", QRect(), QPoint(1900, 10), popover,
         QRect(0, 28, 1920, 1052), QPoint(1600, 28)},
        {"no geometry, pointer at the bottom corner", QRect(), QPoint(1900, 1070), popover,
         QRect(0, 28, 1920, 1052), QPoint(1600, 680)},
        {"taller than the screen: its top stays on screen", QRect(948, 2, 24, 24), {}, QSize(320, 2000),
         QRect(0, 28, 1920, 1052), QPoint(800, 28)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayPopover::placement(c.icon, c.pointer, c.popover, c.available), c.expected) << c.name;
    }
}

// Searches depth first and returns the first match, so of several rows with the same button name
// the topmost in child order wins. An item inside a hidden parent counts as not visible and is
// passed over. A null item gives null.
QQuickItem* findVisibleItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    // Walks the visual children rather than the QObject children, since items made by a Repeater
    // or a list view need not be QObject descendants of the item that shows them.
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisibleItem(child, name)) return found;
    }
    return nullptr;
}

// Clicks the item's centre in scene coordinates: an 80 by 30 item at (100, 50) is clicked at (140,
// 65). The short wait then runs the event loop, so queued work that follows the click gets a turn.
// The item must not be null.
void click(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    QTest::qWait(20);
}

// The popover's window as the app makes it, over services set by hand.
class TrayPopoverWindowTest : public ::testing::Test {
protected:
    // The popover member already exists when this body runs, but its window is made on the first
    // click, so the globals and the import path are in place before any QML loads.
    TrayPopoverWindowTest() {
        Workspace::setInstance(&workspace);
        Navigation::setInstance(&services.navigation());
        setAppServices({.scanner = &services.scanner(),
                        .monitor = &services.monitor(),
                        .guardian = &services.guardian(),
                        .updater = &services.updater()});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    ~TrayPopoverWindowTest() override {
        // Goes first, while the services, the globals and the engine its window uses are still
        // there.
        popover.reset();
        setAppServices({});
        Navigation::setInstance(nullptr);
        Workspace::setInstance(nullptr);
    }

    // Id 10 uses twice the memory of id 20, and the quit test relies on it being the first row.
    static SetReadings::State withApps() {
        auto readings = test::desktopReadings();
        readings.applications = {test::runningApp(10, 2 * test::GiB, "Editor"),
                                 test::runningApp(20, test::GiB, "Navegador")};
        return readings;
    }

    // A click on the tray icon; the popover's first show makes its window.
    QQuickWindow* clickIcon() {
        // The empty rectangle stands for a tray without geometry, so the popover is placed from
        // the pointer at (40, 40). This is a toggle: with the popover shown it hides it, and the
        // window returned may then be hidden.
        popover->toggle(QRect(), QPoint(40, 40));
        QTest::qWait(30);
        return popover->window();
    }

    // The order matters: the warnings collector comes first so that it outlives the engine and the
    // popover, and the engine comes before the popover that holds a pointer to it.
    test::QmlWarnings warnings;
    test::RecordingWorkspace workspace;
    PopoverServices services{withApps()};
    QQmlEngine engine;
    std::unique_ptr<TrayPopover> popover = std::make_unique<TrayPopover>(&engine);
};

TEST_F(TrayPopoverWindowTest, AClickTogglesItAndShowingSamplesTheHeavyReadings) {
    EXPECT_EQ(popover->window(), nullptr) << "made on the first click only";
    // Building the services has already read the applications, so the test keeps the count from
    // before the click and looks for growth, not for a value above zero.
    const int applicationReads = services.readings().applicationReads;
    QQuickWindow* window = clickIcon();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(window->width(), 320);
    EXPECT_TRUE(window->flags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(services.monitor().isPopoverActive());
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return services.readings().applicationReads > applicationReads; }, 5000));
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->geometry())) << "inside the screen";

    // The same call as the click on the icon, now on a shown popover, so it hides.
    popover->toggle(QRect(), QPoint(40, 40));
    EXPECT_FALSE(popover->isShown());
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !services.monitor().isPopoverActive(); }, 2000));

    // The click that took the popover's focus arrives after it hid: it stays closed.
    clickIcon();
    EXPECT_FALSE(popover->isShown());
    // Half a second later a click counts as a new one and opens the popover again.
    QTest::qWait(500);
    clickIcon();
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

TEST_F(TrayPopoverWindowTest, EscapeAndALostFocusHideIt) {
    QQuickWindow* window = clickIcon();
    ASSERT_NE(window, nullptr);
    // The key press reaches the popover only once its window is active, and activation comes from
    // the window system at its own pace.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(popover->isShown());
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !services.monitor().isPopoverActive(); }, 2000));

    // Waits until a click is no longer taken for the one that closed the popover.
    QTest::qWait(500);
    clickIcon();
    // Still the pointer from the first click: the popover keeps its window while hidden and shows
    // the same one again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    // A second window that asks for activation takes the focus away, as a click elsewhere on the
    // desktop would.
    QWindow other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !popover->isShown(); }, 2000))
        << "still shown without focus";
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !services.monitor().isPopoverActive(); }, 2000));
}

// "Abrir" hands the main window over and the popover makes way; "Encerrar"
// asks first, in the popover.
TEST_F(TrayPopoverWindowTest, OpenAndEncerrarThroughItsButtons) {
    // A channel set beforehand shows that the open button asks for the window without changing
    // where the user was.
    services.navigation().setChannel(SorvikChannel::trash);
    QQuickWindow* window = clickIcon();
    ASSERT_NE(window, nullptr);
    QSignalSpy windowRequests(popover.get(), &TrayPopover::windowRequested);
    QQuickItem* open = findVisibleItem(window->contentItem(), QStringLiteral("openButton"));
    ASSERT_NE(open, nullptr);
    click(window, open);
    EXPECT_EQ(windowRequests.count(), 1);
    EXPECT_EQ(services.navigation().channel(), SorvikChannel::trash);
    EXPECT_FALSE(popover->isShown());

    QTest::qWait(500);
    clickIcon();
    // The rows appear only when the sample started by showing the popover has landed.
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return findVisibleItem(window->contentItem(), "quitAppButton") != nullptr; }, 5000));
    click(window, findVisibleItem(window->contentItem(), QStringLiteral("quitAppButton")));
    QQuickItem* cancel = nullptr;
    // The lambda stores the item it finds and returns it as the condition, so cancel is not null
    // once the wait succeeds.
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return (cancel = findVisibleItem(window->contentItem(), "alertCancelButton")); }, 2000));
    click(window, cancel);
    // A full sampling round gives a quit that was sent despite the cancel time to be recorded
    // before the list is checked.
    services.settle();
    EXPECT_TRUE(services.readings().quits().empty());
    EXPECT_TRUE(popover->isShown()) << "the dialog lives in the popover";

    // The search returns the first row's button, which belongs to id 10.
    click(window, findVisibleItem(window->contentItem(), QStringLiteral("quitAppButton")));
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return (confirm = findVisibleItem(window->contentItem(), "alertConfirmButton")); }, 2000));
    click(window, confirm);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !services.readings().quits().empty(); }, 5000));
    // Lets the sampling after the quit finish, so the comparison below would also catch a second
    // quit.
    services.settle();
    EXPECT_EQ(services.readings().quits(), std::vector<int>{10}) << "the first row is the largest user";
    EXPECT_TRUE(workspace.calls.isEmpty()) << workspace.calls.join(' ').toStdString();
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// Over the demo home's scanner and guardian: the analyse button awaits the
// analysis, then the quiet Trash listing; the main button before any
// analysis brings the overview forward and starts one.
TEST(MenuBarPopoverRealServices, ShowingAnalysingAndQuitting) {
    test::DemoHome demo;
    test::RecordingWorkspace workspace;
    Workspace::setInstance(&workspace);
    auto readings = test::desktopReadings();
    readings.applications = {test::runningApp(10, 2 * test::GiB, "Editor")};
    // Lends only its monitor and updater to the model; the scanner and guardian come from the demo
    // home. The model is declared after all of them, so it is destroyed before what it points to.
    PopoverServices local(readings);
    Navigation navigation(nullptr);
    // Starts away from home, so the main button's move to the overview can be seen.
    navigation.setChannel(SorvikChannel::history);
    MenuBarPopoverModel model({.scanner = &demo.scanner(),
                               .monitor = &local.monitor(),
                               .guardian = &demo.guardian(),
                               .updater = &local.updater(),
                               .navigation = &navigation});

    const int networkReads = local.readings().networkReads;
    const int applicationReads = local.readings().applicationReads;
    model.shown();
    EXPECT_TRUE(local.monitor().isPopoverActive());
    // Checked without waiting, so showing has to read the network before shown() returns. The
    // totals are nullopt here, but the read is still counted. The applications are read later,
    // hence the wait below.
    EXPECT_GT(local.readings().networkReads, networkReads) << "sampled at once, forced";
    ASSERT_TRUE(
        tidvane::test::waitFor([&] { return local.readings().applicationReads > applicationReads; }, 5000));
    model.hidden();
    EXPECT_FALSE(local.monitor().isPopoverActive());

    EXPECT_EQ(model.mainButtonTitle().toStdString(), "Analisar");
    QSignalSpy window(&model, &MenuBarPopoverModel::windowRequested);
    model.performMainAction();
    EXPECT_EQ(window.count(), 1);
    EXPECT_EQ(navigation.channel(), SorvikChannel::home);
    // The scan has to be marked as running by the time performMainAction() returns; the wait below
    // then sees it end.
    EXPECT_TRUE(demo.scanner().isScanningJunk());
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !demo.scanner().isScanningJunk(); }, 120'000));
    EXPECT_TRUE(demo.scanner().lastScanDate().has_value());
    EXPECT_FALSE(demo.scanner().hasScannedTrash()) << "the main button lists no Trash";

    // Connected only after the first analysis has ended, so the list holds nothing but the steps
    // of analyzeAgain().
    QStringList order;
    QObject::connect(&demo.scanner(), &DiskScannerService::isScanningJunkChanged, &model,
                     [&] { order << (demo.scanner().isScanningJunk() ? "analysis" : "analysed"); });
    QObject::connect(&demo.scanner(), &DiskScannerService::hasScannedTrashChanged, &model, [&] { order << "trash"; });
    // Another channel than home, to show that analysing again does not navigate.
    navigation.setChannel(SorvikChannel::duplicates);
    // Runs the event loop until the coroutine has finished, so the recorded order is complete on
    // the next line.
    QCoro::waitFor(model.analyzeAgain());
    EXPECT_EQ(order, (QStringList{"analysis", "analysed", "trash"}));
    EXPECT_EQ(window.count(), 1) << "analysing again leaves the window alone";
    EXPECT_EQ(navigation.channel(), SorvikChannel::duplicates);
    EXPECT_NE(model.statusText().toStdString(), "Ainda não analisado.");

    // A question that is cancelled must leave nothing behind, which the sampling round in settle()
    // gives time to show.
    model.askToQuit(10);
    model.cancelQuit();
    local.settle();
    EXPECT_TRUE(local.readings().quits().empty());
    model.askToQuit(10);
    // Takes no id: it acts on the application last asked about, so askToQuit() has to come first.
    model.confirmQuit();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !local.readings().quits().empty(); }, 5000));
    local.settle();
    EXPECT_EQ(local.readings().quits(), std::vector<int>{10});
    EXPECT_TRUE(workspace.calls.isEmpty()) << workspace.calls.join(' ').toStdString();
    // The workspace is a local of this test, so the global pointer to it is cleared before it is
    // destroyed.
    Workspace::setInstance(nullptr);
}

}  // namespace
}  // namespace tidvane::ui
