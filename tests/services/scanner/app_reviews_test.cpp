/*
 * Checks what DiskScannerService hands to the cleanup review when the user uninstalls an app or
 * clears leftovers. Each test builds real files in a generated home, makes the choice on a service
 * and reads the published cleanupRequest: its paths, its title and the consequence shown for each
 * item. The calls themselves answer false or 0, since nothing is removed at this point. The last
 * test starts one step earlier, with the scan that assigns Library entries to installed apps, and
 * passes its result on to the uninstall.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "services/support/app_fixtures.h"
#include "services/support/review_home.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {
namespace {

using test::ReviewHomeTest;

// Both consequence texts are compared word for word with what the service publishes, so a change
// of wording there needs the same change here.
constexpr const char* kUninstallConsequence =
    "A remoção pode apagar o aplicativo, suas configurações e dados selecionados. Revise cada item.";
constexpr const char* kLeftoversConsequence =
    "Estes dados podem incluir configurações e histórico. A ausência de um aplicativo não prova que sejam "
    "descartáveis.";

class AppReviewsTest : public ReviewHomeTest {
protected:
    // A Library child with some content, so the review does not drop it as empty.
    AppRelatedFile libraryFile(const std::string& relative, bool selected) {
        // The entry becomes a folder holding one data file, even where its name ends in .plist.
        const std::string path = homeFile(relative + "/data", std::string(4096, 'x'));
        // Comes after the write, because creating a file inside a folder updates that folder's own
        // modification time.
        test::setModified(home(relative), now - std::chrono::hours(2));
        return AppRelatedFile{.id = platform::Uuid(), .url = home(relative), .isSelected = selected};
    }
    // Writes the bundle to disk as well as describing it, so the review finds something at its
    // path. The related files are passed through as given, with their selection flags.
    InstalledApp editor(std::vector<AppRelatedFile> files) {
        homeFile("Applications/Editor.app/Contents/MacOS/editor", "binary");
        return InstalledApp{.id = platform::Uuid(),
                            .bundleURL = home("Applications/Editor.app"),
                            .name = "Editor",
                            .bundleIdentifier = "com.example.editor",
                            .relatedFiles = std::move(files)};
    }
    // Gathers paths into a set, so comparisons ignore the order of the findings. A request whose
    // target is not Files makes std::get throw, which fails the test.
    static std::set<std::string> offered(const CleanupRequest& request) {
        std::set<std::string> paths;
        for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings)
            paths.insert(finding.url);
        return paths;
    }
};

// Which locations each choice hands to the review, under which title and consequence.
TEST_F(AppReviewsTest, EachChoiceHandsItsLocationsToOneReview) {
    struct Case {
        const char* choice;
        // Makes the choice on the service and returns the paths the review must hold.
        std::function<std::set<std::string>(DiskScannerService&)> choose;
        std::string title;
        std::string consequence;
    };
    // The lambdas create their files only when they run, and all cases share one home. Files of
    // earlier cases are therefore still on disk, and a review must hold only what its own choice
    // names.
    const Case cases[] = {
        {"an app with selected files: the bundle and those files",
         [&](DiskScannerService& service) {
             const auto app = editor({libraryFile("Library/Caches/com.example.editor", true),
                                      libraryFile("Library/Preferences/com.example.editor.plist", false),
                                      libraryFile("Library/Logs/com.example.editor", true)});
             // False although a review is published: the answer does not tell whether one was
             // prepared.
             EXPECT_FALSE(QCoro::waitFor(service.uninstallApp(app)));
             return std::set<std::string>{app.bundleURL, home("Library/Caches/com.example.editor"),
                                          home("Library/Logs/com.example.editor")};
         },
         "Desinstalar Editor", kUninstallConsequence},
        {"an app without selected files: the bundle alone",
         [&](DiskScannerService& service) {
             // The container exists on disk and belongs to the app, but its flag is off, so only
             // the bundle is expected.
             const auto app = editor({libraryFile("Library/Group Containers/com.example.editor", false)});
             EXPECT_FALSE(QCoro::waitFor(service.uninstallApp(app)));
             return std::set<std::string>{app.bundleURL};
         },
         "Desinstalar Editor", kUninstallConsequence},
        {"a shared container the user selected goes too",
         [&](DiskScannerService& service) {
             const auto app = editor({libraryFile("Library/Group Containers/com.example.editor", true)});
             EXPECT_FALSE(QCoro::waitFor(service.uninstallApp(app)));
             return std::set<std::string>{app.bundleURL, home("Library/Group Containers/com.example.editor")};
         },
         "Desinstalar Editor", kUninstallConsequence},
        {"a selected group gives all its files, each file's own choice aside",
         [&](DiskScannerService& service) {
             // The flags contradict the groups on purpose: unselected files in a selected group,
             // and a selected file in an unselected one. Only the group's flag may count, so the
             // first two are expected and the third is not.
             const auto first = libraryFile("Library/Application Support/com.example.tool", false);
             const auto second = libraryFile("Library/Caches/com.example.tool", false);
             const auto other = libraryFile("Library/Caches/com.example.other", true);
             service.setLeftoverGroups({
                 OrphanedLeftoverGroup{.id = platform::Uuid(),
                                       .identifierHint = "com.example.tool",
                                       .files = {first, second},
                                       .isSelected = true},
                 OrphanedLeftoverGroup{.id = platform::Uuid(),
                                       .identifierHint = "com.example.other",
                                       .files = {other},
                                       .isSelected = false},
             });
             EXPECT_EQ(QCoro::waitFor(service.cleanSelectedLeftovers()), 0);
             return std::set<std::string>{first.url, second.url};
         },
         "Restos de aplicativos", kLeftoversConsequence},
        {"no group selected: an empty review",
         [&](DiskScannerService& service) {
             // The group's own flag is left at its default, which must mean unselected for the
             // expected set to be empty. The selected file inside must not bring it in.
             service.setLeftoverGroups({OrphanedLeftoverGroup{
                 .id = platform::Uuid(), .files = {libraryFile("Library/Caches/com.example.kept", true)}}});
             EXPECT_EQ(QCoro::waitFor(service.cleanSelectedLeftovers()), 0);
             return std::set<std::string>{};
         },
         "Restos de aplicativos", kLeftoversConsequence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // A new service for each case, so a request left by an earlier case cannot pass for this
        // one's.
        auto service = makeService();
        // Runs the choice as well as naming the expected paths, so it has to come before the
        // request is read.
        const std::set<std::string> expected = c.choose(*service);
        ASSERT_TRUE(service->cleanupRequest().has_value());
        const CleanupRequest& request = *service->cleanupRequest();
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(offered(request), expected);
        // Has nothing to visit in the empty case, where the title and the empty set are the whole
        // check.
        for (const auto& finding : std::get<CleanupRequest::Files>(request.target).findings) {
            EXPECT_EQ(finding.explicitRemovalConsequence, std::optional<std::string>(c.consequence));
            EXPECT_TRUE(std::filesystem::exists(finding.url)) << "a review removes nothing: " << finding.url;
        }
    }
}

// A bundle that is a link is never followed to its target: the link itself
// takes no space, so the review leaves it out, and the target stays whole.
TEST_F(AppReviewsTest, ABundleThatIsALinkIsNotFollowedToItsTarget) {
    // The target holds a real file, so following the link would give the review something to offer
    // and the test would notice.
    const std::string target = files_.makeDir("elsewhere/Real.app");
    files_.writeFile("elsewhere/Real.app/Contents/MacOS/real", "binary");
    files_.makeDir("home/Applications");
    ASSERT_EQ(::symlink(target.c_str(), home("Applications/Linked.app").c_str()), 0);
    auto service = makeService();

    EXPECT_FALSE(QCoro::waitFor(service->uninstallApp(
        InstalledApp{.id = platform::Uuid(), .bundleURL = home("Applications/Linked.app"), .name = "Linked"})));

    // A review is still published when its only item drops out; it is empty, not absent.
    ASSERT_TRUE(service->cleanupRequest().has_value());
    EXPECT_EQ(service->cleanupRequest()->title, "Desinstalar Linked");
    EXPECT_TRUE(offered(*service->cleanupRequest()).empty());
    EXPECT_TRUE(std::filesystem::exists(target + "/Contents/MacOS/real"));
}

// The hand-over does not decide whether a review is prepared: while a
// cleanup runs nothing is published, and the answer is the same constant.
TEST_F(AppReviewsTest, ABusyServicePublishesNoReviewAndAnswersTheSame) {
    auto service = makeService();
    // Stands in for a running cleanup without starting one.
    service->setIsCleaningJunk(true);
    EXPECT_FALSE(QCoro::waitFor(service->uninstallApp(editor({}))));
    EXPECT_EQ(QCoro::waitFor(service->cleanSelectedLeftovers()), 0);
    // An idle service publishes even an empty review, as the case with no group selected shows, so
    // the absence here comes from the busy flag.
    EXPECT_FALSE(service->cleanupRequest().has_value());
}

// com.google.Chrome and com.google.Chrome.canary both installed: every name
// the canary's identifier claims is the canary's, though the shorter one
// claims it too. Neither the scan nor the uninstall review of the stable app
// offers them.
TEST_F(AppReviewsTest, TheMostSpecificInstalledIdentifierKeepsItsEntries) {
    const std::string applications = files_.makeDir("home/Applications");
    const std::string stable = test::writeBundle(
        files_, "home/Applications/Google Chrome.app",
        test::xmlInfoPlist({{"CFBundleIdentifier", "com.google.Chrome"}, {"CFBundleName", "Google Chrome"}}));
    const std::string canary = test::writeBundle(
        files_, "home/Applications/Google Chrome Canary.app",
        test::xmlInfoPlist({{"CFBundleIdentifier", "com.google.Chrome.canary"}, {"CFBundleName", "Canary"}}));
    // Filled while the entries are written, four for each app. These sets are what the scan must
    // find, so the unselected flag passed to libraryFile plays no part; only the path is kept.
    std::set<std::string> stableFiles;
    std::set<std::string> canaryFiles;
    for (const std::string place : {"Library/Caches/", "Library/HTTPStorages/"}) {
        stableFiles.insert(libraryFile(place + "com.google.Chrome", false).url);
        canaryFiles.insert(libraryFile(place + "com.google.Chrome.canary", false).url);
    }
    stableFiles.insert(libraryFile("Library/Saved Application State/com.google.Chrome.savedState", false).url);
    // The hard case for matching by prefix: com.google.Chrome.canary.savedState also begins with
    // "com.google.Chrome.", yet it must go to the longer identifier.
    canaryFiles.insert(libraryFile("Library/Saved Application State/com.google.Chrome.canary.savedState", false).url);
    stableFiles.insert(libraryFile("Library/Preferences/com.google.Chrome.plist", false).url);
    canaryFiles.insert(libraryFile("Library/Preferences/com.google.Chrome.canary.plist", false).url);

    // Static, so the scan needs no service; the home and the application folders are passed in.
    const auto found = DiskScannerService::scanAppsAndLeftoversOffMain(home(), {applications});

    // Gives an empty set when the bundle was not found, so a missed app fails the comparisons
    // below instead of passing unnoticed.
    const auto filesOf = [&](const std::string& bundle) {
        std::set<std::string> urls;
        for (const auto& app : found.apps) {
            if (app.bundleURL != bundle) continue;
            for (const auto& file : app.relatedFiles) urls.insert(file.url);
        }
        return urls;
    };
    EXPECT_EQ(filesOf(stable), stableFiles);
    EXPECT_EQ(filesOf(canary), canaryFiles);
    // Both apps are installed and each of the eight entries has an owner, so none may be reported
    // as a leftover.
    EXPECT_TRUE(found.groups.empty());

    // Takes the app as the scan returned it, with the related files and selection flags it set, so
    // the uninstall works on real scan output.
    const auto app = std::find_if(found.apps.begin(), found.apps.end(),
                                  [&](const InstalledApp& candidate) { return candidate.bundleURL == stable; });
    ASSERT_NE(app, found.apps.end());
    auto service = makeService();
    QCoro::waitFor(service->uninstallApp(*app));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    // The review must hold the bundle and the stable app's four entries. Equality also rules out
    // any canary path among the findings.
    std::set<std::string> expected = stableFiles;
    expected.insert(stable);
    EXPECT_EQ(offered(*service->cleanupRequest()), expected);
    // The initial selection is a separate list of paths, so it is checked on its own: a canary
    // path here would be ticked from the start.
    for (const auto& path : service->cleanupRequest()->initialSelection) EXPECT_FALSE(canaryFiles.contains(path));
}

}  // namespace
}  // namespace tidvane
