#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/user_defaults.h"
#include "ui/screenshot.h"
#include "services/support/demo_home.h"
#include "services/updater/self_updater_service.h"
#include "ui/support/private_bus.h"
#include "ui/components/symbol_table.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/review/review_sheet_model.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_bar_label.h"
#include "ui/shell/single_instance.h"
#include "ui/shell/tray_icon.h"

#include "support/scoped_env.h"
#include "ui/support/app_environment.h"
#include "ui/support/app_window.h"
#include "support/byte_units.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace tidvane::ui {
namespace {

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

// The title a menu entry draws, as laid out (its check mark and shortcut are
// texts of their own).
QString drawnText(QQuickItem* entry) {
    QQuickItem* title = entry ? test::findItem(entry, QStringLiteral("menuEntryTitle")) : nullptr;
    return title ? laidOutText(title) : QString();
}

QStringList drawnEntries(QObject* menu) {
    QStringList texts;
    if (!menu) return texts;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        texts << drawnText(entry);
    }
    return texts;
}

class MainWindowTest : public test::AppWindowTest {};

TEST_F(MainWindowTest, EachSectionGetsAFreshScreenAndClosingOnlyHides) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));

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
    EXPECT_TRUE(test::waitFor([&] { return trash.isNull(); }, 2000)) << "the left screen lives on";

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

// "Navegar" lists the sections as the sidebar does, top to bottom, and
// titles holding "&" are drawn with it, not with a blank underlined in its place.
TEST_F(MainWindowTest, MenusFollowTheSidebarAndDrawAnAmpersandAsItIs) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(drawnEntries(window->findChild<QObject*>(QStringLiteral("navigateMenu"))),
              QStringList({"Visão geral", "Dev, IA & Projetos", "Lixeira", "Histórico", "Mapa do Disco",
                           "Grandes e Antigos", "Arquivos Duplicados", "Desinstalador", "Restos de Apps",
                           "Inventário completo", "Atualizador de Apps", "Inicialização & Serviços"}));
    EXPECT_EQ(drawnEntries(window->findChild<QObject*>(QStringLiteral("moreToolsMenu"))),
              QStringList({"Inventário completo", "Atualizador de Apps", "Inicialização & Serviços"}));
}

// A review request published while the window is closed brings it forward.
TEST_F(MainWindowTest, AReviewRequestShowsTheWindowFirst) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    window->close();
    ASSERT_FALSE(window->isVisible());

    QObject* sheet = openRecommendedReview(window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(sheet, nullptr);
    // Closing the sheet sets the request back to none.
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(test::waitFor([&] { return !demo.scanner().cleanupRequest().has_value(); }, 10000))
        << "closing the sheet leaves the request";
}

// Bringing the window forward for a review keeps the state the user gave it:
// a maximized window stays maximized and keeps its size; a minimized one
// comes back.
TEST_F(MainWindowTest, AReviewKeepsTheWindowsStateAndSize) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    window->showMaximized();
    ASSERT_TRUE(test::waitFor([&] { return window->windowStates().testFlag(Qt::WindowMaximized); }, 2000));
    QTest::qWait(100);
    const QSize maximized = window->size();

    QObject* sheet = openRecommendedReview(window);
    ASSERT_NE(sheet, nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized) << "the sheet made the window normal";
    EXPECT_EQ(window->size(), maximized);
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(test::waitFor([&] { return !demo.scanner().cleanupRequest().has_value(); }, 10000))
        << "closing the sheet leaves the request";

    // Minimized by the desktop, which keeps the maximized state under it.
    window->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    demo.scanner().reviewRecommended();
    ASSERT_TRUE(demo.scanner().cleanupRequest().has_value());
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized)
        << "a review waits unseen in a minimized window";
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    EXPECT_TRUE(window->isVisible());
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    window->close();
    window->show();  // a reopened window runs its start again
    ASSERT_TRUE(test::waitFor([&] { return analyses >= 1; }, 20000)) << "no analysis at launch";
    ASSERT_TRUE(test::waitFor([&] { return !demo.scanner().isScanningJunk(); }, 60000));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    window->close();
    window->show();  // a reopened window runs its start again
    QTest::qWait(1500);
    EXPECT_EQ(analyses, 0);
}

// The keyboard alone: Tab draws the ring, Up and Down walk the sidebar
// across both of its lists, and the focus follows the selection.
TEST_F(MainWindowTest, TheSidebarFollowsTheArrowKeys) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));

    QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem* focused = window->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    auto* ring = focused->findChild<QQuickItem*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr) << "the first control Tab reaches has no focus ring";
    EXPECT_TRUE(ring->isVisible());

    auto* primary = test::findItem(window->contentItem(), QStringLiteral("primarySections"));
    ASSERT_NE(primary, nullptr);
    QVariant found;
    QMetaObject::invokeMethod(primary, "focusSection", Q_RETURN_ARG(QVariant, found),
                              Q_ARG(QVariant, rawValue(SorvikChannel::home)));
    ASSERT_TRUE(found.toBool());
    const std::vector<std::pair<Qt::Key, SorvikChannel>> steps{
        {Qt::Key_Down, SorvikChannel::devAndAI}, {Qt::Key_Down, SorvikChannel::trash},
        {Qt::Key_Down, SorvikChannel::history},  {Qt::Key_Down, SorvikChannel::diskMap},
        {Qt::Key_Up, SorvikChannel::history},    {Qt::Key_Up, SorvikChannel::trash}};
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(window, key);
        EXPECT_EQ(navigation.channel(), expected);
        ASSERT_NE(window->activeFocusItem(), nullptr);
        EXPECT_EQ(window->activeFocusItem()->property("section").toInt(), rawValue(expected))
            << "the focus stayed behind";
    }
    // A click on another row selects it without drawing a ring there.
    QQuickItem* trash = window->activeFocusItem();
    QMetaObject::invokeMethod(primary, "focusSection", Q_RETURN_ARG(QVariant, found),
                              Q_ARG(QVariant, rawValue(SorvikChannel::home)));
    QQuickItem* home = window->activeFocusItem();
    QMetaObject::invokeMethod(primary, "focusSection", Q_RETURN_ARG(QVariant, found),
                              Q_ARG(QVariant, rawValue(SorvikChannel::trash)));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      home->mapToScene(QPointF(20, home->height() / 2)).toPoint());
    EXPECT_EQ(navigation.channel(), SorvikChannel::home);
    EXPECT_FALSE(home->findChild<QQuickItem*>(QStringLiteral("focusRing"))->isVisible());
    EXPECT_FALSE(trash->findChild<QQuickItem*>(QStringLiteral("focusRing"))->isVisible());
}

// The uninstaller by keyboard alone: from its sidebar row, Tab goes on
// through the sidebar, then through the screen in reading order (the
// header's button, the search, the order, the apps, the detail) before it
// reaches the sidebar again, and every stop draws its focus ring.
TEST_F(MainWindowTest, TabWalksTheUninstallerInReadingOrderAndShowsEachStop) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    navigation.setChannel(SorvikChannel::uninstaller);
    ASSERT_TRUE(test::waitFor(
        [&] { return test::findItem(window->contentItem(), QStringLiteral("appRow")) != nullptr; }, 60000))
        << "the uninstaller lists no app";

    QVariant found;
    for (const auto* list : {"primarySections", "exploreSections"}) {
        auto* sections = test::findItem(window->contentItem(), QString::fromLatin1(list));
        ASSERT_NE(sections, nullptr) << list;
        QMetaObject::invokeMethod(sections, "focusSection", Q_RETURN_ARG(QVariant, found),
                                  Q_ARG(QVariant, rawValue(SorvikChannel::uninstaller)));
        if (found.toBool()) break;
    }
    ASSERT_TRUE(found.toBool());
    const auto inSidebar = [&](QQuickItem* item) {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (QString::fromLatin1(up->metaObject()->className()).startsWith(QStringLiteral("ShellSidebar")))
                return true;
        }
        return false;
    };
    const auto ringShown = [&](QQuickItem* item) {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            for (auto* ring : up->findChildren<QQuickItem*>(QStringLiteral("focusRing"))) {
                if (ring->isVisible() && (ring->property("target").value<QQuickItem*>() == item)) return true;
            }
            if (up == window->contentItem()) break;
        }
        return false;
    };
    QStringList stops;
    bool leftSidebar = false;
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        const QString name = focused->property("text").toString().isEmpty()
                                 ? focused->objectName() + "/" + QString::fromLatin1(focused->metaObject()->className())
                                 : focused->property("text").toString();
        stops << (inSidebar(focused) ? "S:" : "C:") + name + (ringShown(focused) ? "" : " (no ring)");
        if (!inSidebar(focused)) leftSidebar = true;
        if (leftSidebar && inSidebar(focused)) break;
    }
    const QString walk = stops.join(QStringLiteral(" → "));
    EXPECT_FALSE(walk.contains(QStringLiteral("(no ring)"))) << walk.toStdString();
    // The content's stops, from the first to the return to the sidebar, in reading order.
    QStringList content;
    for (const auto& stop : stops) {
        if (stop.startsWith(QStringLiteral("C:"))) content << stop.mid(2);
    }
    const auto at = [&](const QString& start) {
        for (int i = 0; i < content.size(); ++i) {
            if (content[i].startsWith(start)) return i;
        }
        return -1;
    };
    const std::vector<QString> order{QStringLiteral("Atualizar Lista"), QStringLiteral("searchField"),
                                     QStringLiteral("Tamanho"), QStringLiteral("appRow"),
                                     QStringLiteral("Revisar desinstalação")};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_GE(at(order[i]), 0) << order[i].toStdString() << " is no stop: " << walk.toStdString();
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i])) << walk.toStdString();
        }
    }
    EXPECT_TRUE(stops.back().startsWith(QStringLiteral("S:"))) << "the walk ends in the sidebar: " << walk.toStdString();
    const auto firstContent = std::find_if(stops.begin(), stops.end(),
                                           [](const QString& stop) { return stop.startsWith(QStringLiteral("C:")); });
    EXPECT_TRUE(std::all_of(firstContent, stops.end() - 1,
                            [](const QString& stop) { return stop.startsWith(QStringLiteral("C:")); }))
        << "the sidebar came back in the middle of the content: " << walk.toStdString();
}

TEST_F(MainWindowTest, EscapeAndCtrlWCloseTheSettings) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    auto* settings = window->findChild<QQuickWindow*>(QStringLiteral("settingsWindow"));
    ASSERT_NE(settings, nullptr);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        SCOPED_TRACE(keys.toString().toStdString());
        QMetaObject::invokeMethod(window, "openSettings");
        ASSERT_TRUE(settings->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings, tidvane::test::scaled(5000)));
        // With a control of the window focused, too: the key reaches the window.
        QTest::keyClick(settings, Qt::Key_Tab);
        QTest::keySequence(settings, keys);
        EXPECT_FALSE(settings->isVisible());
    }
}

// The menu bar answers the desktop's keys: F10 opens the first menu, Alt and
// a title's underlined letter open that menu, and Escape closes it, leaves no
// title lit and gives the keyboard back to the control that had it.
TEST_F(MainWindowTest, TheMenuBarFollowsTheDesktopsKeys) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    QObject* bar = window->property("menuBar").value<QObject*>();
    ASSERT_NE(bar, nullptr);
    std::map<QString, QObject*> menus;
    for (QObject* menu : window->findChildren<QObject*>()) {
        if (menu->inherits("QQuickMenu")) menus[menu->property("title").toString()] = menu;
    }
    ASSERT_TRUE(menus.count(QStringLiteral("&Tidvane")) && menus.count(QStringLiteral("&Navegar")));
    // A sidebar row holds the keyboard before each menu opens.
    const std::function<QQuickItem*(QQuickItem*)> sidebarRow = [&](QQuickItem* item) -> QQuickItem* {
        if (item->inherits("QQuickAbstractButton") && item->property("section").isValid() && item->isVisible())
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = sidebarRow(child)) return found;
        }
        return nullptr;
    };
    QQuickItem* row = sidebarRow(window->contentItem());
    ASSERT_NE(row, nullptr);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* opens;
    };
    const Case cases[] = {
        {Qt::Key_F10, Qt::NoModifier, "&Tidvane"},
        {Qt::Key_N, Qt::AltModifier, "&Navegar"},
        {Qt::Key_T, Qt::AltModifier, "&Tidvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, c.key, c.modifiers);
        QObject* menu = menus[QString::fromUtf8(c.opens)];
        EXPECT_TRUE(tidvane::test::waitFor([&] { return menu->property("opened").toBool(); }, 2000));
        for (const auto& [title, other] : menus) {
            if (other != menu) {
                EXPECT_FALSE(other->property("visible").toBool()) << title.toStdString();
            }
        }
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(tidvane::test::waitFor([&] { return !menu->property("visible").toBool(); }, 2000));
        QTest::qWait(50);
        for (int i = 0; i < bar->property("count").toInt(); ++i) {
            QQuickItem* title = nullptr;
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, i));
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->property("highlighted").toBool())
                << title->property("text").toString().toStdString();
        }
        EXPECT_TRUE(row->hasActiveFocus()) << "the keyboard stays in the menu bar after Escape";
    }
}

// A section chosen from "Navegar" by the keys takes the keyboard to its
// content, not back to the sidebar; the open menu is named by its title and
// its entries are read with their shortcuts.
TEST_F(MainWindowTest, ASectionChosenFromTheMenuTakesTheKeyboard) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    QObject* navigate = window->findChild<QObject*>(QStringLiteral("navigateMenu"));
    ASSERT_NE(navigate, nullptr);
    QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(test::waitFor([&] { return navigate->property("opened").toBool(); }, 2000));
    auto* frame = navigate->property("contentItem").value<QQuickItem*>()->parentItem();
    ASSERT_NE(frame, nullptr);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(frame);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(QAccessible::Name).toStdString(), "Navegar");
    QQuickItem* history = nullptr;
    QQuickItem* trash = nullptr;
    for (int i = 0; i < navigate->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(navigate, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        if (entry && entry->property("shownText").toString() == QStringLiteral("Histórico")) history = entry;
        if (entry && entry->property("shownText").toString() == QStringLiteral("Lixeira")) trash = entry;
    }
    ASSERT_NE(history, nullptr);
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(history);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(QAccessible::Description).toStdString(), "Ctrl+4");
    // Down to the entry, then Return, as a reader user chooses it.
    ASSERT_NE(trash, nullptr);
    for (int i = 0; i < 20 && !trash->property("highlighted").toBool(); ++i) QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(trash->property("highlighted").toBool());
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return navigation.channel() == SorvikChannel::trash; }, 2000));
    QQuickItem* channel = nullptr;
    std::function<QQuickItem*(QQuickItem*)> named = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QStringLiteral("channelScreen")) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = named(child)) return found;
        return nullptr;
    };
    channel = named(window->contentItem());
    ASSERT_NE(channel, nullptr);
    const auto inContent = [&] {
        for (QQuickItem* up = window->activeFocusItem(); up; up = up->parentItem())
            if (up == channel) return true;
        return false;
    };
    EXPECT_TRUE(test::waitFor(inContent, 3000))
        << "the keyboard is not in the section's content but on "
        << (window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className() : "nothing") << " "
        << (window->activeFocusItem() ? window->activeFocusItem()->property("text").toString().toStdString() : "");
}

// Every menu entry shows its shortcut and fits: the menu is as wide as its widest entry.
TEST_F(MainWindowTest, MenusShowTheirShortcutsInFull) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    std::map<std::string, std::string> shortcuts;
    int menus = 0;
    for (QObject* menu : window->findChildren<QObject*>()) {
        if (!menu->inherits("QQuickMenu")) continue;
        const QString title = menu->property("title").toString();
        if (title != QStringLiteral("&Tidvane") && title != QStringLiteral("&Navegar")) continue;
        ++menus;
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(test::waitFor([&] { return menu->property("opened").toBool(); }, 2000))
            << title.toStdString() << " does not open";
        const double menuWidth = menu->property("availableWidth").toDouble();
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            ASSERT_NE(entry, nullptr);
            const QString text = entry->property("shownText").toString();
            if (text.isEmpty()) continue;  // a separator
            shortcuts[text.toStdString()] = entry->property("shortcutText").toString().toStdString();
            EXPECT_GE(menuWidth + 0.5, entry->implicitWidth()) << text.toStdString() << " is cut";
        }
        QMetaObject::invokeMethod(menu, "close");
    }
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(shortcuts["Analisar agora"], "Ctrl+R");
    EXPECT_EQ(shortcuts["Limpar o recomendado…"], "Ctrl+Return");
    EXPECT_EQ(shortcuts["Ajustes…"], "Ctrl+,");
    EXPECT_EQ(shortcuts["Visão geral"], "Ctrl+1");
    EXPECT_EQ(shortcuts["Histórico"], "Ctrl+4");
    EXPECT_EQ(shortcuts["Restos de Apps"], "Ctrl+9");
    EXPECT_EQ(shortcuts["Inicialização & Serviços"], "");
}

// Ctrl and a digit open the sidebar's row of that number, counted from the top.
TEST_F(MainWindowTest, CtrlAndADigitOpenTheSidebarsRows) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    using enum SorvikChannel;
    const std::pair<const char*, SorvikChannel> cases[] = {
        {"Ctrl+2", devAndAI},  {"Ctrl+4", history}, {"Ctrl+5", diskMap},
        {"Ctrl+9", leftovers}, {"Ctrl+1", home},
    };
    for (const auto& [keys, expected] : cases) {
        QTest::keySequence(window, QKeySequence(QString::fromLatin1(keys)));
        EXPECT_EQ(navigation.channel(), expected) << keys;
    }
}

// The settings open as a dialog of the main window: tied to it, over its
// middle, and never past the screen's edge, even from a window low on it.
TEST_F(MainWindowTest, SettingsOpenCentredOverTheWindowAndOnScreen) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    auto* settings = window->findChild<QQuickWindow*>(QStringLiteral("settingsWindow"));
    ASSERT_NE(settings, nullptr);
    const QRect screen = window->screen()->availableGeometry();
    window->resize(window->minimumSize());
    struct Case {
        QPoint windowAt;
        bool centred;
        const char* fault;
    };
    for (const Case& c : {Case{screen.topLeft(), true, "the settings open away from the window"},
                          Case{screen.topLeft() + QPoint(0, screen.height() / 2), false,
                               "the settings open partly below the screen"}}) {
        SCOPED_TRACE(c.fault);
        window->setPosition(c.windowAt);
        QMetaObject::invokeMethod(window, "openSettings");
        ASSERT_TRUE(settings->isVisible());
        EXPECT_EQ(settings->transientParent(), window);
        const QRect placed = settings->geometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        if (c.centred) {
            EXPECT_LE((placed.center() - window->geometry().center()).manhattanLength(), 2)
                << placed.x() << "," << placed.y();
        }
        settings->close();
    }
}

// The smallest window tiles to half of a 1920-pixel screen with a usual frame
// (borders of 8 pixels, a title bar of 38) and fits a 1366 × 768 laptop under
// a top bar of 32 and a panel of 48 pixels.
TEST_F(MainWindowTest, TheSmallestWindowTilesToHalfAScreenAndFitsALaptop) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    const QSize smallest = window->minimumSize();
    EXPECT_LE(smallest.width() + 2 * 8, 940);
    EXPECT_LE(smallest.height() + 38 + 8, 768 - 32 - 48);
}

// Whether `text` is cut on purpose: the line of a MiddleTruncatedText (a path
// or an identifier), or a name that gives way at its start or in its middle
// (a folder's name in the Disk Map), never one cut off at its end.
bool shortensOnPurpose(QQuickItem* text) {
    QQuickItem* parent = text->parentItem();
    if (parent && QByteArray(parent->metaObject()->className()).startsWith("MiddleTruncatedText"))
        return true;
    const int elide = text->property("elide").toInt();
    return elide == Qt::ElideLeft || elide == Qt::ElideMiddle;
}

// What a person would see as broken in a screen: text cut short where the
// layout had room (anything but a path or an identifier cut in its middle, or
// a row of a list: a subtitle cut inside a word, say), or a part of the
// screen beyond the window's edge.
void collectLayoutFaults(QQuickItem* item, const QRectF& clip, const QRectF& window, bool inList,
                         std::vector<std::string>& faults, const QRectF& list = {}) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF shown = rect.intersected(clip);
    const auto name = [&] {
        const QString text = item->property("text").toString();
        return (text.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') +
                                     item->objectName()
                               : QLatin1Char('"') + text.left(60) + QLatin1Char('"'))
            .toStdString();
    };
    if (!shown.isEmpty() && !window.adjusted(-1, -1, 1, 1).contains(shown)) {
        faults.push_back(name() + " reaches past the window's edge");
    }
    // A layout whose items need more width than it has lets them run past
    // its edge (and past the screen's margin) before they reach the window's.
    QQuickItem* parent = item->parentItem();
    if (!shown.isEmpty() && !inList && parent && parent->inherits("QQuickLayout")) {
        const QRectF row = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
        if (shown.right() > row.right() + 1 || shown.left() < row.left() - 1) {
            faults.push_back(name() + " runs past the edge of its layout");
        }
    }
    if (item->inherits("QQuickText") && item->property("truncated").toBool() && !shown.isEmpty() && !inList &&
        !shortensOnPurpose(item)) {
        faults.push_back(name() + " is cut short");
    }
    // A row of a list scrolls up and down, never sideways: a button it pushes
    // past the list's side is out of reach, whether the list clips it or not.
    if (!list.isNull() && item->inherits("QQuickAbstractButton") && item->width() > 0 &&
        rect.right() > list.right() + 1) {
        faults.push_back(name() + " runs past the side of its list");
    }
    const QRectF childClip = item->clip() ? clip.intersected(rect) : clip;
    const bool isList =
        item->inherits("QQuickItemView") && item->property("contentWidth").toReal() <= item->width() + 1;
    const bool childInList = inList || item->inherits("QQuickItemView");
    const QRectF childList = isList && list.isNull() ? rect : list;
    for (QQuickItem* child : item->childItems())
        collectLayoutFaults(child, childClip, window, childInList, faults, childList);
}

// Every section at the smallest window and at the default one, after an
// analysis: nothing is cut or beyond the edge. Each is saved for people to
// look at as fit-<section>-<width>x<height>.png.
TEST_F(MainWindowTest, EveryScreenFitsTheSmallestAndTheDefaultWindow) {
    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    for (const QSize size : {window->minimumSize(), QSize(1120, 760)}) {
        window->resize(size);
        for (SorvikChannel channel : allSorvikChannels()) {
            SCOPED_TRACE(testing::Message() << "section " << rawValue(channel) << " at " << size.width()
                                            << "x" << size.height());
            showSettled(channel);
            if (HasFatalFailure()) return;
            window->grabWindow().save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/fit-%1-%2x%3.png")
                                          .arg(MainShell::screenTypeName(rawValue(channel)))
                                          .arg(size.width())
                                          .arg(size.height()));
            std::vector<std::string> faults;
            collectLayoutFaults(window->contentItem(), QRectF(-1e6, -1e6, 2e6, 2e6),
                                QRectF(QPointF(0, 0), QSizeF(window->size())), false, faults);
            for (const std::string& fault : faults) ADD_FAILURE() << fault;
        }
    }
}

// The help and the version need no desktop: with no display at all they
// print and end well, where the window system's start would fail first.
TEST(CommandLine, HelpAndVersionPrintWithoutADisplay) {
    test::TempDir home;
    const QString root = QString::fromStdString(home.path());
    QProcessEnvironment environment = test::appEnvironmentIn(root);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    struct Case {
        const char* argument;
        const char* printed;  // a pattern of what standard output holds
    };
    for (const Case& c : {Case{"--help", "^Uso: tidvane \\[op"},
                          Case{"--help", "--first-frame-report +Imprime"}, Case{"-h", "--capture <arquivo> "},
                          Case{"--version", "^Tidvane \\d+\\.\\d+\\.\\d+\\n$"},
                          Case{"-v", "^Tidvane \\d+\\.\\d+\\.\\d+\\n$"}}) {
        SCOPED_TRACE(c.argument);
        QProcess app;
        app.setProcessEnvironment(environment);  // no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM
        app.start(QStringLiteral(TIDVANE_APP_BINARY), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(app.waitForFinished(tidvane::test::scaled(15000)));
        const QString output = QString::fromUtf8(app.readAllStandardOutput());
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
        EXPECT_TRUE(output.contains(QRegularExpression(QString::fromLatin1(c.printed))))
            << output.toStdString();
        EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << "printing a text left files in the home";
    }
}

// A mistyped option, or a start with no graphical session to reach, ends
// with one line of ours on standard error and a status that says why, never
// with the window system's abort (status 134 and a hint about reinstalling).
TEST(CommandLine, AMistakeOrNoDisplayEndsWithOneLineOfOurs) {
    test::TempDir home;
    const QString root = QString::fromStdString(home.path());
    const struct {
        const char* situation;
        QStringList arguments;
        std::vector<std::pair<const char*, const char*>> display;  // added to the environment
        int status;
        const char* firstLine;  // a pattern
    } cases[] = {
        {"an unknown option", {"--bogus"}, {}, 2, "^tidvane: opção desconhecida: --bogus$"},
        {"an unknown option with a value", {"--bogus=1"}, {}, 2, "^tidvane: opção desconhecida: --bogus$"},
        {"an unknown option and a display", {"--bogus"}, {{"QT_QPA_PLATFORM", "offscreen"}}, 2,
         "^tidvane: opção desconhecida: --bogus$"},
        {"an unknown one-dash option", {"-x"}, {}, 2, "^tidvane: opção desconhecida: -x$"},
        {"an unknown one-dash option and a display", {"-x"}, {{"QT_QPA_PLATFORM", "offscreen"}}, 2,
         "^tidvane: opção desconhecida: -x$"},
        {"a value missing", {"--capture"}, {}, 2, "^tidvane: falta o <arquivo> depois de --capture\\.$"},
        {"an unknown option beside --version", {"--version", "--bogus"}, {}, 2,
         "^tidvane: opção desconhecida: --bogus$"},
        {"an unknown option beside --help", {"-h", "-x"}, {}, 2, "^tidvane: opção desconhecida: -x$"},
        {"a word the app takes none of", {"foo"}, {}, 2, "^tidvane: argumento desconhecido: foo$"},
        {"a word beside --version", {"--version", "foo"}, {}, 2, "^tidvane: argumento desconhecido: foo$"},
        {"a word after --", {"--", "foo"}, {}, 2, "^tidvane: argumento desconhecido: foo$"},
        {"a word after Qt's own option and its value", {"-platform", "offscreen", "foo"}, {}, 2,
         "^tidvane: argumento desconhecido: foo$"},
        {"no graphical session", {}, {}, 1, "^tidvane: o Tidvane precisa de uma sessão gráfica"},
        {"a display named but not there", {}, {{"DISPLAY", ":65000"}, {"QT_QPA_PLATFORM", "xcb"}}, 1,
         "^tidvane: não foi possível abrir uma janela na sessão gráfica \\(DISPLAY=:65000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        QProcessEnvironment environment = test::appEnvironmentIn(root);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
        for (const auto& [name, value] : c.display)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(TIDVANE_APP_BINARY), c.arguments);
        ASSERT_TRUE(app.waitForFinished(tidvane::test::scaled(15000)));
        const QStringList lines =
            QString::fromUtf8(app.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), c.status) << lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().contains(QRegularExpression(QString::fromUtf8(c.firstLine))))
            << lines.first().toStdString();
        if (c.status == 2) {
            EXPECT_EQ(lines.value(1), QStringLiteral("Use “tidvane --help” para ver as opções."));
        } else if (c.display.empty()) {
            EXPECT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_FALSE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("Reinstalling")));
    }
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
    // Joined either way: the call gives up at its own time limit.
    EXPECT_TRUE(test::waitFor([&] { return answered.load() != -1; }, 6000)) << "the first never answers";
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
    ASSERT_GT(free, test::GiB);  // the build machine has more than 1 GiB free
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
    demo.guardian().setLowSpaceThresholdGB(free / test::GiB + 2);  // the warning symbol
    EXPECT_EQ(tray.drawCount(), 4);
    demo.guardian().setLowSpaceThresholdGB(free / test::GiB + 3);  // still low, same text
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
            painter.drawImage(
                0, 0, TrayIcon::drawIcon(QString::fromLatin1(symbol), QString::fromLatin1(badge), 24));
            painter.end();
            int standingOut = 0;
            for (int y = 0; y < panel.height(); ++y)
                for (int x = 0; x < panel.width(); ++x) {
                    const QColor pixel = panel.pixelColor(x, y);
                    standingOut += std::abs(pixel.lightness() - panels[i].lightness()) > 100;
                }
            EXPECT_GT(standingOut, 20) << name << " on panel " << i;
            sheetPainter.fillRect(i * 80, 0, 80, 80, panels[i]);
            sheetPainter.drawImage(
                i * 80 + 8, 8,
                TrayIcon::drawIcon(QString::fromLatin1(symbol), QString::fromLatin1(badge), 64));
        }
        sheetPainter.end();
        sheet.save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/%1.png").arg(QString::fromLatin1(name)));
    }
}

// The main window as a user sees it, in both palettes: fresh, after an
// analysis (badges), at its smallest size, with low space, while an update
// downloads, with a long status message, and with the review sheet open.
TEST_F(MainWindowTest, Screenshots) {
    const QByteArray qml = "import Tidvane\nMain {}";
    QSize size(1120, 760);
    QString error;
    auto shoot = [&](const char* name) {
        const auto images = test::renderQmlInBothPalettes(QString::fromLatin1(name), qml, size, &error);
        EXPECT_TRUE(test::hasContent(images.light)) << name << ": " << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.dark)) << name << ": " << error.toStdString();
    };
    shoot("main-window-fresh");

    demo.analyze();
    shoot("main-window-badges");
    size = QSize(900, 600);  // the window's minimum
    shoot("main-window-smallest");
    size = QSize(1120, 760);

    // The sections that list what the analysis found in the demo home, tall
    // enough to show its caches and stores. The demo home is the user's home
    // there, as in the app run over it: its tools' folders find their groups.
    std::optional<test::ScopedEnv> demoUser(std::in_place, "HOME", demo.home());
    size = QSize(1120, 5400);
    for (const auto& [channel, name] :
         {std::pair{SorvikChannel::devAndAI, "main-window-developer"},
          std::pair{SorvikChannel::developerStorage, "main-window-inventory"}}) {
        navigation.setChannel(channel);
        shoot(name);
    }
    // The developer screen's heavyweights: the demo's virtual device and what
    // cleaning its boot snapshots frees.
    navigation.setChannel(SorvikChannel::devAndAI);
    size = QSize(1120, 900);
    const auto heavyweights = test::renderQmlInBothPalettes(
        QStringLiteral("main-window-developer-heavyweights"), qml, size, &error, [](QObject* root) {
            auto* model = root->findChild<DevJunkModel*>();
            ASSERT_TRUE(model);
            model->setActiveFilter(QStringLiteral("Pesos pesados"));
            QElapsedTimer settled;
            settled.start();
            while (settled.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        });
    EXPECT_TRUE(test::hasContent(heavyweights.light)) << error.toStdString();
    // Under "Agentes de IA" the model stores' group beside the agents'; under
    // "Recomendados" only what is safe and idle for the idle days; under
    // "Projetos" a project git never held beside those it does. With
    // "Protegidos e em uso" what stays and why: a node_modules git does not
    // ignore, a dataset that is the only copy of its data.
    size = QSize(1120, 1800);
    for (const auto& [pill, name, blocked] :
         {std::tuple{"Agentes de IA", "main-window-developer-ai", false},
          std::tuple{"Recomendados", "main-window-developer-recommended", false},
          std::tuple{"Projetos", "main-window-developer-projects", false},
          std::tuple{"Projetos", "main-window-developer-projects-protected", true},
          std::tuple{"Agentes de IA", "main-window-developer-ai-protected", true}}) {
        const auto filtered = test::renderQmlInBothPalettes(
            QString::fromLatin1(name), qml, size, &error, [pill = pill, blocked = blocked](QObject* root) {
                auto* model = root->findChild<DevJunkModel*>();
                ASSERT_TRUE(model);
                model->setActiveFilter(QString::fromUtf8(pill));
                model->setShowBlocked(blocked);
                QElapsedTimer settled;
                settled.start();
                while (settled.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            });
        EXPECT_TRUE(test::hasContent(filtered.light)) << name << ": " << error.toStdString();
    }
    demoUser.reset();
    navigation.setChannel(SorvikChannel::home);
    size = QSize(1120, 760);

    demo.guardian().setLowSpaceThresholdGB(demo.monitor().diskFreeBytes() / test::GiB + 2);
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

    // The unused Flatpak runtimes' row with its details open: each runtime
    // Flatpak is told to uninstall, with the extensions that go with it.
    const StorageFinding* runtimes =
        demo.scanner().storageReport().findingAt(demo.path(".local/share/flatpak/runtime"));
    ASSERT_NE(runtimes, nullptr);
    demo.scanner().review({*runtimes}, "Arquivos selecionados", {runtimes->url});
    const auto details = test::renderQmlInBothPalettes(
        QStringLiteral("main-window-review-flatpak-runtimes"), qml, size, &error, [](QObject* root) {
            ReviewSheetModel* model = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (model = root->findChild<ReviewSheetModel*>()) != nullptr; }));
            auto* rows = qobject_cast<QAbstractItemModel*>(model->findings());
            ASSERT_TRUE(rows);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() > 0; }));
            QMetaObject::invokeMethod(rows, "toggleExpanded", Q_ARG(int, 0));
        });
    EXPECT_TRUE(test::hasContent(details.light)) << error.toStdString();
}

// At the window's smallest size a section shows at least five rows of its
// list (all of them when it has fewer) once the user scrolls to the first:
// the header, the chips and the tiles above a list give way before the list
// does. Each section is written out in both palettes as it first shows, and
// scrolled to its first row, for people to look at.
TEST_F(MainWindowTest, EverySectionShowsFiveRowsAtTheSmallestSize) {
    struct Section {
        SorvikChannel channel;
        const char* name;
        const char* list;    // its list's objectName; none for a section without one
        QStringList rows;    // the types of its rows; empty: the list's delegates
    };
    // A developer group's header pinned over the list counts as the header it repeats.
    const QStringList devRows{QStringLiteral("DevJunkRow"), QStringLiteral("DevJunkGroupHeader")};
    const std::vector<Section> sections{
        {SorvikChannel::home, "home", nullptr, {}},
        {SorvikChannel::systemJunk, "system-junk", "inventoryList", {}},
        {SorvikChannel::diskMap, "disk-map", "diskMapItems", {}},
        {SorvikChannel::largeAndOld, "large-and-old", "fileList", {}},
        {SorvikChannel::uninstaller, "uninstaller", "appList", {}},
        {SorvikChannel::leftovers, "leftovers", "groupList", {}},
        {SorvikChannel::trash, "trash", "trashList", {}},
        {SorvikChannel::appUpdater, "app-updater", "appList", {}},
        {SorvikChannel::devAndAI, "developer", "devList", devRows},
        {SorvikChannel::startupItems, "startup-items", "startupList", {}},
        {SorvikChannel::duplicates, "duplicates", "groupList", {}},
        {SorvikChannel::developerStorage, "inventory", "inventoryList", {}},
        {SorvikChannel::history, "history", nullptr, {}},
    };
    ASSERT_EQ(sections.size(), allSorvikChannels().size());

    demo.analyze();
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    EXPECT_EQ(window->size(), QSize(900, 600));
    const auto setDark = [&](bool dark) {
        QQmlComponent setter(engine.get());
        setter.setData(QByteArrayLiteral("import QtQml\nimport Tidvane\nQtObject { Component.onCompleted: "
                                         "Theme.dark = ") + (dark ? "true" : "false") + " }",
                       QUrl(QStringLiteral("qrc:/smallest/palette.qml")));
        const std::unique_ptr<QObject> done(setter.create());
        EXPECT_TRUE(done) << setter.errorString().toStdString();
        QTest::qWait(100);
    };
    QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
    const auto typeOf = [](const QQuickItem* item) { return QString::fromLatin1(item->metaObject()->className()); };

    for (const Section& section : sections) {
        SCOPED_TRACE(section.name);
        showSettled(section.channel);
        for (const bool dark : {false, true}) {
            setDark(dark);
            window->grabWindow().save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/smallest-%1-%2.png")
                                          .arg(QLatin1String(section.name), dark ? "dark" : "light"));
        }
        setDark(false);
        if (!section.list) continue;

        auto* screen = qobject_cast<QQuickItem*>(DemoAppWindow::screen(window));
        ASSERT_NE(screen, nullptr);
        QQuickItem* list = test::findItem(screen, QLatin1String(section.list));
        ASSERT_NE(list, nullptr) << "no list";
        if (!list->isVisible()) continue;  // an empty state in its place
        if (list->property("count").toInt() > 0) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 1 /* Beginning */));
            // A header that scrolls with the list gives way to the rows: the
            // first row at the list's top, as the user scrolls to it.
            QQuickItem* first = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
            if (first && list->property("headerItem").value<QQuickItem*>())
                list->setProperty("contentY", first->y());
            QTest::qWait(100);
            window->grabWindow().save(
                QStringLiteral(TIDVANE_SCREENSHOT_DIR "/smallest-%1-first-rows.png").arg(QLatin1String(section.name)));
        }
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).adjusted(-1, -1, 1, 1);
        auto* content = list->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(content, nullptr);
        const QQuickItem* header = list->property("headerItem").value<QQuickItem*>();
        const QQuickItem* footer = list->property("footerItem").value<QQuickItem*>();
        // The item a list keeps for its current row is no row of its own.
        const QQuickItem* highlight = list->property("highlightItem").value<QQuickItem*>();
        int rows = 0;
        int shown = 0;
        std::function<void(QQuickItem*, bool)> count = [&](QQuickItem* item, bool delegate) {
            const bool isRow = section.rows.isEmpty()
                                   ? delegate
                                   : std::any_of(section.rows.begin(), section.rows.end(),
                                                 [&](const QString& type) { return typeOf(item).startsWith(type); });
            if (isRow && item->isVisible() && item->height() > 0) {
                ++rows;
                shown += view.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
                return;
            }
            if (section.rows.isEmpty() || item == header || item == footer) return;
            for (QQuickItem* child : item->childItems()) count(child, false);
        };
        // Rows of a type are looked for beside the list too (a pinned header).
        QQuickItem* holder = section.rows.isEmpty() ? content : list->parentItem();
        for (QQuickItem* child : holder->childItems())
            if (child != header && child != footer && child != highlight) count(child, section.rows.isEmpty());
        EXPECT_GE(shown, std::min(rows, 5))
            << shown << " of " << rows << " rows in a list " << list->height() << " px high";
    }
}

}  // namespace
}  // namespace tidvane::ui
