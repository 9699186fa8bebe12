// The remains of one app in a generated ~/Library: which names belong to it,
// how a dropped bundle becomes an installed app, and which apps lying in the
// Trash raise an alert.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/trash.h"
#include "services/scanner/property_list_files.h"
#include "services/support/review_home.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

std::string bundleInfo(const std::string& keys) { return test::xmlPlist("<dict>" + keys + "</dict>"); }

class DroppedAppsTest : public test::ReviewHomeTest {
protected:
    DroppedAppsTest() {
        context.trash = trash;
        service = makeService();
    }

    // A file of `bytes` bytes, written (so really allocated) with old dates.
    std::string libraryFile(const std::string& relative, std::size_t bytes) {
        return homeFile("Library/" + relative, std::string(bytes, 'x'), std::chrono::hours(48));
    }
    std::string library(const std::string& relative) const { return home("Library/" + relative); }

    // An .app bundle with `info` as its Contents/Info.plist.
    std::string bundle(const std::string& relative, const std::string& info) {
        const std::string path = files_.makeDir("home/" + relative);
        files_.writeFile("home/" + relative + "/Contents/Info.plist", info);
        files_.writeFile("home/" + relative + "/Contents/MacOS/binary", std::string(3000, 'b'));
        return path;
    }

    static std::vector<std::string> urls(const std::vector<AppRelatedFile>& files) {
        std::vector<std::string> result;
        for (const auto& file : files) result.push_back(file.url);
        return result;
    }

    std::shared_ptr<const platform::Trash> trash =
        std::make_shared<const platform::Trash>(home(".local/share/Trash"), std::vector<std::string>{});
    std::unique_ptr<DiskScannerService> service;
};

// For com.example.editor named Editor: the identifier alone or followed by a
// dot, or the exact name, in any case; largest first, equal sizes in the
// order of the Library folders.
TEST_F(DroppedAppsTest, FindsTheAppsOwnNamesInEveryLibraryFolder) {
    libraryFile("Containers/COM.EXAMPLE.EDITOR/Data/store", 90'000);
    libraryFile("Preferences/com.example.editor.plist", 30'000);
    libraryFile("Application Support/Editor/state", 5'000);
    libraryFile("Caches/com.example.editor.cache/blob", 5'000);
    libraryFile("HTTPStorages/com.example.editor.binarycookies", 100);
    libraryFile("Saved Application State/com.example.editor.savedState/window", 100);
    // Not the app's: another word that begins the same, a longer name, a hidden entry.
    libraryFile("Caches/com.example.editorial/blob", 5'000);
    libraryFile("Application Support/Editor Tools/state", 5'000);
    libraryFile("Application Support/.com.example.editor/state", 5'000);
    libraryFile("Preferences/group.com.example.editor.plist", 5'000);
    // The app's, but empty: nothing to offer.
    libraryFile("Caches/Editor", 0);

    const auto found = DiskScannerService::findRelatedLibraryFilesForApp("com.example.editor", "Editor", home());

    ASSERT_EQ(urls(found), (std::vector<std::string>{
                               library("Containers/COM.EXAMPLE.EDITOR"),
                               library("Preferences/com.example.editor.plist"),
                               library("Application Support/Editor"),
                               library("Caches/com.example.editor.cache"),
                               library("Saved Application State/com.example.editor.savedState"),
                               library("HTTPStorages/com.example.editor.binarycookies"),
                           }));
    struct Expected {
        std::string label;
        LeftoverKind kind;
    };
    const std::vector<Expected> expected{
        {"Containers", LeftoverKind::data},          {"Preferences", LeftoverKind::preferences},
        {"Application Support", LeftoverKind::data}, {"Caches", LeftoverKind::caches},
        {"Saved State", LeftoverKind::savedState},   {"HTTPStorages", LeftoverKind::cookies},
    };
    for (std::size_t index = 0; index < found.size(); ++index) {
        SCOPED_TRACE(found[index].url);
        EXPECT_EQ(found[index].locationType, expected[index].label);
        EXPECT_EQ(found[index].kind, expected[index].kind);
        EXPECT_TRUE(found[index].sizeIsComplete);
        EXPECT_TRUE(found[index].isSelected);
        EXPECT_GE(found[index].sizeBytes, 1);
    }
    EXPECT_GT(found[0].sizeBytes, found[1].sizeBytes);
    EXPECT_EQ(found[2].sizeBytes, found[3].sizeBytes);
}

TEST_F(DroppedAppsTest, AShortNameWithoutIdentifierMatchesNothing) {
    libraryFile("Application Support/Vim/state", 5'000);
    libraryFile("Preferences/vim", 5'000);
    EXPECT_TRUE(DiskScannerService::findRelatedLibraryFilesForApp("", "Vim", home()).empty());
    // Four characters are enough for the name alone.
    libraryFile("Application Support/Nano/state", 5'000);
    EXPECT_EQ(urls(DiskScannerService::findRelatedLibraryFilesForApp("", "Nano", home())),
              (std::vector<std::string>{library("Application Support/Nano")}));
}

// A remain that could not be read whole is offered with what was read and
// why, even at 0 bytes: only a complete read proves it empty.
TEST_F(DroppedAppsTest, ARemainThatCouldNotBeMeasuredIsStillListed) {
    // A folder too large to be walked without the worker (a file or a small
    // folder is measured in process).
    const std::string remain = library("Caches/com.example.editor");
    std::filesystem::create_directories(remain);
    for (int i = 0; i < 1'001; ++i) std::ofstream(remain + "/f" + std::to_string(i));
    std::optional<std::vector<AppRelatedFile>> found;
    {
        const test::ScopedEnv worker("TIDVANE_READ_WORKER", files_ / "missing-worker");
        found = DiskScannerService::findRelatedLibraryFilesForApp("com.example.editor", "Editor", home());
    }
    ASSERT_EQ(urls(*found), std::vector<std::string>{remain});
    EXPECT_FALSE((*found)[0].sizeIsComplete);
    EXPECT_FALSE((*found)[0].sizeIssues.empty());
}

TEST_F(DroppedAppsTest, WithoutALibraryNothingIsFound) {
    EXPECT_TRUE(DiskScannerService::findRelatedLibraryFilesForApp("com.example.editor", "Editor", home()).empty());
}

TEST_F(DroppedAppsTest, ADropThatIsNoAppBundleIsRefused) {
    for (const std::string& dropped : {files_.makeDir("home/Downloads/Folder"),
                                       files_.writeFile("home/Downloads/Notes.txt", "x"),
                                       files_.makeDir("home/Downloads/Tricky.app.zip")}) {
        SCOPED_TRACE(dropped);
        service->setLastStatusMessage(std::nullopt);
        EXPECT_EQ(QCoro::waitFor(service->inspectDroppedApp(dropped)), std::nullopt);
        EXPECT_EQ(service->lastStatusMessage(),
                  "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador.");
        EXPECT_TRUE(service->installedApps().empty());
    }
}

TEST_F(DroppedAppsTest, ADroppedBundleBecomesTheFirstInstalledApp) {
    libraryFile("Preferences/com.example.editor.plist", 2'000);
    libraryFile("Application Support/Editor/state", 9'000);
    const std::string editor = bundle("Applications/Editor.app",
                                      bundleInfo("<key>CFBundleIdentifier</key><string>com.example.editor</string>"
                                                 "<key>CFBundleDisplayName</key><string>Editor</string>"
                                                 "<key>CFBundleName</key><string>EditorName</string>"
                                                 "<key>CFBundleShortVersionString</key><string>2.1</string>"));
    service->setInstalledApps({InstalledApp{.id = platform::Uuid(), .bundleURL = "/Applications/Other.app"}});

    const auto id = QCoro::waitFor(service->inspectDroppedApp(editor));
    ASSERT_TRUE(id);
    ASSERT_EQ(service->installedApps().size(), 2U);
    const InstalledApp& app = service->installedApps()[0];
    EXPECT_EQ(app.id, *id);
    EXPECT_EQ(app.bundleURL, editor);
    EXPECT_EQ(app.name, "Editor");
    EXPECT_EQ(app.bundleIdentifier, "com.example.editor");
    EXPECT_EQ(app.version, "2.1");
    EXPECT_GE(app.appSizeBytes, 3000);
    EXPECT_TRUE(app.sizeIsComplete);
    EXPECT_FALSE(app.isSelected);
    EXPECT_EQ(urls(app.relatedFiles), (std::vector<std::string>{library("Application Support/Editor"),
                                                                 library("Preferences/com.example.editor.plist")}));
    EXPECT_EQ(service->lastStatusMessage(), "Editor carregado via Drag & Drop (2 restos na Library).");

    // The same bundle again, written another way, is the listed app.
    service->setLastStatusMessage(std::nullopt);
    EXPECT_EQ(QCoro::waitFor(service->inspectDroppedApp(home("Applications/./Editor.app/"))), id);
    EXPECT_EQ(service->installedApps().size(), 2U);
    EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
}

// An identifier of one word names a vendor prefix, not an app: the other
// apps' files under it are not this one's remains, and its uninstall review
// offers the bundle alone.
TEST_F(DroppedAppsTest, AOneWordIdentifierClaimsNoOtherAppsFiles) {
    const std::vector<std::string> others{
        libraryFile("Caches/com.banco.seguro/blob", 5'000),
        libraryFile("Preferences/com.outra.editora.plist", 2'000),
        libraryFile("Application Support/com.outra.editora/state", 9'000),
    };
    const std::string dropped = bundle("Downloads/Com.app", bundleInfo("<key>CFBundleIdentifier</key><string>com"
                                                                       "</string><key>CFBundleName</key><string>Com"
                                                                       "</string>"));
    test::setModified(dropped, now - std::chrono::hours(2));

    ASSERT_TRUE(QCoro::waitFor(service->inspectDroppedApp(dropped)));
    const InstalledApp app = service->installedApps().front();
    EXPECT_TRUE(app.relatedFiles.empty()) << urls(app.relatedFiles).front();
    EXPECT_EQ(service->lastStatusMessage(), "Com carregado via Drag & Drop (0 restos na Library).");

    QCoro::waitFor(service->uninstallApp(app));
    ASSERT_TRUE(service->cleanupRequest());
    const auto& findings = std::get<CleanupRequest::Files>(service->cleanupRequest()->target).findings;
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].url, dropped);
    for (const auto& path : service->cleanupRequest()->initialSelection) EXPECT_EQ(path, dropped);
    for (const auto& other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
}

// A binary Info.plist without names or identifier: the file name, a made-up
// identifier and version 1.0; an extension in capitals is still an app.
TEST_F(DroppedAppsTest, ABundleThatSaysLittleIsNamedAfterItsFile) {
    const std::string foo =
        bundle("Downloads/Foo.APP", test::binaryPlist("<dict><key>CFBundleExecutable</key><string>foo</string></dict>"));
    const std::string bare = files_.makeDir("home/Downloads/Bare.app");

    ASSERT_TRUE(QCoro::waitFor(service->inspectDroppedApp(foo)));
    ASSERT_TRUE(QCoro::waitFor(service->inspectDroppedApp(bare)));
    ASSERT_EQ(service->installedApps().size(), 2U);
    const std::vector<std::pair<InstalledApp, std::string>> apps{{service->installedApps()[1], "Foo"},
                                                                 {service->installedApps()[0], "Bare"}};
    for (const auto& [app, name] : apps) {
        SCOPED_TRACE(name);
        EXPECT_EQ(app.name, name);
        EXPECT_EQ(app.bundleIdentifier, "app.dropped." + name);
        EXPECT_EQ(app.version, "1.0");
        EXPECT_TRUE(app.relatedFiles.empty());
    }
    EXPECT_EQ(service->lastStatusMessage(), "Bare carregado via Drag & Drop (0 restos na Library).");
}

class TrashedAppsTest : public DroppedAppsTest {
protected:
    // Puts an app with `identifier` in the Trash; returns where it lies there.
    std::string trashedApp(const std::string& name, const std::string& identifier) {
        const std::string path = bundle("Downloads/" + name + ".app",
                                        bundleInfo("<key>CFBundleIdentifier</key><string>" + identifier +
                                                   "</string><key>CFBundleName</key><string>" + name + "</string>"));
        return trash->trashItem(path);
    }
};

// Only an app that is gone raises an alert: one installed under the same
// identifier in an applications folder does not, nor one whose remains are
// all empty. The files of an installed app with a longer identifier are its own.
TEST_F(TrashedAppsTest, AlertsOnlyForTrashedAppsThatAreGoneAndLeftFiles) {
    const std::string editor = trashedApp("Editor", "com.example.editor");
    libraryFile("Preferences/com.example.editor.plist", 2'000);
    libraryFile("Caches/com.example.editor/blob", 8'000);
    bundle("Applications/Editor Beta.app",
           bundleInfo("<key>CFBundleIdentifier</key><string>com.example.editor.beta</string>"));
    libraryFile("Caches/com.example.editor.beta/blob", 8'000);
    libraryFile("Preferences/com.example.editor.beta.plist", 2'000);

    trashedApp("Kept", "com.example.kept");
    bundle("Applications/Kept.app", bundleInfo("<key>CFBundleIdentifier</key><string>COM.EXAMPLE.KEPT</string>"));
    libraryFile("Preferences/com.example.kept.plist", 2'000);

    trashedApp("Clean", "com.example.clean");
    libraryFile("Preferences/com.example.clean.plist", 0);

    QCoro::waitFor(service->scanTrash(true));
    ASSERT_EQ(service->trashItems().size(), 3U);
    ASSERT_EQ(service->trashedAppAlerts().size(), 1U);
    const TrashedAppAlert& alert = service->trashedAppAlerts()[0];
    EXPECT_EQ(alert.trashedAppURL, editor);
    EXPECT_EQ(alert.appName, "Editor");
    EXPECT_EQ(alert.bundleIdentifier, "com.example.editor");
    EXPECT_EQ(urls(alert.leftoverFiles), (std::vector<std::string>{library("Caches/com.example.editor"),
                                                                     library("Preferences/com.example.editor.plist")}));

    // The review of the remains measures them again and removes nothing.
    QCoro::waitFor(service->cleanTrashedAppLeftovers(alert));
    ASSERT_TRUE(service->cleanupRequest());
    EXPECT_EQ(service->cleanupRequest()->title, "Restos de Editor");
    const auto& findings = std::get<CleanupRequest::Files>(service->cleanupRequest()->target).findings;
    std::set<std::string> offered;
    for (const auto& finding : findings) offered.insert(finding.url);
    EXPECT_EQ(offered, (std::set<std::string>{library("Caches/com.example.editor"),
                                              library("Preferences/com.example.editor.plist")}));
    EXPECT_EQ(service->trashedAppAlerts().size(), 1U);

    service->setTrashWatcherEnabled(false);
    QCoro::waitFor(service->scanTrash(true));
    EXPECT_TRUE(service->trashedAppAlerts().empty());
}

// An app scan lists the editor; then it is dragged to the Trash in the file
// manager. The folders as they are now say it is gone, whatever the list says.
TEST_F(TrashedAppsTest, AnAppTrashedAfterTheAppScanRaisesItsAlert) {
    const std::string installed = bundle(
        "Applications/Editor.app", bundleInfo("<key>CFBundleIdentifier</key><string>com.example.editor</string>"
                                              "<key>CFBundleName</key><string>Editor</string>"));
    libraryFile("Caches/com.example.editor/blob", 8'000);
    service->setInstalledApps(DiskScannerService::scanAppsAndLeftoversOffMain(home(), {home("Applications")}).apps);
    ASSERT_EQ(service->installedApps().size(), 1U);

    const std::string trashed = trash->trashItem(installed);
    QCoro::waitFor(service->scanTrash(true));

    ASSERT_EQ(service->trashedAppAlerts().size(), 1U);
    EXPECT_EQ(service->trashedAppAlerts()[0].trashedAppURL, trashed);
    EXPECT_EQ(urls(service->trashedAppAlerts()[0].leftoverFiles),
              std::vector<std::string>{library("Caches/com.example.editor")});
}

// Two drops of one bundle in quick succession, the second before the first is
// read, give one row; a path ending in "/" names the same bundle.
TEST_F(DroppedAppsTest, QuickDropsOfOneBundleMakeOneRowWhateverTheirSpelling) {
    libraryFile("Caches/com.example.editor/blob", 8'000);
    const std::string editor = bundle("Downloads/Editor.app",
                                      test::binaryPlist("<dict><key>CFBundleIdentifier</key>"
                                                        "<string>com.example.editor</string></dict>"));

    auto hold = held.hold();
    auto first = service->inspectDroppedApp(editor + "/");
    auto second = service->inspectDroppedApp(editor);
    hold.release();
    const auto firstID = QCoro::waitFor(first);
    const auto secondID = QCoro::waitFor(second);

    ASSERT_TRUE(firstID);
    EXPECT_EQ(secondID, firstID);
    ASSERT_EQ(service->installedApps().size(), 1U);
    const InstalledApp& app = service->installedApps()[0];
    EXPECT_EQ(app.bundleURL, editor);
    EXPECT_EQ(app.name, "Editor");
    EXPECT_EQ(urls(app.relatedFiles), std::vector<std::string>{library("Caches/com.example.editor")});
}

// A listing that could not read the Trash says nothing about what lies in it.
TEST_F(TrashedAppsTest, AFailedListingKeepsTheAlerts) {
    trashedApp("Editor", "com.example.editor");
    libraryFile("Preferences/com.example.editor.plist", 2'000);
    QCoro::waitFor(service->scanTrash(true));
    ASSERT_EQ(service->trashedAppAlerts().size(), 1U);

    const std::string files = trash->filesFolder();
    std::filesystem::rename(files, files + "-aside");
    std::ofstream(files) << "not a folder";
    QCoro::waitFor(service->scanTrash(true));
    EXPECT_TRUE(service->trashItems().empty());
    EXPECT_TRUE(service->trashScanIssue().has_value());
    EXPECT_EQ(service->trashedAppAlerts().size(), 1U);
}

}  // namespace
}  // namespace tidvane
