/*
 * Runs the service's disk map against small real folder trees and checks what it publishes: a root
 * node, a trail of breadcrumbs, the read client, the scan progress and the flags around a running
 * map. Most tests share a fixture whose service is driven by blocking on its coroutines, so each
 * check sees a settled state. A map sets the root and starts a new trail, a drill-down appends to
 * that trail, navigating cuts it, and continuing or reading again refreshes it. Tests of a running
 * map start the coroutine under a hold, look at the state, then release and wait. The tests
 * without the fixture cover time budgets and the responsiveness of the main thread.
 */
#include <gtest/gtest.h>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTimer>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "readclient/worker_location.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/user_home.h"

namespace tidvane {
namespace {

using test::UserHome;

using test::urlsOf;
namespace fs = std::filesystem;

// Returns a reference into node's own children, so node must outlive the result. A missing name
// records a non-fatal failure and hands back node itself, which keeps the reference valid and lets
// the test run on to report its other checks.
const DiskNode& childNamed(const DiskNode& node, const std::string& name) {
    for (const auto& child : node.children) {
        if (child.name == name) return child;
    }
    ADD_FAILURE() << "no child " << name << " in " << node.url;
    return node;
}

// home/a/b/c, each with a file, and a file beside them.
class DiskMapTest : public ::testing::Test {
protected:
    // The tree is on disk before any service exists. Directly under the home there are two
    // entries, a and notes.txt, and deep.txt gets 8192 bytes so that deleting it makes a visible
    // difference to the sizes above it.
    DiskMapTest() {
        home.writeFile("a/b/c/deep.txt", std::string(8192, 'c'));
        home.writeFile("a/b/middle.txt", "b");
        home.writeFile("a/top.txt", "a");
        home.writeFile("notes.txt", "n");
        service = fixture.makeService();
    }

    // Blocks until the scan has ended while the event loop keeps running. Leaving out the folder
    // passes nullopt, which lets the service choose its own home.
    void map(std::optional<std::string> url = std::nullopt) { QCoro::waitFor(service->scanDiskMap(std::move(url))); }
    void drillInto(const std::string& name) {
        // A copy of the last breadcrumb, because childNamed returns a reference into it and the
        // drill-down changes the service's trail while that reference is still in use.
        const DiskNode shown = service->diskMapBreadcrumbs().back();
        QCoro::waitFor(service->drillDownDiskMap(childNamed(shown, name)));
    }

    // Members are destroyed in reverse order: the service goes first, then the fixture it was made
    // from, and the home folder last.
    UserHome home;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> service;
};

TEST_F(DiskMapTest, MappingWithoutAFolderMapsTheHomeAsRootAndOnlyBreadcrumb) {
    map();
    ASSERT_TRUE(service->diskMapRoot());
    const DiskNode& root = *service->diskMapRoot();
    EXPECT_EQ(root.url, home.path());
    EXPECT_TRUE(root.isComplete);
    EXPECT_EQ(service->diskMapBreadcrumbs(), std::vector<DiskNode>{root});
    // Only direct entries count: a and notes.txt make 2, and the files deeper inside a add
    // nothing.
    EXPECT_EQ(service->diskMapScannedItemsCount(), 2);
    EXPECT_TRUE(childNamed(root, "a").isDirectory);
    EXPECT_FALSE(service->canContinueMap());
    EXPECT_FALSE(service->isScanningDiskMap());
    EXPECT_FALSE(service->mapControl());
    ASSERT_TRUE(service->mapInventory());
    EXPECT_EQ(service->mapSnapshotDate(), service->mapInventory()->createdAt());
}

TEST_F(DiskMapTest, DrillingInAppendsBreadcrumbsWithTheSameReadClientAndNavigatingCutsThem) {
    map();
    // Copied, so the later comparisons are against the root as it was before the two drill-downs.
    const DiskNode root = *service->diskMapRoot();
    const auto inventory = service->mapInventory();
    const auto snapshot = service->mapSnapshotDate();
    drillInto("a");
    drillInto("b");

    EXPECT_EQ(urlsOf(service->diskMapBreadcrumbs()),
              (std::vector<std::string>{home.path(), home.path("a"), home.path("a/b")}));
    EXPECT_EQ(*service->diskMapRoot(), root);
    EXPECT_EQ(service->mapInventory(), inventory);
    EXPECT_EQ(service->mapSnapshotDate(), snapshot);
    EXPECT_EQ(service->diskMapScannedItemsCount(), 2);  // c and middle.txt

    // Three breadcrumbs make 0 to 2 the valid indexes. 3 is the first one past the end, and -1
    // must not wrap round to a large unsigned index.
    for (int ignored : {5, 3, -1}) {
        service->navigateDiskMapBreadcrumb(ignored);
        EXPECT_EQ(service->diskMapBreadcrumbs().size(), 3U) << ignored;
    }

    // A partial breadcrumb decides canContinueMap once it is the last one.
    auto breadcrumbs = service->diskMapBreadcrumbs();
    // Only the first breadcrumb is marked partial. Navigating to index 1 leaves the complete a as
    // the last one, so there is nothing to continue; navigating to 0 leaves the partial home last,
    // and the flag turns true.
    breadcrumbs[0].isComplete = false;
    service->setDiskMapBreadcrumbs(breadcrumbs);
    service->navigateDiskMapBreadcrumb(1);
    EXPECT_EQ(urlsOf(service->diskMapBreadcrumbs()), (std::vector<std::string>{home.path(), home.path("a")}));
    EXPECT_FALSE(service->canContinueMap());
    service->navigateDiskMapBreadcrumb(0);
    EXPECT_EQ(service->diskMapBreadcrumbs().size(), 1U);
    EXPECT_TRUE(service->canContinueMap());
    // The root is held apart from the trail: replacing and cutting the breadcrumbs leaves it as
    // the scan published it.
    EXPECT_EQ(*service->diskMapRoot(), root);
}

TEST_F(DiskMapTest, ADrillDownOnAFileAndAContinueWithNothingMappedChangeNothing) {
    // No map has run yet, so there is no breadcrumb to continue; the call must still finish and
    // publish neither a root nor a read client.
    QCoro::waitFor(service->continueDiskMap());
    EXPECT_FALSE(service->diskMapRoot());
    EXPECT_FALSE(service->mapInventory());

    map();
    const auto before = service->diskMapBreadcrumbs();
    QCoro::waitFor(service->drillDownDiskMap(childNamed(before.back(), "notes.txt")));
    EXPECT_EQ(service->diskMapBreadcrumbs(), before);
}

TEST_F(DiskMapTest, AMapRequestWhileTheServiceIsBusyChangesNothing) {
    // A recognisable progress value set beforehand: a refused map must not even reset it.
    ScanProgress progress;
    progress.path = "anterior";
    for (auto holder : {ScannerOperation::mapFolder, ScannerOperation::analyzeStorage,
                        ScannerOperation::prepareFileReview, ScannerOperation::reviewedCleanup,
                        ScannerOperation::undoLastCleanup}) {
        SCOPED_TRACE(static_cast<int>(holder));
        service->setMapProgress(progress);
        // The guard lives until the end of the pass, so the operation is given up before the next
        // pass claims another one.
        auto busy = BusyGuard::tryStart(*service, holder);
        ASSERT_TRUE(busy);
        map();
        EXPECT_EQ(service->mapProgress(), progress);
        EXPECT_FALSE(service->diskMapRoot());
        EXPECT_FALSE(service->mapInventory());
    }
}

// The service's home is the one the analysis and the removals see, which a
// caller may name apart from HOME (a demo home, say): the map starts there.
TEST_F(DiskMapTest, MappingWithoutAFolderMapsTheServicesHomeNotHOME) {
    fixture.context.home = home.path("a");
    // The fixture's constructor already made a service with the earlier home, so a new one is
    // needed for the changed context to count.
    service = fixture.makeService();
    map();
    ASSERT_TRUE(service->diskMapRoot());
    EXPECT_EQ(service->diskMapRoot()->url, home.path("a"));
}

TEST_F(DiskMapTest, NavigatingWhileAMapRunsChangesNothing) {
    map();
    drillInto("a");
    // Taken before the scan starts, so the map cannot finish before the checks below have seen it
    // running.
    auto hold = fixture.held.hold();
    auto running = service->scanDiskMap(home.path("a/b"));
    ASSERT_TRUE(service->isScanningDiskMap());
    service->navigateDiskMapBreadcrumb(0);
    EXPECT_EQ(service->diskMapBreadcrumbs().size(), 2U);
    // Must come before the wait: with the hold still in place the scan could not end and waitFor
    // would block.
    hold.release();
    QCoro::waitFor(running);
    // A map of a named folder starts a new trail instead of extending the old one, so home and a
    // are gone from it.
    EXPECT_EQ(urlsOf(service->diskMapBreadcrumbs()), std::vector<std::string>{home.path("a/b")});
}

TEST_F(DiskMapTest, APausedMapCanBeContinuedAndTheContinuationReplacesTheLastBreadcrumb) {
    auto hold = fixture.held.hold();
    auto running = service->scanDiskMap();
    ASSERT_TRUE(service->mapControl());
    // The stop is requested while the read is still held, so the map ends partial however small
    // the tree is.
    service->mapControl()->stop();
    hold.release();
    QCoro::waitFor(running);
    ASSERT_TRUE(service->diskMapRoot());
    const DiskNode partial = *service->diskMapRoot();
    EXPECT_FALSE(partial.isComplete);
    EXPECT_FALSE(partial.issues.empty());
    EXPECT_TRUE(service->canContinueMap());
    const auto inventory = service->mapInventory();

    QCoro::waitFor(service->continueDiskMap());
    // Continuing swaps the last breadcrumb for the complete node but leaves the published root at
    // its partial value, even though both stand for the same folder here.
    EXPECT_EQ(*service->diskMapRoot(), partial);
    ASSERT_EQ(service->diskMapBreadcrumbs().size(), 1U);
    EXPECT_TRUE(service->diskMapBreadcrumbs()[0].isComplete);
    EXPECT_FALSE(service->canContinueMap());
    EXPECT_EQ(service->mapInventory(), inventory);
}

TEST_F(DiskMapTest, ALinkOrAFileAsTheFolderGivesAnIncompleteNodeWithoutEntries) {
    const std::string link = home.path("link");
    // The link points at a folder that does have entries, so a count of 0 shows that the link was
    // not followed.
    ASSERT_EQ(::symlink(home.path("a").c_str(), link.c_str()), 0);
    for (const auto& target : {link, home.path("notes.txt")}) {
        SCOPED_TRACE(target);
        map(target);
        ASSERT_TRUE(service->diskMapRoot());
        EXPECT_FALSE(service->diskMapRoot()->isComplete);
        EXPECT_EQ(service->diskMapScannedItemsCount(), 0);
        EXPECT_TRUE(service->canContinueMap());
    }
}

TEST(DiskMap, TheDeepDepthGivesAMapMoreTime) {
    EXPECT_EQ(DiskScannerService::diskMapTimeLimitSeconds(ScanDepth::quick), 90.0);
    EXPECT_EQ(DiskScannerService::diskMapTimeLimitSeconds(ScanDepth::deep), 300.0);
}

// The budget the map's summary read is given follows the depth the service is
// set to: a worker in between keeps every request it is handed.
TEST(DiskMap, AMapReadsWithTheBudgetOfTheDepthItIsSetTo) {
    UserHome home;
    home.writeFile("a/file.txt", "x");
    test::TempDir tools;
    // Looked up before the environment names the script below, so that the script hands over to
    // the real worker and not to itself.
    const auto real = WorkerLocation::forThisProgram();
    ASSERT_TRUE(real.has_value());
    const std::string requests = tools.makeDir("requests");
    // The script copies each argument ending in .json into the requests folder, under a nanosecond
    // timestamp so that copies do not overwrite each other, then replaces itself with the real
    // worker and the same arguments.
    const std::string worker = tools.writeFile(
        "worker", "#!/bin/sh\nfor argument in \"$@\"; do\n  case \"$argument\" in\n    *.json) cp \"$argument\" \"" +
                      requests + "/$(date +%s%N).json\" ;;\n  esac\ndone\nexec \"" + *real + "\" \"$@\"\n");
    ASSERT_EQ(::chmod(worker.c_str(), 0755), 0);
    const test::ScopedEnv chosen("TIDVANE_READ_WORKER", worker);

    for (const auto& [depth, budget] : {std::pair{ScanDepth::quick, 90.0}, std::pair{ScanDepth::deep, 300.0}}) {
        SCOPED_TRACE(std::string(rawValue(depth)));
        // Emptied for each depth, or the second pass would also count the first one's summary
        // request.
        std::filesystem::remove_all(requests);
        std::filesystem::create_directory(requests);
        test::ServiceFixture fixture;
        auto service = fixture.makeService();
        service->setScanDepth(depth);
        QCoro::waitFor(service->scanDiskMap(home.path()));
        ASSERT_TRUE(service->diskMapRoot());
        EXPECT_TRUE(service->diskMapRoot()->isComplete);

        std::vector<double> summaries;
        for (const auto& entry : std::filesystem::directory_iterator(requests)) {
            std::ifstream file(entry.path());
            // With exceptions turned off, unreadable JSON gives a discarded value, which is_object
            // then filters out.
            const auto request = nlohmann::json::parse(file, nullptr, false);
            if (request.is_object() && request.value("mode", "") == "summary")
                summaries.push_back(request.value("seconds", 0.0));
        }
        ASSERT_EQ(summaries.size(), 1U);
        // What the listing before it took comes off the budget.
        EXPECT_LE(summaries[0], budget);
        // Quick must land above 60 and up to 90 seconds, deep above 270 and up to 300. The ranges
        // do not overlap, so a budget taken from the wrong depth fails.
        EXPECT_GT(summaries[0], budget - 30);
    }
}

// The map's read runs off the main thread: timers keep firing while it does,
// and its progress arrives there.
TEST(DiskMap, TheMainThreadKeepsTurningWhileAMapRuns) {
    UserHome home;
    // Enough entries for the map to last over several turns of the event loop; a tiny folder could
    // finish before the timer fires once.
    for (int i = 0; i < 20'000; ++i) home.writeFile("many/f" + std::to_string(i), "");
    test::ServiceFixture fixture;
    auto service = fixture.makeService();

    int ticksWhileMapping = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (service->isScanningDiskMap()) ++ticksWhileMapping;
    });
    // A zero interval fires on each turn of the event loop, so the count stays at 0 if the read
    // blocks the main thread.
    timer.start(0);
    QCoro::waitFor(service->scanDiskMap(home.path("many")));
    timer.stop();

    EXPECT_GT(ticksWhileMapping, 0);
    EXPECT_EQ(service->diskMapScannedItemsCount(), 20'000);
    EXPECT_TRUE(service->diskMapRoot()->isComplete);
}

// After a cleanup or a restore the map is read again from the root down the
// trail it shows, with a fresh read client: a folder's new size shows at
// every level, a folder that went ends the trail at its parent, and a folder
// that came back is measured with what it holds.
TEST_F(DiskMapTest, ReadingTheMapAgainShowsWhatTheDiskHoldsNowDownTheSameTrail) {
    QCoro::waitFor(service->rereadDiskMap());
    EXPECT_FALSE(service->diskMapRoot()) << "nothing mapped: nothing to read again";

    map();
    drillInto("a");
    drillInto("b");
    const auto before = service->diskMapBreadcrumbs();
    const auto oldClient = service->mapInventory();
    // Kept as a number from before the deletion; before[2] is a/b, the folder that holds c.
    const std::int64_t deepBefore = childNamed(before[2], "c").sizeBytes;
    ASSERT_GT(deepBefore, 0);

    fs::remove(home.path("a/b/c/deep.txt"));
    QCoro::waitFor(service->rereadDiskMap());
    auto after = service->diskMapBreadcrumbs();
    ASSERT_EQ(urlsOf(after), urlsOf(before)) << "the trail the user walked is kept";
    EXPECT_NE(service->mapInventory(), oldClient);
    EXPECT_LT(childNamed(after[2], "c").sizeBytes, deepBefore);
    EXPECT_LT(childNamed(after[1], "b").sizeBytes, childNamed(before[1], "b").sizeBytes);
    EXPECT_LT(childNamed(after[0], "a").sizeBytes, childNamed(before[0], "a").sizeBytes);
    EXPECT_EQ(*service->diskMapRoot(), after[0]);
    EXPECT_FALSE(service->isScanningDiskMap());
    EXPECT_FALSE(service->mapControl());

    // The folder shown last went: the trail ends at its parent.
    fs::rename(home.path("a/b"), home.path("gone"));
    QCoro::waitFor(service->rereadDiskMap());
    EXPECT_EQ(urlsOf(service->diskMapBreadcrumbs()), (std::vector<std::string>{home.path(), home.path("a")}));

    // It came back, with more in it: measured again, never from the old reading.
    fs::rename(home.path("gone"), home.path("a/b"));
    // 64 KiB outweighs the 8 KiB deleted earlier, so b must now measure larger than in the very
    // first map, not merely larger than after the deletion.
    home.writeFile("a/b/c/back.bin", std::string(64 * 1024, 'r'));
    QCoro::waitFor(service->rereadDiskMap());
    after = service->diskMapBreadcrumbs();
    // The trail still ends at a: a folder that returns is measured as its child but is not opened
    // again.
    ASSERT_EQ(after.size(), 2U);
    EXPECT_GT(childNamed(after[1], "b").sizeBytes, childNamed(before[1], "b").sizeBytes);
}

// While anything that keeps maps out runs, reading the map again changes nothing.
TEST_F(DiskMapTest, ReadingTheMapAgainWhileTheServiceIsBusyChangesNothing) {
    map();
    const auto shown = service->diskMapBreadcrumbs();
    const auto client = service->mapInventory();
    // Makes the shown map out of date, so a reading that did go through would change the sizes and
    // fail the comparison below.
    fs::remove(home.path("a/b/c/deep.txt"));
    for (auto holder : {ScannerOperation::mapFolder, ScannerOperation::analyzeStorage,
                        ScannerOperation::reviewedCleanup, ScannerOperation::undoLastCleanup}) {
        SCOPED_TRACE(static_cast<int>(holder));
        auto busy = BusyGuard::tryStart(*service, holder);
        ASSERT_TRUE(busy);
        QCoro::waitFor(service->rereadDiskMap());
        EXPECT_EQ(service->diskMapBreadcrumbs(), shown);
        EXPECT_EQ(service->mapInventory(), client);
    }
}

}  // namespace
}  // namespace tidvane
