// The apps of a Linux desktop in the uninstaller: Flatpak apps of both
// installations, AppImages and home programs, their data matched by exact
// identifier, and their uninstall through Flatpak or the Trash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>

#include <algorithm>
#include <map>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "devtools/flatpak_tool.h"
#include "platform/system_tools.h"
#include "platform/trash.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/fake_tool.h"
#include "support/linux_app_fixtures.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

class LinuxAppsTest : public test::ReviewedCleanupTest {
protected:
    LinuxAppsTest() : systemRoot_(files_.makeDir("system-flatpak")), scopedTools_(toolsWithRoots()) {}

    // The machine's own installation and snaps are none of a test's business.
    platform::SystemTools toolsWithRoots() const {
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpakSystemInstallation = systemRoot_;
        tools.snapMounts = files_.path() + "/no-snaps";
        return tools;
    }

    // Two apps whose ids share a prefix, each with data; a system app; an
    // AppImage with and one without a desktop entry; a home program.
    void installEverything() {
        test::deployFlatpak(home(".local/share/flatpak"),
                            {.identifier = "com.google.Chrome", .name = "Google Chrome", .version = "120.0"});
        test::deployFlatpak(home(".local/share/flatpak"),
                            {.identifier = "com.google.ChromeDev", .name = "Chrome Dev", .version = "121.0"});
        test::deployFlatpak(systemRoot_, {.identifier = "org.example.Viewer", .name = "Viewer", .version = ""});
        homeFile(".var/app/com.google.Chrome/config/prefs", std::string(40'000, 'c'));
        homeFile(".var/app/com.google.Chrome/cache/blob", std::string(80'000, 'k'));
        homeFile(".var/app/com.google.ChromeDev/config/prefs", std::string(40'000, 'd'));
        test::writeAppImage(home("Applications/Notes.AppImage"));
        test::writeDesktopEntry(home(".local/share/applications/appimagekit-notes.desktop"), "Notes",
                                home("Applications/Notes.AppImage") + " %U", "Icon=appimagekit-notes\n");
        homeFile(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png", "png");
        test::writeAppImage(home(".local/bin/tool.AppImage"));
        homeFile("opt/editor/editor", "#!/bin/sh\n");
        test::writeDesktopEntry(home(".local/share/applications/editor.desktop"), "Editor", home("opt/editor/editor"));
    }

    static const InstalledApp& appNamed(const std::vector<InstalledApp>& apps, const std::string& identifier) {
        const auto found = std::find_if(apps.begin(), apps.end(),
                                        [&](const InstalledApp& app) { return app.bundleIdentifier == identifier; });
        if (found == apps.end()) throw std::runtime_error("no app " + identifier);
        return *found;
    }

    static std::vector<std::string> relatedPaths(const InstalledApp& app) {
        std::vector<std::string> paths;
        for (const auto& file : app.relatedFiles) paths.push_back(file.url);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    DiskScannerService::AppsAndLeftovers scan() {
        return DiskScannerService::scanAppsAndLeftoversOffMain(home(), {home("Applications-none")});
    }

    std::string systemRoot_;
    platform::ScopedSystemTools scopedTools_;
};

TEST_F(LinuxAppsTest, EachKindOfAppIsListedWithExactlyItsOwnFiles) {
    installEverything();
    const auto found = scan();
    std::set<std::string> identifiers;
    for (const auto& app : found.apps) identifiers.insert(app.bundleIdentifier);
    EXPECT_EQ(identifiers, (std::set<std::string>{"com.google.Chrome", "com.google.ChromeDev", "org.example.Viewer",
                                                  "appimagekit-notes", "appimage.tool.AppImage", "editor"}));

    const InstalledApp& chrome = appNamed(found.apps, "com.google.Chrome");
    EXPECT_EQ(chrome.name, "Google Chrome");
    EXPECT_EQ(chrome.version, "120.0");
    EXPECT_EQ(chrome.bundleURL, home(".local/share/flatpak/app/com.google.Chrome"));
    EXPECT_GT(chrome.appSizeBytes, 0);
    EXPECT_TRUE(chrome.lastUsedDate.has_value());
    EXPECT_EQ(relatedPaths(chrome), (std::vector<std::string>{home(".var/app/com.google.Chrome"),
                                                             home(".var/app/com.google.Chrome/cache")}));
    for (const auto& file : chrome.relatedFiles) {
        EXPECT_TRUE(file.isSelected);
        if (file.url.ends_with("/cache")) {
            EXPECT_EQ(file.kind, LeftoverKind::caches);
            EXPECT_GE(file.sizeBytes, 80'000);
        } else {
            EXPECT_EQ(file.kind, LeftoverKind::data);
            // The data row counts what only it frees: the cache is its own row.
            EXPECT_GE(file.sizeBytes, 40'000);
            EXPECT_LT(file.sizeBytes, 80'000);
        }
    }
    EXPECT_EQ(relatedPaths(appNamed(found.apps, "com.google.ChromeDev")),
              std::vector<std::string>{home(".var/app/com.google.ChromeDev")});

    const InstalledApp& viewer = appNamed(found.apps, "org.example.Viewer");
    EXPECT_EQ(viewer.bundleURL, systemRoot_ + "/app/org.example.Viewer");
    EXPECT_EQ(viewer.version, "stable") << "without metainfo the branch stands for the version";
    EXPECT_TRUE(viewer.relatedFiles.empty());

    const InstalledApp& notes = appNamed(found.apps, "appimagekit-notes");
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(relatedPaths(notes),
              (std::vector<std::string>{home(".local/share/applications/appimagekit-notes.desktop"),
                                        home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}));
    EXPECT_EQ(appNamed(found.apps, "appimage.tool.AppImage").name, "tool");
    EXPECT_TRUE(appNamed(found.apps, "appimage.tool.AppImage").relatedFiles.empty());
    EXPECT_EQ(relatedPaths(appNamed(found.apps, "editor")),
              std::vector<std::string>{home(".local/share/applications/editor.desktop")});

    // Largest total first, whatever the kind.
    for (std::size_t i = 1; i < found.apps.size(); ++i)
        EXPECT_GE(found.apps[i - 1].totalSizeBytes(), found.apps[i].totalSizeBytes());
}

TEST_F(LinuxAppsTest, AFlatpakIsOfferedForFlatpakToUninstallWithOnlyItsOwnData) {
    installEverything();
    const auto found = scan();
    auto service = makeService();
    EXPECT_FALSE(QCoro::waitFor(service->uninstallApp(appNamed(found.apps, "com.google.Chrome"))));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest& request = *service->cleanupRequest();
    EXPECT_EQ(request.title, "Desinstalar Google Chrome");
    const auto& findings = std::get<CleanupRequest::Files>(request.target).findings;
    std::set<std::string> offered;
    for (const auto& finding : findings) {
        offered.insert(finding.url);
        EXPECT_EQ(finding.url.find("ChromeDev"), std::string::npos) << "another app's data: " << finding.url;
        EXPECT_TRUE(request.initialSelection.contains(finding.url)) << finding.url;
    }
    EXPECT_EQ(offered, (std::set<std::string>{home(".local/share/flatpak/app/com.google.Chrome"),
                                              home(".var/app/com.google.Chrome")}))
        << "the cache lies in the data folder and is examined with it";
    const auto deployment = std::find_if(findings.begin(), findings.end(), [&](const StorageFinding& finding) {
        return finding.url == home(".local/share/flatpak/app/com.google.Chrome");
    });
    ASSERT_NE(deployment, findings.end());
    EXPECT_EQ(deployment->title, "Google Chrome");
    EXPECT_EQ(deployment->removal, RemovalMethod::flatpakApp("app/com.google.Chrome/x86_64/stable", false))
        << "removed by Flatpak, never through the Trash";
    EXPECT_EQ(deployment->disposition, StorageDisposition::review)
        << "the gate's refusal of the installation is for moving its files, which never happens to a deployment";
}

// The uninstall runs Flatpak first; the app's data follows only when the app is gone.
TEST_F(LinuxAppsTest, TheCleanupUninstallsThroughFlatpakAndKeepsTheDataWhenFlatpakFails) {
    struct Case {
        const char* situation;
        bool system;
        int exitCode;
        bool toolRemoves;  // the fake removes the deployment as flatpak would
        bool uninstalled;
        std::string message;
    };
    const Case cases[] = {
        {"the user's app is uninstalled, its data trashed", false, 0, true, true,
         "Desinstalado pelo Flatpak; não passa pela Lixeira."},
        {"a system app is uninstalled from the system installation", true, 0, true, true,
         "Desinstalado pelo Flatpak; não passa pela Lixeira."},
        {"flatpak refuses: the app and its data stay", false, 1, false, false,
         "O Flatpak não desinstalou o aplicativo: Not authorized"},
        {"flatpak claims success but the app is still there", false, 0, false, false,
         "O Flatpak não confirmou a remoção."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string id = "org.example.App" + std::to_string(++round);
        const std::string installation = c.system ? systemRoot_ : home(".local/share/flatpak");
        const std::string deployment = test::deployFlatpak(installation, {.identifier = id, .name = "App"});
        const std::string data = home(".var/app/" + id);
        homeFile(".var/app/" + id + "/config/settings", std::string(10'000, 's'));
        test::FakeToolBehaviour answer;
        answer.exitCode = c.exitCode;
        answer.stderrText = "error: Not authorized\n";
        if (c.toolRemoves) answer.removesPath = deployment + "/current";
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpak = test::writeFakeTool(files_.makeDir("tools" + std::to_string(round)), "flatpak", answer);
        const platform::ScopedSystemTools scoped(tools);

        auto service = makeService();
        InstalledApp app{.bundleURL = deployment, .name = "App", .bundleIdentifier = id,
                         .relatedFiles = {AppRelatedFile{.url = data, .isSelected = true}}};
        QCoro::waitFor(service->uninstallApp(app));
        ASSERT_TRUE(service->cleanupRequest().has_value());
        const CleanupRequest request = *service->cleanupRequest();
        ASSERT_EQ(request.initialSelection, (std::set<std::string>{deployment, data}));
        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));

        EXPECT_EQ(test::readFakeToolCalls(tools.flatpak),
                  (std::vector<std::vector<std::string>>{{"uninstall", "--noninteractive",
                                                          c.system ? "--system" : "--user", "--",
                                                          "app/" + id + "/x86_64/stable"}}));
        ASSERT_EQ(outcome.rows.size(), 2u);
        const auto& appRow = outcome.rows[0].id == deployment ? outcome.rows[0] : outcome.rows[1];
        const auto& dataRow = outcome.rows[0].id == deployment ? outcome.rows[1] : outcome.rows[0];
        EXPECT_EQ(appRow.success, c.uninstalled);
        EXPECT_EQ(appRow.message, c.message);
        EXPECT_EQ(dataRow.success, c.uninstalled);
        EXPECT_EQ(fs::exists(data), !c.uninstalled);
        if (!c.uninstalled) {
            EXPECT_EQ(dataRow.message, "Mantido: o aplicativo continua instalado.");
        }
        EXPECT_TRUE(fs::exists(deployment + "/x86_64")) << "the tool alone removes a deployment";
    }
}

// An uninstall alone sends nothing to the Trash, so the summary speaks of no
// Trash and offers no Undo.
TEST_F(LinuxAppsTest, AnUninstallAloneIsNotCalledAMoveToTheTrash) {
    const std::string deployment =
        test::deployFlatpak(home(".local/share/flatpak"), {.identifier = "org.example.Only", .name = "Only"});
    test::FakeToolBehaviour answer;
    answer.removesPath = deployment + "/current";
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = test::writeFakeTool(files_.makeDir("tools"), "flatpak", answer);
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    QCoro::waitFor(service->uninstallApp(InstalledApp{.bundleURL = deployment, .name = "Only"}));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();

    const CleanupOutcome outcome =
        QCoro::waitFor(service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_TRUE(outcome.rows[0].success);
    EXPECT_EQ(outcome.note, "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.");
}

TEST_F(LinuxAppsTest, AnAppReplacedSinceTheReviewIsNotUninstalled) {
    const std::string deployment =
        test::deployFlatpak(home(".local/share/flatpak"), {.identifier = "org.example.Moved", .name = "Moved"});
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = test::writeFakeTool(files_.makeDir("tools"), "flatpak");
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    QCoro::waitFor(service->uninstallApp(InstalledApp{.bundleURL = deployment, .name = "Moved"}));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();
    // Another branch became the current one since the review.
    fs::remove(deployment + "/current");
    fs::create_directory_symlink("x86_64/beta", deployment + "/current");

    const CleanupOutcome outcome =
        QCoro::waitFor(service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_FALSE(outcome.rows[0].success);
    EXPECT_EQ(outcome.rows[0].message, "O aplicativo Flatpak mudou desde a revisão; nada foi removido.");
    EXPECT_TRUE(fs::exists(deployment + "/x86_64/stable/0123abcd/metadata"));
    EXPECT_TRUE(test::readFakeToolCalls(tools.flatpak).empty());
}

// What removed apps left, each matched by an exact identifier.
TEST_F(LinuxAppsTest, LeftoversAreTheDataAndLaunchersOfAppsThatAreGone) {
    installEverything();
    homeFile(".var/app/org.example.Gone/config/settings", std::string(400'000, 'g'));
    homeFile(".var/app/org.example.Tiny/config/settings", std::string(1'000, 't'));
    homeFile(".var/app/not-a-flatpak-id/data", std::string(400'000, 'n'));
    test::writeDesktopEntry(home(".local/share/applications/gone.desktop"), "Gone Tool", home("opt/gone/tool"));
    test::writeDesktopEntry(home(".local/share/applications/hidden.desktop"), "Hidden", home("opt/hidden/tool"),
                            "Hidden=true\n");
    test::writeDesktopEntry(home(".config/autostart/sync.desktop"), "Sync", home(".local/bin/sync-daemon"));
    test::writeDesktopEntry(home(".config/autostart/system.desktop"), "System", "/usr/bin/true");
    // Never by a folder's name: a folder named like a removed app stays out.
    homeFile(".config/Gone Tool/settings", std::string(400'000, 'c'));
    const std::string snaps = files_.makeDir("snap-mounts/kept");
    homeFile("snap/kept/common/data", std::string(400'000, 's'));
    homeFile("snap/removed/common/data", std::string(400'000, 'r'));

    const auto names = [](const DiskScannerService::AppsAndLeftovers& found) {
        std::set<std::string> hints;
        for (const auto& group : found.groups) {
            hints.insert(group.identifierHint + " " + group.inferredAppName);
            EXPECT_FALSE(group.isSelected);
            for (const auto& file : group.files) EXPECT_FALSE(file.isSelected);
        }
        return hints;
    };
    platform::SystemTools tools = platform::SystemTools::current();
    tools.snapMounts = files_.path() + "/snap-mounts";
    std::optional<platform::ScopedSystemTools> withSnapMounts(std::in_place, tools);
    const auto withSnaps = scan();
    withSnapMounts.reset();
    EXPECT_EQ(names(withSnaps), (std::set<std::string>{"org.example.Gone Gone", "gone Gone Tool", "sync Sync",
                                                       "removed removed"}));
    for (const auto& group : withSnaps.groups) {
        if (group.identifierHint != "sync") continue;
        ASSERT_EQ(group.files.size(), 1u);
        EXPECT_EQ(group.files[0].url, home(".config/autostart/sync.desktop"));
        EXPECT_EQ(group.files[0].kind, LeftoverKind::startup);
    }
    EXPECT_FALSE(names(scan()).contains("removed removed")) << "without snaps on the system, ~/snap is not read";
}


class FlatpakToolTest : public LinuxAppsTest {
protected:
    // A flatpak that answers `remote-ls` for the user's installation, fails
    // for the system's, and updates or fails as told.
    std::string fakeFlatpak(int updateExitCode) {
        test::FakeToolBehaviour userUpdates{.stdoutText = "com.google.Chrome\t121.0.6167\tflathub\n"
                                                          "org.example.NotListed\t\tflathub\n"
                                                          "--bad\t1\tflathub\n"};
        test::FakeToolBehaviour failing{.exitCode = 1, .stderrText = "error: No remote refs found\n"};
        return test::writeRoutedFakeTool(
            files_.makeDir("flatpak-tool"), "flatpak",
            {{{"remote-ls", "--updates", "--app", "--user"}, userUpdates},
             {{"remote-ls", "--updates", "--app", "--system"}, failing},
             {{"update"}, {.exitCode = updateExitCode, .stderrText = "error: Remote not found\n"}}});
    }
};

// What `flatpak remote-ls` prints differs by version: tabs, or blanks when
// its output is not a terminal's; a header; a remote that publishes no version.
TEST(FlatpakUpdatesParsing, RowsOfEitherLayoutAndNothingThatIsNoAppId) {
    using Update = FlatpakTool::PendingUpdate;
    const struct {
        const char* output;
        std::vector<Update> expected;
    } cases[] = {
        {"Application ID\tVersion\tOrigin\norg.gimp.GIMP\t2.10.38\tflathub\n",
         {{.identifier = "org.gimp.GIMP", .version = "2.10.38", .origin = "flathub"}}},
        {"org.gimp.GIMP\t\tflathub\r\n", {{.identifier = "org.gimp.GIMP", .version = "", .origin = "flathub"}}},
        {"org.gimp.GIMP   2.10.38   flathub\ncom.spotify.Client  flathub\n",
         {{.identifier = "org.gimp.GIMP", .version = "2.10.38", .origin = "flathub"},
          {.identifier = "com.spotify.Client", .version = "", .origin = ""}}},
        {"--user\t1\tflathub\n../etc\t1\tx\n\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlatpakTool::parsePendingUpdates(c.output), c.expected) << c.output;
    }
}

TEST_F(FlatpakToolTest, PendingFlatpakUpdatesAreListedAndInstalledByFlatpak) {
    installEverything();
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = fakeFlatpak(0);
    tools.brew = tools.brewFallback = files_.path() + "/no-brew";
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    service->setInstalledApps(scan().apps);

    QCoro::waitFor(service->scanForAppUpdates());
    EXPECT_TRUE(service->hasAppUpdateSources());
    const auto& updates = service->updatableApps();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].name, "Google Chrome");
    EXPECT_EQ(updates[0].bundleIdentifier, "com.google.Chrome");
    EXPECT_EQ(updates[0].currentVersion, "120.0");
    EXPECT_EQ(updates[0].latestVersion, "121.0.6167");
    EXPECT_EQ(updates[0].source, UpdateSource::flatpak);
    EXPECT_EQ(updates[0].releaseNotes, "Atualização via Flatpak (`flatpak update com.google.Chrome`) do repositório flathub.");
    EXPECT_EQ(updates[1].name, "org.example.NotListed");
    EXPECT_EQ(updates[1].currentVersion, "?");
    EXPECT_EQ(updates[1].latestVersion, "Nova");

    QCoro::waitFor(service->installAppUpdate(updates[0]));
    EXPECT_EQ(service->lastStatusMessage(), "Google Chrome atualizado para 121.0.6167 com sucesso!");
    ASSERT_EQ(service->updatableApps().size(), 1u);
    const auto calls = test::readFakeToolCalls(tools.flatpak);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              (std::vector<std::string>{"update", "--noninteractive", "--user", "--", "com.google.Chrome"}));
}

TEST_F(FlatpakToolTest, AFailedUpdateKeepsTheRowAndSaysWhy) {
    installEverything();
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = fakeFlatpak(1);
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    service->setInstalledApps(scan().apps);
    QCoro::waitFor(service->scanForAppUpdates());
    ASSERT_EQ(service->updatableApps().size(), 2u);
    QCoro::waitFor(service->installAppUpdate(service->updatableApps()[0]));
    EXPECT_EQ(service->lastStatusMessage(), "O Flatpak não atualizou o aplicativo: Remote not found");
    EXPECT_EQ(service->updatableApps().size(), 2u);
}

TEST_F(FlatpakToolTest, WithoutAnySourceTheCheckSaysSo) {
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = files_.path() + "/no-flatpak";
    tools.brew = tools.brewFallback = files_.path() + "/no-brew";
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    service->setInstalledApps({InstalledApp{.bundleURL = home("Applications/x.AppImage"), .name = "X"}});
    QCoro::waitFor(service->scanForAppUpdates());
    EXPECT_TRUE(service->updatableApps().empty());
    EXPECT_FALSE(service->hasAppUpdateSources());
}

TEST_F(LinuxAppsTest, ADroppedAppImageOrLauncherIsInspectedAsItsApp) {
    installEverything();
    auto service = makeService();
    const auto dropped = QCoro::waitFor(service->inspectDroppedApp(home("Applications/Notes.AppImage")));
    ASSERT_TRUE(dropped.has_value());
    ASSERT_EQ(service->installedApps().size(), 1u);
    const InstalledApp& notes = service->installedApps()[0];
    EXPECT_EQ(notes.id, *dropped);
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(relatedPaths(notes),
              (std::vector<std::string>{home(".local/share/applications/appimagekit-notes.desktop"),
                                        home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}));
    EXPECT_EQ(service->lastStatusMessage(), "Notes carregado via Drag & Drop (2 arquivos relacionados).");
    // Its launcher stands for the same row; a Flatpak's exported entry for the Flatpak.
    EXPECT_EQ(QCoro::waitFor(service->inspectDroppedApp(home(".local/share/applications/appimagekit-notes.desktop"))),
              dropped);
    const auto chrome = QCoro::waitFor(service->inspectDroppedApp(
        home(".local/share/flatpak/app/com.google.Chrome/current/active/export/share/applications/"
             "com.google.Chrome.desktop")));
    ASSERT_TRUE(chrome.has_value());
    EXPECT_EQ(service->installedApps()[0].bundleIdentifier, "com.google.Chrome");
    EXPECT_EQ(service->installedApps().size(), 2u);

    EXPECT_FALSE(QCoro::waitFor(service->inspectDroppedApp(homeFile("Documents/nota.txt", "texto"))).has_value());
    EXPECT_EQ(service->lastStatusMessage(),
              "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador.");
}

TEST_F(LinuxAppsTest, AnAppImageOrALauncherInTheTrashRaisesAnAlertForWhatItLeft) {
    installEverything();
    auto trash = std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    context.trash = trash;
    const std::string notes = trash->trashItem(home("Applications/Notes.AppImage"));
    // A launcher of a Flatpak app that is gone, whose data stays.
    homeFile(".var/app/org.example.Gone/config/settings", std::string(20'000, 'g'));
    const std::string launcher = trash->trashItem(test::writeDesktopEntry(
        home(".local/share/applications/org.example.Gone.desktop"), "Gone", "/usr/bin/flatpak run org.example.Gone",
        "X-Flatpak=org.example.Gone\n"));
    // The launcher of an installed Flatpak: its data is the app's own.
    trash->trashItem(test::writeDesktopEntry(home(".local/share/applications/com.google.Chrome.desktop"), "Chrome",
                                             "/usr/bin/flatpak run com.google.Chrome", "X-Flatpak=com.google.Chrome\n"));
    trash->trashItem(homeFile("Documents/plain.txt", "texto"));
    auto service = makeService();
    QCoro::waitFor(service->scanTrash(true));

    std::map<std::string, std::vector<std::string>> alerts;
    for (const auto& alert : service->trashedAppAlerts()) {
        std::vector<std::string> files;
        for (const auto& file : alert.leftoverFiles) files.push_back(file.url);
        std::sort(files.begin(), files.end());
        alerts[alert.trashedAppURL + " " + alert.appName] = files;
    }
    EXPECT_EQ(alerts, (std::map<std::string, std::vector<std::string>>{
                          {notes + " Notes",
                           {home(".local/share/applications/appimagekit-notes.desktop"),
                            home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}},
                          {launcher + " Gone", {home(".var/app/org.example.Gone")}},
                      }));
}

}  // namespace
}  // namespace tidvane
