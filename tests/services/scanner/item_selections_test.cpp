// What a screen does to one element and to a running read: one tick changes
// one element in place and announces only it; "Pausar" stops the area's read.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/fake_engine.h"
#include "services/support/review_home.h"
#include "services/support/service_fixture.h"

namespace tidvane {
namespace {

using test::ServiceFixture;

// The size goes into the path, so files of different sizes have different urls; two files of the
// same size would share one.
AppRelatedFile relatedFile(std::int64_t bytes, bool selected) {
    return {.url = "/h/Library/Caches/x" + std::to_string(bytes), .sizeBytes = bytes, .isSelected = selected};
}

// Three lists with a selection, each with the one-element operation and the
// signal it sends. `total` reads what the screen shows as selected.
struct SelectionCase {
    // Named in the failure trace, since all cases run through the same test body.
    const char* list;
    // Must leave element 1 unselected: the test first unticks it and expects silence.
    std::function<void(DiskScannerService&)> fill;
    // Ticks (or unticks) element 1 by identifier; an unknown one when `known` is false.
    std::function<void(DiskScannerService&, bool known, bool selected)> tick;
    // Compared only as an address, never read through. The same address after a tick means the
    // vector was neither reallocated nor replaced.
    std::function<const void*(const DiskScannerService&)> storage;  // the list's buffer
    std::function<std::int64_t(const DiskScannerService&)> total;
    // The three whole-list signals take no arguments, so one member pointer type holds them all.
    void (DiskScannerService::*listChanged)();
    // A factory rather than a signal pointer, because the element signals differ in their
    // arguments: one index for a list, two for a file inside an app. The caller owns the returned
    // spy.
    std::function<QSignalSpy*(DiskScannerService&)> elementSpy;
    // Positions, not identifiers: {1} is the second element, {1, 1} the second file of the second
    // app.
    std::vector<int> elementArguments;  // of the one signal
    // Includes whatever `fill` had already selected, so it is a total and not the size of element
    // 1.
    std::int64_t selectedTotal;          // after ticking element 1
};

// The fixtures set no identifiers, so each `tick` reads them back from the service when it is
// called.
std::vector<SelectionCase> selectionCases() {
    return {
        {"large files",
         [](DiskScannerService& s) {
             // Nothing is selected at first; ticking /h/b alone brings the total to 20.
             s.setLargeFiles({{.url = "/h/a", .sizeBytes = 10}, {.url = "/h/b", .sizeBytes = 20}});
         },
         [](DiskScannerService& s, bool known, bool selected) {
             s.setLargeFileSelected(known ? s.largeFiles()[1].id : platform::Uuid(), selected);
         },
         [](const DiskScannerService& s) -> const void* { return s.largeFiles().data(); },
         [](const DiskScannerService& s) { return s.selectedLargeFilesBytes(); }, &DiskScannerService::largeFilesChanged,
         [](DiskScannerService& s) { return new QSignalSpy(&s, &DiskScannerService::largeFileChanged); }, {1}, 20},
        {"leftover groups",
         [](DiskScannerService& s) {
             // One tick on a group selects all its files: group B gives 7 + 9 = 16, while the 5 of
             // group A stays out.
             s.setLeftoverGroups({{.inferredAppName = "A", .files = {relatedFile(5, false)}},
                                  {.inferredAppName = "B", .files = {relatedFile(7, false), relatedFile(9, false)}}});
         },
         [](DiskScannerService& s, bool known, bool selected) {
             s.setLeftoverGroupSelected(known ? s.leftoverGroups()[1].id : platform::Uuid(), selected);
         },
         [](const DiskScannerService& s) -> const void* { return s.leftoverGroups().data(); },
         [](const DiskScannerService& s) { return s.selectedLeftoversBytes(); },
         &DiskScannerService::leftoverGroupsChanged,
         [](DiskScannerService& s) { return new QSignalSpy(&s, &DiskScannerService::leftoverGroupChanged); }, {1}, 16},
        {"an app's related files",
         [](DiskScannerService& s) {
             // The 3-byte file starts selected, so the total goes from 3 to 3 + 4 = 7 and back to
             // 3. A tick that disturbed the neighbouring file would show in either number.
             s.setInstalledApps({{.name = "Other"},
                                 {.name = "Editor", .relatedFiles = {relatedFile(3, true), relatedFile(4, false)}}});
         },
         [](DiskScannerService& s, bool known, bool selected) {
             // Only the file's identifier is unknown when `known` is false; the app's is valid in
             // both cases.
             const auto& app = s.installedApps()[1];
             s.setAppRelatedFileSelected(app.id, known ? app.relatedFiles[1].id : platform::Uuid(), selected);
         },
         [](const DiskScannerService& s) -> const void* { return s.installedApps()[1].relatedFiles.data(); },
         [](const DiskScannerService& s) {
             std::int64_t total = 0;
             // Summed here from the flags of app 1 alone, straight from the data the tick changes.
             for (const auto& file : s.installedApps()[1].relatedFiles) total += file.isSelected ? file.sizeBytes : 0;
             return total;
         },
         &DiskScannerService::installedAppsChanged,
         [](DiskScannerService& s) { return new QSignalSpy(&s, &DiskScannerService::appRelatedFileChanged); },
         {1, 1}, 7},
    };
}

// Runs each case through the same steps: two ticks that must be silent, one real tick, a repeat of
// it, then an untick back to the starting total.
TEST(ItemSelections, OneTickChangesOneElementInPlaceAndAnnouncesOnlyIt) {
    for (const auto& c : selectionCases()) {
        SCOPED_TRACE(c.list);
        ServiceFixture fixture;
        const auto service = fixture.makeService();
        c.fill(*service);
        const std::int64_t before = c.total(*service);
        // Taken after `fill`, which sets the list and may give it a new buffer.
        const void* buffer = c.storage(*service);
        // Created after `fill` too, so the signal for setting the list is not counted.
        QSignalSpy list(service.get(), c.listChanged);
        const std::unique_ptr<QSignalSpy> element(c.elementSpy(*service));

        // Unknown identifiers and ticks that change nothing send nothing.
        c.tick(*service, false, true);
        // Element 1 is known but already unticked, so this asks for the state it has.
        c.tick(*service, true, false);
        EXPECT_EQ(element->count(), 0);
        EXPECT_EQ(c.total(*service), before);

        c.tick(*service, true, true);
        // Stops here on failure, as reading the first signal below needs one to exist.
        ASSERT_EQ(element->count(), 1);
        std::vector<int> arguments;
        // Converted to plain integers so that signals with one and with two arguments compare
        // against the same kind of vector.
        for (const QVariant& argument : element->at(0)) arguments.push_back(argument.toInt());
        EXPECT_EQ(arguments, c.elementArguments);
        EXPECT_EQ(c.total(*service), c.selectedTotal);
        // The same list, changed where it lies: nothing was copied or replaced.
        EXPECT_EQ(c.storage(*service), buffer);
        EXPECT_EQ(list.count(), 0);

        c.tick(*service, true, true);  // already ticked
        // The repeated tick adds no signal, so this untick takes the count from 1 to 2; a count of
        // 3 would mean the repeat was announced.
        c.tick(*service, true, false);
        EXPECT_EQ(element->count(), 2);
        EXPECT_EQ(c.total(*service), before);
    }
}

// The same promise as for selections, for the skip mark: the flag flips inside the existing
// buffer, and one signal carries the position.
TEST(ItemSelections, SkippingOneUpdateAnnouncesThatElementOnly) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    service->setUpdatableApps({{.name = "A"}, {.name = "B"}});
    const void* buffer = service->updatableApps().data();
    QSignalSpy list(service.get(), &DiskScannerService::updatableAppsChanged);
    QSignalSpy element(service.get(), &DiskScannerService::updatableAppChanged);

    service->toggleSkipUpdate(service->updatableApps()[1].id);

    // Guards the access to the first signal's first argument on the next line.
    ASSERT_EQ(element.count(), 1);
    EXPECT_EQ(element[0][0].toInt(), 1);
    EXPECT_TRUE(service->updatableApps()[1].isSkipped);
    EXPECT_EQ(service->updatableApps().data(), buffer);
    EXPECT_EQ(list.count(), 0);
}

// ---- pausing a read ----

TEST(ScanControls, PausingAnAreaThatDoesNotReadDoesNothing) {
    // No read was ever started here, so pausing must neither create a control nor leave something
    // behind that could be continued.
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    for (const ScanArea area : {ScanArea::storage, ScanArea::map, ScanArea::duplicates}) {
        service->pauseScan(area);
        EXPECT_EQ(service->scanControl(area), nullptr);
    }
    EXPECT_FALSE(service->canContinueScan());
    EXPECT_FALSE(service->duplicateSnapshotDate().has_value());
}

// Follows one control through its life: made when the analysis starts, left alone by pauses of
// other areas, raised by its own, dropped when the task ends.
TEST(ScanControls, PausingARunningAnalysisStopsItsReadAndItsControlComesAndGoes) {
    ServiceFixture fixture;
    // This run ends only when its control is stopped. If the pause did not reach it, the wait
    // further down would not return.
    test::FakeEngine engine([](const StorageAnalysisRun& run) {
        while (!run.control->stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return StorageReport{};
    });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();
    QSignalSpy control(service.get(), &DiskScannerService::analysisControlChanged);

    auto running = service->analyzeStorage(false);
    // Checked before any waiting: the control exists as soon as the call has returned its task.
    ASSERT_EQ(control.count(), 1);
    const ScanControlRef flag = service->scanControl(ScanArea::storage);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag, service->analysisControl());
    // Makes sure the engine is inside its loop, so the pauses below meet a running read and not
    // one yet to begin.
    engine.waitUntilStarted();
    // Pausing another area leaves this read alone.
    service->pauseScan(ScanArea::map);
    service->pauseScan(ScanArea::duplicates);
    EXPECT_FALSE(flag->stopped());

    service->pauseScan(ScanArea::storage);
    // Read before waiting for the task, so it is the pause itself that raises the flag, not the
    // end of the run.
    EXPECT_TRUE(flag->stopped());
    QCoro::waitFor(running);

    // One signal for the control appearing and one for it going.
    EXPECT_EQ(control.count(), 2);
    EXPECT_EQ(service->analysisControl(), nullptr);
    // A stopped analysis can be continued, unlike the idle pause in the test above.
    EXPECT_TRUE(service->canContinueScan());
    EXPECT_FALSE(service->isScanningJunk());
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class DuplicateSessionTest : public test::ReviewHomeTest {};

TEST_F(DuplicateSessionTest, TheSearchSessionDateIsAnnouncedWhenMadeAndWhenTheFoldersChange) {
    files_.makeDir("home/Downloads");
    const auto service = makeService();
    QSignalSpy session(service.get(), &DiskScannerService::duplicateInventoryChanged);
    QSignalSpy control(service.get(), &DiskScannerService::duplicateControlChanged);

    QCoro::waitFor(service->analyzeDuplicates(false));
    // The session is announced once, though the control changed twice over the same search.
    ASSERT_EQ(session.count(), 1);
    EXPECT_EQ(control.count(), 2);  // made at the start, dropped at the end
    ASSERT_NE(service->duplicateInventory(), nullptr);
    EXPECT_EQ(service->duplicateSnapshotDate(), service->duplicateInventory()->createdAt());
    // Goes through Qt's property system. QVariant yields an empty optional when the stored type
    // does not match, so this also proves the property holds exactly this type.
    EXPECT_EQ(service->property("duplicateSnapshotDate").value<std::optional<platform::Date>>(),
              service->duplicateSnapshotDate());

    // Continuing keeps the session and its date.
    QCoro::waitFor(service->analyzeDuplicates(true));
    EXPECT_EQ(session.count(), 1);

    // Changing the folders ends the session: a second signal, and no date until another search
    // makes one.
    service->setDuplicateRoots({home("Downloads")});
    EXPECT_EQ(session.count(), 2);
    EXPECT_FALSE(service->duplicateSnapshotDate().has_value());
}

}  // namespace
}  // namespace tidvane
