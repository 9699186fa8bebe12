// The settings window as a user meets it: the window the shell opens, its
// tabs, and the controls the rules disable, hide or fill.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include "platform/paths.h"
#include "ui/settings/settings_fixture.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::ScreenWindow;

// The view on its own, without the shell's window around it. `currentTab` is a property of the
// root item, so a test turns to a tab by setting it: 0 monitoring, 1 cleanup, 2 general, 3
// history, 4 updates.
const QByteArray settingsView = R"qml(
import QtQuick
import Tidvane
SettingsView {}
)qml";

class SettingsScreenTest : public ::testing::Test {
protected:
    // Sharing builds the scanner, the guardian and the updater before a test body runs. A test of
    // this class may still change what they hold, but `updateKey` and `updateServer` are read when
    // the updater is made, so changing them in a body would come too late.
    SettingsScreenTest() { services.share(); }

    // The item of `name` inside the tab that shows.
    static QQuickItem* shownItem(const ScreenWindow& screen, const QString& name) {
        // More than one item can carry the same name, so the first one that is on screen wins. The
        // result is null when none shows, and callers check it before reading properties.
        for (QQuickItem* item : screen.findAll(name))
            if (ScreenWindow::shown(item)) return item;
        return nullptr;
    }

    // Declared first and so destroyed last. The window is a local of the test body, so the QML has
    // gone before these services are taken away.
    test::SettingsServices services;
    // Collects QML warnings from before the window is made, so those raised while loading count as
    // well.
    test::QmlWarnings warnings;
};

TEST_F(SettingsScreenTest, OpensOnTheFirstTabAndAStrangeThresholdMarksNoEntry) {
    // Both values are set before the window exists, so this checks what the controls read when
    // they are created, not how they follow a change.
    services.guardian().setLowSpaceThresholdGB(7);  // none of the entries
    services.guardian().setMonitoringEnabled(false);
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    EXPECT_EQ(screen.root()->property("currentTab").toInt(), 0);

    QQuickItem* box = shownItem(screen, QStringLiteral("popUpPickerBox"));
    ASSERT_TRUE(box);
    // -1 is the combo box's "nothing selected". A threshold of 7 must not be rounded to a
    // neighbour such as 5 or 10, which would show the user a value the guardian does not use.
    EXPECT_EQ(box->property("currentIndex").toInt(), -1);
    EXPECT_EQ(box->property("displayText").toString(), QString());

    // Monitoring off: the threshold row and both cleanup switches are disabled.
    EXPECT_FALSE(screen.find(QStringLiteral("thresholdRow"))->isEnabled());
    EXPECT_FALSE(screen.find(QStringLiteral("autoCleanSafeRow"))->isEnabled());
    EXPECT_FALSE(screen.find(QStringLiteral("idleProjectsRow"))->isEnabled());
    // Starting at login does not depend on monitoring, so this row stays usable.
    EXPECT_TRUE(screen.find(QStringLiteral("loginRow"))->isEnabled());

    // Switching monitoring on from the window enables the threshold at once.
    QQuickItem* monitoring = screen.find(QStringLiteral("monitoringRow"));
    // The switches share one object name and are told apart by their row. The match is on the
    // direct parent: if a row's QML wraps its switch in another item, nothing is found and the
    // assertion below stops the test.
    QQuickItem* monitoringSwitch = nullptr;
    for (QQuickItem* item : screen.findAll(QStringLiteral("settingSwitch")))
        if (item->parentItem() == monitoring) monitoringSwitch = item;
    ASSERT_TRUE(monitoringSwitch);
    // A real click, so the whole way is covered: the control, the write to the guardian, and the
    // change coming back to the other rows.
    screen.click(monitoringSwitch);
    EXPECT_TRUE(services.guardian().monitoringEnabled());
    EXPECT_TRUE(screen.find(QStringLiteral("thresholdRow"))->isEnabled());
    EXPECT_TRUE(monitoringSwitch->property("checked").toBool());
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

TEST_F(SettingsScreenTest, TheLoginSwitchFallsBackWhenTheAppIsNotInstalled) {
    // Tall enough that the last card is on screen without scrolling.
    ScreenWindow screen(settingsView, QSize(560, 1000));
    // Without a root item every lookup below would fail, so the test stops here and prints the QML
    // error.
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QQuickItem* login = screen.find(QStringLiteral("loginRow"));
    QQuickItem* loginSwitch = nullptr;
    for (QQuickItem* item : screen.findAll(QStringLiteral("settingSwitch")))
        if (item->parentItem() == login) loginSwitch = item;
    ASSERT_TRUE(loginSwitch);
    // The stored threshold's entry is the one shown.
    EXPECT_EQ(shownItem(screen, QStringLiteral("popUpPickerBox"))->property("displayText").toString(),
              QStringLiteral("15 GB"));
    // The fixture's `packaged` is false by default, so the guardian refuses the change this click
    // asks for.
    screen.click(loginSwitch);
    // The click alone would leave the switch ticked. Unticked means it read the state again after
    // the refusal, instead of keeping what the user pressed.
    EXPECT_FALSE(loginSwitch->property("checked").toBool());
    QQuickItem* message = screen.find(QStringLiteral("loginMessage"));
    EXPECT_TRUE(ScreenWindow::shown(message));
    EXPECT_EQ(QQmlProperty::read(message, QStringLiteral("text")).toString(),
              QStringLiteral("Disponível apenas no aplicativo instalado."));
}

// Linux asks no permission to read the disk: the general tab offers none to
// grant, even when the probe says some area is closed.
TEST_F(SettingsScreenTest, TheGeneralTabOffersNoPermissionToGrant) {
    // Set before the window is made, so that an offer depending on the probe would have its reason
    // to appear.
    services.scanner().setHasFullDiskAccess(false);
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    screen.root()->setProperty("currentTab", 2);
    ScreenWindow::settle();
    // Shows that the general tab really is the one in view. Without it, the two null lookups below
    // could pass on the wrong tab.
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("trashWatcherRow"))));
    // Null means that no such item exists, which is stricter than an item that is present but
    // hidden.
    EXPECT_EQ(screen.find(QStringLiteral("openAccessSettings")), nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("accessExplanation")), nullptr);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

TEST_F(SettingsScreenTest, AddingAndRemovingProtectedFoldersFromTheCleanupTab) {
    const QString home = QString::fromStdString(platform::homeDirectory());
    // The answer the recording workspace gives when the view asks for folders; no real dialog
    // opens.
    services.workspace.chosenFolders = {home + QStringLiteral("/Projetos")};
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    screen.root()->setProperty("currentTab", 1);
    ScreenWindow::settle();
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("noProtectedFolders"))));

    screen.click(screen.find(QStringLiteral("addProtectedFolder")));
    // The guardian stores the full path. The "~" form checked below is for display and must not
    // reach the stored list.
    EXPECT_EQ(services.guardian().excludedPaths(), std::vector<std::string>{(home + "/Projetos").toStdString()});
    ScreenWindow::settle();
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("noProtectedFolders"))));
    // The row has to exist before its path label and its button are looked up, hence an assertion
    // that ends the test.
    ASSERT_EQ(screen.findAll(QStringLiteral("protectedFolderRow")).size(), 1);
    EXPECT_EQ(screen.find(QStringLiteral("protectedFolderPath"))->property("text").toString(),
              QStringLiteral("~/Projetos"));

    // There is one row, so the button found by name can belong to no other folder.
    screen.click(screen.find(QStringLiteral("unprotectButton")));
    EXPECT_TRUE(services.guardian().excludedPaths().empty());
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("noProtectedFolders"))));
}

// Only emptying the Trash records a history entry: the empty history says
// so, and promises nothing of other cleanups.
TEST_F(SettingsScreenTest, TheEmptyHistorySaysWhatIsRecorded) {
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    // The fixture's scanner has been given no cleanup history, so the tab opens in its empty
    // state.
    screen.root()->setProperty("currentTab", 3);
    ScreenWindow::settle();
    QQuickItem* empty = shownItem(screen, QStringLiteral("noHistory"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("description").toString().toStdString(),
              "Cada vez que você esvaziar a Lixeira, o espaço liberado aparecerá aqui.");
}

TEST_F(SettingsScreenTest, TheUpdatesTabShowsTheCardOrTheStatusNeverBoth) {
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    screen.root()->setProperty("currentTab", 4);
    // Set after the window is made: the status row has to appear through the updater's change
    // signal, not because it was there at the start.
    services.updater().setStatusMessage(QStringLiteral("O Tidvane v1.0.0 está atualizado!"));
    ScreenWindow::settle();
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("statusRow"))));
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("updateCard"))));

    // The release notes and the download size are left unset on purpose; the checks further down
    // expect their items to stay hidden.
    AppUpdateInfo info;
    info.version = "1.12.0";
    info.title = "Tidvane 1.12";
    info.htmlURL = "https://updates.example.org/tidvane/1.12.0";
    services.updater().setAvailableUpdate(info);
    services.updater().setDownloading(true);
    // 0.999 is 99.9 percent and is shown as 99%, since the fraction is dropped. Rounding would
    // announce 100% while bytes are still to come.
    services.updater().setDownloadProgress(0.999);
    ScreenWindow::settle();
    // The status message set earlier is still there. The row hides because an available update
    // takes its place, not because the text was cleared.
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("statusRow"))));
    EXPECT_TRUE(ScreenWindow::shown(screen.find(QStringLiteral("updateCard"))));
    EXPECT_EQ(screen.find(QStringLiteral("downloadText"))->property("text").toString(),
              QStringLiteral("Baixando: 99%"));
    // A download in progress blocks both buttons, so that a second install or a check cannot start
    // on top of it.
    EXPECT_FALSE(screen.find(QStringLiteral("installButton"))->isEnabled());
    EXPECT_FALSE(screen.find(QStringLiteral("checkButton"))->isEnabled());
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("releaseNotes"))));
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("updateSize"))));
    // The fixture gives the updater a key by default, so there is no reason to show.
    EXPECT_FALSE(ScreenWindow::shown(screen.find(QStringLiteral("updatesOffReason"))));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// A build without the update key: neither check can be pressed or ticked,
// and the tab says why.
TEST(SettingsScreen, WithoutTheUpdateKeyTheChecksShowDisabledWithTheReason) {
    test::SettingsServices services;
    // Has to come before share(), which makes the updater and with it reads the flag. This is why
    // the test holds services of its own instead of using the fixture class, whose constructor has
    // already shared them.
    services.updateKey = false;
    services.share();
    test::QmlWarnings warnings;
    ScreenWindow screen(settingsView, QSize(560, 520));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    screen.root()->setProperty("currentTab", 4);
    ScreenWindow::settle();
    EXPECT_FALSE(screen.find(QStringLiteral("checkButton"))->isEnabled());
    QQuickItem* box = screen.find(QStringLiteral("autoCheckBox"));
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->property("checked").toBool());
    QQuickItem* reason = screen.find(QStringLiteral("updatesOffReason"));
    EXPECT_TRUE(ScreenWindow::shown(reason));
    // Compares just the start of the sentence; the full text is the view model's and is checked in
    // its own test.
    EXPECT_TRUE(
        reason->property("text").toString().startsWith(QStringLiteral("Atualização automática desligada")));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// The settings next to a shell, as the application has them. The alias lets the test reach the
// `settings` object from the root item.
const QByteArray shellWindow = R"qml(
import QtQuick
import Tidvane
Item {
    property alias settings: settings
    MainShell { id: shell }
    ShellSettings { id: settings; shell: shell }
}
)qml";

TEST_F(SettingsScreenTest, TheShellOpensOneFixedWindowThatStartsOnItsFirstTabEachTime) {
    ScreenWindow screen(shellWindow);
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QObject* settings = screen.root()->property("settings").value<QObject*>();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->property("available").toBool());
    auto* window = qobject_cast<QQuickWindow*>(settings->property("window").value<QObject*>());
    ASSERT_TRUE(window);
    // The window object exists from the start, but hidden and with no content; the view is made
    // when it opens.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(settings->property("content").value<QObject*>(), nullptr);

    // Called by name through the meta-object, since the test has no C++ type for this QML object.
    QMetaObject::invokeMethod(settings, "open");
    ScreenWindow::settle();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(560, 520));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(560, 520));
    EXPECT_EQ(window->maximumSize(), QSize(560, 520));
    QObject* content = settings->property("content").value<QObject*>();
    ASSERT_TRUE(content);
    // Leaves the first tab, so that a second "open" that rebuilt or reset the view would be
    // noticed.
    content->setProperty("currentTab", 3);

    // "Ajustes" again while it is open: the same window and tab, brought forward.
    QMetaObject::invokeMethod(settings, "open");
    ScreenWindow::settle();
    // The same pointer proves that the view was kept, not replaced by another one that happens to
    // be on tab 3.
    EXPECT_EQ(settings->property("content").value<QObject*>(), content);
    EXPECT_EQ(content->property("currentTab").toInt(), 3);

    window->close();
    ScreenWindow::settle();
    // Closing drops the view, so `content` must not be used from here on.
    EXPECT_EQ(settings->property("content").value<QObject*>(), nullptr);
    QMetaObject::invokeMethod(settings, "open");
    ScreenWindow::settle();
    // Judged by its tab and not by its address: a new object may be placed where the old one was,
    // so comparing pointers would prove nothing.
    QObject* reopened = settings->property("content").value<QObject*>();
    ASSERT_TRUE(reopened);
    // Tab 3 was in view at closing; 0 shows that the tab is not carried over to the next opening.
    EXPECT_EQ(reopened->property("currentTab").toInt(), 0);
    window->close();
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

}  // namespace
}  // namespace tidvane::ui
