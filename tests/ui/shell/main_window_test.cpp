#include <QDir>
#include <QPainter>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/user_defaults.h"
#include "ui/screenshot.h"
#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "ui/support/private_bus.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/shell/menu_bar_label.h"
#include "ui/shell/single_instance.h"
#include "ui/shell/tray_icon.h"

#include "ui/support/app_window.h"

namespace tidvane::ui {
namespace {

constexpr std::int64_t GiB = std::int64_t{1} << 30;

using test::findItem;

class MainWindowTest : public test::AppWindowTest {
protected:
    QObject* screen(QQuickWindow* window) {
        auto* channelScreen = findItem(window->contentItem(), QStringLiteral("channelScreen"));
        return channelScreen ? channelScreen->property("screen").value<QObject*>() : nullptr;
    }
};

TEST_F(MainWindowTest, EachSectionGetsAFreshScreenAndClosingOnlyHides) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QPointer<QObject> home = screen(window);
    ASSERT_FALSE(home.isNull());
    navigation.setChannel(SorvikChannel::trash);
    QPointer<QObject> trash = screen(window);
    ASSERT_FALSE(trash.isNull());
    EXPECT_NE(trash.data(), home.data());
    // The inventory from two sections: a new screen each time, too.
    navigation.setChannel(SorvikChannel::developerStorage);
    QPointer<QObject> inventory = screen(window);
    navigation.setChannel(SorvikChannel::systemJunk);
    EXPECT_NE(screen(window), inventory.data());
    navigation.setChannel(SorvikChannel::home);
    EXPECT_NE(screen(window), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(trash.isNull(), 2000);  // the left screen is gone

    // Closing hides the window; the app and the selection live on.
    navigation.setChannel(SorvikChannel::history);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_FALSE(engine->rootObjects().isEmpty());
    window->show();
    EXPECT_EQ(navigation.channel(), SorvikChannel::history);
    EXPECT_NE(screen(window), nullptr);
}

// A review request published while the window is closed brings it forward.
TEST_F(MainWindowTest, AReviewRequestShowsTheWindowFirst) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();
    ASSERT_FALSE(window->isVisible());

    demo.scanner().reviewRecommended();
    ASSERT_TRUE(demo.scanner().cleanupRequest().has_value());
    EXPECT_TRUE(window->isVisible());
    auto* review = findItem(window->contentItem(), QStringLiteral("shellReview"));
    ASSERT_NE(review, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(review->property("sheet").value<QObject*>() != nullptr, 10000);
    QObject* sheet = review->property("sheet").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), 10000);
    // Closing the sheet sets the request back to none.
    QMetaObject::invokeMethod(sheet, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!demo.scanner().cleanupRequest().has_value(), 10000);
}

// The window's start and the app's launch both start the guardian; only the
// first start analyses at launch.
TEST_F(MainWindowTest, TheGuardianStartsOnce) {
    demo.guardian().setAutoScanOnLaunch(true);
    int analyses = 0;
    QObject::connect(&demo.scanner(), &DiskScannerService::isScanningJunkChanged, &demo.scanner(), [&] {
        if (demo.scanner().isScanningJunk()) ++analyses;
    });
    demo.guardian().start();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();
    window->show();  // a reopened window runs its start again
    QTRY_VERIFY_WITH_TIMEOUT(analyses >= 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!demo.scanner().isScanningJunk(), 60000);
    QTest::qWait(1500);
    EXPECT_EQ(analyses, 1);
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindow) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
    SingleInstance first(bus.connect(QStringLiteral("first")));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(bus.connect(QStringLiteral("second")));
    EXPECT_EQ(second.claim(), SingleInstance::Claim::running);
    // The second start blocks on its call; here it runs on a thread of its
    // own so that the first (this thread) can answer.
    QDBusConnection third = bus.connect(QStringLiteral("third"));
    std::atomic<int> answered{-1};
    std::thread asking([&] { answered = SingleInstance::askRunningToShow(third) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load() != -1, 6000);
    asking.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(shown.count(), 1);

    SingleInstance withoutBus{QDBusConnection(QStringLiteral("none"))};
    EXPECT_EQ(withoutBus.claim(), SingleInstance::Claim::unavailable);
}

// The tray draws the symbol again only when it changes; the texts go to the tooltip.
TEST(TrayIcon, RedrawsOnlyANewSymbol) {
    test::DemoHome demo;
    demo.guardian().setShowDiskInMenuBar(true);
    demo.guardian().setLowSpaceThresholdGB(1);
    const qint64 free = demo.monitor().diskFreeBytes();
    ASSERT_GT(free, GiB);  // the build machine has more than 1 GiB free
    MenuBarLabel label(&demo.monitor(), &demo.guardian());
    TrayIcon tray(&label);
    EXPECT_EQ(tray.drawCount(), 1);
    EXPECT_EQ(tray.toolTip(), label.text() + QLatin1Char('\n') + label.accessibleName());
    EXPECT_EQ(tray.contextMenu().actions().first()->text().toStdString(), "Abrir Tidvane");
    EXPECT_EQ(tray.contextMenu().actions().last()->text().toStdString(), "Sair");

    demo.guardian().setShowDiskInMenuBar(false);  // new text, same symbol
    EXPECT_EQ(tray.drawCount(), 1);
    EXPECT_TRUE(tray.toolTip().contains(QStringLiteral("processador em")));
    demo.guardian().setLowSpaceThresholdGB(free / GiB + 2);
    EXPECT_EQ(tray.drawCount(), 2);
    demo.guardian().setLowSpaceThresholdGB(free / GiB + 3);  // still low
    EXPECT_EQ(tray.drawCount(), 2);

    // A click asks for the popover; the menu's first entry for the window.
    QSignalSpy popover(&tray, &TrayIcon::popoverRequested);
    QSignalSpy open(&tray, &TrayIcon::openRequested);
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::Trigger);
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(popover.count(), 1);
    EXPECT_EQ(open.count(), 0);
    tray.contextMenu().actions().first()->trigger();
    EXPECT_EQ(open.count(), 1);

    // Both symbols, for people to look at.
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    for (const auto& [name, symbol, color] :
         {std::tuple{"tray-icon-normal", "sparkles", QColor(Qt::white)},
          std::tuple{"tray-icon-low-space", "exclamationmark.triangle.fill", QColor(Qt::white)}}) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x2b, 0x2b, 0x2d));
        QPainter painter(&image);
        painter.drawImage(8, 8, TrayIcon::drawSymbol(QString::fromLatin1(symbol), 48, color));
        painter.end();
        EXPECT_TRUE(test::hasContent(image));
        image.save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/%1.png").arg(QString::fromLatin1(name)));
    }
}

// The main window as a user sees it, in both palettes: fresh, after an
// analysis (badges), with low space, while an update downloads, with a long
// status message, and with the review sheet open.
TEST_F(MainWindowTest, Screenshots) {
    const QByteArray qml = "import Tidvane\nMain {}";
    const QSize size(1120, 760);
    QString error;
    auto shoot = [&](const char* name) {
        const auto images = test::renderQmlInBothPalettes(QString::fromLatin1(name), qml, size, &error);
        EXPECT_TRUE(test::hasContent(images.light)) << name << ": " << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark)) << name << ": " << error.toStdString();
    };
    shoot("main-window-fresh");

    demo.analyze();
    shoot("main-window-badges");

    demo.guardian().setLowSpaceThresholdGB(demo.monitor().diskFreeBytes() / GiB + 2);
    shoot("main-window-low-space");
    demo.guardian().setLowSpaceThresholdGB(1);

    AppUpdateInfo update;
    update.version = "1.4.0";
    updater->setAvailableUpdate(update);
    updater->setDownloading(true);
    navigation.setChannel(SorvikChannel::appUpdater);
    shoot("main-window-update-downloading");
    updater->setAvailableUpdate(std::nullopt);
    updater->setDownloading(false);
    navigation.setChannel(SorvikChannel::home);

    demo.scanner().setLastStatusMessage(
        "Limpeza concluída: 12 itens foram para a Lixeira e 3,2 GB foram liberados.\n"
        "Alguns itens foram mantidos porque estavam em uso por apps abertos.\n"
        "Para removê-los, feche os apps e analise de novo.\n"
        "O histórico guarda o recibo de cada item, e a Lixeira permite desfazer.\n"
        "Esta quinta linha não aparece.");
    shoot("main-window-status");
    demo.scanner().setLastStatusMessage(std::nullopt);

    demo.scanner().reviewRecommended();
    shoot("main-window-review");
}

}  // namespace
}  // namespace tidvane::ui
