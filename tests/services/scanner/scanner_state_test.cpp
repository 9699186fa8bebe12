/*
 * Checks the state that a DiskScannerService publishes: its values at a first launch, the busy
 * flags by which operations shut one another out, and when its setters emit a signal or drop older
 * results. Tests build a ServiceFixture, adjust its context before makeService() where they need
 * to, and then drive the service directly. The busy rules live in the busyCases table, which one
 * test crosses with the flags in everyFlag, going through canStart, BusyGuard::tryStart and, where
 * a row has one, the operation itself. QSignalSpy objects count what listeners would be told, so a
 * surplus signal fails as surely as a lacking one.
 */
#include <gtest/gtest.h>
#include <QCoroTask>
#include <QSignalSpy>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/support/fake_engine.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {
namespace {

using test::ServiceFixture;

TEST(ScannerState, FirstLaunchWithoutRecordsStartsEmptyAndIdle) {
    // Both answers must lead to the same starting state. Refused access shows in
    // hasFullDiskAccess() alone, not as a status message or a busy flag.
    for (const bool access : {true, false}) {
        SCOPED_TRACE(access ? "access granted" : "access refused");
        ServiceFixture fixture;
        // Put into the context before makeService(), so the service gets this answer whether it
        // asks while it is built or later.
        fixture.context.fullDiskAccess = [access] { return access; };
        const auto service = fixture.makeService();

        EXPECT_EQ(service->hasFullDiskAccess(), access);
        EXPECT_FALSE(service->cleanupRequest().has_value());
        EXPECT_FALSE(service->lastStatusMessage().has_value());
        EXPECT_EQ(service->scanDepth(), ScanDepth::quick);
        EXPECT_TRUE(service->trashWatcherEnabled());
        EXPECT_EQ(service->busyFlags(), BusyFlags());
        EXPECT_TRUE(service->storageReport().findings.empty());
        EXPECT_EQ(service->storageReport().dockerNote, "Docker ainda não consultado.");
        EXPECT_TRUE(service->cleanupHistory().empty());
        EXPECT_TRUE(service->cleanupActivities().empty());
        EXPECT_TRUE(service->lastTrashReceipts().empty());
        EXPECT_TRUE(service->trashItems().empty());
        EXPECT_FALSE(service->hasScannedTrash());
        EXPECT_FALSE(service->lastScanDate().has_value());
        EXPECT_EQ(service->storageInventory(), nullptr);
        EXPECT_EQ(service->analysisControl(), nullptr);
        // Nothing is written at a first launch.
        EXPECT_FALSE(fixture.defaults->value("Tidvane.Activities.v1").has_value());
        EXPECT_FALSE(fixture.defaults->value("Tidvane.RestoreReceipts.v1").has_value());
    }
}

// ---- busy flags ----

using enum BusyFlag;

// One row of the exclusion table. The two flag sets are separate because an operation need not
// refuse on the flag it raises: "large files" raises scanningLargeFiles and refuses on nothing,
// while "breadcrumb" refuses on scanningDiskMap and raises nothing.
struct BusyCase {
    const char* name;
    ScannerOperation operation;
    BusyFlags refusedWhile;
    BusyFlags setsWhileRunning;
    // Runs the operation itself to its end, where the service has it.
    void (*run)(DiskScannerService&) = nullptr;
};

// The flags the table test walks through. A flag left out here would go unchecked in each row, so
// a new BusyFlag has to be added both here and to setFlag().
constexpr BusyFlag everyFlag[] = {
    scanningJunk,       cleaningJunk, restoring,         scanningDiskMap, scanningDuplicates,   scanningTrash,
    scanningLargeFiles, scanningApps, scanningLeftovers, scanningUpdates, scanningStartupAgents};

// An empty set in the first flag column means that no flag blocks the operation; in the second,
// that a running operation raises none. Rows that end after the flags keep run null and are
// checked through the guard alone.
const BusyCase busyCases[] = {
    {"analysis", ScannerOperation::analyzeStorage, scanningJunk | cleaningJunk | restoring | scanningDiskMap,
     scanningJunk, [](DiskScannerService& service) { QCoro::waitFor(service.analyzeStorage(false)); }},
    {"disk map", ScannerOperation::mapFolder, scanningJunk | cleaningJunk | restoring | scanningDiskMap,
     scanningDiskMap},
    {"breadcrumb", ScannerOperation::navigateDiskMapBreadcrumb, scanningDiskMap, {}},
    {"file review", ScannerOperation::prepareFileReview, scanningJunk | cleaningJunk | restoring,
     scanningJunk},
    // Reviews of report findings may start during an undo: they remove nothing.
    {"findings review", ScannerOperation::reviewFindings, scanningJunk | cleaningJunk, {}},
    {"reviewed cleanup", ScannerOperation::reviewedCleanup, scanningJunk | cleaningJunk | restoring,
     cleaningJunk},
    {"direct removal", ScannerOperation::directRemoval, scanningJunk | cleaningJunk | restoring, cleaningJunk},
    {"undo", ScannerOperation::undoLastCleanup, scanningJunk | cleaningJunk | restoring, restoring},
    // A duplicate search and emptying the Trash may start during an analysis.
    {"duplicates", ScannerOperation::analyzeDuplicates, cleaningJunk | restoring | scanningDuplicates,
     scanningDuplicates},
    {"empty trash", ScannerOperation::emptyTrash, cleaningJunk | restoring, cleaningJunk},
    {"trash listing", ScannerOperation::scanTrash, scanningTrash, scanningTrash},
    {"large files", ScannerOperation::scanLargeFiles, {}, scanningLargeFiles},
    {"apps", ScannerOperation::scanApps, {}, scanningApps | scanningLeftovers},
    {"app updates", ScannerOperation::scanForAppUpdates, scanningUpdates, scanningUpdates},
    {"startup items", ScannerOperation::scanStartupAgents, {}, scanningStartupAgents},
};

// Turns a flag value into the service's own setter, so the flags go up the way real code raises
// them, signals included. The switch has no default label, which lets a compiler warn when an
// enumerator is not handled.
void setFlag(DiskScannerService& service, BusyFlag flag, bool on) {
    switch (flag) {
        case scanningJunk:
            return service.setIsScanningJunk(on);
        case cleaningJunk:
            return service.setIsCleaningJunk(on);
        case restoring:
            return service.setIsRestoring(on);
        case scanningDiskMap:
            return service.setIsScanningDiskMap(on);
        case scanningDuplicates:
            return service.setIsScanningDuplicates(on);
        case scanningTrash:
            return service.setIsScanningTrash(on);
        case scanningLargeFiles:
            return service.setIsScanningLargeFiles(on);
        case scanningApps:
            return service.setIsScanningApps(on);
        case scanningLeftovers:
            return service.setIsScanningLeftovers(on);
        case scanningUpdates:
            return service.setIsScanningUpdates(on);
        case scanningStartupAgents:
            return service.setIsScanningStartupAgents(on);
    }
}

// Raises one flag at a time for each row. Take "empty trash", refused while cleaningJunk or
// restoring is up: with scanningJunk raised the guard starts, adds cleaningJunk and takes it away
// again; with restoring raised the guard comes back false and the flags stay as they were.
TEST(ScannerState, EachOperationRefusesExactlyWhileTheFlagsOfTheTableAreSet) {
    ServiceFixture fixture;
    test::FakeEngine engine;
    // The fake engine counts its runs, which shows that a refused analysis never got as far as the
    // engine.
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();
    for (const BusyCase& row : busyCases) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(service->canStart(row.operation));
        for (const BusyFlag flag : everyFlag) {
            SCOPED_TRACE(static_cast<unsigned>(flag));
            const bool refused = row.refusedWhile.testFlag(flag);
            setFlag(*service, flag, true);
            EXPECT_EQ(service->canStart(row.operation), !refused);
            {
                // The guard has a block of its own so that its destructor has run before the flags
                // are compared below.
                auto guard = BusyGuard::tryStart(*service, row.operation);
                EXPECT_EQ(static_cast<bool>(guard), !refused);
                // A refused start changes no flag.
                if (!guard) {
                    EXPECT_EQ(service->busyFlags(), BusyFlags(flag));
                }
            }
            // The flag raised by the test must outlive the guard, even when the operation uses the
            // same one. "large files" starts with scanningLargeFiles already up, and its end must
            // not clear what it did not raise.
            EXPECT_EQ(service->busyFlags(), BusyFlags(flag));
            if (row.run) {
                const auto runsBefore = engine.runs().size();
                // Created after setFlag() and just before the run, so the count covers this run
                // alone: one report for an analysis that ran, none for a refused one.
                QSignalSpy report(service.get(), &DiskScannerService::storageReportChanged);
                row.run(*service);
                EXPECT_EQ(engine.runs().size() - runsBefore, refused ? 0U : 1U);
                EXPECT_EQ(report.count(), refused ? 0 : 1);
                EXPECT_EQ(service->busyFlags(), BusyFlags(flag));
            }
            // Lowered before the next flag goes up, so a refusal can be put down to a single flag.
            setFlag(*service, flag, false);
        }
        {
            auto guard = BusyGuard::tryStart(*service, row.operation);
            ASSERT_TRUE(guard);
            // Compared as a whole set, so a guard that raises a flag beyond those of its row fails
            // too. "apps" must raise two at once, scanningApps and scanningLeftovers.
            EXPECT_EQ(service->busyFlags(), row.setsWhileRunning);
        }
        EXPECT_EQ(service->busyFlags(), BusyFlags());
    }
}

TEST(ScannerState, AStartedOperationHoldsItsFlagUntilItEndsWhicheverWayItEnds) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    QSignalSpy changes(service.get(), &DiskScannerService::isCleaningJunkChanged);

    // The exception leaves the block while the guard is held, so it is the guard's destructor, run
    // by stack unwinding, that lowers the flag.
    EXPECT_THROW(
        {
            auto guard = BusyGuard::tryStart(*service, ScannerOperation::emptyTrash);
            ASSERT_TRUE(guard);
            // A second start of the same operation finds its own flag.
            EXPECT_FALSE(BusyGuard::tryStart(*service, ScannerOperation::emptyTrash));
            throw std::runtime_error("falha na remoção");
        },
        std::runtime_error);
    EXPECT_FALSE(service->isCleaningJunk());
    // The refused second start inside the block must add nothing to this count: it neither raises
    // the flag again nor clears it when its empty guard goes away.
    EXPECT_EQ(changes.count(), 2);  // set once, cleared once

    // A guard released early clears at once and not again at its end.
    {
        auto guard = BusyGuard::tryStart(*service, ScannerOperation::undoLastCleanup);
        // Ownership of the flag passes to the new guard. Both objects die at the end of the block,
        // after the flag has been raised again by hand, and neither may clear it: one was moved
        // from, the other already released.
        auto moved = std::move(guard);
        EXPECT_TRUE(service->isRestoring());
        moved.release();
        EXPECT_FALSE(service->isRestoring());
        service->setIsRestoring(true);  // someone else's run now
    }
    EXPECT_TRUE(service->isRestoring());
}

// There is no value to compare at the end. The test passes by getting through release(), and then
// through the guard's destructor, with the service already gone.
TEST(ScannerState, AFlagLeftByAnOperationOfADestroyedServiceIsNotTouched) {
    ServiceFixture fixture;
    auto service = fixture.makeService();
    auto guard = BusyGuard::tryStart(*service, ScannerOperation::analyzeStorage);
    ASSERT_TRUE(guard);
    service.reset();
    guard.release();  // must not write into the destroyed service
    SUCCEED();
}

// ---- published values ----

TEST(ScannerState, SignalsAreEmittedOnlyWhenTheValueReallyChanges) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    QSignalSpy flag(service.get(), &DiskScannerService::isScanningTrashChanged);
    QSignalSpy roots(service.get(), &DiskScannerService::additionalScanRootsChanged);
    QSignalSpy status(service.get(), &DiskScannerService::lastStatusMessageChanged);
    QSignalSpy request(service.get(), &DiskScannerService::cleanupRequestChanged);
    QSignalSpy report(service.get(), &DiskScannerService::storageReportChanged);

    // Each setter is given the value the service already holds from its start, so none may emit.
    service->setIsScanningTrash(false);
    service->setAdditionalScanRoots({});
    service->setLastStatusMessage(std::nullopt);
    service->setCleanupRequest(std::nullopt);
    EXPECT_EQ(flag.count() + roots.count() + status.count() + request.count(), 0);

    service->setIsScanningTrash(true);
    service->setIsScanningTrash(true);
    service->setAdditionalScanRoots({"/home/ana/Projetos"});
    service->setAdditionalScanRoots({"/home/ana/Projetos"});
    service->setLastStatusMessage("Lixeira esvaziada");
    service->setLastStatusMessage("Lixeira esvaziada");
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(roots.count(), 1);
    EXPECT_EQ(status.count(), 1);

    // A review request and a report have no equality: every new one is news,
    // but closing an already closed sheet is not.
    service->setCleanupRequest(CleanupRequest{.title = "Limpeza recomendada"});
    service->setCleanupRequest(std::nullopt);
    service->setCleanupRequest(std::nullopt);
    // Two signals for three calls: one for the request, one for the first closing. The second
    // closing finds nothing open.
    EXPECT_EQ(request.count(), 2);
    service->setStorageReport(StorageReport{});
    EXPECT_EQ(report.count(), 1);
}

TEST(ScannerState, ChangingTheDuplicateFoldersForgetsTheResultsOfTheOldOnes) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    const std::vector<std::string> roots{"/home/ana/Fotos", "/home/ana/Downloads"};
    // Fills in the results that belong to the current folders. It has to run after
    // setDuplicateRoots(), because changing the folders would wipe them.
    const auto fillResults = [&] {
        service->setDuplicateGroups({DuplicateGroup{.hashHex = "ab", .eachFileSizeBytes = 2'000'000}});
        service->setDuplicateScanIssues({"Leitura parcial: /home/ana/Fotos"});
        service->setHasScannedDuplicates(true);
        service->setCanContinueDuplicates(true);
        service->setDuplicateProgress(ScanProgress{.path = "/home/ana/Fotos", .entries = 10, .phase = {}});
    };
    service->setDuplicateRoots(roots);
    fillResults();

    QSignalSpy groups(service.get(), &DiskScannerService::duplicateGroupsChanged);
    service->setDuplicateRoots(roots);  // the same folders in the same order
    EXPECT_EQ(groups.count(), 0);
    EXPECT_EQ(service->duplicateGroups().size(), 1U);
    EXPECT_TRUE(service->hasScannedDuplicates());

    // The folders are compared as a list and not as a set, so swapping two of them already counts
    // as a change and drops the results.
    service->setDuplicateRoots({roots[1], roots[0]});  // the same folders, another order
    EXPECT_EQ(groups.count(), 1);
    EXPECT_TRUE(service->duplicateGroups().empty());
    EXPECT_TRUE(service->duplicateScanIssues().empty());
    EXPECT_FALSE(service->hasScannedDuplicates());
    EXPECT_FALSE(service->canContinueDuplicates());
    EXPECT_FALSE(service->duplicateProgress().has_value());
    EXPECT_EQ(service->duplicateInventory(), nullptr);
}

TEST(ScannerState, TotalsSumTheirListsAsTheScreensShowThem) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    EXPECT_EQ(service->totalTrashBytes(), 0);
    EXPECT_EQ(service->totalLeftoversBytes(), 0);

    const auto file = [](std::int64_t size, bool selected) {
        return AppRelatedFile{.sizeBytes = size, .isSelected = selected};
    };
    // The files' own selection is not consulted: a group counts all its files.
    service->setLeftoverGroups({
        OrphanedLeftoverGroup{.files = {file(100, false), file(20, false)}, .isSelected = false},
        OrphanedLeftoverGroup{.files = {file(3000, false), file(400, true)}, .isSelected = true},
    });
    // 100 + 20 + 3000 + 400 = 3520 over both groups. The selected total takes the second group
    // whole, 3000 + 400 = 3400, although one of its files is not selected itself.
    EXPECT_EQ(service->totalLeftoversBytes(), 3520);
    EXPECT_EQ(service->selectedLeftoversBytes(), 3400);

    QSignalSpy trash(service.get(), &DiskScannerService::trashItemsChanged);
    // The second size is beyond what 32 bits can hold, so a sum kept in an int would fail here.
    // The total is read once more through the Qt property, where the conversion must keep all 64
    // bits too.
    service->setTrashItems({TrashItem{.sizeBytes = 7}, TrashItem{.sizeBytes = 5'000'000'000}});
    EXPECT_EQ(service->totalTrashBytes(), 5'000'000'007);
    EXPECT_EQ(service->property("totalTrashBytes").toLongLong(), 5'000'000'007);
    EXPECT_EQ(trash.count(), 1);

    service->setLargeFiles({LargeFileItem{.sizeBytes = 10, .isSelected = true},
                            LargeFileItem{.sizeBytes = 90, .isSelected = false},
                            LargeFileItem{.sizeBytes = 1, .isSelected = true}});
    // Large files have no groups, so each file's own selection counts: 10 + 1 = 11, and the 90 is
    // left out.
    EXPECT_EQ(service->selectedLargeFilesBytes(), 11);
}

}  // namespace
}  // namespace tidvane
