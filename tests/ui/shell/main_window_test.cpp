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
#include <cstdlib>
#include <tuple>
#include <utility>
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

// What a text item lays out. A menu entry's label is a mnemonic label: its
// `text` is what it was given, and the text it draws (the mnemonic marks
// taken out, "&&" drawn as "&") is the one of the text item it is made on.
QString laidOutText(QQuickItem* item) {
    for (const QMetaObject* type = item->metaObject(); type; type = type->superClass()) {
        if (qstrcmp(type->className(), "QQuickText") == 0)
            return type->property(type->indexOfProperty("text")).read(item).toString();
    }
    return {};
}

// The text a menu entry draws: the first text item's under the entry's content.
QString drawnText(QQuickItem* item) {
    if (!item) return {};
    if (item->inherits("QQuickText")) return laidOutText(item);
    for (QQuickItem* child : item->childItems()) {
        const QString text = drawnText(child);
        if (!text.isEmpty()) return text;
    }
    return {};
}

QStringList drawnEntries(QObject* menu) {
    QStringList texts;
    if (!menu) return texts;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        texts << drawnText(entry ? entry->property("contentItem").value<QQuickItem*>() : nullptr);
    }
    return texts;
}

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

// Titles holding "&" are drawn with it, not with a blank underlined in its place.
TEST_F(MainWindowTest, MenusDrawAnAmpersandAsItIs) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    const QStringList navigate = drawnEntries(window->findChild<QObject*>(QStringLiteral("navigateMenu")));
    EXPECT_EQ(navigate.size(), 12);
    EXPECT_TRUE(navigate.contains(QStringLiteral("Dev, IA & Projetos"))) << navigate.join(" | ").toStdString();
    EXPECT_TRUE(navigate.contains(QStringLiteral("Inicialização & Daemons"))) << navigate.join(" | ").toStdString();
    EXPECT_EQ(drawnEntries(window->findChild<QObject*>(QStringLiteral("moreToolsMenu"))),
              QStringList({"Inventário completo", "Atualizador de Apps", "Inicialização & Daemons"}));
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

// A run that only shows the window (a picture, a first-frame report) starts
// no guardian and so no analysis at launch.
TEST_F(MainWindowTest, AWindowThatOnlyShowsItselfStartsNoWork) {
    demo.guardian().setAutoScanOnLaunch(true);
    int analyses = 0;
    QObject::connect(&demo.scanner(), &DiskScannerService::isScanningJunkChanged, &demo.scanner(), [&] {
        if (demo.scanner().isScanningJunk()) ++analyses;
    });
    AppServices services = appServices();
    services.startsWork = false;
    setAppServices(services);
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();
    window->show();  // a reopened window runs its start again
    QTest::qWait(1500);
    EXPECT_EQ(analyses, 0);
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

// The tray draws its icon again only when the symbol or the badge changes;
// the texts go to the tooltip as well.
TEST(TrayIcon, RedrawsOnlyANewSymbolOrBadge) {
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

    demo.guardian().setShowDiskInMenuBar(false);  // the processor's text: a new badge
    EXPECT_EQ(tray.drawCount(), 2);
    EXPECT_TRUE(tray.toolTip().contains(QStringLiteral("processador em")));
    demo.guardian().setShowDiskInMenuBar(true);
    EXPECT_EQ(tray.drawCount(), 3);
    demo.guardian().setLowSpaceThresholdGB(free / GiB + 2);  // the warning symbol
    EXPECT_EQ(tray.drawCount(), 4);
    demo.guardian().setLowSpaceThresholdGB(free / GiB + 3);  // still low, same text
    EXPECT_EQ(tray.drawCount(), 4);

    // A click asks for the popover; the menu's first entry for the window.
    QSignalSpy popover(&tray, &TrayIcon::popoverRequested);
    QSignalSpy open(&tray, &TrayIcon::openRequested);
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::Trigger);
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(popover.count(), 1);
    EXPECT_EQ(open.count(), 0);
    tray.contextMenu().actions().first()->trigger();
    EXPECT_EQ(open.count(), 1);
}

TEST(TrayIcon, TheBadgeIsTheLabelsTextShortened) {
    const std::pair<const char*, const char*> cases[] = {
        {"42 GB", "42G"}, {"2,5 GB", "2,5G"}, {"400 MB", "400M"}, {"12%", "12%"}, {"", ""},
    };
    for (const auto& [text, badge] : cases)
        EXPECT_EQ(TrayIcon::badgeText(QString::fromUtf8(text)).toStdString(), badge) << text;
}

// The icon reads on a dark and on a light panel alike: on each, some of its
// pixels stand out from the panel. Written out for people to look at.
TEST(TrayIcon, ReadsOnDarkAndLightPanels) {
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    const QColor panels[] = {QColor(0x1e, 0x1e, 0x1e), QColor(0xf0, 0xf0, 0xf0)};
    for (const auto& [name, symbol, badge] :
         {std::tuple{"tray-icon-normal", "sparkles", "42G"},
          std::tuple{"tray-icon-low-space", "exclamationmark.triangle.fill", "3,5G"},
          std::tuple{"tray-icon-processor", "sparkles", "12%"}}) {
        QImage sheet(2 * 80, 80, QImage::Format_ARGB32_Premultiplied);
        QPainter sheetPainter(&sheet);
        for (int i = 0; i < 2; ++i) {
            QImage panel(24, 24, QImage::Format_ARGB32_Premultiplied);
            panel.fill(panels[i]);
            QPainter painter(&panel);
            painter.drawImage(0, 0, TrayIcon::drawIcon(QString::fromLatin1(symbol), QString::fromLatin1(badge), 24));
            painter.end();
            int standingOut = 0;
            for (int y = 0; y < panel.height(); ++y)
                for (int x = 0; x < panel.width(); ++x) {
                    const QColor pixel = panel.pixelColor(x, y);
                    standingOut += std::abs(pixel.lightness() - panels[i].lightness()) > 100;
                }
            EXPECT_GT(standingOut, 20) << name << " on panel " << i;
            sheetPainter.fillRect(i * 80, 0, 80, 80, panels[i]);
            sheetPainter.drawImage(i * 80 + 8, 8, TrayIcon::drawIcon(QString::fromLatin1(symbol), QString::fromLatin1(badge), 64));
        }
        sheetPainter.end();
        sheet.save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/%1.png").arg(QString::fromLatin1(name)));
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
