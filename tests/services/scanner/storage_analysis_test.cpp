/*
 * Runs storage analyses through DiskScannerService with a scripted engine in place of the real
 * one, and checks the state, signals and dates they leave behind. Each test fills in the fixture's
 * context (the engine, and where needed an uptime clock or access probe) before it calls
 * makeService, then starts analyzeStorage and lets QCoro::waitFor turn the event loop until the
 * task ends. The engine function works in the background, so tests that must catch an analysis
 * midway hold it there with a gate or a loop on its stop flag. Passing true to analyzeStorage asks
 * to continue with the kept read client, false to begin anew.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "services/support/fake_engine.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/wait_for.h"

namespace tidvane {
namespace {

using test::FakeEngine;
using test::Gate;
using test::ServiceFixture;

// The report carries one finding and one issue, so tests can tell what passes through the service
// unchanged. It leaves scannedAt alone; tests that compare report dates set it themselves.
StorageReport reportWith(const std::string& findingPath, std::int64_t bytes) {
    StorageReport report;
    report.findings.push_back(StorageFinding{
        .url = findingPath,
        .title = "Caches",
        .measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true},
        .disposition = StorageDisposition::candidate,
    });
    report.issues = {"Leitura parcial: /home/ana/Library"};
    // The growth test subtracts an earlier 50'000'000'000 from this figure, so changing it changes
    // the delta expected there.
    report.freeBytes = 42'000'000'000;
    return report;
}

// An uptime clock that moves on by `step` at every reading.
std::function<std::chrono::steady_clock::time_point()> steppingUptime(std::chrono::milliseconds step) {
    // The time is held by shared pointer because std::function copies its callable: every copy
    // then advances the same clock instead of starting again from its own.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now, step] {
        // Returns the time before the step, so two successive readings lie exactly one step apart,
        // starting at the clock's epoch.
        const auto reading = *now;
        *now += step;
        return reading;
    };
}

TEST(StorageAnalysis, PublishesTheReportWithTheDateAndDurationOfTheAnalysis) {
    ServiceFixture fixture;
    FakeEngine engine([](const StorageAnalysisRun&) { return reportWith("/home/ana/.cache/pip", 5'000); });
    fixture.context.analysisEngine = engine.engine();
    // The 2.5 seconds expected below come from two readings, 0 ms at the start and 2500 ms at the
    // end. A further reading in between would stretch the recorded duration to 5 seconds.
    fixture.context.uptime = steppingUptime(std::chrono::milliseconds(2'500));
    bool accessGranted = false;
    // Captured by reference, so the answer can change after the service has been built.
    fixture.context.fullDiskAccess = [&accessGranted] { return accessGranted; };
    const auto service = fixture.makeService();
    EXPECT_FALSE(service->hasFullDiskAccess());
    // Nothing tells the service about this change; it must find out by probing again.
    accessGranted = true;
    service->setScanDepth(ScanDepth::deep);
    service->setAdditionalScanRoots({"/home/ana/Projetos"});
    QSignalSpy busy(service.get(), &DiskScannerService::isScanningJunkChanged);
    QSignalSpy report(service.get(), &DiskScannerService::storageReportChanged);

    QCoro::waitFor(service->analyzeStorage(false));

    ASSERT_EQ(engine.runs().size(), 1U);
    // This copy of the run still holds the client and the control after the service has dropped
    // its own, which is why both can be examined below.
    const StorageAnalysisRun run = engine.runs()[0];
    EXPECT_EQ(run.depth, ScanDepth::deep);
    EXPECT_EQ(run.additionalRoots, std::vector<std::string>{"/home/ana/Projetos"});
    ASSERT_NE(run.inventory, nullptr);
    EXPECT_EQ(service->storageInventory(), nullptr);  // nothing to continue: released
    ASSERT_NE(run.control, nullptr);
    EXPECT_FALSE(run.control->stopped());

    ASSERT_EQ(service->storageReport().findings.size(), 1U);
    EXPECT_EQ(service->storageReport().findings[0].url, "/home/ana/.cache/pip");
    EXPECT_EQ(service->storageReport().issues,
              std::vector<std::string>{"Leitura parcial: /home/ana/Library"});
    EXPECT_EQ(report.count(), 1);
    EXPECT_EQ(busy.count(), 2);  // set, then cleared
    EXPECT_FALSE(service->isScanningJunk());
    EXPECT_EQ(service->analysisControl(), nullptr);
    EXPECT_EQ(service->lastScanDate(), test::fixedNow());
    // Compared exactly, which is sound here because 2.5 has an exact binary form.
    EXPECT_EQ(service->lastScanDurationSeconds(), 2.5);
    EXPECT_EQ(service->snapshotDate(), run.inventory->createdAt());
    EXPECT_FALSE(service->canContinueScan());
    EXPECT_FALSE(service->lastStatusMessage().has_value());
    // The access probe runs again at the start of every analysis.
    EXPECT_TRUE(service->hasFullDiskAccess());
}

// Durations below 0.1 s are raised to that floor and longer ones are kept unrounded: 40 ms gives
// 0.1, while 1250 ms gives 1.25.
TEST(StorageAnalysis, RecordsAtLeastATenthOfASecond) {
    const std::pair<std::chrono::milliseconds, double> cases[] = {{std::chrono::milliseconds(0), 0.1},
                                                                  {std::chrono::milliseconds(40), 0.1},
                                                                  {std::chrono::milliseconds(100), 0.1},
                                                                  {std::chrono::milliseconds(1'250), 1.25}};
    for (const auto& [elapsed, recorded] : cases) {
        SCOPED_TRACE(elapsed.count());
        ServiceFixture fixture;
        FakeEngine engine;
        fixture.context.analysisEngine = engine.engine();
        fixture.context.uptime = steppingUptime(elapsed);
        const auto service = fixture.makeService();
        QCoro::waitFor(service->analyzeStorage(false));
        // A missing duration becomes -1, which matches no case and so fails the check instead of
        // throwing.
        EXPECT_DOUBLE_EQ(service->lastScanDurationSeconds().value_or(-1), recorded);
    }
}

TEST(StorageAnalysis, ASecondStartWhileOneRunsChangesNothing) {
    ServiceFixture fixture;
    // Declared before the engine and the service, so it is destroyed after them and outlives the
    // engine function that refers to it.
    Gate finish;
    FakeEngine engine([&finish](const StorageAnalysisRun&) {
        finish.wait();
        return reportWith("/home/ana/.npm", 10);
    });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();

    // The task is kept rather than awaited, because the engine cannot finish until the gate opens.
    auto first = service->analyzeStorage(false);
    // Makes sure the engine function has been entered, so the calls below really overlap a running
    // analysis.
    engine.waitUntilStarted();
    EXPECT_TRUE(service->isScanningJunk());
    const auto control = service->analysisControl();
    ASSERT_NE(control, nullptr);

    // Attached after the first start, so any progress change made by that start is not counted.
    QSignalSpy progress(service.get(), &DiskScannerService::scanProgressChanged);
    // The gate is still closed, so these waits return only if the calls are turned away. If they
    // queued behind the first analysis or joined it, the test would hang here.
    QCoro::waitFor(service->analyzeStorage(true));  // refused at once
    QCoro::waitFor(service->analyzeStorage(false));
    EXPECT_EQ(service->analysisControl(), control);
    EXPECT_TRUE(service->isScanningJunk());

    // The gate must open before the wait; the other way round, neither side could move on.
    finish.open();
    QCoro::waitFor(first);
    EXPECT_EQ(engine.runs().size(), 1U);
    EXPECT_EQ(progress.count(), 0);
}

TEST(StorageAnalysis, APausedAnalysisPublishesWhatItHasAndContinuesWithTheSameReadClient) {
    ServiceFixture fixture;
    FakeEngine engine([](const StorageAnalysisRun& run) {
        while (!run.control->stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StorageReport report = reportWith("/home/ana/.gradle/caches", 77);
        report.scannedAt = run.inventory->createdAt();  // as the engine dates it
        return report;
    });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();

    auto first = service->analyzeStorage(false);
    engine.waitUntilStarted();
    // Stopping only raises a flag. The engine's loop sees it and returns an ordinary report, which
    // is then published like a finished one.
    service->analysisControl()->stop();  // the pause button
    QCoro::waitFor(first);
    const auto firstClient = service->storageInventory();
    ASSERT_NE(firstClient, nullptr);
    EXPECT_FALSE(firstClient->canResume());  // nothing left to resume, yet the user stopped it
    EXPECT_TRUE(service->canContinueScan());
    EXPECT_EQ(service->storageReport().findings.size(), 1U);
    EXPECT_EQ(service->storageReport().scannedAt, firstClient->createdAt());
    EXPECT_EQ(service->analysisControl(), nullptr);

    // "Continuar": the same client, a new stop flag, the first pass's
    // snapshot date; the report is a new one, dated when it was completed.
    fixture.now += std::chrono::hours(1);
    auto continued = service->analyzeStorage(true);
    // No wait for the engine is needed: the new control is already in place when analyzeStorage
    // returns, and a flag raised before the engine starts ends its loop at once.
    service->analysisControl()->stop();
    QCoro::waitFor(continued);
    ASSERT_EQ(engine.runs().size(), 2U);
    EXPECT_EQ(engine.runs()[1].inventory, firstClient);
    // Reusing the first control would leave its flag raised, and the continued pass would stop
    // before doing anything.
    EXPECT_NE(engine.runs()[1].control, engine.runs()[0].control);
    EXPECT_EQ(service->snapshotDate(), firstClient->createdAt());
    EXPECT_EQ(service->lastScanDate(), test::fixedNow() + std::chrono::hours(1));
    EXPECT_EQ(service->storageReport().scannedAt, test::fixedNow() + std::chrono::hours(1));

    // Any other start begins with a fresh client.
    auto fresh = service->analyzeStorage(false);
    service->analysisControl()->stop();
    QCoro::waitFor(fresh);
    EXPECT_NE(engine.runs()[2].inventory, firstClient);
    // This pass was stopped as well, so the service keeps its client, now the new one, for a later
    // continuation.
    EXPECT_EQ(service->storageInventory(), engine.runs()[2].inventory);
}

// A request to continue falls back to a new client when none was kept, so the engine never
// receives a null inventory here.
TEST(StorageAnalysis, ContinuingWithoutAnEarlierClientStartsAFreshAnalysis) {
    ServiceFixture fixture;
    FakeEngine engine;
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();
    QCoro::waitFor(service->analyzeStorage(true));
    ASSERT_EQ(engine.runs().size(), 1U);
    EXPECT_NE(engine.runs()[0].inventory, nullptr);
}

// The read client's private folders (its own and the repository
// discovery's, which the engine adds to it) go when the analysis ends with
// nothing to continue; a paused one keeps them for "Continuar", until a
// fresh analysis replaces it and they go with the one that ends.
TEST(StorageAnalysis, TheReadFoldersGoWhenTheAnalysisEnds) {
    struct Case {
        const char* name;
        bool pause;
    };
    for (const Case c : {Case{"finished", false}, Case{"paused, then analysed afresh", true}}) {
        SCOPED_TRACE(c.name);
        ServiceFixture fixture;
        std::mutex mutex;
        std::vector<std::string> folders;
        bool pause = c.pause;
        // Holds no client itself, as the real engine does not.
        fixture.context.analysisEngine = [&](const StorageAnalysisRun& run) {
            if (!run.inventory->repositoryDiscovery)
                run.inventory->repositoryDiscovery = ReadInventory::create();
            {
                // The engine function runs off the test's thread, so the lock covers both the
                // folder list and the pause flag.
                std::lock_guard lock(mutex);
                folders.push_back(run.inventory->directory());
                folders.push_back(run.inventory->repositoryDiscovery->directory());
                // Raising the flag from inside the engine makes the pause certain, with no timing
                // between threads to rely on.
                if (pause) run.control->stop();
            }
            return reportWith("/home/ana/.cache/pip", 5'000);
        };
        const auto service = fixture.makeService();
        QCoro::waitFor(service->analyzeStorage(false));
        ASSERT_EQ(folders.size(), 2U);
        for (const auto& folder : folders) ASSERT_FALSE(folder.empty());
        // The background run lets go of its copy of the client just after it reports.
        const auto gone = [&](std::size_t from) {
            for (std::size_t i = from; i < folders.size(); ++i)
                if (std::filesystem::exists(folders[i])) return false;
            return true;
        };
        if (!c.pause) {
            EXPECT_TRUE(test::waitFor([&] { return gone(0); }, 10000)) << "a read folder stays";
            continue;
        }
        // The paused analysis has ended, yet the service still holds its client, and with it both
        // folders.
        EXPECT_TRUE(std::filesystem::exists(folders[0]));
        EXPECT_TRUE(std::filesystem::exists(folders[1]));
        {
            // The second analysis must run to its end, or its client would be kept in turn.
            std::lock_guard lock(mutex);
            pause = false;
        }
        QCoro::waitFor(service->analyzeStorage(false));
        // Two clients with two folders apiece. Checking from index 0 covers the replaced client as
        // well as the one that has just finished.
        ASSERT_EQ(folders.size(), 4U);
        EXPECT_TRUE(test::waitFor([&] { return gone(0); }, 10000)) << "a read folder stays";
    }
}

TEST(StorageAnalysis, AFailedAnalysisKeepsThePreviousReportAndFreesTheService) {
    ServiceFixture fixture;
    bool fail = false;
    // The flag is read on every run, so one engine gives a good analysis first and a failing one
    // next.
    FakeEngine engine([&fail](const StorageAnalysisRun&) {
        if (fail) throw std::runtime_error("sem espaço para a pasta temporária");
        return reportWith("/home/ana/.cache/pip", 5'000);
    });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();
    QCoro::waitFor(service->analyzeStorage(false));
    const auto firstDate = service->lastScanDate();

    fail = true;
    // Without this step a date wrongly renewed by the failed analysis would equal the first one
    // and go unnoticed.
    fixture.now += std::chrono::minutes(5);
    QSignalSpy report(service.get(), &DiskScannerService::storageReportChanged);
    QCoro::waitFor(service->analyzeStorage(false));

    EXPECT_EQ(report.count(), 0);
    EXPECT_EQ(service->storageReport().findings.size(), 1U);
    EXPECT_FALSE(service->isScanningJunk());
    EXPECT_EQ(service->analysisControl(), nullptr);
    // The message is a fixed opening followed by the text of the exception the engine threw.
    EXPECT_EQ(service->lastStatusMessage(),
              "A análise não pôde ser concluída: sem espaço para a pasta temporária");
    EXPECT_EQ(service->lastScanDate(), firstDate);  // a failed analysis is not a finished one
    // A failure leaves the analysis open to continuation, unlike one that finishes normally.
    EXPECT_TRUE(service->canContinueScan());
    EXPECT_TRUE(service->canStart(ScannerOperation::analyzeStorage));
}

TEST(StorageAnalysis, ProgressReachesTheMainThreadAndTheLastReportStays) {
    ServiceFixture fixture;
    FakeEngine engine([](const StorageAnalysisRun& run) {
        for (int entries = 1; entries <= 3; ++entries) {
            run.progress(ScanProgress{.path = "/home/ana/.cache",
                                      .entries = entries,
                                      .completedRoots = 0,
                                      .totalRoots = 2,
                                      .phase = "Medindo locais"});
        }
        return StorageReport{};
    });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();
    std::vector<QThread*> threads;
    // Connected without a receiver object, so the lambda runs in whichever thread emits the
    // signal. A receiver would move the call to its own thread and hide an emission from the wrong
    // one.
    QObject::connect(service.get(), &DiskScannerService::scanProgressChanged,
                     [&threads] { threads.push_back(QThread::currentThread()); });

    QCoro::waitFor(service->analyzeStorage(false));
    QCoreApplication::processEvents();  // reports may land after the analysis ended

    ASSERT_TRUE(service->scanProgress().has_value());
    EXPECT_EQ(service->scanProgress()->entries, 3);
    EXPECT_EQ(service->scanProgress()->phase, "Medindo locais");
    ASSERT_FALSE(threads.empty());
    for (QThread* thread : threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    // A new analysis starts without the previous one's progress.
    QSignalSpy progress(service.get(), &DiskScannerService::scanProgressChanged);
    auto second = service->analyzeStorage(false);
    // Checked before the event loop turns again, so progress from the second run cannot have
    // arrived yet and an empty value means the start cleared the old one.
    EXPECT_FALSE(service->scanProgress().has_value());
    QCoro::waitFor(second);
}

TEST(StorageAnalysis, PublishesWhatGrewSinceTheBaselineAndWarnsLastWhenTheHistoryIsNotSaved) {
    ServiceFixture fixture;
    std::vector<StorageReport> reports;
    reports.push_back(reportWith("/home/ana/.cache/pip", 1'000));
    // Dated 30 hours before the second report, so that it can serve as the baseline for the
    // comparison.
    reports.back().scannedAt = test::fixedNow() - std::chrono::hours(30);
    reports.back().freeBytes = 50'000'000'000;
    reports.push_back(reportWith("/home/ana/.cache/pip", 4'000));
    reports.back().scannedAt = test::fixedNow();
    std::size_t next = 0;
    // Hands out the reports in order; at() throws if an analysis runs more often than planned.
    FakeEngine engine([&](const StorageAnalysisRun&) { return reports.at(next++); });
    fixture.context.analysisEngine = engine.engine();
    const auto service = fixture.makeService();

    QCoro::waitFor(service->analyzeStorage(false));
    // The first analysis has nothing to compare with, so it yields neither an earlier date nor
    // growth.
    EXPECT_FALSE(service->previousScanDate().has_value());
    EXPECT_TRUE(service->storageGrowth().empty());
    QSignalSpy growth(service.get(), &DiskScannerService::storageGrowthChanged);
    QCoro::waitFor(service->analyzeStorage(false));
    EXPECT_EQ(service->previousScanDate(), test::fixedNow() - std::chrono::hours(30));
    // Growth is matched by path: 4'000 bytes now less 1'000 in the baseline gives 3'000.
    EXPECT_EQ(service->storageGrowth(),
              (std::vector<StorageGrowth>{{"/home/ana/.cache/pip", "Caches", 3'000, false}}));
    // Free space fell from 50'000'000'000 to 42'000'000'000, so the delta is negative.
    EXPECT_EQ(service->freeSpaceDelta(), -8'000'000'000);
    EXPECT_EQ(growth.count(), 1);
    // The history was saved this time, so the engine's own issue stands alone.
    EXPECT_EQ(service->storageReport().issues,
              std::vector<std::string>{"Leitura parcial: /home/ana/Library"});

    // A data folder that cannot be made.
    ServiceFixture blocked;
    // A plain file already holds the folder's name, so the directory cannot be created and saving
    // the history fails.
    blocked.dataFolder.writeFile("Tidvane", "a file where the folder should be");
    FakeEngine again([](const StorageAnalysisRun&) { return reportWith("/home/ana/.npm", 10); });
    blocked.context.analysisEngine = again.engine();
    const auto unsaved = blocked.makeService();
    QCoro::waitFor(unsaved->analyzeStorage(false));
    // The analysis still publishes its report; the warning is added after the engine's issues, and
    // the order is part of the check.
    EXPECT_EQ(unsaved->storageReport().issues,
              (std::vector<std::string>{"Leitura parcial: /home/ana/Library",
                                        "Histórico não salvo; comparação pode ficar desatualizada."}));
}

}  // namespace
}  // namespace tidvane
