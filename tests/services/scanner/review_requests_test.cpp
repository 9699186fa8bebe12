/*
 * Drives DiskScannerService through its review entry points and checks the CleanupRequest that
 * comes out: which findings it lists and in what order, their dispositions and reasons, and which
 * start selected. The tests share one route: build files or findings, set the fixture's usage,
 * context or preferences where needed, make a service, call it and read the request back from it.
 * prepareFileReview takes bare paths and judges what is on disk, while review and
 * reviewRecommended publish findings that already exist. Anything a judgement depends on must be
 * in place before the call that publishes the request.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/support/review_home.h"
#include "support/file_flags.h"
#include "support/scoped_env.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using test::ReviewHomeTest;
using enum StorageDisposition;

// Unlike the texts below, this one is not produced by the service: prepare() passes it in, and the
// table test expects it back unchanged on the findings, protected ones included.
constexpr const char* kConsequence = "O item escolhido será removido.";
// The reasons here are compared with EXPECT_EQ, so a change of wording in the service, even of
// punctuation, has to be made here as well.
constexpr const char* kManual = "Revisão manual; tamanho não garante espaço recuperável.";
constexpr const char* kRecent = "Modificado na última hora; pode pertencer a uma tarefa recente.";
constexpr const char* kLink = "Link simbólico preservado.";
constexpr const char* kSensitive = "Contém projeto, repositório ou arquivo sensível.";
// Ends in a colon and a space because the path of the repository's root follows. For
// project/build.log that is the project folder, not the log that was handed over.
const std::string kPreservedRepository = "Projeto/worktree preservado: ";
// The gate's refusal, naming the protected place it met.
std::string protectedPlace(const std::string& place) {
    // With the place "Firefox, ~/.mozilla" this gives "Caminho protegido (Firefox, ~/.mozilla),
    // não será removido: ", and the caller appends the full path of the refused location.
    return "Caminho protegido (" + place + "), não será removido: ";
}
constexpr const char* kUsageUnchecked = "A verificação de uso não foi concluída.";
constexpr const char* kOpen = "Arquivos abertos por um processo.";

// Adds two shortcuts to the shared fixture, one that runs a preparation to its end and one that
// reaches the file findings of a request. The home, the usage snapshot and the service factory
// come from ReviewHomeTest.
class ReviewRequestsTest : public ReviewHomeTest {
protected:
    CleanupRequest prepare(DiskScannerService& service, const std::vector<std::string>& urls) {
        // The preparation is a coroutine; waitFor runs an event loop until it finishes, so the
        // request can be read on the next line without a signal or a timer.
        QCoro::waitFor(service.prepareFileReview(urls, "Arquivos grandes", kConsequence));
        EXPECT_TRUE(service.cleanupRequest().has_value());
        // The fallback to a blank request keeps a missing one from being dereferenced: the
        // expectation above records the failure and the caller goes on to its own checks.
        return service.cleanupRequest().value_or(CleanupRequest{});
    }
    // The reference points into the request passed in, so keep that request in a named variable. A
    // temporary would be gone at the end of the statement and the findings with it.
    static const std::vector<StorageFinding>& findingsOf(const CleanupRequest& request) {
        // std::get throws std::bad_variant_access if the target holds another alternative, which
        // ends the test with an error rather than reading the wrong kind of request.
        return std::get<CleanupRequest::Files>(request.target).findings;
    }
};

// What a section hands over, what the request then holds, and what starts selected.
TEST_F(ReviewRequestsTest, PreparationMeasuresJudgesAndPreselectsWhatASectionHandsOver) {
    struct Expected {
        std::string path;  // the finding's path exactly as handed over
        StorageDisposition disposition;
        std::string reason;
        bool selected;
    };
    // Both functions run inside the loop, not while the table is built, so a case's files and
    // settings appear when its turn comes. The loop does not empty the home between cases: a new
    // case should use names of its own, or rewrite what it shares, as the ones with
    // Downloads/free.raw do.
    struct Case {
        const char* situation;
        std::function<std::vector<std::string>()> handOver;  // prepares the home, gives the paths
        std::function<std::vector<Expected>()> expected;
    };
    // Written next to the home directory rather than under it, which is what makes the safety
    // rules refuse it. It exists before the table because both the hand-over and the expected
    // reason of that case need its path.
    const std::string outside = files_.writeFile("elsewhere/big.iso", "iso");
    const Case cases[] = {
        {"an ordinary file changed two hours ago may go: manual review, selected",
         [&] { return std::vector{homeFile("Downloads/old.zip", "zip")}; },
         [&] { return std::vector<Expected>{{home("Downloads/old.zip"), review, kManual, true}}; }},
        {"a file changed half an hour ago is still offered, with the recent-change reason, not selected",
         [&] { return std::vector{homeFile("Downloads/new.zip", "zip", minutes(30))}; },
         [&] { return std::vector<Expected>{{home("Downloads/new.zip"), review, kRecent, false}}; }},
        {"a date in the future counts as recent",
         [&] { return std::vector{homeFile("Downloads/future.zip", "zip", -hours(3))}; },
         [&] { return std::vector<Expected>{{home("Downloads/future.zip"), review, kRecent, false}}; }},
        {"a folder whose own time is new because something was moved in or out of it (a cleanup or a "
         "restore), its files old, is a recent change: what it holds was not all there before",
         [&] {
             homeFile("Leftover/App/data/blob.bin", "x");
             // These times are set after the file is written, since creating an entry renews its
             // folder's modification time. The blob keeps its older time, so the five-minute-old
             // folders are what make the location recent.
             test::setModified(home("Leftover/App/data"), now - minutes(5));
             test::setModified(home("Leftover/App"), now - minutes(5));
             return std::vector{home("Leftover/App")};
         },
         [&] { return std::vector<Expected>{{home("Leftover/App"), review, kRecent, false}}; }},
        {"a folder with a file written half an hour ago, deep inside, is a recent change",
         [&] {
             homeFile("Working/App/a.bin", "x");
             homeFile("Working/App/x/y/new.bin", "x", minutes(30));
             // Writing new.bin also made the folders around it look new. Putting all three back
             // two hours leaves the file, thirty minutes old, as the one recent change, so the
             // case fails if contents are not examined in depth.
             for (const char* folder : {"Working/App/x/y", "Working/App/x", "Working/App"})
                 test::setModified(home(folder), now - hours(2));
             return std::vector{home("Working/App")};
         },
         [&] { return std::vector<Expected>{{home("Working/App"), review, kRecent, false}}; }},
        {"a file inside a folder also handed over is examined with the folder, in either order",
         [&] {
             const auto inner = homeFile("Old/inner.txt", "x");
             // Without this the folder would carry the time at which inner.txt was created in it,
             // and would come back with the recent-change reason, not selected.
             test::setModified(home("Old"), now - hours(2));
             return std::vector{inner, home("Old")};
         },
         [&] { return std::vector<Expected>{{home("Old"), review, kManual, true}}; }},
        {"a sibling whose name begins with the folder's name is a location of its own",
         [&] { return std::vector{homeFile("ab/f", "x"), homeFile("a/f", "x")}; },
         [&] {
             // Handed over as ab/f then a/f, they come back with the shorter path first. The
             // expected lists in this table follow that order, not the order of the hand-over.
             return std::vector<Expected>{{home("a/f"), review, kManual, true}, {home("ab/f"), review, kManual, true}};
         }},
        {"the same path twice, once with a current-folder component, is one finding",
         [&] {
             const auto file = homeFile("Downloads/twice.bin", "x");
             return std::vector{file, home("Downloads/./twice.bin")};
         },
         [&] { return std::vector<Expected>{{home("Downloads/twice.bin"), review, kManual, true}}; }},
        {"a location reached through a linked folder is shown, protected, never selected",
         [&] {
             homeFile("Real/file.bin", "x");
             // The finding keeps the path through Linked, as it was given, and is not rewritten to
             // Real/file.bin. That spelling is what the expected entry compares.
             EXPECT_EQ(::symlink(home("Real").c_str(), home("Linked").c_str()), 0);
             return std::vector{home("Linked/file.bin")};
         },
         [&] { return std::vector<Expected>{{home("Linked/file.bin"), protected_, kLink, false}}; }},
        {"an empty file and a vanished path are left out without a word",
         [&] { return std::vector{homeFile("Downloads/empty.part", ""), home("Downloads/gone.zip")}; },
         [] { return std::vector<Expected>{}; }},
        {"a location the safety rules refuse keeps their own text",
         [&] { return std::vector{outside}; },
         [&] {
             return std::vector<Expected>{
                 {outside, protected_, "Não é permitido alterar pastas de outros usuários: " + outside, false}};
         }},
        {"a browser profile and a Flatpak installation are shown protected, never selected; a browser's cache "
         "folder is offered",
         [&] {
             homeFile(".mozilla/firefox/abcd.default-release/places.sqlite", "db");
             homeFile(".local/share/flatpak/app/org.gimp.GIMP/current/active/files/bin/gimp", "elf");
             homeFile(".config/google-chrome/Default/Cache/Cache_Data/f_000001", "cache");
             // The cache folder was just created, so its own time is put back beyond the last
             // hour. Otherwise it would be offered as a recent change and start unselected, hiding
             // whether a browser cache is accepted.
             test::setModified(home(".config/google-chrome/Default/Cache"), now - hours(2));
             return std::vector{home(".config/google-chrome/Default/Cache"), home(".mozilla/firefox"),
                                home(".local/share/flatpak")};
         },
         [&] {
             // The label in brackets names the protected root, ~/.mozilla, while the path after it
             // is the folder handed over, one level further down. Protection therefore reaches
             // below the root it names, yet the Cache folder inside the Chrome configuration is
             // still offered.
             return std::vector<Expected>{
                 {home(".mozilla/firefox"), protected_, protectedPlace("Firefox, ~/.mozilla") + home(".mozilla/firefox"), false},
                 {home(".local/share/flatpak"), protected_, protectedPlace("Flatpak, ~/.local/share/flatpak") + home(".local/share/flatpak"), false},
                 {home(".config/google-chrome/Default/Cache"), review, kManual, true}};
         }},
        {"a location inside a repository is protected by the safety rules",
         [&] {
             // An empty .git folder is enough to mark the project as a repository; no HEAD or
             // objects are needed for this form.
             files_.makeDir("home/project/.git");
             return std::vector{homeFile("project/build.log", "log")};
         },
         [&] {
             return std::vector<Expected>{
                 {home("project/build.log"), protected_, kPreservedRepository + home("project"), false}};
         }},
        {"a folder holding a secrets file is protected",
         [&] {
             homeFile("Downloads/export/.env.production", "TOKEN=1");
             test::setModified(home("Downloads/export"), now - hours(2));
             return std::vector{home("Downloads/export")};
         },
         [&] { return std::vector<Expected>{{home("Downloads/export"), protected_, kSensitive, false}}; }},
        {"a file a process holds open is in use",
         [&] {
             const auto file = homeFile("Downloads/open.mov", "mov");
             // Open files are listed by canonical path, whereas the finding keeps the path as
             // handed over. A test home reached through a link would not match without the
             // conversion.
             usage.openPaths = {canonicalPath(file)};
             return std::vector{file};
         },
         [&] { return std::vector<Expected>{{home("Downloads/open.mov"), inUse, kOpen, false}}; }},
        {"when the usage check failed, nothing past the safety rungs can be cleared",
         [&] {
             // Simulates an open-files check that did not complete. The zip in the repository
             // keeps its repository reason, which shows that the safety rules are applied first;
             // the ordinary zip, which would otherwise be offered for manual review, becomes
             // unverified.
             usage.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
             files_.makeDir("home/repo/.git");
             return std::vector{homeFile("Downloads/a.zip", "zip"), homeFile("repo/b.zip", "zip")};
         },
         [&] {
             return std::vector<Expected>{{home("repo/b.zip"), protected_, kPreservedRepository + home("repo"), false},
                                          {home("Downloads/a.zip"), unverified, kUsageUnchecked, false}};
         }},
        {"a selectable location in a never-clean folder is shown but not selected",
         [&] {
             // A never-clean folder affects the selection, not the judgement: the photo keeps the
             // same disposition and reason as the free file and differs just in not being ticked.
             // The user can thus still see it in the review.
             CleanupPreferences::setExcludedPaths({home("Keep")});
             return std::vector{homeFile("Keep/photo.raw", "raw"), homeFile("Downloads/free.raw", "raw")};
         },
         [&] {
             return std::vector<Expected>{{home("Keep/photo.raw"), review, kManual, false},
                                          {home("Downloads/free.raw"), review, kManual, true}};
         }},
        {"a folder holding a never-clean folder is shown but not selected",
         [&] {
             homeFile("Downloads/stuff/guardar/tese-final.odt", "tese");
             test::setModified(home("Downloads/stuff/guardar"), now - hours(2));
             test::setModified(home("Downloads/stuff"), now - hours(2));
             // Here the excluded folder lies below the one handed over. Selecting stuff would take
             // guardar with it, so the check has to look downwards as well as at the location's
             // parents.
             CleanupPreferences::setExcludedPaths({home("Downloads/stuff/guardar")});
             return std::vector{home("Downloads/stuff"), homeFile("Downloads/free.raw", "raw")};
         },
         [&] {
             return std::vector<Expected>{{home("Downloads/stuff"), review, kManual, false},
                                          {home("Downloads/free.raw"), review, kManual, true}};
         }},
        {"a bare repository, and a pack inside another, are preserved like a working copy's .git",
         [&] {
             // A bare repository has no .git folder, so it must be recognised by its own layout,
             // here HEAD with objects and refs. The second one is reached from a pack file three
             // levels down, and its reason still names mirror.git as the root.
             homeFile("Downloads/project.git/HEAD", "ref: refs/heads/main\n");
             homeFile("Downloads/project.git/objects/info/packs", "x");
             files_.makeDir("home/Downloads/project.git/refs/heads");
             test::setModified(home("Downloads/project.git"), now - hours(2));
             homeFile("Downloads/mirror.git/HEAD", "ref: refs/heads/main\n");
             files_.makeDir("home/Downloads/mirror.git/refs/tags");
             return std::vector{home("Downloads/project.git"),
                                homeFile("Downloads/mirror.git/objects/pack/pack-1.pack", "pack")};
         },
         [&] {
             return std::vector<Expected>{
                 {home("Downloads/project.git"), protected_,
                  kPreservedRepository + home("Downloads/project.git"), false},
                 {home("Downloads/mirror.git/objects/pack/pack-1.pack"), protected_,
                  kPreservedRepository + home("Downloads/mirror.git"), false}};
         }},
        {"a never-clean folder added by a link's name keeps what is really in it",
         [&] {
             const auto photo = homeFile("Keep/photo.raw", "raw");
             // The preference stores the link's name while the photo is handed over by its real
             // path. The two spellings share no folder below the home, so they match only once the
             // link has been resolved.
             EXPECT_EQ(::symlink(home("Keep").c_str(), home("KeepLink").c_str()), 0);
             CleanupPreferences::setExcludedPaths({home("KeepLink")});
             return std::vector{photo, homeFile("Downloads/free.raw", "raw")};
         },
         [&] {
             return std::vector<Expected>{{home("Keep/photo.raw"), review, kManual, false},
                                          {home("Downloads/free.raw"), review, kManual, true}};
         }},
        {"an empty hand-over still gives a request, with nothing in it",
         [] { return std::vector<std::string>{}; },
         [] { return std::vector<Expected>{}; }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Usage and excluded paths outlive a case, the first in the fixture and the second in the
        // preferences. Without both resets, the failed usage check or the Keep exclusion would
        // leak into the cases that follow.
        usage = {};
        CleanupPreferences::setExcludedPaths({});
        auto service = makeService();
        // Set before the spies are attached, so that this change is not counted. The two status
        // changes expected below are then the verification line appearing and being cleared;
        // attached earlier, the spy would count three.
        service->setLastStatusMessage("anterior");
        QSignalSpy busy(service.get(), &DiskScannerService::isScanningJunkChanged);
        QSignalSpy status(service.get(), &DiskScannerService::lastStatusMessageChanged);

        // The argument is evaluated before prepare() starts, so the case's files, usage and
        // exclusions are there when the service looks, although the service itself was made
        // earlier.
        const CleanupRequest request = prepare(*service, c.handOver());

        EXPECT_EQ(request.title, "Arquivos grandes");
        EXPECT_FALSE(request.docker.has_value());
        const auto& findings = findingsOf(request);
        const auto expected = c.expected();
        // An assertion, because the loop below indexes both lists by the same position. It also
        // ends the whole test, so the cases after a wrong count are not run.
        ASSERT_EQ(findings.size(), expected.size());
        std::set<std::string> selected;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& finding = findings[i];
            EXPECT_EQ(finding.url, expected[i].path);
            EXPECT_EQ(finding.title, platform::lastPathComponent(expected[i].path));
            EXPECT_EQ(finding.disposition, expected[i].disposition) << finding.url;
            EXPECT_EQ(finding.reason, expected[i].reason);
            EXPECT_EQ(finding.explicitRemovalConsequence, kConsequence);
            EXPECT_FALSE(finding.category.has_value());
            EXPECT_FALSE(finding.duplicateProof.has_value());
            // The identity is read again from the path and must match the recorded one, for
            // protected and linked locations too, so the finding refers to the entry that is on
            // disk now.
            EXPECT_EQ(finding.identity, FileIdentity::read(finding.url));
            EXPECT_TRUE(finding.measurement.complete);
            if (expected[i].selected) selected.insert(expected[i].path);
        }
        EXPECT_EQ(request.initialSelection, selected);
        // Busy while it ran, the verification line shown meanwhile, then cleared.
        EXPECT_EQ(busy.count(), 2);
        EXPECT_FALSE(service->isScanningJunk());
        ASSERT_EQ(status.count(), 2);
        EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
    }
}

// Image-based systems lay homes out as /home -> /var/home; that link is the
// system's, not one the user's data holds. A link below the home still is.
TEST_F(ReviewRequestsTest, AHomeReachedThroughALinkIsNotALinkOfItsOwn) {
    const std::string real = files_.makeDir("system/var-home/u");
    // The target is relative, so it resolves beside the link: system/home leads to
    // system/var-home, and system/home/u is the real home under another name.
    ASSERT_EQ(::symlink("var-home", (files_ / "system/home").c_str()), 0);
    const std::string linkedHome = files_ / "system/home/u";
    // Set before the service is made. From here on the home is known by its linked path, while the
    // files below are created through the real one.
    context.home = linkedHome;
    for (const char* relative : {"Downloads/old.zip", "Real/file.bin"}) {
        const auto file = files_.writeFile("system/var-home/u/" + std::string(relative), "zip");
        test::setModified(file, now - hours(2));
    }
    ASSERT_EQ(::symlink((real + "/Real").c_str(), (real + "/Linked").c_str()), 0);
    const std::string old = linkedHome + "/Downloads/old.zip";
    const std::string linked = linkedHome + "/Linked/file.bin";

    auto service = makeService();
    const auto request = prepare(*service, {old, linked});

    const auto& findings = findingsOf(request);
    // The order follows path length: under the same home, "Linked/file.bin" has 15 characters and
    // "Downloads/old.zip" has 17, so the protected finding comes first.
    ASSERT_EQ(findings.size(), 2u);  // shorter path first
    EXPECT_EQ(findings[0].url, linked);
    EXPECT_EQ(findings[0].disposition, protected_);
    EXPECT_EQ(findings[0].reason, kLink);
    EXPECT_EQ(findings[1].url, old);
    EXPECT_EQ(findings[1].disposition, review);
    EXPECT_EQ(findings[1].reason, kManual);
    EXPECT_EQ(request.initialSelection, (std::set<std::string>{old}));
}

TEST_F(ReviewRequestsTest, TheOwnerOfAnOpenFileIsNamedOnItsFinding) {
    const auto file = homeFile("Downloads/open.mov", "mov");
    usage.openPaths = {canonicalPath(file)};
    // The owner is looked up by the same canonical path as the open file. The finding carries the
    // text that ownerName makes from "vlc", not the bare process name.
    usage.openOwners = {{canonicalPath(file), "vlc"}};
    auto service = makeService();
    const auto request = prepare(*service, {file});
    ASSERT_EQ(findingsOf(request).size(), 1u);
    EXPECT_EQ(findingsOf(request)[0].blockedBy, FileUsageSnapshot::ownerName("vlc"));
    EXPECT_TRUE(request.initialSelection.empty());
}

// Which review operations start while another operation holds a flag. A
// refused preparation must leave an open request and the banner as they were.
TEST_F(ReviewRequestsTest, BusyFlagsDecideWhichReviewsArePublished) {
    struct Case {
        const char* flag;
        // A pointer to the setter lets one loop raise a different flag for each row; the name
        // beside it serves the failure trace.
        void (DiskScannerService::*set)(bool);
        bool preparationRuns;
        // Covers both review and reviewRecommended. The isRestoring row is why two columns are
        // needed: a restore holds back a preparation, which reads the disk, but not a review of
        // findings already at hand.
        bool findingsReviewRuns;
    };
    const Case cases[] = {
        {"isScanningJunk", &DiskScannerService::setIsScanningJunk, false, false},
        {"isCleaningJunk", &DiskScannerService::setIsCleaningJunk, false, false},
        {"isRestoring", &DiskScannerService::setIsRestoring, false, true},
        {"isScanningDuplicates", &DiskScannerService::setIsScanningDuplicates, true, true},
    };
    const auto file = homeFile("Downloads/old.zip", "zip");
    // One finding that counts as recommended, so reviewRecommended has something to publish. With
    // an empty report it would leave the open request alone whatever the flag, and the rows that
    // expect it to run would fail.
    StorageReport report;
    report.findings.push_back(StorageFinding{.url = home("Library/Caches/app"),
                                             .category = JunkCategory::userCaches,
                                             .measurement = {.allocatedBytes = 4096, .complete = true},
                                             .disposition = candidate,
                                             .identity = FileIdentity{1, 2}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        auto service = makeService();
        service->setStorageReport(report);
        const CleanupRequest open{.title = "Aberta"};
        service->setCleanupRequest(open);
        service->setLastStatusMessage("Banner");
        (service.get()->*c.set)(true);

        QCoro::waitFor(service->prepareFileReview({file}, "Arquivos grandes", kConsequence));
        ASSERT_TRUE(service->cleanupRequest());
        EXPECT_EQ(service->cleanupRequest()->title, c.preparationRuns ? "Arquivos grandes" : "Aberta");
        // A preparation that runs ends by clearing the status line, hence nullopt; a refused one
        // must not touch the banner.
        EXPECT_EQ(service->lastStatusMessage(), c.preparationRuns ? std::nullopt : std::optional<std::string>("Banner"));

        // Puts the open request back, so that the next title shows what this call did and not what
        // the preparation before it left behind.
        service->setCleanupRequest(open);
        service->review(report.findings, "Caches", {home("Library/Caches/app")});
        EXPECT_EQ(service->cleanupRequest()->title, c.findingsReviewRuns ? "Caches" : "Aberta");

        service->setCleanupRequest(open);
        service->reviewRecommended();
        EXPECT_EQ(service->cleanupRequest()->title, c.findingsReviewRuns ? "Limpeza recomendada" : "Aberta");
        // Compares two truths: the identifier stays that of the open request exactly when the
        // review was refused. A review that ran must have a new one.
        EXPECT_EQ(service->cleanupRequest()->id == open.id, !c.findingsReviewRuns);
    }
}

TEST_F(ReviewRequestsTest, GivenFindingsArePublishedAsTheyAreWithAFreshIdentifier) {
    auto service = makeService();
    const std::vector<StorageFinding> findings{
        {.url = "/x/../x/a", .disposition = inUse, .reason = "em uso"},
        {.url = "/x/b", .disposition = candidate},
    };
    // The path is neither normalised nor looked up on disk, and "nada" matches no finding. Both
    // come through unchanged, so whoever calls review answers for the selection it passes.
    service->review(findings, "Escolhidos", {"/x/../x/a", "nada"});
    const auto first = service->cleanupRequest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "Escolhidos");
    EXPECT_EQ(findingsOf(*first)[0].url, "/x/../x/a");
    EXPECT_EQ(findingsOf(*first)[0].disposition, inUse);
    EXPECT_EQ(first->initialSelection, (std::set<std::string>{"/x/../x/a", "nada"}));
    service->review(findings, "Escolhidos", {});
    // Here first is a copy, so it still holds the earlier identifier after the second call. The
    // same findings under the same title must count as a new request.
    EXPECT_NE(service->cleanupRequest()->id, first->id);
}

TEST_F(ReviewRequestsTest, TheRecommendedReviewSelectsEveryRecommendedFindingAndNothingElse) {
    auto service = makeService();
    // Nothing recommended: nothing published.
    service->reviewRecommended();
    EXPECT_FALSE(service->cleanupRequest());

    StorageReport report;
    report.findings.push_back(StorageFinding{.url = home("Library/Caches/app"),
                                             .category = JunkCategory::userCaches,
                                             .measurement = {.allocatedBytes = 4096, .complete = true},
                                             .disposition = candidate,
                                             .identity = FileIdentity{1, 2}});
    // Complete measurement and identity like the first, but in use and without a category, so it
    // must be missing from both the findings and the selection.
    report.findings.push_back(StorageFinding{.url = home("Documents/big"),
                                             .measurement = {.allocatedBytes = 4096, .complete = true},
                                             .disposition = inUse,
                                             .identity = FileIdentity{1, 3}});
    service->setStorageReport(report);
    service->reviewRecommended();
    ASSERT_TRUE(service->cleanupRequest());
    const auto& request = *service->cleanupRequest();
    EXPECT_EQ(request.title, "Limpeza recomendada");
    ASSERT_EQ(findingsOf(request).size(), 1u);
    EXPECT_EQ(findingsOf(request)[0].url, home("Library/Caches/app"));
    EXPECT_EQ(request.initialSelection, std::set<std::string>{home("Library/Caches/app")});
}

// What a reader could not finish is unverified, never selected: the rung
// comes before any judgement of what the location holds.
TEST_F(ReviewRequestsTest, ALocationReadOnlyInPartIsUnverified) {
    // Too many entries to be walked in this process: the worker must read it.
    for (int i = 0; i < 1'500; ++i) homeFile("Downloads/many/f" + std::to_string(i), "x");
    const std::string file = home("Downloads/many");
    // A reader that cannot start leaves every measurement unfinished.
    const test::ScopedEnv worker("TIDVANE_READ_WORKER", files_ / "no-worker");
    auto service = makeService();
    const auto request = prepare(*service, {file});
    ASSERT_EQ(findingsOf(request).size(), 1u);
    const StorageFinding& finding = findingsOf(request)[0];
    EXPECT_FALSE(finding.measurement.complete);
    // The entries are small ordinary files that would be offered if fully read. The unfinished
    // measurement alone turns the folder into unverified, with a reason that warns against taking
    // it for empty.
    EXPECT_EQ(finding.disposition, unverified);
    EXPECT_EQ(finding.reason, "Leitura parcial; não considerar como vazio ou seguro.");
    EXPECT_TRUE(request.initialSelection.empty());
}

// What nobody, root included, may delete (chattr +i, +a) holds back the
// location that holds it, a folder or the file itself, with its reason in
// Linux's words; it is never selected, whatever else is handed over with it.
TEST_F(ReviewRequestsTest, ALocationHoldingAFlaggedEntryIsHeldBackWithItsReason) {
    const std::string log = homeFile("Downloads/cache/sub/log.bin", "x");
    const std::string appending = home("Downloads/appending");
    homeFile("Downloads/appending/a.txt", "x");
    const std::string iso = homeFile("Downloads/locked.iso", "iso");
    const std::string plain = homeFile("Downloads/plain/a.txt", "x");
    // The guards are kept until the end of the test so that the flags are still set while the
    // service reads. The files are all written beforehand, since an immutable one can no longer be
    // changed.
    std::vector<std::unique_ptr<test::ScopedFileFlags>> flags;
    for (const auto& [path, flag] :
         {std::pair{log, FS_IMMUTABLE_FL}, {appending, FS_APPEND_FL}, {iso, FS_IMMUTABLE_FL}}) {
        flags.push_back(std::make_unique<test::ScopedFileFlags>(path, flag));
        // Setting these flags needs a privilege and a file system that supports them. Where either
        // is lacking the test is skipped with the cause, as nothing could be held back.
        if (!flags.back()->set()) GTEST_SKIP() << flags.back()->why();
    }
    auto service = makeService();
    const auto request = prepare(*service, {home("Downloads/cache"), appending, iso, home("Downloads/plain")});
    // Keyed by path, so these checks do not depend on the order of the findings. A location
    // missing from the request gives an empty reason here, and the comparison with the expected
    // text fails.
    std::map<std::string, std::pair<StorageDisposition, std::string>> judged;
    for (const StorageFinding& finding : findingsOf(request))
        judged[finding.url] = {finding.disposition, finding.reason};
    // Each named as every text names a place in the home.
    EXPECT_EQ(judged[home("Downloads/cache")],
              std::pair(protected_, std::string("Não pode ser apagado: ~/Downloads/cache/sub/log.bin é imutável "
                                                "(chattr +i).")));
    EXPECT_EQ(judged[appending], std::pair(protected_, std::string("Não pode ser apagado: ~/Downloads/appending só "
                                                                   "aceita acréscimos (chattr +a).")));
    EXPECT_EQ(judged[iso], std::pair(protected_, std::string("Não pode ser apagado: ~/Downloads/locked.iso é "
                                                             "imutável (chattr +i).")));
    EXPECT_EQ(judged[home("Downloads/plain")].first, review);
    // The plain folder is left out of this check: it is there to show that held locations do not
    // spoil the judgement of others in the same hand-over.
    for (const std::string& held : {home("Downloads/cache"), appending, iso})
        EXPECT_FALSE(request.initialSelection.contains(held)) << held;
}

// The recommended review: the safe findings, then the idle project builds,
// then the unused devices, all selected; what the user must choose stays
// out. A Docker recommendation alone is a recommendation too.
TEST_F(ReviewRequestsTest, TheRecommendedReviewTakesEveryTierButTheChoiceAndDockerAlone) {
    const auto finding = [&](const std::string& relative, StorageDisposition disposition) {
        StorageFinding result;
        result.url = home(relative);
        result.measurement = {.allocatedBytes = 4096, .complete = true};
        result.disposition = disposition;
        // The length of the relative path serves as a cheap distinct number: 20, 21, 43 and 18 for
        // the four findings below. A further finding needs a path of another length to stay
        // distinct.
        result.identity = FileIdentity{1, static_cast<std::uint64_t>(relative.size())};
        return result;
    };
    StorageFinding idle = finding("dev/app/node_modules", review);
    idle.category = JunkCategory::projectArtifacts;
    idle.idleDays = 45;
    // Has the same disposition as the idle build and the unused device, but no idle days. It
    // stands for what the user must choose, so it may not appear in the recommended review.
    StorageFinding choice = finding("Library/Caches/chosen", review);
    choice.category = JunkCategory::userCaches;
    StorageFinding unused = finding("Library/Developer/CoreSimulator/Devices/ABC", review);
    unused.explicitRemovalConsequence = "Apaga o simulador e os apps instalados nele.";
    unused.removal = RemovalMethod::simulator("ABC");
    unused.idleDays = 45;
    StorageFinding safe = finding("Library/Caches/app", candidate);
    safe.category = JunkCategory::userCaches;

    // A full image identifier, "sha256:" and 64 hexadecimal digits. The selection holds such
    // identifiers in the same set as file paths, as the second case expects.
    const std::string image = "sha256:" + std::string(64, 'a');
    const DockerInventory untaggedImage{.socket = "/run/docker.sock",
                                        .daemonID = "engine",
                                        .images = {DockerImageCandidate{.id = image, .size = 1 << 20}}};
    struct Case {
        const char* situation;
        std::vector<StorageFinding> findings;
        std::optional<DockerInventory> docker;
        std::vector<std::string> offered;
        std::set<std::string> selected;
    };
    // The first case gives its findings in a different order from the one expected back: idle,
    // choice, unused, safe become safe, idle, unused. The second has just the finding to be left
    // out, so the request must exist for the Docker image alone, with an empty file list.
    const Case cases[] = {
        {"every tier but the choice, in tier order",
         {idle, choice, unused, safe},
         std::nullopt,
         {safe.url, idle.url, unused.url},
         {safe.url, idle.url, unused.url}},
        {"an unused image alone", {choice}, untaggedImage, {}, {image}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto service = makeService();
        StorageReport report;
        report.findings = c.findings;
        report.dockerInventory = c.docker;
        service->setStorageReport(report);
        service->reviewRecommended();
        ASSERT_TRUE(service->cleanupRequest());
        const auto& request = *service->cleanupRequest();
        EXPECT_EQ(request.title, "Limpeza recomendada");
        std::vector<std::string> offered;
        for (const auto& item : findingsOf(request)) offered.push_back(item.url);
        // Compared as a vector, so the order of the tiers counts here; the selection below is a
        // set and has none.
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(request.initialSelection, c.selected);
        EXPECT_EQ(request.docker.has_value(), c.docker.has_value());
    }
}

}  // namespace
}  // namespace tidvane
