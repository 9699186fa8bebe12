// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QMetaObject>
#include <QQuickItem>
#include <QTest>

#include <memory>

#include "platform/system_tools.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"
#include "services/support/service_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/screenshot.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"
#include "ui/uninstaller/uninstaller_model.h"

namespace tidvane::ui {
namespace {

using test::ScreenServices;

// Apps as a scan finds them on a system with application bundles; on Linux
// the scan finds none, so they are set directly.
std::vector<InstalledApp> appsUnder(const std::string& home) {
    auto file = [&](const std::string& path, LeftoverKind kind, std::int64_t size, bool complete,
                    std::optional<LeftoverCaution> caution = std::nullopt) {
        return AppRelatedFile{.id = platform::Uuid(),
                              .url = home + "/Library/" + path,
                              .kind = kind,
                              .caution = caution,
                              .sizeBytes = size,
                              .sizeIsComplete = complete,
                              .sizeIssues = complete ? std::vector<std::string>{}
                                                     : std::vector<std::string>{"Sem permissão para ler " + home +
                                                                                "/Library/" + path},
                              .isSelected = !caution};
    };
    return {
        InstalledApp{.id = platform::Uuid(),
                     .bundleURL = "/Applications/Editor de Fotos.app",
                     .name = "Editor de Fotos",
                     .bundleIdentifier = "com.example.photoeditor",
                     .version = "5.2.1",
                     .hasAppStoreReceipt = true,
                     .appSizeBytes = 1'840'000'000,
                     .sizeIsComplete = true,
                     .relatedFiles = {file("Application Support/com.example.photoeditor", LeftoverKind::data,
                                           612'000'000, false),
                                      file("Caches/com.example.photoeditor", LeftoverKind::caches, 96'400'000, true),
                                      file("Group Containers/group.com.example.photo", LeftoverKind::data,
                                           48'000'000, true, LeftoverCaution::shared),
                                      file("Preferences/com.example.photoeditor.plist", LeftoverKind::preferences,
                                           12'000, true)}},
        InstalledApp{.id = platform::Uuid(),
                     .bundleURL = home + "/Applications/Gravador.app",
                     .name = "Gravador",
                     .bundleIdentifier = "com.example.recorder",
                     .version = "1.8",
                     .appSizeBytes = 210'000'000,
                     .sizeIsComplete = true,
                     .relatedFiles = {file("Logs/com.example.recorder", LeftoverKind::logs, 3'100'000, true)}},
        InstalledApp{.id = platform::Uuid(),
                     .bundleURL = "/Applications/Notas Rápidas.app",
                     .name = "Notas Rápidas",
                     .bundleIdentifier = "io.example.quicknotes",
                     .version = "3.0",
                     .appSizeBytes = 0,
                     .sizeIsComplete = false},
    };
}

const QByteArray kUninstallerScreen =
    "import QtQuick\nimport Tidvane\nRectangle {\n color: Theme.windowBackground\n"
    " UninstallerChannelView { objectName: \"screen\"; anchors.fill: parent }\n}\n";

QObject* screenIn(QObject* root) { return root->findChild<QObject*>(QStringLiteral("screen")); }

// A row click selects its app; the search narrows the list and its clear
// button empties it; "Encerrar" asks, and only the confirmation quits.
TEST(UninstallerScreen, RowsSearchAndQuitAsAUserWould) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    scanner->setInstalledApps(appsUnder("/home/al"));
    test::RecordingWorkspace workspace;
    workspace.applications = {platform::RunningApplication{
        .id = 77,
        .name = "Gravador",
        .identifier = "com.example.recorder",
        .icon = std::nullopt,
        .memoryBytes = 0,
        .processes = {{77, 1}}}};
    ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;

    test::ScreenWindow screen("import Tidvane\nUninstallerChannelView {}", QSize(1100, 760));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    auto* model = screen.root()->property("viewModel").value<UninstallerModel*>();
    ASSERT_TRUE(model);
    EXPECT_FALSE(scanner->isScanningApps()) << "a listed app needs no first scan";

    auto rows = screen.findAll("appRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(test::ScreenWindow::shown(screen.find("uninstallButton")));
    EXPECT_TRUE(test::ScreenWindow::shown(screen.find("appStoreBadge")));
    EXPECT_EQ(screen.findAll("cautionBadge").size(), 4);  // one per file row, shown for one
    int cautions = 0;
    for (auto* badge : screen.findAll("cautionBadge")) cautions += badge->isVisible() ? 1 : 0;
    EXPECT_EQ(cautions, 1);

    ASSERT_EQ(rows[1]->property("name").toString(), "Gravador");
    screen.click(rows[1]);
    EXPECT_EQ(model->activeName(), "Gravador");
    EXPECT_FALSE(test::ScreenWindow::shown(screen.find("uninstallButton")));
    EXPECT_EQ(screen.find("blockerBadge")->property("text").toString(), "Encerre o app primeiro");
    auto* quit = screen.find("quitButton");
    ASSERT_TRUE(test::ScreenWindow::shown(quit));
    screen.click(quit);
    EXPECT_TRUE(model->quitConfirmationShown());
    EXPECT_TRUE(workspace.calls.isEmpty()) << "nothing is quit before the confirmation";
    auto* confirmation = screen.root()->findChild<QObject*>(QStringLiteral("quitConfirmation"));
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->property("appName").toString(), "Gravador");
    QMetaObject::invokeMethod(confirmation, "confirmClicked");
    test::ScreenWindow::settle();
    EXPECT_EQ(workspace.calls, QStringList{"quit 77"});
    EXPECT_FALSE(model->quitConfirmationShown());

    model->setSearchText(QStringLiteral("notas"));
    test::ScreenWindow::settle();
    EXPECT_EQ(screen.findAll("appRow").size(), 1);
    auto* clear = screen.find("clearSearchButton");
    ASSERT_TRUE(test::ScreenWindow::shown(clear));
    screen.click(clear);
    EXPECT_EQ(model->searchText(), "");
    EXPECT_EQ(screen.findAll("appRow").size(), 3);
    EXPECT_FALSE(test::ScreenWindow::shown(screen.find("clearSearchButton")));

    // The file rows' buttons show their files in the file manager.
    // The search rebuilt the rows: find the one by its name, whatever the order of the items.
    QQuickItem* photos = nullptr;
    for (auto* row : screen.findAll("appRow"))
        if (row->property("name").toString() == "Editor de Fotos") photos = row;
    ASSERT_TRUE(photos);
    screen.click(photos);
    EXPECT_EQ(model->activeName(), "Editor de Fotos");
    workspace.calls.clear();
    const auto reveals = screen.findAll("revealButton");
    ASSERT_EQ(reveals.size(), 4);
    screen.click(reveals[1]);
    EXPECT_EQ(workspace.calls, QStringList{"reveal /home/al/Library/Caches/com.example.photoeditor"});
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// In the room a small window leaves the screen (its detail area, 660 wide)
// the lines under each name wrap between words: none is cut inside one, as
// "org.gimp.G…ão 2.10.38" was.
TEST(UninstallerScreen, SubtitlesWrapInANarrowWindowInsteadOfBeingCut) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    std::vector<InstalledApp> apps = appsUnder("/home/al");
    apps[0].bundleIdentifier = "org.example.EditorDeFotosProfissional";
    apps[2].version = "";  // "versão desconhecida", the longest line under a name
    scanner->setInstalledApps(apps);
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);

    test::ScreenWindow screen(kUninstallerScreen, QSize(660, 560));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QList<QQuickItem*> lines = screen.findAll("appRowDetail");
    ASSERT_EQ(lines.size(), 3);
    lines << screen.find("identifierLine");
    for (QQuickItem* line : lines) {
        ASSERT_NE(line, nullptr);
        SCOPED_TRACE(line->property("text").toString().toStdString());
        EXPECT_FALSE(line->property("truncated").toBool());
        EXPECT_LE(line->property("contentWidth").toDouble(), line->width() + 0.5);
    }
}

TEST(UninstallerScreen, Screenshots) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();
    test::RecordingWorkspace workspace;
    ScreenServices services(&scanner, &workspace);
    const QSize size(1120, 760);
    QString error;

    // No app listed: the first show scans the demo's Flatpak apps, AppImages and
    // the app unpacked into a folder of its own, and the pane asks for a choice.
    auto images = test::renderQmlInBothPalettes("uninstaller-no-app", kUninstallerScreen, size, &error,
                                                test::ScreenReady([&] { return !scanner.isScanningApps(); }));
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    ASSERT_EQ(scanner.installedApps().size(), 8u);

    // A Flatpak app with its data and cache, under the alert for the AppImage in the Trash.
    QCoro::waitFor(scanner.scanTrash(true));
    ASSERT_EQ(scanner.trashedAppAlerts().size(), 1u);
    QString gimp;
    for (const auto& app : scanner.installedApps())
        if (app.name == "GIMP") gimp = QString::fromStdString(app.id.text());
    ASSERT_FALSE(gimp.isEmpty());
    images = test::renderQmlInBothPalettes(
        "uninstaller-linux", kUninstallerScreen, size, &error, [&](QObject* root) {
            screenIn(root)->property("viewModel").value<UninstallerModel*>()->select(gimp);
        });
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // The demo's app named `name`, selected, rendered in the light palette as `file`.
    const auto renderApp = [&](const std::string& name, const char* file) {
        QString id;
        for (const auto& app : scanner.installedApps())
            if (app.name == name) id = QString::fromStdString(app.id.text());
        ASSERT_FALSE(id.isEmpty()) << name;
        const auto shot =
            test::renderQmlInBothPalettes(file, kUninstallerScreen, size, &error, [&](QObject* root) {
                screenIn(root)->property("viewModel").value<UninstallerModel*>()->select(id);
            });
        EXPECT_TRUE(test::hasContent(shot.light)) << error.toStdString();
    };
    // An app unpacked from its archive beside its updater: the program is
    // offered, the folder that holds another program is not.
    renderApp("Telegram Desktop", "uninstaller-tarball");
    // Two programs in one folder of ~/Applications: each is its program file.
    renderApp("Editor de Legendas", "uninstaller-shared-folder");
    // Obsidian with its launcher and its hicolor icon, never the user theme's.
    renderApp("Obsidian", "uninstaller-appimage");
    // The SD card's installation is configured but not mounted: GIMP's data
    // is shown unticked, with why.
    {
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpakInstallationsConfig = demo.path(".demo-system/etc/flatpak/installations.d");
        const platform::ScopedSystemTools withCard(tools);
        QCoro::waitFor(scanner.scanAppsAndLeftovers());
        renderApp("GIMP", "uninstaller-sdcard-away");
    }
    QCoro::waitFor(scanner.scanAppsAndLeftovers());

    scanner.setIsScanningApps(true);
    images = test::renderQmlInBothPalettes("uninstaller-loading", kUninstallerScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    scanner.setIsScanningApps(false);

    // List and detail: an App Store app with a partial size and a shared file, and two alerts.
    scanner.setInstalledApps(appsUnder(demo.home()));
    const auto recorderFiles = scanner.installedApps()[1].relatedFiles;
    scanner.setTrashedAppAlerts(
        {TrashedAppAlert{.id = platform::Uuid(), .appName = "Tradutor", .leftoverFiles = recorderFiles},
         TrashedAppAlert{.id = platform::Uuid(), .appName = "Leitor de PDF", .leftoverFiles = {}}});
    images = test::renderQmlInBothPalettes("uninstaller-list", kUninstallerScreen, size, &error);
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();
    scanner.setTrashedAppAlerts({});

    // A running app, selected: the blocker and "Encerrar".
    workspace.applications = {platform::RunningApplication{
        .id = 77,
        .name = "Gravador",
        .identifier = "com.example.recorder",
        .icon = std::nullopt,
        .memoryBytes = 0,
        .processes = {{77, 1}}}};
    const QString recorder = QString::fromStdString(scanner.installedApps()[1].id.text());
    images = test::renderQmlInBothPalettes(
        "uninstaller-running", kUninstallerScreen, size, &error, [&](QObject* root) {
            auto* model = screenIn(root)->property("viewModel").value<UninstallerModel*>();
            model->select(recorder);
        });
    EXPECT_TRUE(test::hasContent(images.dark)) << error.toStdString();

    // An app without Library files and never measured, with the drop frame over the screen.
    const QString notes = QString::fromStdString(scanner.installedApps()[2].id.text());
    images = test::renderQmlInBothPalettes(
        "uninstaller-drop", kUninstallerScreen, size, &error, [&](QObject* root) {
            auto* screen = screenIn(root);
            screen->property("viewModel").value<UninstallerModel*>()->select(notes);
            screen->setProperty("isDropTargeted", true);
        });
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
}

// A home whose apps all came from the distribution: the scan finds none, and
// the empty list says what it never lists and why.
TEST(UninstallerScreen, WithNoAppToListItSaysWhy) {
    test::TempDir home;
    test::ScopedEnv environment;
    environment.set("XDG_DATA_HOME", home / ".local/share")
        .set("FLATPAK_SYSTEM_DIR", home / "no-system-flatpak")
        .unset("FLATPAK_USER_DIR");
    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    auto scanner = fixture.makeService();
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;
    QString error;
    const auto images =
        test::renderQmlInBothPalettes("uninstaller-none", kUninstallerScreen, QSize(1120, 760), &error,
                                      test::ScreenReady([&] { return !scanner->isScanningApps(); }));
    EXPECT_TRUE(test::hasContent(images.light)) << error.toStdString();
    EXPECT_TRUE(scanner->installedApps().empty());

    test::ScreenWindow screen("import Tidvane\nUninstallerChannelView {}", QSize(1100, 760));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return !scanner->isScanningApps(); }, 30000)) << "the apps' scan never ends";
    test::ScreenWindow::settle();
    QQuickItem* line = screen.find(QStringLiteral("noAppsText"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(test::ScreenWindow::shown(line));
    EXPECT_TRUE(line->property("text").toString().startsWith(QStringLiteral("Pacotes da distribuição")));
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

}  // namespace
}  // namespace tidvane::ui

namespace tidvane::ui {
namespace {

// By keyboard alone through many apps and an app with many files: each Tab
// stop is brought into view where its ring shows (never focused behind a
// list's edge), and the apps are reached in the order the list shows them.
TEST(UninstallerScreen, TabBringsEveryStopOfALongListIntoView) {
    test::ServiceFixture fixture;
    auto scanner = fixture.makeService();
    std::vector<InstalledApp> apps;
    for (int i = 0; i < 30; ++i) {
        InstalledApp app{.id = platform::Uuid(),
                         .bundleURL = "/home/al/Applications/App" + std::to_string(i) + ".AppImage",
                         .name = "App " + std::to_string(100 + i),
                         .bundleIdentifier = "appimage.App" + std::to_string(i),
                         .version = "1.0",
                         .appSizeBytes = 1'000'000'000 - i * 1'000'000,
                         .sizeIsComplete = true};
        for (int f = 0; i == 0 && f < 25; ++f) {
            app.relatedFiles.push_back(AppRelatedFile{.id = platform::Uuid(),
                                                      .url = "/home/al/.config/app0/file" + std::to_string(f),
                                                      .kind = LeftoverKind::data,
                                                      .sizeBytes = 4096,
                                                      .sizeIsComplete = true,
                                                      .isSelected = true});
        }
        apps.push_back(std::move(app));
    }
    scanner->setInstalledApps(apps);
    test::RecordingWorkspace workspace;
    ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;
    test::ScreenWindow screen(kUninstallerScreen, QSize(1120, 700));
    ASSERT_TRUE(screen.root()) << screen.error.toStdString();
    QQuickWindow* window = screen.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    auto* model = screenIn(screen.root())->property("viewModel").value<UninstallerModel*>();
    model->select(QString::fromStdString(apps[0].id.text()));
    screen.settle();
    QQuickItem* search = screen.find(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus(Qt::TabFocusReason);

    QStringList rows;
    int reveals = 0;
    for (int step = 0; step < 80; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        screen.settle(20);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (focused->objectName() == QLatin1String("appRow")) rows << focused->property("name").toString();
        if (focused->objectName() == QLatin1String("revealButton")) ++reveals;
        EXPECT_TRUE(test::ScreenWindow::inSight(focused)) << "step " << step << ": " << focused->objectName().toStdString() << " "
                                     << focused->property("text").toString().toStdString();
        if (focused == search) break;
    }
    QStringList expected;
    for (const auto& app : apps) expected << QString::fromStdString(app.name);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(reveals, 25) << "every file's";
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

}  // namespace
}  // namespace tidvane::ui
