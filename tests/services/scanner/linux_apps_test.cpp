// The apps of a Linux desktop in the uninstaller: Flatpak apps of both
// installations, AppImages and home programs, their data matched by exact
// identifier, and their uninstall through Flatpak or the Trash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "devtools/flatpak_tool.h"
#include "model/cleanup_preferences.h"
#include "model/formatting.h"
#include "platform/system_tools.h"
#include "platform/trash.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/du_bytes.h"
#include "support/fake_tool.h"
#include "support/linux_app_fixtures.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

// Runs the real scanner and cleanup service against a throwaway home, two throwaway Flatpak
// installations and fake flatpak executables. A test lays out apps with installEverything() or the
// deploy helpers, lists them with scan(), then has a service turn an uninstall into a cleanup
// request, which performReviewedCleanup() carries out. The split between request and cleanup
// matters, because several tests change the disk in between to prove that the cleanup judges
// again. The tool paths are global state, so a test that needs a fake tool copies the current set,
// changes it and installs it for its own scope.
class LinuxAppsTest : public test::ReviewedCleanupTest {
protected:
    // Members are initialised in the order they are declared, so systemRoot_ and userRoot_ exist
    // before toolsWithRoots() runs for scopedTools_. Declaring scopedTools_ ahead of systemRoot_
    // would copy a string that is not yet constructed.
    LinuxAppsTest() : systemRoot_(files_.makeDir("system-flatpak")), scopedTools_(toolsWithRoots()) {
        // A developer's own FLATPAK_USER_DIR would take the place of the user installation that
        // userRoot_ expects, so both variables are cleared for the length of a test. One test sets
        // the first again on purpose, for one round.
        flatpakEnv_.unset("FLATPAK_USER_DIR").unset("FLATPAK_SYSTEM_DIR");
    }

    // The machine's own installations and snaps are none of a test's business.
    platform::SystemTools toolsWithRoots() const {
        // Starting from the tools in force keeps the settings not named here; the three lines
        // below replace just what would lead to the real machine.
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpakSystemInstallation = systemRoot_;
        // The folder need not exist. Tests that want a third installation write a .conf file into
        // it, and from then on the scans in that test see it.
        tools.flatpakInstallationsConfig = files_.path() + "/installations.d";
        // No test creates this path. While the mount folder is absent, ~/snap is not read for
        // leftovers, so tests about snaps have to install a path of their own.
        tools.snapMounts = files_.path() + "/no-snaps";
        return tools;
    }

    // Two apps whose ids share a prefix, each with data; a system app; an
    // AppImage with and one without a desktop entry; a home program.
    void installEverything() {
        // The id is a prefix of the next one, com.google.ChromeDev. Matching data by prefix
        // instead of by the whole id would hand one app's folder to the other, and the tests below
        // would see it.
        test::deployFlatpak(userRoot_,
                            {.identifier = "com.google.Chrome", .name = "Google Chrome", .version = "120.0"});
        test::deployFlatpak(userRoot_,
                            {.identifier = "com.google.ChromeDev", .name = "Chrome Dev", .version = "121.0"});
        // The empty version makes the scan fall back to the branch, which the listing test expects
        // to read "stable".
        test::deployFlatpak(systemRoot_,
                            {.identifier = "org.example.Viewer", .name = "Viewer", .version = ""});
        // The sizes are picked to tell rows apart: 40,000 bytes of settings and 80,000 of cache. A
        // data row that wrongly included the cache would come to 120,000 and break the listing
        // test's upper limit of 80,000.
        homeFile(".var/app/com.google.Chrome/config/prefs", std::string(40'000, 'c'));
        homeFile(".var/app/com.google.Chrome/cache/blob", std::string(80'000, 'k'));
        homeFile(".var/app/com.google.ChromeDev/config/prefs", std::string(40'000, 'd'));
        test::writeAppImage(home("Applications/Notes.AppImage"));
        // The name of this entry, without its suffix, becomes the AppImage's identifier, and its
        // Icon= value leads to the png below. The trailing %U checks that the program is still
        // recognised when its command carries arguments.
        test::writeDesktopEntry(home(".local/share/applications/appimagekit-notes.desktop"), "Notes",
                                home("Applications/Notes.AppImage") + " %U", "Icon=appimagekit-notes\n");
        homeFile(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png", "png");
        // With no desktop entry to name it, this one is identified by its file name, as
        // appimage.tool.AppImage, and shown as "tool".
        test::writeAppImage(home(".local/bin/tool.AppImage"));
        // Unpacked from an archive: the folder is the app.
        EXPECT_EQ(::chmod(homeFile("opt/editor/editor", "#!/bin/sh\n").c_str(), 0755), 0);
        // Nearly all of the editor's weight sits beside the executable, so a size of at least
        // 300,000 bytes shows that the folder was measured and not just the program in it.
        homeFile("opt/editor/lib/editor.so", std::string(300'000, 'e'));
        test::writeDesktopEntry(home(".local/share/applications/editor.desktop"), "Editor",
                                home("opt/editor/editor"));
    }

    // Returns a reference into the vector passed in, so the vector has to outlive it. Callers that
    // pass a temporary, as in appNamed(scan().apps, id), must copy the result into a value within
    // the same statement.
    static const InstalledApp& appNamed(const std::vector<InstalledApp>& apps,
                                        const std::string& identifier) {
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& app) {
            return app.bundleIdentifier == identifier;
        });
        // Throwing ends the test with the missing id in the message, where an assertion could not
        // be used because the method returns a value. The test of every installation relies on the
        // throw to check that an app is listed.
        if (found == apps.end()) throw std::runtime_error("no app " + identifier);
        return *found;
    }

    // Sorts the paths, so expected lists must be written in byte order: .config before .local, and
    // applications before icons. Duplicates are kept, which makes a file listed twice fail the
    // comparison.
    static std::vector<std::string> relatedPaths(const InstalledApp& app) {
        std::vector<std::string> paths;
        for (const auto& file : app.relatedFiles) paths.push_back(file.url);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The second argument names a folder that no test creates, so nothing is found through it;
    // what the tests expect lies below home() or in the installations. The call is synchronous and
    // reads the system tools in force at that moment, so a ScopedSystemTools must be in place
    // before it.
    DiskScannerService::AppsAndLeftovers scan() {
        return DiskScannerService::scanAppsAndLeftoversOffMain(home(), {home("Applications-none")});
    }

    // The user's installation, where flatpak keeps it: under $XDG_DATA_HOME.
    const std::string userRoot_ = files_.path() + "/data/flatpak";
    // Has to stay above scopedTools_, whose initialiser reads it.
    std::string systemRoot_;
    // Holds the redirected paths for the whole test. Tests that add a fake flatpak nest a second
    // scope inside this one, starting from SystemTools::current() so that the redirected roots
    // carry over.
    platform::ScopedSystemTools scopedTools_;
    test::ScopedEnv flatpakEnv_;
};

// Lays out one example of each kind and compares the complete set of identifiers and related
// files. Exact sets are used so that an extra row fails the test just as a missing one does.
TEST_F(LinuxAppsTest, EachKindOfAppIsListedWithExactlyItsOwnFiles) {
    installEverything();
    const auto found = scan();
    std::set<std::string> identifiers;
    for (const auto& app : found.apps) identifiers.insert(app.bundleIdentifier);
    // The identifiers come from different places: the Flatpak id, the name of the desktop entry
    // for Notes and the editor, and "appimage." plus the file name for the AppImage without an
    // entry.
    EXPECT_EQ(identifiers,
              (std::set<std::string>{"com.google.Chrome", "com.google.ChromeDev", "org.example.Viewer",
                                     "appimagekit-notes", "appimage.tool.AppImage", "editor"}));

    // This reference points into found, which is why the scan result is kept in a variable for the
    // whole test.
    const InstalledApp& chrome = appNamed(found.apps, "com.google.Chrome");
    EXPECT_EQ(chrome.name, "Google Chrome");
    EXPECT_EQ(chrome.version, "120.0");
    EXPECT_EQ(chrome.bundleURL, userRoot_ + "/app/com.google.Chrome");
    EXPECT_GT(chrome.appSizeBytes, 0);
    EXPECT_TRUE(chrome.lastUsedDate.has_value());
    // The cache lies inside the data folder and still gets a row of its own, so that it can be
    // shown and sized separately.
    EXPECT_EQ(relatedPaths(chrome), (std::vector<std::string>{home(".var/app/com.google.Chrome"),
                                                              home(".var/app/com.google.Chrome/cache")}));
    for (const auto& file : chrome.relatedFiles) {
        EXPECT_TRUE(file.isSelected);
        // The suffix tells the two rows apart. Any row that is not the cache must be the data row,
        // since the path list above has already been compared.
        if (file.url.ends_with("/cache")) {
            EXPECT_EQ(file.kind, LeftoverKind::caches);
            EXPECT_GE(file.sizeBytes, 80'000);
        } else {
            EXPECT_EQ(file.kind, LeftoverKind::data);
            // The data row counts what only it frees: the cache is its own row.
            EXPECT_GE(file.sizeBytes, 40'000);
            // The limits bracket the layout: 40,000 bytes of settings satisfy both, while settings
            // plus cache would give 120,000 and fail here.
            EXPECT_LT(file.sizeBytes, 80'000);
        }
    }
    // Chrome Dev has no cache folder, so a single row is expected, and none of Chrome's paths may
    // appear in it.
    EXPECT_EQ(relatedPaths(appNamed(found.apps, "com.google.ChromeDev")),
              std::vector<std::string>{home(".var/app/com.google.ChromeDev")});

    const InstalledApp& viewer = appNamed(found.apps, "org.example.Viewer");
    EXPECT_EQ(viewer.bundleURL, systemRoot_ + "/app/org.example.Viewer");
    EXPECT_EQ(viewer.version, "stable") << "without metainfo the branch stands for the version";
    // Nothing was written below .var/app for this id, so the list must be empty and not name a
    // folder that does not exist.
    EXPECT_TRUE(viewer.relatedFiles.empty());

    const InstalledApp& notes = appNamed(found.apps, "appimagekit-notes");
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(relatedPaths(notes), (std::vector<std::string>{
                                       home(".local/share/applications/appimagekit-notes.desktop"),
                                       home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}));
    // The second AppImage shares its kind with Notes but has neither entry nor icon, so it must
    // not pick up those of Notes.
    EXPECT_EQ(appNamed(found.apps, "appimage.tool.AppImage").name, "tool");
    EXPECT_TRUE(appNamed(found.apps, "appimage.tool.AppImage").relatedFiles.empty());
    const InstalledApp& editor = appNamed(found.apps, "editor");
    // The app is located through its launcher: the entry starts opt/editor/editor, and the folder
    // holding that program is taken as the app.
    EXPECT_EQ(editor.bundleURL, home("opt/editor"));
    EXPECT_GE(editor.appSizeBytes, 300'000) << "the whole folder counts";
    EXPECT_EQ(relatedPaths(editor),
              std::vector<std::string>{home(".local/share/applications/editor.desktop")});

    // Largest total first, whatever the kind.
    for (std::size_t i = 1; i < found.apps.size(); ++i)
        EXPECT_GE(found.apps[i - 1].totalSizeBytes(), found.apps[i].totalSizeBytes());
}

// Follows a Flatpak app from the list into the review. Nothing is removed here; the test looks at
// what the request offers, what is ticked and by which method the deployment would go.
TEST_F(LinuxAppsTest, AFlatpakIsOfferedForFlatpakToUninstallWithOnlyItsOwnData) {
    installEverything();
    // The id stands between an option and a trailing argument of the command, so the entry can be
    // recognised only by reading the command's parts and not by its beginning or end.
    const std::string autostart =
        test::writeDesktopEntry(home(".config/autostart/com.google.Chrome.desktop"), "Chrome",
                                "/usr/bin/flatpak run --branch=stable com.google.Chrome --no-startup-window");
    const auto found = scan();
    const InstalledApp& chrome = appNamed(found.apps, "com.google.Chrome");
    const auto listed = std::find_if(chrome.relatedFiles.begin(), chrome.relatedFiles.end(),
                                     [&](const AppRelatedFile& file) { return file.url == autostart; });
    ASSERT_NE(listed, chrome.relatedFiles.end()) << "the autostart entry that runs it is its own";
    EXPECT_TRUE(listed->isSelected);
    // The command contains com.google.Chrome, a prefix of this app's id. Chrome Dev must not claim
    // the entry on that ground.
    EXPECT_EQ(relatedPaths(appNamed(found.apps, "com.google.ChromeDev")),
              std::vector<std::string>{home(".var/app/com.google.ChromeDev")});
    // The scan result in found still lists the entry after this. The review made from it must
    // leave out a related file that is no longer there, which the exact set of offered paths
    // confirms.
    fs::remove(autostart);
    auto service = makeService();
    // The result is false although the request was prepared: nothing has been uninstalled yet, and
    // the work continues from cleanupRequest().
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
    // The app has the data folder and the cache as related rows, but the review shows two paths in
    // total, the deployment and the data folder. Offering the nested cache too would count and
    // handle the same files twice.
    EXPECT_EQ(offered, (std::set<std::string>{userRoot_ + "/app/com.google.Chrome",
                                              home(".var/app/com.google.Chrome")}))
        << "the cache lies in the data folder and is examined with it";
    const auto deployment = std::find_if(
        findings.begin(), findings.end(),
        [&](const StorageFinding& finding) { return finding.url == userRoot_ + "/app/com.google.Chrome"; });
    ASSERT_NE(deployment, findings.end());
    EXPECT_EQ(deployment->title, "Google Chrome");
    // The reference spells out kind, id, architecture and branch. Naming the branch keeps the
    // command from reaching another branch of the same app.
    EXPECT_EQ(deployment->removal, RemovalMethod::flatpakApp("app/com.google.Chrome/x86_64/stable", false))
        << "removed by Flatpak, never through the Trash";
    // A protected finding could not be ticked, and then the app could not be uninstalled at all.
    EXPECT_EQ(deployment->disposition, StorageDisposition::review)
        << "the gate's refusal of the installation is for moving its files, which never happens to a "
           "deployment";
}

// An app unpacked from its archive goes to the Trash as its whole folder, with its launcher.
TEST_F(LinuxAppsTest, ATarballAppIsOfferedAsItsWholeFolder) {
    installEverything();
    const auto found = scan();
    auto service = makeService();
    // As for a Flatpak app, false here means that a review was prepared and that nothing has gone
    // yet.
    EXPECT_FALSE(QCoro::waitFor(service->uninstallApp(appNamed(found.apps, "editor"))));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest& request = *service->cleanupRequest();
    std::set<std::string> offered;
    for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings) {
        offered.insert(finding.url);
        EXPECT_TRUE(request.initialSelection.contains(finding.url)) << finding.url;
        // A protected item would be refused by the cleanup, so neither the folder nor its launcher
        // may carry that disposition.
        EXPECT_NE(finding.disposition, StorageDisposition::protected_) << finding.url;
    }
    // The library inside the folder is not offered separately, because it goes with opt/editor as
    // a whole.
    EXPECT_EQ(offered,
              (std::set<std::string>{home("opt/editor"), home(".local/share/applications/editor.desktop")}));
}

// The uninstall runs Flatpak first; the app's data follows only when the app is gone.
TEST_F(LinuxAppsTest, TheCleanupUninstallsThroughFlatpakAndKeepsTheDataWhenFlatpakFails) {
    // A third installation, known to the scanner through its .conf file. The name in the section
    // header, "extra", is what the command must later pass as --installation=extra.
    const std::string extraRoot = files_.makeDir("extra-flatpak");
    files_.writeFile("installations.d/extra.conf", "[Installation \"extra\"]\nPath=" + extraRoot + "\n");
    // One round of the test. exitCode and toolRemoves vary independently, because the outcome
    // depends on both: status 0 with the deployment still in place must not count as an uninstall.
    struct Case {
        const char* situation;
        std::string installation;
        std::string option;  // how the command names the installation
        int exitCode;
        bool toolRemoves;  // the fake removes the deployment as flatpak would
        bool uninstalled;
        std::string message;
    };
    // The first three rounds differ in the installation and so in the option passed. The last two
    // fail in different ways: once flatpak reports an error, once it reports success while the
    // deployment stays.
    const Case cases[] = {
        {"the user's app is uninstalled, its data trashed", userRoot_, "--user", 0, true, true,
         "Desinstalado pelo Flatpak; não passa pela Lixeira."},
        {"a system app is uninstalled from the system installation", systemRoot_, "--system", 0, true, true,
         "Desinstalado pelo Flatpak; não passa pela Lixeira."},
        {"an app of installations.d is uninstalled from that installation", extraRoot, "--installation=extra",
         0, true, true, "Desinstalado pelo Flatpak; não passa pela Lixeira."},
        {"flatpak refuses: the app and its data stay", userRoot_, "--user", 1, false, false,
         "O Flatpak não desinstalou o aplicativo: Not authorized"},
        {"flatpak claims success but the app is still there", userRoot_, "--user", 0, false, false,
         "O Flatpak não confirmou a remoção."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Rounds share the home and the installations, and a failed round leaves its app behind. A
        // new id for each round keeps those remains out of the next one.
        const std::string id = "org.example.App" + std::to_string(++round);
        const std::string& installation = c.installation;
        const std::string deployment = test::deployFlatpak(installation, {.identifier = id, .name = "App"});
        const std::string data = home(".var/app/" + id);
        homeFile(".var/app/" + id + "/config/settings", std::string(10'000, 's'));
        // Its autostart entry goes with it, and stays with it.
        const std::string autostart = test::writeDesktopEntry(
            home(".config/autostart/" + id + ".desktop"), "App", "flatpak run --command=app " + id,
            "X-Flatpak=" + id + "\n");
        // The fake prints the error text in successful rounds too, so the message must be chosen
        // by the result and not by whether something was printed. In the refused round "error: Not
        // authorized" appears in the message without its prefix and line end.
        test::FakeToolBehaviour answer;
        answer.exitCode = c.exitCode;
        answer.stderrText = "error: Not authorized\n";
        // Its only branch gone, flatpak removes the app's folder.
        if (c.toolRemoves) answer.removesPath = deployment;
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpak =
            test::writeFakeTool(files_.makeDir("tools" + std::to_string(round)), "flatpak", answer);
        const platform::ScopedSystemTools scoped(tools);

        auto service = makeService();
        // Built by hand in place of a scan, so the test depends on the review and the cleanup
        // alone. Both related files are ticked, as they would be in the list.
        InstalledApp app{.bundleURL = deployment,
                         .name = "App",
                         .bundleIdentifier = id,
                         .relatedFiles = {AppRelatedFile{.url = data, .isSelected = true},
                                          AppRelatedFile{.url = autostart, .isSelected = true}}};
        QCoro::waitFor(service->uninstallApp(app));
        ASSERT_TRUE(service->cleanupRequest().has_value());
        // A copy, because the request is passed back to the service that owns the original while
        // the cleanup runs.
        const CleanupRequest request = *service->cleanupRequest();
        // The deployment, its data and its autostart entry must all start ticked. Otherwise the
        // failing rounds could keep the data simply because nobody had asked for it to go.
        ASSERT_EQ(request.initialSelection, (std::set<std::string>{deployment, data, autostart}));
        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));

        // Exactly one call is expected. The -- before the reference ends the options, so the
        // reference cannot be read as one.
        EXPECT_EQ(test::readFakeToolCalls(tools.flatpak),
                  (std::vector<std::vector<std::string>>{
                      {"uninstall", "--noninteractive", c.option, "--", "app/" + id + "/x86_64/stable"}}));
        ASSERT_EQ(outcome.rows.size(), 3u);
        // Looks a row up by path, since the order of the rows is not part of what is tested. The
        // id must be among the outcome's rows, because the search result is dereferenced directly.
        const auto rowOf = [&](const std::string& id) {
            return *std::find_if(outcome.rows.begin(), outcome.rows.end(),
                                 [&](const CleanupResultRow& row) { return row.id == id; });
        };
        const auto appRow = rowOf(deployment);
        const auto dataRow = rowOf(data);
        EXPECT_EQ(appRow.success, c.uninstalled);
        EXPECT_EQ(appRow.message, c.message);
        // The data has no result of its own to decide: it goes when the uninstall was confirmed
        // and stays when it was not. That holds even for the round in which flatpak ended with 0.
        EXPECT_EQ(dataRow.success, c.uninstalled);
        EXPECT_EQ(rowOf(autostart).success, c.uninstalled) << rowOf(autostart).message;
        EXPECT_EQ(fs::exists(data), !c.uninstalled);
        EXPECT_EQ(fs::exists(autostart), !c.uninstalled) << "an app that stays keeps what starts it";
        if (!c.uninstalled) {
            EXPECT_EQ(dataRow.message,
                      "Mantido. Dados de um aplicativo Flatpak que continua instalado; ficam enquanto alguma "
                      "instalação o mantiver.");
        }
        // In the rounds where the fake removes nothing, the deployment must still be on disk. If
        // it were gone, the service itself would have moved or deleted it.
        if (!c.toolRemoves) {
            EXPECT_TRUE(fs::exists(deployment + "/x86_64")) << "the tool alone removes a deployment";
        }
    }
}

// What the analysis offers of an installed app's data, its cache, is cleaned;
// the rest of the data stays with the app.
TEST_F(LinuxAppsTest, TheCacheOfAnInstalledFlatpakIsCleanedAndItsDataKept) {
    // No fake flatpak is set up and no uninstall is asked for. The app stays installed throughout,
    // which is the condition that holds its settings back.
    const std::string id = "org.example.Cached";
    test::deployFlatpak(userRoot_, {.identifier = id, .name = "App"});
    const std::string cache = home(".var/app/" + id + "/cache");
    const std::string config = home(".var/app/" + id + "/config");
    homeFile(".var/app/" + id + "/cache/blob", std::string(10'000, 'c'));
    homeFile(".var/app/" + id + "/config/settings", "s");
    auto service = makeService();
    // The request is written by hand with both folders and both are selected, so the refusal of
    // config must come from the cleanup and not from an unticked box.
    const CleanupRequest request = ReviewedCleanupTest::filesRequest(
        {ReviewedCleanupTest::finding(cache), ReviewedCleanupTest::finding(config)});
    const CleanupOutcome outcome =
        QCoro::waitFor(service->performReviewedCleanup(request, {cache, config}, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 2u);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(config + "/settings"));
    // Finds the row by its path, as the two may come in either order.
    const auto& configRow = outcome.rows[0].id == config ? outcome.rows[0] : outcome.rows[1];
    EXPECT_EQ(configRow.message,
              "Mantido. Dados de um aplicativo Flatpak que continua instalado; ficam enquanto alguma "
              "instalação o mantiver.");
}

// ~/.var/app/<id> belongs to the id, not to one copy: uninstalling the user's
// copy while the system's stays, or one branch while another stays, leaves it.
// Kept out of the app's row, shown unticked in a review that gets it anyway,
// and judged again once flatpak is done.
TEST_F(LinuxAppsTest, TheDataOfAnIdStaysWhileAnyCopyOrBranchOfItStays) {
    // The first two rounds have the second copy or branch in place before the scan, so the list
    // and the review can already see it. In the third it arrives after the review, and the cleanup
    // alone can notice it.
    const struct Case {
        const char* situation;
        bool systemCopy;       // the system installation holds the id too
        bool otherBranch;      // the user's holds a beta branch beside stable
        bool copyAfterReview;  // the system's copy appears between review and cleanup
        bool removesAll;       // the fake removes the app's folder (else only stable)
    } cases[] = {
        {"the system's copy stays", true, false, false, true},
        {"another branch stays", false, true, false, false},
        {"a copy installed after the review", false, false, true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string id = "org.example.Kept" + std::to_string(++round);
        const std::string deployment = userRoot_ + "/app/" + id;
        if (c.otherBranch) {
            // Beta is deployed first and its current link removed, so that the stable deployment
            // below can set its own. The folder then holds two branches, with stable as the
            // current one.
            test::deployFlatpak(userRoot_, {.identifier = id, .name = "Kept", .branch = "beta"});
            fs::remove(deployment + "/current");
        }
        test::deployFlatpak(userRoot_, {.identifier = id, .name = "Kept"});
        if (c.systemCopy) test::deployFlatpak(systemRoot_, {.identifier = id, .name = "Kept"});
        const std::string data = homeFile(".var/app/" + id + "/config/settings", std::string(40'000, 's'));
        const std::string dataFolder = home(".var/app/" + id);

        // A value and not a reference: the scan result is a temporary that ends with this
        // statement.
        const InstalledApp listed = appNamed(scan().apps, id);
        EXPECT_EQ(listed.bundleURL, deployment);
        // In the first two rounds another copy or branch exists, so the row must list no data. In
        // the third there is none yet, and the data folder is listed as usual.
        EXPECT_EQ(relatedPaths(listed).empty(), !c.copyAfterReview)
            << "the app's row offers the data only when it goes";

        test::FakeToolBehaviour answer;
        // Removing only x86_64/stable leaves the beta branch in place, so the id is still
        // installed after a successful uninstall. In the other rounds the user's whole app folder
        // goes.
        answer.removesPath = c.removesAll ? deployment : deployment + "/x86_64/stable";
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpak =
            test::writeFakeTool(files_.makeDir("tools" + std::to_string(round)), "flatpak", answer);
        const platform::ScopedSystemTools scoped(tools);
        auto service = makeService();
        // As a stale row or a tick would hand it over.
        InstalledApp app = listed;
        // Puts the data folder back into the row by force, which the list withheld in two of the
        // rounds. The review has to reach its own verdict and not trust the tick it is given.
        app.relatedFiles = {AppRelatedFile{.url = dataFolder, .isSelected = true}};
        QCoro::waitFor(service->uninstallApp(app));
        ASSERT_TRUE(service->cleanupRequest().has_value());
        const CleanupRequest request = *service->cleanupRequest();
        const auto& findings = std::get<CleanupRequest::Files>(request.target).findings;
        const auto dataFinding =
            std::find_if(findings.begin(), findings.end(),
                         [&](const StorageFinding& finding) { return finding.url == dataFolder; });
        ASSERT_NE(dataFinding, findings.end()) << "listed, with the reason it stays";
        // Ticked in the third round alone, because at this moment no other copy exists there.
        EXPECT_EQ(request.initialSelection.contains(dataFolder), c.copyAfterReview);
        if (!c.copyAfterReview) {
            EXPECT_EQ(dataFinding->disposition, StorageDisposition::protected_);
            EXPECT_EQ(
                dataFinding->reason,
                "Dados de um aplicativo Flatpak que continua instalado; ficam enquanto alguma instalação o "
                "mantiver.");
        }

        // Placed after the request was made and before the cleanup, so the request is out of date
        // when it is carried out.
        if (c.copyAfterReview) test::deployFlatpak(systemRoot_, {.identifier = id, .name = "Kept"});
        // The data folder is added to the selection even where the review left it unticked. The
        // cleanup is then asked for it in every round and must refuse it itself.
        std::set<std::string> everything = request.initialSelection;
        everything.insert(dataFolder);
        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(request, everything, RemovalMode::trash));
        ASSERT_EQ(outcome.rows.size(), 2u);
        for (const auto& row : outcome.rows) {
            // The deployment's row must report a real uninstall. The data is therefore kept
            // because of the remaining copy or branch, not because the first step failed.
            if (row.id == deployment) {
                EXPECT_EQ(row.message, "Desinstalado pelo Flatpak; não passa pela Lixeira.");
            } else {
                EXPECT_FALSE(row.success) << row.message;
            }
        }
        EXPECT_TRUE(fs::exists(data)) << "the data of an id still installed stays";
        // One call shows that flatpak was run for the user's copy and not again for the copy that
        // stays.
        EXPECT_EQ(test::readFakeToolCalls(tools.flatpak).size(), 1u);
    }
}

// An uninstall alone sends nothing to the Trash, so the summary speaks of no
// Trash and offers no Undo.
TEST_F(LinuxAppsTest, AnUninstallAloneIsNotCalledAMoveToTheTrash) {
    const std::string deployment =
        test::deployFlatpak(userRoot_, {.identifier = "org.example.Only", .name = "Only"});
    test::FakeToolBehaviour answer;
    // The fake takes away nothing but the current link, and the uninstall is still confirmed: what
    // counts is that the app can no longer be found through that link.
    answer.removesPath = deployment + "/current";
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = test::writeFakeTool(files_.makeDir("tools"), "flatpak", answer);
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    // Only the deployment path and a name are given. With no related files the review holds a
    // single item, which keeps the Trash out of this cleanup.
    QCoro::waitFor(service->uninstallApp(InstalledApp{.bundleURL = deployment, .name = "Only"}));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();

    const CleanupOutcome outcome = QCoro::waitFor(
        service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_TRUE(outcome.rows[0].success);
    // The whole note is compared, so an added sentence about the Trash or an undo would fail here.
    EXPECT_EQ(outcome.note,
              "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.");
    // Nor is the record of it: Flatpak removed it.
    EXPECT_EQ(service->cleanupActivities().at(0).destination, "Removido pelo Flatpak");
}

// Changes the app between the review and the cleanup and expects a refusal before flatpak is
// called. Running it anyway would uninstall something the user never saw in the review.
TEST_F(LinuxAppsTest, AnAppReplacedSinceTheReviewIsNotUninstalled) {
    const struct {
        const char* situation;
        std::function<void(const std::string& deployment)> replace;
    } cases[] = {
        {"another branch became the current one",
         [](const std::string& deployment) {
             // Redirects the link to a branch that was not deployed. The stable branch itself is
             // untouched, so the change can be seen from the link alone.
             fs::remove(deployment + "/current");
             fs::create_directory_symlink("x86_64/beta", deployment + "/current");
         }},
        {"the same ref deployed again in a new folder",
         [this](const std::string& deployment) {
             // The old folder is moved aside and an equal one is deployed at the same path. Path,
             // id and branch all match the review; what differs is the folder itself, so comparing
             // names would not be enough.
             fs::rename(deployment, files_.path() + "/replaced-" + fs::path(deployment).filename().string());
             test::deployFlatpak(userRoot_,
                                 {.identifier = fs::path(deployment).filename().string(), .name = "Moved"});
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string id = "org.example.Moved" + std::to_string(++round);
        const std::string deployment = test::deployFlatpak(userRoot_, {.identifier = id, .name = "Moved"});
        platform::SystemTools tools = platform::SystemTools::current();
        // The fake has its default behaviour, and the test expects it never to be called. It is
        // installed so that a call would be recorded and not reach a real flatpak.
        tools.flatpak = test::writeFakeTool(files_.makeDir("tools" + std::to_string(round)), "flatpak");
        const platform::ScopedSystemTools scoped(tools);
        auto service = makeService();
        QCoro::waitFor(service->uninstallApp(InstalledApp{.bundleURL = deployment, .name = "Moved"}));
        ASSERT_TRUE(service->cleanupRequest().has_value());
        const CleanupRequest request = *service->cleanupRequest();
        // Must come after the request was copied and before the cleanup starts, or there would be
        // no difference to detect.
        c.replace(deployment);

        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
        ASSERT_EQ(outcome.rows.size(), 1u);
        EXPECT_FALSE(outcome.rows[0].success);
        EXPECT_EQ(outcome.rows[0].message, "O aplicativo Flatpak mudou desde a revisão; nada foi removido.");
        // The stable commit is still there in both rounds: in the first it was never touched, in
        // the second it belongs to the new deployment.
        EXPECT_TRUE(fs::exists(deployment + "/x86_64/stable/0123abcd/metadata"));
        EXPECT_TRUE(test::readFakeToolCalls(tools.flatpak).empty());
    }
}

// What removed apps left, each matched by an exact identifier.
TEST_F(LinuxAppsTest, LeftoversAreTheDataAndLaunchersOfAppsThatAreGone) {
    installEverything();
    homeFile(".var/app/org.example.Gone/config/settings", std::string(400'000, 'g'));
    // Same layout as org.example.Gone but with 1,000 bytes where that one has 400,000. It is
    // missing from the expected set, so a data folder this small is not worth a row.
    homeFile(".var/app/org.example.Tiny/config/settings", std::string(1'000, 't'));
    // Large enough to be listed, but the folder's name is not shaped like a Flatpak id, so nothing
    // ties it to an app.
    homeFile(".var/app/not-a-flatpak-id/data", std::string(400'000, 'n'));
    test::writeDesktopEntry(home(".local/share/applications/gone.desktop"), "Gone Tool",
                            home("opt/gone/tool"));
    // Points to a missing program like the entry above. Hidden=true marks an entry as deleted in
    // the desktop entry format, so it is no launcher that could be left over.
    test::writeDesktopEntry(home(".local/share/applications/hidden.desktop"), "Hidden",
                            home("opt/hidden/tool"), "Hidden=true\n");
    // The program it starts does not exist below home, which makes the entry a leftover. The next
    // entry starts a system program and must stay out.
    test::writeDesktopEntry(home(".config/autostart/sync.desktop"), "Sync", home(".local/bin/sync-daemon"));
    test::writeDesktopEntry(home(".config/autostart/system.desktop"), "System", "/usr/bin/true");
    // Never by a folder's name: a folder named like a removed app stays out.
    homeFile(".config/Gone Tool/settings", std::string(400'000, 'c'));
    // A folder below the mount path stands for an installed snap. ~/snap/kept therefore belongs to
    // something present, while ~/snap/removed has no counterpart.
    const std::string snaps = files_.makeDir("snap-mounts/kept");
    homeFile("snap/kept/common/data", std::string(400'000, 's'));
    homeFile("snap/removed/common/data", std::string(400'000, 'r'));

    // Turns the groups into "identifier name" strings for one comparison, and on the way checks
    // that no group or file starts ticked, since a leftover is for the user to choose.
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
    // An optional, so the scope can be ended in the middle of the test. After reset() the
    // fixture's paths apply again, with no snap mounts, and the second scan runs under those.
    std::optional<platform::ScopedSystemTools> withSnapMounts(std::in_place, tools);
    const auto withSnaps = scan();
    withSnapMounts.reset();
    // The name comes from the entry where there is one, as in "gone Gone Tool". For the data
    // folder and the snap the identifier serves as the name as well.
    EXPECT_EQ(names(withSnaps), (std::set<std::string>{"org.example.Gone org.example.Gone", "gone Gone Tool",
                                                       "sync Sync", "removed removed"}));
    for (const auto& group : withSnaps.groups) {
        if (group.identifierHint != "sync") continue;
        ASSERT_EQ(group.files.size(), 1u);
        EXPECT_EQ(group.files[0].url, home(".config/autostart/sync.desktop"));
        EXPECT_EQ(group.files[0].kind, LeftoverKind::startup);
    }
    // The same home is scanned again, with the mount folder gone. Without it nothing could tell an
    // installed snap from a removed one, so the leftover must disappear from the list.
    EXPECT_FALSE(names(scan()).contains("removed removed"))
        << "without snaps on the system, ~/snap is not read";
}

// A leftover the review would not tick cannot be ticked on its screen, and
// says why in the review's words; every other one, once ticked, reaches the
// review whole and ticked, each described by its own kind.
TEST_F(LinuxAppsTest, LeftoversReachTheReviewExactlyAsTickable) {
    // This program is never created, so the launchers and the autostart entry that start it all
    // count as leftovers. They can then differ only in what holds them back.
    const std::string gone = home("opt/gone/tool");
    // Passed as the age of one launcher. Ten minutes falls within the hour the review waits, while
    // files written without an age are old enough to be ticked.
    const auto recent = std::chrono::minutes(10);
    homeFile(".var/app/org.example.Gone/config/settings", std::string(400'000, 'g'));
    homeFile("snap/removed/common/data", std::string(400'000, 'r'));
    homeFile(".local/share/applications/launcher.desktop",
             "[Desktop Entry]\nType=Application\nName=Launcher\nExec=" + gone + "\n");
    homeFile(".local/share/applications/fresh.desktop",
             "[Desktop Entry]\nType=Application\nName=Fresh\nExec=" + gone + "\n", recent);
    homeFile(".config/autostart/sync.desktop",
             "[Desktop Entry]\nType=Application\nName=Sync\nExec=" + gone + "\n");
    // A launcher that lives in a folder the user asked never to clean.
    homeFile(".local/share/applications/kept.desktop",
             "[Desktop Entry]\nType=Application\nName=Kept\nExec=" + gone + "\n");
    // The excluded path is the launcher file itself, not its folder, so the other launchers beside
    // it are unaffected.
    CleanupPreferences::setExcludedPaths({home(".local/share/applications/kept.desktop")});
    fs::create_directories(files_.path() + "/snap-mounts");
    // The mount folder is created but stays empty: snaps count as present on the system, and none
    // is installed. That is what turns ~/snap/removed into a leftover.
    platform::SystemTools tools = toolsWithRoots();
    tools.snapMounts = files_.path() + "/snap-mounts";
    const platform::ScopedSystemTools withSnapMounts(tools);

    constexpr const char* data =
        "Estes dados podem incluir configurações e histórico. A ausência de um aplicativo não prova que "
        "sejam descartáveis.";
    constexpr const char* launcher =
        "Atalho ou ícone de um programa que não existe mais: removê-lo tira o item do menu, sem apagar "
        "dados.";
    constexpr const char* autostart =
        "Entrada de início automático de um programa que não existe mais; removê-la não apaga dados.";
    // The expected holdback is compared twice over: with the text on the leftovers screen, and
    // through the selection, since an entry without one is ticked below and has to reach the
    // review.
    const struct {
        const char* situation;
        std::string url;
        std::optional<std::string> holdback;  // nothing: tickable, and ticked in the review
        std::string consequence;
    } cases[] = {
        {"a Flatpak app's data", home(".var/app/org.example.Gone"), std::nullopt, data},
        {"a launcher", home(".local/share/applications/launcher.desktop"), std::nullopt, launcher},
        {"an autostart entry", home(".config/autostart/sync.desktop"), std::nullopt, autostart},
        {"a snap's folder the safety gate keeps", home("snap/removed"),
         "Caminho protegido (Snap, ~/snap), não será removido: " + home("snap/removed"),
         data},
        {"a launcher changed in the last hour", home(".local/share/applications/fresh.desktop"),
         "Modificado na última hora; pode pertencer a uma tarefa recente.", launcher},
        {"a launcher the user asked never to clean", home(".local/share/applications/kept.desktop"),
         "Fica em uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza.", launcher},
    };

    auto service = makeService();
    QCoro::waitFor(service->scanAppsAndLeftovers());
    std::set<std::string> ticked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto& groups = service->leftoverGroups();
        // The group is looked up by its single file, which also checks that each of these
        // leftovers forms a group of its own. The entries share one missing program and must not
        // be merged for that reason.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const OrphanedLeftoverGroup& g) {
            return g.files.size() == 1 && g.files[0].url == c.url;
        });
        ASSERT_NE(group, groups.end());
        EXPECT_EQ(group->files[0].reviewHoldback, c.holdback);
        // Entries with a holdback are left alone here. They must then be missing from the review
        // entirely, as the comparison of the offered paths shows.
        if (c.holdback) continue;
        service->setLeftoverGroupSelected(group->id, true);
        ticked.insert(c.url);
    }
    QCoro::waitFor(service->cleanSelectedLeftovers());
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest& request = *service->cleanupRequest();
    // Equality in both directions: a leftover that the screen let the user tick but the review
    // left unticked would fail, and so would one added by the review.
    EXPECT_EQ(request.initialSelection, ticked) << "the review ticks exactly what was ticked";
    std::set<std::string> offered;
    for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings) {
        offered.insert(finding.url);
        for (const auto& c : cases) {
            if (c.url == finding.url) {
                // Checked for the findings that reach the review, which are the three without a
                // holdback. Data, launcher and autostart entry each need their own wording,
                // because removing them has different effects.
                EXPECT_EQ(finding.explicitRemovalConsequence, c.consequence) << c.situation;
            }
        }
    }
    EXPECT_EQ(offered, ticked);
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(c.url)) << "a review removes nothing: " << c.url;
}

// A Flatpak app's data is titled by the name it was known by where
// something of it is left, never by the last piece of its id.
TEST_F(LinuxAppsTest, AFlatpakLeftoverIsTitledByTheNameLeftOfIt) {
    // The path of a remote's catalog below an installation. It is written into the system
    // installation while the data belongs to the user, so the search for a name has to look beyond
    // the user's own installation.
    const std::string catalog = "/appstream/flathub/x86_64/active/appstream.xml";
    // Each component sets a trap for a careless reader: an id that starts like another, a
    // developer's name ahead of the app's own, escaped ampersands, a German name before the
    // Portuguese one, an old id ending in .desktop and a tag that merely begins with "name".
    files_.writeFile(
        "system-flatpak" + catalog,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<components version=\"0.8\" origin=\"flathub\">\n"
        "  <component type=\"desktop-application\">\n    <id>org.example.CatalogBeta</id>\n"
        "    <name>Not This One</name>\n  </component>\n"
        "  <component type=\"desktop-application\">\n    <developer id=\"org.example\"><name>Fulano &amp; "
        "Cia</name></developer>\n    <id>org.example.Catalog</id>\n    <name>Catalog &amp; Co</name>\n"
        "    <name xml:lang=\"de\">Katalog</name>\n    <name xml:lang=\"pt_BR\">Catálogo &amp; Cia</name>\n"
        "  </component>\n  <component type=\"desktop\">\n    <id>org.example.Older.desktop</id>\n"
        "    <name_variant_suffix>Beta</name_variant_suffix>\n    <name>Older Catalog</name>\n  "
        "</component>\n"
        "</components>\n");
    // Exported entries are what flatpak leaves for the desktop to read. One of them is a real file
    // here, the other a link whose target was never created.
    const std::string exports = userRoot_ + "/exports/share/applications/";
    test::writeDesktopEntry(exports + "org.example.Exported.desktop", "Exported",
                            "/usr/bin/flatpak run org.example.Exported", "Name[pt_BR]=Exportado\n");
    fs::create_directories(exports);
    // The app's folder does not exist, so the link leads nowhere. Reading it must fail quietly and
    // let the search go on to the catalog.
    fs::create_symlink(
        userRoot_ + "/app/org.example.Catalog/current/active/export/share/applications/x.desktop",
        exports + "org.example.Catalog.desktop");
    test::writeDesktopEntry(home(".local/share/applications/org.example.Copied.desktop"),
                            "Copied by the user", "/usr/bin/flatpak run org.example.Copied");
    // The rounds cover the sources in turn: an exported entry, the catalog, a copy among the
    // user's applications, and finally the bare id. "org.example.Catalo" is one letter short of a
    // catalog id and must not borrow its name.
    const struct {
        const char* situation;
        std::string identifier;
        std::string title;
    } cases[] = {
        {"an exported desktop entry left, in Portuguese", "org.example.Exported", "Exportado"},
        {"the exported entry is a broken link: the catalog's name, in Portuguese", "org.example.Catalog",
         "Catálogo & Cia"},
        {"a copy of its entry in the user's applications", "org.example.Copied", "Copied by the user"},
        {"an older catalog's id ends in .desktop", "org.example.Older", "Older Catalog"},
        {"nothing left: the whole id", "com.heroicgameslauncher.hgl", "com.heroicgameslauncher.hgl"},
        {"a catalog id that merely begins alike is another app", "org.example.Catalo", "org.example.Catalo"},
    };
    // 400,000 bytes each, so that no folder is dropped from the leftovers for being small. The
    // data is written for every case before the one scan that serves them all.
    for (const auto& c : cases)
        homeFile(".var/app/" + c.identifier + "/config/settings", std::string(400'000, 'd'));
    const auto found = scan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto group = std::find_if(found.groups.begin(), found.groups.end(),
                                        [&](const auto& g) { return g.identifierHint == c.identifier; });
        ASSERT_NE(group, found.groups.end());
        EXPECT_EQ(group->inferredAppName, c.title);
    }
}

// An app of any installation is installed: its ~/.var/app data is neither a
// leftover nor offered when a launcher of it is in the Trash.
TEST_F(LinuxAppsTest, AppsOfEveryInstallationKeepTheirDataOutOfLeftoversAndAlerts) {
    // Registered through its .conf file, while the folder for FLATPAK_USER_DIR is just created.
    // That one becomes an installation only in the round that sets the variable.
    const std::string extraRoot = files_.makeDir("extra-flatpak");
    files_.writeFile("installations.d/extra.conf", "[Installation \"extra\"]\nPath=" + extraRoot + "\n");
    const std::string ownRoot = files_.makeDir("own-flatpak");
    const struct {
        const char* situation;
        std::string installation;
        bool setUserDir;  // FLATPAK_USER_DIR names ownRoot
    } cases[] = {
        {"the system's installation", systemRoot_, false},
        {"an installation of installations.d", extraRoot, false},
        {"the user's, under $XDG_DATA_HOME", userRoot_, false},
        {"the user's, under $FLATPAK_USER_DIR", ownRoot, true},
    };
    auto trash =
        std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    // The service is given its Trash through the context, so this has to be set before
    // makeService() is called.
    context.trash = trash;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Lives for one round, so the variable is cleared again before the next. While it is set
        // it takes the place of the installation under the data home.
        test::ScopedEnv env;
        if (c.setUserDir) env.set("FLATPAK_USER_DIR", ownRoot);
        const std::string id = "org.example.Held" + std::to_string(++round);
        test::deployFlatpak(c.installation, {.identifier = id, .name = "Held"});
        homeFile(".var/app/" + id + "/config/settings", std::string(400'000, 'h'));
        // trashItem() returns where the entry ended up, and alerts are identified by that place
        // and not by the original path.
        const std::string launcher = trash->trashItem(
            test::writeDesktopEntry(home(".local/share/applications/" + id + ".desktop"), "Held",
                                    "/usr/bin/flatpak run " + id, "X-Flatpak=" + id + "\n"));

        const auto found = scan();
        // appNamed() throws when the id is missing, so this checks that the app is listed before
        // the absence of its data among the leftovers is taken to mean anything.
        EXPECT_NO_THROW(appNamed(found.apps, id));
        for (const auto& group : found.groups)
            EXPECT_NE(group.identifierHint, id) << "an installed app's data";
        auto service = makeService();
        QCoro::waitFor(service->scanTrash(true));
        // The launcher is in the Trash, but its app is still installed. An alert here would offer
        // the data of an app in use.
        for (const auto& alert : service->trashedAppAlerts()) EXPECT_NE(alert.trashedAppURL, launcher);
    }
}

// Runtimes no app uses go only through Flatpak, by name: those reviewed that
// are still unused, and nothing else; what went is read from the
// installation afterwards, and a reviewed one that stays is named.
TEST_F(LinuxAppsTest, UnusedRuntimesGoThroughFlatpakAndTheOutcomeSaysWhatWent) {
    const std::string extraRoot = files_.makeDir("extra-flatpak");
    files_.writeFile("installations.d/extra.conf", "[Installation \"extra\"]\nPath=" + extraRoot + "\n");
    // Editor keeps org.example.Platform 24 in use for the whole test. Each round checks that this
    // runtime is still there, whatever else was removed.
    test::deployFlatpak(userRoot_, {.identifier = "org.example.Editor", .name = "Editor"});
    test::deployFlatpakRuntime(userRoot_, "org.example.Platform/x86_64/24");
    // One round. removes is what the fake really takes away, named is what it must be asked for;
    // keeping them apart lets a round show flatpak doing less than it was told.
    struct Case {
        const char* situation;
        std::string installation;
        std::vector<std::string> unused;  // runtimes laid out unused, all reviewed
        std::string removes;              // what the fake flatpak removes, below the installation
        int exitCode;
        std::function<void(const std::string& installation)> sinceReview;
        bool called;
        bool success;
        std::string message;
        std::vector<std::string> named{};  // what flatpak is told to uninstall; empty: every one of unused
    };
    const auto nothing = [](const std::string&) {};
    // <freed> stands for a size that depends on the disk and is filled in further down. A partial
    // removal counts as a success that names what stays, even with exit code 1; a round in which
    // nothing went is a failure, even with exit code 0.
    const Case cases[] = {
        {"the user's unused runtime",
         userRoot_,
         {"org.gnome.Platform/x86_64/44"},
         "runtime/org.gnome.Platform",
         0,
         nothing,
         true,
         true,
         "Removidos pelo Flatpak: org.gnome.Platform 44 (<freed>); <freed> liberados, sem passar pela "
         "Lixeira."},
        {"the system's",
         systemRoot_,
         {"org.kde.Platform/x86_64/5.15"},
         "runtime/org.kde.Platform",
         0,
         nothing,
         true,
         true,
         "Removidos pelo Flatpak: org.kde.Platform 5.15 (<freed>); <freed> liberados, sem passar pela "
         "Lixeira."},
        {"one of installations.d",
         extraRoot,
         {"org.kde.Platform/x86_64/5.15"},
         "runtime/org.kde.Platform",
         0,
         nothing,
         true,
         true,
         "Removidos pelo Flatpak: org.kde.Platform 5.15 (<freed>); <freed> liberados, sem passar pela "
         "Lixeira."},
        {"flatpak took one of two",
         userRoot_,
         {"org.gnome.Platform/x86_64/44", "org.gnome.Sdk/x86_64/44"},
         "runtime/org.gnome.Sdk",
         0,
         nothing,
         true,
         true,
         "Removidos pelo Flatpak: org.gnome.Sdk 44 (<freed>); <freed> liberados, sem passar pela Lixeira. "
         "Continuam instalados: org.gnome.Platform 44."},
        {"flatpak stops half-way",
         userRoot_,
         {"org.gnome.Platform/x86_64/44", "org.gnome.Sdk/x86_64/44"},
         "runtime/org.gnome.Sdk",
         1,
         nothing,
         true,
         true,
         "Removidos pelo Flatpak: org.gnome.Sdk 44 (<freed>); <freed> liberados, sem passar pela Lixeira. "
         "Continuam instalados: org.gnome.Platform 44. O Flatpak parou antes do fim: Not authorized"},
        {"an app installed since the review runs on one of two",
         userRoot_,
         {"org.gnome.Platform/x86_64/44", "org.gnome.Sdk/x86_64/44"},
         "runtime/org.gnome.Sdk",
         0,
         [](const std::string& installation) {
             // Maps needs Platform 44, which was unused at the time of the review. It must be
             // dropped from the command while the Sdk still goes, hence the shorter list of names
             // at the end of this case.
             test::deployFlatpak(installation, {.identifier = "org.gnome.Maps",
                                                .name = "Mapas",
                                                .runtime = "org.gnome.Platform/x86_64/44"});
         },
         true,
         true,
         "Removidos pelo Flatpak: org.gnome.Sdk 44 (<freed>); <freed> liberados, sem passar pela Lixeira. "
         "Continuam instalados: org.gnome.Platform 44.",
         {"org.gnome.Sdk/x86_64/44"}},
        {"flatpak refuses",
         userRoot_,
         {"org.gnome.Platform/x86_64/44"},
         "",
         1,
         nothing,
         true,
         false,
         "O Flatpak não removeu os runtimes sem uso: Not authorized"},
        {"flatpak ends with 0 and takes nothing",
         userRoot_,
         {"org.gnome.Platform/x86_64/44"},
         "",
         0,
         nothing,
         true,
         false,
         "O Flatpak não removeu nenhum dos runtimes sem uso."},
        {"an app installed since the review runs on it",
         userRoot_,
         {"org.gnome.Platform/x86_64/44"},
         "",
         0,
         [](const std::string& installation) {
             // The only reviewed runtime is now in use, so nothing is left to remove. Flatpak must
             // not be called at all, since called is false for this round.
             test::deployFlatpak(installation, {.identifier = "org.gnome.Maps",
                                                .name = "Mapas",
                                                .runtime = "org.gnome.Platform/x86_64/44"});
         },
         false,
         false,
         "Os runtimes sem uso do Flatpak mudaram desde a revisão; nada foi removido."},
        {"another runtime became unused since the review: not named",
         userRoot_,
         {"org.gnome.Platform/x86_64/44"},
         "runtime/org.gnome.Platform/x86_64/44",
         0,
         [](const std::string& installation) {
             // Version 45 is unused as well but was not part of the review. The command must name
             // 44 alone, and the message says nothing about 45.
             test::deployFlatpakRuntime(installation, "org.gnome.Platform/x86_64/45");
         },
         true,
         true,
         "Removidos pelo Flatpak: org.gnome.Platform 44 (<freed>); <freed> liberados, sem passar pela "
         "Lixeira."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        std::vector<std::string> refs;
        for (const auto& name : c.unused) {
            test::deployFlatpakRuntime(c.installation, name);
            refs.push_back("runtime/" + name);
        }
        // The finding is written by hand and stands for the runtime folder of the installation.
        // The references in its removal method decide what goes, not the path.
        StorageFinding item = finding(c.installation + "/runtime");
        item.category = std::nullopt;
        item.explicitRemovalConsequence = "O Flatpak desinstala os runtimes sem uso.";
        item.removal = RemovalMethod::flatpakUnusedRuntimes(c.installation, refs);
        // Runs after the references were fixed above and before the cleanup, which is what makes
        // it a change since the review.
        c.sinceReview(c.installation);
        test::FakeToolBehaviour answer{.exitCode = c.exitCode, .stderrText = "error: Not authorized\n"};
        // An empty removes leaves the fake without anything to delete. Appending it regardless
        // would name the installation folder itself.
        if (!c.removes.empty()) answer.removesPath = c.installation + "/" + c.removes;
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpak =
            test::writeFakeTool(files_.makeDir("runtime-tools" + std::to_string(++round)), "flatpak", answer);
        const platform::ScopedSystemTools scoped(tools);
        // What leaves the disk is the deployment Flatpak takes, every file of it.
        std::int64_t freed = 0;
        // The size has to be measured now, as the deployment will be gone after the cleanup.
        // Rounds that fail expect 0 bytes.
        for (const auto& name : c.unused) {
            // A slash is added to both sides so that whole path parts are compared:
            // "runtime/org.gnome.Sdk/" begins "runtime/org.gnome.Sdk/x86_64/44/" but not the
            // Platform's path. It works equally for a removes that names the full version.
            if (c.success && ("runtime/" + name + "/").starts_with(c.removes + "/"))
                freed += test::duBytes(c.installation + "/runtime/" + name).value_or(-1);
        }
        std::string message = c.message;
        // The placeholder occurs twice in a success message and seven characters are replaced each
        // time. The loop ends because a formatted size does not contain the placeholder.
        for (auto at = message.find("<freed>"); at != std::string::npos; at = message.find("<freed>"))
            message.replace(at, 7, ByteFormatter::string(freed));

        auto service = makeService();
        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest({item}), {item.url}, RemovalMode::trash));

        // Every installation needs its own option, or flatpak would act on another one. The last
        // branch fits extraRoot, the only other installation in the cases.
        const std::string option = c.installation == userRoot_     ? "--user"
                                   : c.installation == systemRoot_ ? "--system"
                                                                   : "--installation=extra";
        using Calls = std::vector<std::vector<std::string>>;
        Calls expected;
        if (c.called) {
            // --no-related keeps flatpak from taking along anything beyond the references listed
            // after the --.
            expected.push_back({"uninstall", "--noninteractive", "--no-related", option, "--"});
            // An empty named means that every reviewed runtime is passed on, in the order of the
            // review. It is filled only where one of them came into use.
            for (const auto& name : c.named.empty() ? c.unused : c.named)
                expected.back().push_back("runtime/" + name);
        }
        EXPECT_EQ(test::readFakeToolCalls(tools.flatpak), expected);
        ASSERT_EQ(outcome.rows.size(), 1u);
        EXPECT_EQ(outcome.rows[0].success, c.success);
        EXPECT_EQ(outcome.rows[0].message, message);
        EXPECT_EQ(outcome.rows[0].freedBytes, freed) << "one of two taken: only its deployment";
        EXPECT_TRUE(fs::exists(userRoot_ + "/runtime/org.example.Platform/x86_64/24/active/metadata"))
            << "the runtime an app uses stays";
        // The Trash folder may not have been created at all, which is as good as an empty one.
        EXPECT_TRUE(!fs::exists(trashFiles()) || fs::is_empty(trashFiles()))
            << "nothing passes through the Trash";
        // Clears what a round left behind, such as version 45 or a runtime flatpak did not take.
        // Maps has to go too, because it would keep Platform 44 in use in later rounds.
        fs::remove_all(c.installation + "/runtime/org.gnome.Platform");
        fs::remove_all(c.installation + "/runtime/org.gnome.Sdk");
        fs::remove_all(c.installation + "/runtime/org.kde.Platform");
        fs::remove_all(c.installation + "/app/org.gnome.Maps");
    }
}

// Adds update checks to the fixture. A single fake flatpak answers differently by its arguments,
// so one check can meet a working user installation, a failing system installation and an update
// of the test's choosing.
class FlatpakToolTest : public LinuxAppsTest {
protected:
    // A flatpak that answers `remote-ls` for the user's installation, fails
    // for the system's, and updates as told.
    std::string fakeFlatpak(int updateExitCode) {
        // Prints an error whatever the exit code is; it matters when the code is not 0, where
        // "Remote not found" is expected in the message.
        return fakeFlatpak(
            test::FakeToolBehaviour{.exitCode = updateExitCode, .stderrText = "error: Remote not found\n"});
    }
    std::string fakeFlatpak(const test::FakeToolBehaviour& update) {
        // Three rows with different fates: Chrome with a version, an app that is not installed and
        // has no version, and an id starting with dashes that must be dropped because flatpak
        // would read it as an option.
        test::FakeToolBehaviour userUpdates{.stdoutText = "com.google.Chrome\t121.0.6167\tflathub\n"
                                                          "org.example.NotListed\t\tflathub\n"
                                                          "--bad\t1\tflathub\n"};
        test::FakeToolBehaviour failing{.exitCode = 1, .stderrText = "error: No remote refs found\n"};
        // The first words of a call choose the answer. Both listings are therefore told apart by
        // --user and --system, while any update goes to the behaviour the test passed in.
        return test::writeRoutedFakeTool(files_.makeDir("flatpak-tool"), "flatpak",
                                         {{{"remote-ls", "--updates", "--app", "--user"}, userUpdates},
                                          {{"remote-ls", "--updates", "--app", "--system"}, failing},
                                          {{"update"}, update}});
    }

    // Chrome's branch as the user's installation holds it, and an update of
    // it that flatpak deploys there: another commit, which `active` names.
    const std::string chromeBranch_ = userRoot_ + "/app/com.google.Chrome/x86_64/stable";
    // Copies the commit folder at once, when the method is called; the fake later just points
    // active at the copy. Chrome must already be deployed, and no 4567cdef may be left from an
    // earlier round.
    test::FakeToolBehaviour deploysAnotherCommit() const {
        fs::copy(chromeBranch_ + "/0123abcd", chromeBranch_ + "/4567cdef", fs::copy_options::recursive);
        return {.makesLink = chromeBranch_ + "/active", .linkTarget = "4567cdef"};
    }
};

// What `flatpak remote-ls` prints differs by version: tabs, or blanks when
// its output is not a terminal's; a header; a remote that publishes no version.
TEST(FlatpakUpdatesParsing, RowsOfEitherLayoutAndNothingThatIsNoAppId) {
    using Update = FlatpakTool::PendingUpdate;
    // Covers a header line, tabs with an empty version, a line ending in a carriage return, and
    // columns separated by runs of blanks. An empty version is kept as such between tabs, while
    // with blanks two words are too ambiguous to use.
    const struct {
        const char* output;
        std::vector<Update> expected;
    } cases[] = {
        {"Application ID\tVersion\tOrigin\norg.gimp.GIMP\t2.10.38\tflathub\n",
         {{.identifier = "org.gimp.GIMP", .version = "2.10.38", .origin = "flathub"}}},
        {"org.gimp.GIMP\t\tflathub\r\n",
         {{.identifier = "org.gimp.GIMP", .version = "", .origin = "flathub"}}},
        {"org.gimp.GIMP   2.10.38   flathub\n",
         {{.identifier = "org.gimp.GIMP", .version = "2.10.38", .origin = "flathub"}}},
        {"--user\t1\tflathub\n../etc\t1\tx\n\n", {}},
        // Lines that are not three columns are no rows: two blank-separated
        // words (a version or an origin?), a line cut short, a message.
        {"com.spotify.Client  flathub\norg.gimp.GIMP\t2.10.38\norg.gimp.GIMP\t2.10.38\tflathub\textra\n"
         "Looking for updates…\n",
         {}},
    };
    for (const auto& c : cases) {
        // The whole list is compared, so a rejected line must not leave a half-filled row behind.
        EXPECT_EQ(FlatpakTool::parsePendingUpdates(c.output), c.expected) << c.output;
    }
}

TEST_F(FlatpakToolTest, PendingFlatpakUpdatesAreListedAndInstalledByFlatpak) {
    installEverything();
    platform::SystemTools tools = platform::SystemTools::current();
    // Needs Chrome's deployment, so it comes after installEverything(). From here on the new
    // commit folder exists, but active still names the old one until the fake update runs.
    tools.flatpak = fakeFlatpak(deploysAnotherCommit());
    // Points both brew paths to a file that does not exist, so every row in the result has come
    // from flatpak.
    tools.brew = tools.brewFallback = files_.path() + "/no-brew";
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    // The check takes names and current versions from this list. Without it Chrome would be shown
    // like the app that is not installed, by its id and with "?" as its version.
    service->setInstalledApps(scan().apps);

    QCoro::waitFor(service->scanForAppUpdates());
    EXPECT_TRUE(service->hasAppUpdateSources());
    const auto& updates = service->updatableApps();
    // Two of the three printed rows remain, as "--bad" is no app id.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].name, "Google Chrome");
    EXPECT_EQ(updates[0].bundleIdentifier, "com.google.Chrome");
    EXPECT_EQ(updates[0].currentVersion, "120.0");
    EXPECT_EQ(updates[0].latestVersion, "121.0.6167");
    EXPECT_EQ(updates[0].source, UpdateSource::flatpak);
    EXPECT_EQ(updates[0].releaseNotes,
              "Atualização via Flatpak (flatpak update com.google.Chrome) do repositório flathub.");
    // The app is not in the installed list, so its id stands in for the name and "?" for the
    // version. The row had no version either, for which "Nova" is shown.
    EXPECT_EQ(updates[1].name, "org.example.NotListed");
    EXPECT_EQ(updates[1].currentVersion, "?");
    EXPECT_EQ(updates[1].latestVersion, "Nova");
    // One installation answered and the other failed. The rows found are kept and the failure is
    // reported beside them, so a partial result is not mistaken for a complete one.
    EXPECT_EQ(service->appUpdateCheckFailure(), "O Flatpak não listou as atualizações: No remote refs found")
        << "the system's installation could not be asked";

    QCoro::waitFor(service->installAppUpdate(updates[0]));
    EXPECT_EQ(service->lastStatusMessage(), "Google Chrome atualizado para 121.0.6167 com sucesso!");
    // The updated app leaves the list without another check; the other row stays.
    ASSERT_EQ(service->updatableApps().size(), 1u);
    const auto calls = test::readFakeToolCalls(tools.flatpak);
    ASSERT_FALSE(calls.empty());
    // Looks at the last call, since the two listings came before it. --user is the installation
    // that reported the update, and the id follows the -- so it cannot be taken for an option.
    EXPECT_EQ(calls.back(),
              (std::vector<std::string>{"update", "--noninteractive", "--user", "--", "com.google.Chrome"}));
}

TEST_F(FlatpakToolTest, AFailedUpdateKeepsTheRowAndSaysWhy) {
    installEverything();
    platform::SystemTools tools = platform::SystemTools::current();
    // The listing still works with this fake; the exit code applies to the update alone.
    tools.flatpak = fakeFlatpak(1);
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    service->setInstalledApps(scan().apps);
    QCoro::waitFor(service->scanForAppUpdates());
    ASSERT_EQ(service->updatableApps().size(), 2u);
    QCoro::waitFor(service->installAppUpdate(service->updatableApps()[0]));
    EXPECT_EQ(service->lastStatusMessage(), "O Flatpak não atualizou o aplicativo: Remote not found");
    // The row must survive a failure, so that the user can try again without a new check.
    EXPECT_EQ(service->updatableApps().size(), 2u);
}

// Flatpak ends with status 0 also when it installed nothing (a masked app,
// "Nothing to do"): only another commit deployed counts as an update, and
// anything else keeps the row and says what happened.
TEST_F(FlatpakToolTest, AnUpdateCountsOnlyWhenAnotherCommitIsDeployed) {
    installEverything();
    const std::string chrome = userRoot_ + "/app/com.google.Chrome";
    // update is a function and not a finished answer, because building some answers changes the
    // disk. It is called in the round itself, once the deployment has been put back.
    struct Case {
        const char* situation;
        std::function<test::FakeToolBehaviour()> update;
        std::string message;
        bool rowStays;
    };
    // The rounds separate what flatpak reports from what is on disk afterwards. Four of them keep
    // the row, and three of those four end with status 0.
    const Case cases[] = {
        {"another commit deployed", [&] { return deploysAnotherCommit(); },
         "Google Chrome atualizado para 121.0.6167 com sucesso!", false},
        {"masked: success and the same commit",
         [] { return test::printing("Looking for updates…\nNothing to do.\n"); },
         "Nada foi atualizado: o Flatpak terminou sem instalar outra versão de Google Chrome (ela pode estar "
         "bloqueada por \"flatpak mask\").",
         true},
        {"the same commit linked again",
         [&] {
             // active is written anew but with the old target. A check that looked at the link's
             // date instead of the commit it names would take this for an update.
             return test::FakeToolBehaviour{.makesLink = chromeBranch_ + "/active",
                                            .linkTarget = "0123abcd"};
         },
         "Nada foi atualizado: o Flatpak terminou sem instalar outra versão de Google Chrome (ela pode estar "
         "bloqueada por \"flatpak mask\").",
         true},
        {"success, but the app cannot be read afterwards",
         [&] { return test::FakeToolBehaviour{.removesPath = chrome + "/current"}; },
         "O Flatpak não confirmou a atualização: o aplicativo não pôde ser lido depois dela.", true},
        {"flatpak failed", [] { return test::failing("error: Remote not found\n"); },
         "O Flatpak não atualizou o aplicativo: Remote not found", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The deployment as installEverything left it.
        fs::remove_all(chromeBranch_ + "/4567cdef");
        // Both links are removed before they are made, as creating a link over an existing one
        // fails. The round before may have redirected active or deleted current.
        fs::remove(chromeBranch_ + "/active");
        fs::create_directory_symlink("0123abcd", chromeBranch_ + "/active");
        fs::remove(chrome + "/current");
        fs::create_directory_symlink("x86_64/stable", chrome + "/current");

        platform::SystemTools tools = platform::SystemTools::current();
        // c.update() has to run after the links are restored: for the first case it copies the
        // commit folder of the current deployment.
        tools.flatpak = fakeFlatpak(c.update());
        tools.brew = tools.brewFallback = files_.path() + "/no-brew";
        const platform::ScopedSystemTools scoped(tools);
        auto service = makeService();
        service->setInstalledApps(scan().apps);
        QCoro::waitFor(service->scanForAppUpdates());
        ASSERT_EQ(service->updatableApps().size(), 2u);
        // Confirms that the row about to be updated is Chrome, since the rounds change Chrome's
        // deployment and nothing else.
        ASSERT_EQ(service->updatableApps()[0].bundleIdentifier, "com.google.Chrome");
        QCoro::waitFor(service->installAppUpdate(service->updatableApps()[0]));
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_EQ(service->updatableApps().size(), c.rowStays ? 2u : 1u);
        // The app must not stay marked as updating after any of the outcomes, or its row would
        // remain busy.
        EXPECT_TRUE(service->updatingAppIDs().empty());
    }
}

// A listing that fails is a failed check, never "no update": the service
// says so in flatpak's words, once for every installation that failed alike,
// and the next check that works clears it.
TEST_F(FlatpakToolTest, AFailedListingIsAFailedCheck) {
    // The user's installation has to exist for flatpak to be asked about it. With the system one
    // from the fixture that makes two listings in every round.
    fs::create_directories(userRoot_);
    // The second case ends with code 137 and prints nothing, so the message falls back to the
    // number. The third must have an empty failure text.
    const struct {
        const char* situation;
        test::FakeToolBehaviour answer;
        std::string failure;
    } cases[] = {
        {"offline",
         {.exitCode = 1,
          .stderrText = "error: Unable to load summary from remote flathub: Could not resolve hostname\n"},
         "O Flatpak não listou as atualizações: Unable to load summary from remote flathub: Could not "
         "resolve hostname"},
        {"ended without a word", {.exitCode = 137}, "O Flatpak não listou as atualizações: código 137."},
        {"answered", {.stdoutText = "org.gimp.GIMP\t2.10.38\tflathub\n"}, ""},
    };
    // One service for all rounds, unlike in the other tests. The last round would prove nothing
    // about clearing an old failure if it started with a new service.
    auto service = makeService();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        platform::SystemTools tools = platform::SystemTools::current();
        tools.flatpak =
            test::writeFakeTool(files_.makeDir("flatpak-" + std::to_string(++round)), "flatpak", c.answer);
        tools.brew = tools.brewFallback = files_.path() + "/no-brew";
        const platform::ScopedSystemTools scoped(tools);
        QCoro::waitFor(service->scanForAppUpdates());
        EXPECT_EQ(service->appUpdateCheckFailure(), c.failure);
        // The fake gives the same answer to both installations, so one app in the output becomes
        // two rows. Both failures, in contrast, are reported as a single sentence.
        EXPECT_EQ(service->updatableApps().size(), c.failure.empty() ? 2u : 0u) << "one row per installation";
        EXPECT_EQ(test::readFakeToolCalls(tools.flatpak).size(), 2u);
    }
}

// Neither flatpak nor brew exists here. An AppImage is installed, but it offers no way to look for
// updates, so it must not make the check look possible.
TEST_F(FlatpakToolTest, WithoutAnySourceTheCheckSaysSo) {
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpak = files_.path() + "/no-flatpak";
    tools.brew = tools.brewFallback = files_.path() + "/no-brew";
    const platform::ScopedSystemTools scoped(tools);
    auto service = makeService();
    service->setInstalledApps({InstalledApp{.bundleURL = home("Applications/x.AppImage"), .name = "X"}});
    QCoro::waitFor(service->scanForAppUpdates());
    EXPECT_TRUE(service->updatableApps().empty());
    // This is what separates "nothing could be checked" from an empty list after a real check.
    EXPECT_FALSE(service->hasAppUpdateSources());
}

TEST_F(LinuxAppsTest, ADroppedAppImageOrLauncherIsInspectedAsItsApp) {
    installEverything();
    auto service = makeService();
    // No scan was made before, so the service has to build the app from the dropped file alone,
    // including the launcher and icon that belong to it.
    const auto dropped = QCoro::waitFor(service->inspectDroppedApp(home("Applications/Notes.AppImage")));
    ASSERT_TRUE(dropped.has_value());
    ASSERT_EQ(service->installedApps().size(), 1u);
    const InstalledApp& notes = service->installedApps()[0];
    // The returned value identifies the row, which lets the caller select the app that was
    // dropped.
    EXPECT_EQ(notes.id, *dropped);
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(relatedPaths(notes), (std::vector<std::string>{
                                       home(".local/share/applications/appimagekit-notes.desktop"),
                                       home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}));
    EXPECT_EQ(service->lastStatusMessage(), "Notes carregado via Drag & Drop (2 arquivos relacionados).");
    // Its launcher stands for the same row; a Flatpak's exported entry for the Flatpak.
    EXPECT_EQ(QCoro::waitFor(
                  service->inspectDroppedApp(home(".local/share/applications/appimagekit-notes.desktop"))),
              dropped);
    // The path leads through the current and active links to the entry inside the deployment, the
    // place an exported entry refers to. It must be traced back to the app and not be treated as a
    // loose launcher.
    const auto chrome = QCoro::waitFor(service->inspectDroppedApp(
        userRoot_ +
        "/app/com.google.Chrome/current/active/export/share/applications/com.google.Chrome.desktop"));
    ASSERT_TRUE(chrome.has_value());
    EXPECT_EQ(service->installedApps()[0].bundleIdentifier, "com.google.Chrome");
    // Two rows after three successful drops: the launcher of Notes found the row that was already
    // there and added none.
    EXPECT_EQ(service->installedApps().size(), 2u);

    // A file that is neither kind returns nothing and explains itself in the status message; the
    // rows from before are not the subject any more.
    EXPECT_FALSE(
        QCoro::waitFor(service->inspectDroppedApp(homeFile("Documents/nota.txt", "texto"))).has_value());
    EXPECT_EQ(service->lastStatusMessage(),
              "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador.");
}

// Puts five things into the Trash or out of reach and expects alerts for two. The launcher of an
// installed app and a plain text file must stay silent.
TEST_F(LinuxAppsTest, AnAppImageOrALauncherInTheTrashRaisesAnAlertForWhatItLeft) {
    installEverything();
    auto trash =
        std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    context.trash = trash;
    // The original path matters as well: the launcher left behind still names
    // ~/Applications/Notes.AppImage, which links it to the file in the Trash.
    const std::string notes = trash->trashItem(home("Applications/Notes.AppImage"));
    // A launcher of a Flatpak app that is gone, whose data stays.
    homeFile(".var/app/org.example.Gone/config/settings", std::string(20'000, 'g'));
    const std::string launcher = trash->trashItem(
        test::writeDesktopEntry(home(".local/share/applications/org.example.Gone.desktop"), "Gone",
                                "/usr/bin/flatpak run org.example.Gone", "X-Flatpak=org.example.Gone\n"));
    // The launcher of an installed Flatpak: its data is the app's own.
    trash->trashItem(test::writeDesktopEntry(home(".local/share/applications/com.google.Chrome.desktop"),
                                             "Chrome", "/usr/bin/flatpak run com.google.Chrome",
                                             "X-Flatpak=com.google.Chrome\n"));
    trash->trashItem(homeFile("Documents/plain.txt", "texto"));
    auto service = makeService();
    QCoro::waitFor(service->scanTrash(true));

    // Keyed by the trashed path and the app's name, so both are checked together with the files,
    // and the order of the alerts does not matter.
    std::map<std::string, std::vector<std::string>> alerts;
    for (const auto& alert : service->trashedAppAlerts()) {
        std::vector<std::string> files;
        for (const auto& file : alert.leftoverFiles) files.push_back(file.url);
        // Sorted for the comparison, with applications before icons, as in relatedPaths().
        std::sort(files.begin(), files.end());
        alerts[alert.trashedAppURL + " " + alert.appName] = files;
    }
    EXPECT_EQ(alerts, (std::map<std::string, std::vector<std::string>>{
                          {notes + " Notes",
                           {home(".local/share/applications/appimagekit-notes.desktop"),
                            home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")}},
                          {launcher + " Gone", {home(".var/app/org.example.Gone")}},
                      }));

    // Something at the AppImage's place again: its launcher starts it.
    test::writeAppImage(home("Applications/Notes.AppImage"));
    // The Trash still holds the old AppImage, yet its alert must go: the launcher works again and
    // is no longer a remainder. The alert for the gone Flatpak app is unaffected.
    QCoro::waitFor(service->scanTrash(true));
    ASSERT_EQ(service->trashedAppAlerts().size(), 1u);
    EXPECT_EQ(service->trashedAppAlerts()[0].trashedAppURL, launcher);
}

// A shortcut going to the Trash is no uninstall: its alert offers only what
// that launcher put in place, never the program or AppImage it started, and
// only once that program is gone (the backup script was removed by hand; the
// editor and the AppImage stay).
TEST_F(LinuxAppsTest, ATrashedLauncherOffersOnlyItsOwnIconsAndAutostartCopy) {
    installEverything();
    auto trash =
        std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    context.trash = trash;
    // Shares its name with the Icon value of the backup launcher, which is what ties it to that
    // launcher.
    const std::string icon = homeFile(".local/share/icons/hicolor/48x48/apps/backup.png", "png");
    // Starts the same missing program as the trashed launcher, with an extra argument. It is
    // accepted as its copy, while the editor entry below has a matching name but another program.
    const std::string copy = test::writeDesktopEntry(home(".config/autostart/backup.desktop"), "Backup",
                                                     home(".local/bin/backup-script") + " --daily");
    // Another autostart entry of the name of a trashed launcher, for another program.
    test::writeDesktopEntry(home(".config/autostart/editor.desktop"), "Other", "/usr/bin/other");
    const std::string backup =
        trash->trashItem(test::writeDesktopEntry(home(".local/share/applications/backup.desktop"), "Backup",
                                                 home(".local/bin/backup-script"), "Icon=backup\n"));
    // The launcher of a home program, and a second launcher of an AppImage still in place.
    trash->trashItem(home(".local/share/applications/editor.desktop"));
    trash->trashItem(test::writeDesktopEntry(home(".local/share/applications/notes-2.desktop"), "Notes 2",
                                             home("Applications/Notes.AppImage"),
                                             "Icon=appimagekit-notes\n"));
    auto service = makeService();
    QCoro::waitFor(service->scanTrash(true));

    // Three launchers went to the Trash, but a single alert is expected, since the programs of the
    // other two are still in place.
    ASSERT_EQ(service->trashedAppAlerts().size(), 1u);
    const TrashedAppAlert& alert = service->trashedAppAlerts()[0];
    EXPECT_EQ(alert.trashedAppURL, backup);
    std::vector<std::string> files;
    for (const auto& file : alert.leftoverFiles) files.push_back(file.url);
    std::sort(files.begin(), files.end());
    // The expected files are in sorted order, .config before .local. The missing script is not
    // listed, nor is anything belonging to the editor or Notes.
    EXPECT_EQ(files, (std::vector<std::string>{copy, icon}));
}

// An uninstall takes every launcher, icon and autostart entry that starts the
// app, all ticked with it; an icon of another theme is never among them; and
// the app our own uninstall moved to the Trash raises no alert, even where the
// user kept a piece of it back in the review.
TEST_F(LinuxAppsTest, AnUninstallTakesTheAppsWholeFootprintAndRaisesNoAlert) {
    installEverything();
    const std::string autostart = test::writeDesktopEntry(home(".config/autostart/notes.desktop"), "Notes",
                                                          home("Applications/Notes.AppImage") + " --tray");
    // The index.theme file makes this folder a proper icon theme. Its picture for the same icon
    // name belongs to the theme and must not be removed with the app.
    homeFile(".local/share/icons/Papirus/index.theme", "[Icon Theme]\nName=Papirus\n");
    homeFile(".local/share/icons/Papirus/64x64/apps/appimagekit-notes.svg", "svg");
    const std::string launcher = home(".local/share/applications/appimagekit-notes.desktop");
    const std::string icon = home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png");
    const std::string appImage = home("Applications/Notes.AppImage");

    // Copied out of the temporary scan result, because it is used until the end of the test.
    const InstalledApp notes = appNamed(scan().apps, "appimagekit-notes");
    EXPECT_EQ(relatedPaths(notes), (std::vector<std::string>{autostart, launcher, icon}));
    for (const auto& file : notes.relatedFiles) EXPECT_TRUE(file.isSelected) << file.url;

    // The launchers and the icon were changed a minute ago, the AppImage two
    // hours ago, by a clock past the hour in which the test made them all.
    now = platform::now() + std::chrono::hours(2);
    test::setModified(appImage, now - std::chrono::hours(2));
    for (const auto& path : {autostart, launcher, icon}) test::setModified(path, now - std::chrono::minutes(1));
    auto service = makeService();
    QCoro::waitFor(service->uninstallApp(notes));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();
    // Marks the request as one about an app and what belongs to it, which is why the recently
    // changed launchers are ticked here when a leftover changed in the last hour is held back.
    EXPECT_TRUE(request.appItems);
    EXPECT_EQ(request.initialSelection, (std::set<std::string>{appImage, autostart, launcher, icon}))
        << "launchers and the icon made a minute ago are ticked as their app is";

    std::set<std::string> chosen = request.initialSelection;
    // Stands for the user unticking one item. The AppImage, launcher and icon still go, and the
    // entry that remains must not bring up an alert for its own app.
    chosen.erase(autostart);
    const CleanupOutcome outcome =
        QCoro::waitFor(service->performReviewedCleanup(request, chosen, RemovalMode::trash));
    for (const auto& row : outcome.rows) EXPECT_TRUE(row.success) << row.id << ": " << row.message;
    for (const auto& path : {appImage, launcher, icon}) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(autostart));
    QCoro::waitFor(service->scanTrash(true));
    EXPECT_TRUE(service->trashedAppAlerts().empty())
        << "our own uninstall is no deletion in the file manager";
}

// What an uninstall takes beside the app (its launcher, icon, data and
// autostart entry) is ticked exactly as the app is, however recently it
// changed: the portal rewrites a Flatpak app's autostart entry at every start
// and the app writes its data as it runs. An app changed within the hour
// waits, and all that goes with it waits too.
TEST_F(LinuxAppsTest, WhatGoesWithAnAppIsTickedAsTheAppIs) {
    installEverything();
    // This id ends in .desktop itself, so its autostart entry is named
    // org.telegram.desktop.desktop. Removing the suffix more than once would lose part of the id.
    const std::string telegram =
        test::deployFlatpak(userRoot_, {.identifier = "org.telegram.desktop", .name = "Telegram"});
    homeFile(".var/app/org.telegram.desktop/config/settings", std::string(10'000, 's'));
    const std::string data = home(".var/app/org.telegram.desktop");
    const std::string autostart = test::writeDesktopEntry(
        home(".config/autostart/org.telegram.desktop.desktop"), "org.telegram.desktop",
        "flatpak run --command=telegram-desktop org.telegram.desktop -startintray",
        "X-Flatpak=org.telegram.desktop\n");
    const std::string appImage = home("Applications/Notes.AppImage");
    const std::string launcher = home(".local/share/applications/appimagekit-notes.desktop");
    const std::string icon = home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png");
    // One scan serves all rounds and is made before any file is dated. The rounds change just the
    // dates, which the review reads for itself.
    const auto apps = scan().apps;
    // Past the hour in which the test made everything: what was "written a
    // minute ago" is dated so.
    now = platform::now() + std::chrono::hours(2);
    for (const auto& path : {home(".var/app/org.telegram.desktop/config/settings"), autostart, launcher, icon})
        test::setModified(path, now - std::chrono::minutes(1));

    struct Case {
        const char* why;
        std::string identifier;
        std::string app;
        // 120 minutes lies beyond the hour for which a changed AppImage waits, and 1 minute lies
        // within it.
        std::chrono::minutes age;  // of the app itself; everything else was written a minute ago
        std::set<std::string> ticked;
    };
    // The last two rounds use the same AppImage with the same related files, so its age alone
    // decides. The Flatpak app is ticked even at one minute, where the AppImage is not.
    const Case cases[] = {
        {"a Flatpak app updated a minute ago, with its data and autostart entry", "org.telegram.desktop",
         telegram, std::chrono::minutes(1), {telegram, data, autostart}},
        {"an AppImage kept for two hours, with its launcher and icon", "appimagekit-notes", appImage,
         std::chrono::minutes(120), {appImage, launcher, icon}},
        {"an AppImage replaced a minute ago", "appimagekit-notes", appImage, std::chrono::minutes(1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const InstalledApp& app = appNamed(apps, c.identifier);
        std::set<std::string> listed{c.app};
        for (const auto& file : app.relatedFiles) {
            EXPECT_TRUE(file.isSelected) << file.url;
            listed.insert(file.url);
        }
        // Skipped for the last round, where nothing is expected to be ticked although the app
        // still lists its launcher and icon.
        if (!c.ticked.empty()) {
            EXPECT_EQ(listed, c.ticked) << "the review offers what the uninstaller listed";
        }
        // Set in every round, because the two AppImage rounds date the same file differently. It
        // comes before uninstallApp(), which judges the age.
        test::setModified(c.app, now - c.age);
        auto service = makeService();
        QCoro::waitFor(service->uninstallApp(app));
        ASSERT_TRUE(service->cleanupRequest().has_value());
        EXPECT_EQ(service->cleanupRequest()->initialSelection, c.ticked);
    }
}

// The executor judges each app item again right before it goes, after the
// programs it depends on: a launcher stays when its app stayed.
TEST_F(LinuxAppsTest, ALauncherStaysWhenItsAppCouldNotGo) {
    installEverything();
    const InstalledApp notes = appNamed(scan().apps, "appimagekit-notes");
    auto service = makeService();
    QCoro::waitFor(service->uninstallApp(notes));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();
    // Replaced since the review: the removal refuses it.
    const std::string appImage = home("Applications/Notes.AppImage");
    // Removing and writing again gives the same path and the same kind of content but another
    // file. The review was for the old one, so the cleanup refuses this one.
    fs::remove(appImage);
    test::writeAppImage(appImage);

    const CleanupOutcome outcome = QCoro::waitFor(
        service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
    // Collected by path so the order of the rows does not matter. A row that is missing would read
    // as an empty message and fail the comparison.
    std::map<std::string, std::string> messages;
    for (const auto& row : outcome.rows) {
        EXPECT_FALSE(row.success) << row.id;
        messages[row.id] = row.message;
    }
    // The refusals follow from one another: the AppImage stays, so the launcher still has a
    // program to start, and because the launcher stays, its icon is still in use. Judging the icon
    // first would have removed it.
    EXPECT_EQ(messages[home(".local/share/applications/appimagekit-notes.desktop")],
              "Mantido. O programa que o atalho inicia continua presente, ou não pôde ser conferido: " +
                  appImage + ".");
    EXPECT_EQ(messages[home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")],
              "Mantido. Outro atalho também usa este ícone: " +
                  home(".local/share/applications/appimagekit-notes.desktop") + ".");
    EXPECT_TRUE(fs::exists(home(".local/share/applications/appimagekit-notes.desktop")));
    EXPECT_TRUE(fs::exists(home(".local/share/icons/hicolor/64x64/apps/appimagekit-notes.png")));
}

// A leftover is checked again when it goes: an AppImage restored and a
// Flatpak installed again after the list was made keep their files, and the
// review made afterwards says why.
TEST_F(LinuxAppsTest, ALeftoverOfAnAppThatCameBackStays) {
    // Player is created first so that the entries can name its path, then moved out of the home,
    // which leaves them pointing to nothing.
    const std::string appImage = test::writeAppImage(home("Applications/Player.AppImage"));
    const std::string launcher =
        test::writeDesktopEntry(home(".local/share/applications/player.desktop"), "Player", appImage);
    const std::string autostart = test::writeDesktopEntry(home(".config/autostart/player.desktop"), "Player",
                                                          appImage + " --background");
    const std::string data = home(".var/app/org.example.Back");
    homeFile(".var/app/org.example.Back/config/settings", std::string(400'000, 'b'));
    const std::string saved = files_.path() + "/Player.AppImage";
    fs::rename(appImage, saved);

    auto service = makeService();
    QCoro::waitFor(service->scanAppsAndLeftovers());
    std::set<std::string> listed;
    auto groups = service->leftoverGroups();
    // Works on a copy of the groups and ticks every one of them. The service learns of it when the
    // copy is handed back below.
    for (auto& group : groups) {
        group.isSelected = true;
        for (const auto& file : group.files) listed.insert(file.url);
    }
    EXPECT_EQ(listed, (std::set<std::string>{launcher, autostart, data}));
    service->setLeftoverGroups(groups);
    QCoro::waitFor(service->cleanSelectedLeftovers());
    ASSERT_TRUE(service->cleanupRequest().has_value());
    // Kept as a copy, since a second review is made by the same service further down.
    const CleanupRequest request = *service->cleanupRequest();
    EXPECT_EQ(request.initialSelection, listed);

    // Restored from the history, installed again.
    fs::rename(saved, appImage);
    test::deployFlatpak(userRoot_, {.identifier = "org.example.Back", .name = "Back"});
    const CleanupOutcome outcome = QCoro::waitFor(
        service->performReviewedCleanup(request, request.initialSelection, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 3u);
    for (const auto& row : outcome.rows) {
        EXPECT_FALSE(row.success) << row.id;
        // "Mantido." marks an item kept on purpose, as opposed to one that could not be moved, so
        // the reason belongs in the message.
        EXPECT_TRUE(row.message.starts_with("Mantido. ")) << row.message;
        EXPECT_TRUE(fs::exists(row.id)) << row.id;
    }

    // The groups are still ticked in the service after the refused cleanup, so asking again builds
    // a new review from the same files.
    QCoro::waitFor(service->cleanSelectedLeftovers());
    ASSERT_TRUE(service->cleanupRequest().has_value());
    for (const auto& finding : std::get<CleanupRequest::Files>(service->cleanupRequest()->target).findings) {
        // What the cleanup found at the last moment the review must now show beforehand, as
        // protected items that are not ticked.
        EXPECT_EQ(finding.disposition, StorageDisposition::protected_) << finding.url;
        EXPECT_FALSE(service->cleanupRequest()->initialSelection.contains(finding.url));
        if (finding.url == launcher) {
            EXPECT_EQ(finding.reason,
                      "O programa que o atalho inicia continua presente, ou não pôde ser conferido: " +
                          appImage + ".");
        }
    }
}

// While a configured installation is not there, any id may be installed on
// it: no ~/.var/app/<id> is ticked, offered as a leftover or moved.
TEST_F(LinuxAppsTest, WhileAnInstallationIsNotThereNoAppDataIsTakenAndTheRowSaysWhy) {
    installEverything();
    homeFile(".var/app/org.example.Gone/config/settings", std::string(400'000, 'g'));
    // Never created, like a card that is not inserted. The .conf file alone tells the scanner that
    // the installation exists somewhere.
    const std::string card = files_.path() + "/sdcard/flatpak";
    files_.writeFile("installations.d/sdcard.conf",
                     "[Installation \"sdcard\"]\nPath=" + card + "\nStorageType=sdcard\n");
    const auto found = scan();
    // The data would be listed as a leftover by its size and id. It is left out because the
    // missing installation could hold the app.
    for (const auto& group : found.groups) EXPECT_NE(group.identifierHint, "org.example.Gone");
    const InstalledApp chrome = appNamed(found.apps, "com.google.Chrome");
    ASSERT_FALSE(chrome.relatedFiles.empty());
    // Chrome is installed and readable, and its data is still not ticked: another copy of the same
    // id might be on the missing installation. The caution gives the list a reason to show.
    for (const auto& file : chrome.relatedFiles) {
        EXPECT_FALSE(file.isSelected) << file.url;
        EXPECT_EQ(file.caution, LeftoverCaution::installationUnreachable) << file.url;
    }

    auto service = makeService();
    InstalledApp app = chrome;
    // Ticks everything against the list's advice, so that the review has to come to the same
    // verdict by itself.
    for (auto& file : app.relatedFiles) file.isSelected = true;
    QCoro::waitFor(service->uninstallApp(app));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const CleanupRequest request = *service->cleanupRequest();
    for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings) {
        // Looks at the data folder alone. The deployment is in the same review and is not held
        // back for this reason.
        if (finding.url != home(".var/app/com.google.Chrome")) continue;
        EXPECT_EQ(finding.disposition, StorageDisposition::protected_);
        EXPECT_EQ(finding.reason,
                  "A instalação Flatpak em " + card +
                      " não está acessível agora e pode conter este aplicativo; os dados ficam até "
                      "ela voltar.");
    }
    // Checked outside the loop, so the selection is tested even if the review leaves the folder
    // out.
    EXPECT_FALSE(request.initialSelection.contains(home(".var/app/com.google.Chrome")));
}

// An alert whose remains went meanwhile opens no empty sheet.
TEST_F(LinuxAppsTest, AnAlertWithNothingLeftOpensNoSheet) {
    auto service = makeService();
    // The alert is built by hand and names a launcher that does not exist in this home. It stands
    // for an alert still on screen after its files have gone.
    QCoro::waitFor(service->cleanTrashedAppLeftovers(TrashedAppAlert{
        .id = platform::Uuid(),
        .trashedAppURL = files_.path() + "/Trash/files/Notes.AppImage",
        .appName = "Notes",
        .bundleIdentifier = "appimagekit-notes",
        .leftoverFiles = {
            AppRelatedFile{.url = home(".local/share/applications/appimagekit-notes.desktop")}}}));
    // Without a request no review opens, and the status message has to tell the user why.
    EXPECT_FALSE(service->cleanupRequest().has_value());
    EXPECT_EQ(service->lastStatusMessage(), "Nada restou de Notes para limpar.");
}

}  // namespace
}  // namespace tidvane
