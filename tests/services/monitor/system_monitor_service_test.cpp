/*
 * Drives SystemMonitorService with invented readings and a clock set by hand, so percentages and
 * rates can be worked out exactly. The fixture keeps the fake source it gave the service. A test
 * changes the readings there, runs a pass with refreshAll and then checks properties, change
 * signals and read counters. The listing of running applications happens off the test's thread, so
 * the fake guards its state with a lock, and the fixture waits for the first listing before a test
 * begins.
 */
#include "services/monitor/system_monitor_service.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace tidvane {
namespace {

using namespace std::chrono_literals;
using platform::BatteryReading;
using platform::DiskReading;
using platform::MemoryReading;
using platform::NetworkTotals;
using platform::ProcessorTicks;
using platform::RunningApplication;

// Readings a test sets as it likes; counts how often the costlier ones are read.
class FakeReadings final : public platform::SystemReadings {
public:
    // A default State stands for a machine where no source can be read. The application list has
    // no such mark: an empty list is a valid reading.
    struct State {
        std::optional<std::vector<ProcessorTicks>> ticks;
        std::optional<MemoryReading> memory;
        std::optional<DiskReading> disk;
        std::optional<BatteryReading> battery;
        std::optional<NetworkTotals> network;
        std::vector<RunningApplication> applications;
    };

    explicit FakeReadings(State state) : state_(std::move(state)) {}

    // Runs the change under the lock that read() takes, so a process walk on another thread sees
    // the state before or after it, not halfway. The callback must not call back into the fake,
    // because the mutex is not recursive.
    template <typename Change>
    void change(Change&& apply) {
        const std::lock_guard lock(lock_);
        apply(state_);
    }

    std::optional<std::vector<ProcessorTicks>> processorTicks() const override { return read(&State::ticks); }
    std::optional<MemoryReading> memory() const override { return read(&State::memory); }
    std::optional<DiskReading> disk() const override { return read(&State::disk); }
    std::optional<BatteryReading> battery() const override { return read(&State::battery); }
    std::optional<NetworkTotals> networkTotals() const override {
        // Counted even when the reading is missing, since the tests ask whether the source was
        // consulted, not whether it answered.
        ++networkReads;
        return read(&State::network);
    }
    std::vector<RunningApplication> runningApplications() const override {
        // Waits before read() takes the lock, so a walk that is held back does not block change()
        // or the other readings. The count rises only once the gate is open.
        if (gate) gate->wait();
        ++applicationReads;
        return read(&State::applications);
    }
    // Records the request and leaves the application in the list, like a program that declines to
    // quit. The answer is the number of its processes, 2 for those built by app().
    int quit(const RunningApplication& application) const override {
        const std::lock_guard lock(lock_);
        quitIds.push_back(application.id);
        return static_cast<int>(application.processes.size());
    }

    mutable std::atomic<int> networkReads{0};
    mutable std::atomic<int> applicationReads{0};
    mutable std::vector<int> quitIds;
    // Points at a future the test owns, which must outlive every walk. Set it before the service
    // is created, because creation already starts a walk.
    std::shared_future<void> const* gate = nullptr;  // holds process walks back while set

private:
    // Returns a copy made under the lock, so the caller holds no reference into state that
    // change() may rewrite.
    template <typename T>
    T read(T State::*field) const {
        const std::lock_guard lock(lock_);
        return state_.*field;
    }

    mutable std::mutex lock_;
    State state_;
};

// Each app has two processes, with pids id and id + 1, so ids must lie at least 2 apart to keep
// pids distinct. The first process, started at tick 7, gives the pair that terminateApp is called
// with: app(10, ...) is 10 and 7.
RunningApplication app(int id, std::int64_t memory, std::string name) {
    return {.id = id,
            .name = std::move(name),
            .identifier = "org.example." + std::to_string(id),
            .icon = std::nullopt,
            .memoryBytes = memory,
            .processes = {{.pid = id, .startTicks = 7}, {.pid = id + 1, .startTicks = 8}}};
}

// Round numbers for easy checking: 20 of 100 ticks busy is 20% CPU, 4,000 of 16,000 bytes is 25%
// memory, and 1,000 - 250 leaves 750 bytes of disk used. The third app uses no memory, to show
// that such apps are not listed.
FakeReadings::State laptop() {
    return {.ticks = std::vector<ProcessorTicks>{{.user = 10, .system = 10, .idle = 80, .nice = 0}},
            .memory = MemoryReading{.totalBytes = 16'000, .usedBytes = 4'000},
            .disk = DiskReading{.totalBytes = 1'000, .availableBytes = 250},
            .battery = BatteryReading{.percent = 64, .onExternalPower = true},
            .network = NetworkTotals{.receivedBytes = 1'000, .sentBytes = 1'000},
            .applications = {app(10, 300, "Editor"), app(20, 900, "Navegador"), app(30, 0, "Idle")}};
}

class SystemMonitorServiceTest : public ::testing::Test {
protected:
    // With the default interval of an hour the timer does not fire during a test, so passes happen
    // only when the test asks. The timer test passes a short interval instead.
    std::unique_ptr<SystemMonitorService> make(FakeReadings::State state,
                                               std::chrono::milliseconds interval = std::chrono::hours(1)) {
        readings = std::make_shared<FakeReadings>(std::move(state));
        SystemMonitorService::Options options;
        options.readings = readings;
        // Reads the fixture's field at each call, so assigning to now moves the service's time at
        // once.
        options.clock = [this] { return now; };
        options.interval = interval;
        options.quitResampleDelay = 0ms;
        auto service = std::make_unique<SystemMonitorService>(options);
        // This forced pass also raises the read counters, which is why tests compare differences
        // and not totals.
        settle(*service);
        return service;
    }

    // Lets the process walk that creation started land: walks run one after
    // the other and land in order, so it has once a later one has.
    static void settle(SystemMonitorService& service) { QCoro::waitFor(service.refreshAll(true)); }

    std::shared_ptr<FakeReadings> readings;
    double now = 100;
};

TEST_F(SystemMonitorServiceTest, CreationSamplesEveryReadingOnce) {
    const auto service = make(laptop());
    EXPECT_DOUBLE_EQ(service->cpuUsagePercent(), 20.0) << "the average since start-up";
    EXPECT_TRUE(service->hasCPUSample());
    EXPECT_EQ(service->memoryUsedBytes(), 4'000);
    EXPECT_EQ(service->memoryTotalBytes(), 16'000);
    EXPECT_DOUBLE_EQ(service->memoryPressurePercent(), 25.0);
    EXPECT_EQ(service->diskTotalBytes(), 1'000);
    EXPECT_EQ(service->diskFreeBytes(), 250);
    EXPECT_EQ(service->diskUsedBytes(), 750);
    EXPECT_DOUBLE_EQ(service->diskUsedPercent(), 75.0);
    EXPECT_TRUE(service->hasBattery());
    EXPECT_EQ(service->batteryPercent(), 64);
    EXPECT_TRUE(service->isCharging());
    EXPECT_EQ(service->networkDownBytesPerSec(), 0) << "no previous sum yet";
    EXPECT_EQ(service->networkUpBytesPerSec(), 0);
    // Sorted by memory, largest first: 900, then 300. The app with 0 bytes is left out.
    ASSERT_EQ(service->topMemoryApps().size(), 2u);
    EXPECT_EQ(service->topMemoryApps()[0].name, "Navegador");
    EXPECT_EQ(service->topMemoryApps()[1].name, "Editor");
}

TEST_F(SystemMonitorServiceTest, WithoutBatteryOrReadableSourcesTheInitialValuesStay) {
    const auto service = make({});
    EXPECT_FALSE(service->hasBattery());
    EXPECT_EQ(service->batteryPercent(), 100);
    EXPECT_FALSE(service->isCharging());
    EXPECT_FALSE(service->hasCPUSample());
    EXPECT_EQ(service->memoryTotalBytes(), 0);
    // With a total of 0 the percentage is 0, not the result of a division by zero.
    EXPECT_DOUBLE_EQ(service->memoryPressurePercent(), 0.0);
    EXPECT_DOUBLE_EQ(service->diskUsedPercent(), 0.0);
    EXPECT_TRUE(service->topMemoryApps().empty());
}

TEST_F(SystemMonitorServiceTest, ScreensOnShowDecideWhichCostlyReadingsAPassTakes) {
    // The first three flags are what the test sets; the last two say which costly readings the
    // pass must then take.
    struct Case {
        const char* name;
        bool popover, dashboard, force;
        bool network, applications;
    };
    const std::vector<Case> cases{
        {"nothing shown", false, false, false, false, false},
        {"the dashboard shows throughput only", false, true, false, true, false},
        {"the popover shows both", true, false, false, true, true},
        {"a forced pass takes both", false, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = make(laptop());
        service->setPopoverActive(c.popover);
        service->setDashboardActive(c.dashboard);
        // Taken after creation has settled, so the differences below leave out the reads made by
        // make().
        const int network = readings->networkReads;
        const int applications = readings->applicationReads;
        readings->change([](auto& state) { state.disk->availableBytes = 100; });
        QCoro::waitFor(service->refreshAll(c.force));
        EXPECT_EQ(service->diskFreeBytes(), 100) << "cheap readings are taken every pass";
        EXPECT_EQ(readings->networkReads - network, c.network ? 1 : 0);
        EXPECT_EQ(readings->applicationReads - applications, c.applications ? 1 : 0);
    }
}

TEST_F(SystemMonitorServiceTest, ThroughputIsMeasuredOverTheInjectedClock) {
    const auto service = make(laptop());  // the baseline: 1000 bytes each way at 100 s
    QSignalSpy down(service.get(), &SystemMonitorService::networkDownBytesPerSecChanged);
    readings->change(
        [](auto& state) { state.network = NetworkTotals{.receivedBytes = 4'000, .sentBytes = 2'000}; });
    // Two seconds after the baseline: (4,000 - 1,000) / 2 = 1,500 down and (2,000 - 1,000) / 2 =
    // 500 up.
    now = 102;
    QCoro::waitFor(service->refreshAll(true));
    EXPECT_EQ(service->networkDownBytesPerSec(), 1'500);
    EXPECT_EQ(service->networkUpBytesPerSec(), 500);
    EXPECT_EQ(down.count(), 1);

    // Closed screens skip the network; the next rate covers the whole pause.
    readings->change(
        [](auto& state) { state.network = NetworkTotals{.receivedBytes = 14'000, .sentBytes = 2'000}; });
    now = 110;
    QCoro::waitFor(service->refreshAll(false));
    EXPECT_EQ(service->networkDownBytesPerSec(), 1'500);
    // The last network reading was at 102 s, so the rate is (14,000 - 4,000) / 10 = 1,000. Had the
    // skipped pass at 110 s moved the time base, the same bytes would be divided by 2 seconds.
    now = 112;
    QCoro::waitFor(service->refreshAll(true));
    EXPECT_EQ(service->networkDownBytesPerSec(), 1'000);
    EXPECT_EQ(service->networkUpBytesPerSec(), 0);
}

TEST_F(SystemMonitorServiceTest, PropertiesSignalOnlyRealChangesAndFailedReadingsKeepTheirValues) {
    const auto service = make(laptop());
    // The spies are attached after make(), so the changes from creation are not counted.
    QSignalSpy cpu(service.get(), &SystemMonitorService::cpuUsagePercentChanged);
    QSignalSpy free(service.get(), &SystemMonitorService::diskFreeBytesChanged);
    QSignalSpy usage(service.get(), &SystemMonitorService::diskUsageChanged);
    QSignalSpy memory(service.get(), &SystemMonitorService::memoryUsedBytesChanged);
    QSignalSpy battery(service.get(), &SystemMonitorService::batteryPercentChanged);
    QSignalSpy apps(service.get(), &SystemMonitorService::topMemoryAppsChanged);

    QCoro::waitFor(service->refreshAll(true));  // the same readings again
    readings->change([](auto& state) { state = FakeReadings::State{}; });
    QCoro::waitFor(service->refreshAll(true));  // every source failing
    for (const auto* spy : {&cpu, &free, &usage, &memory, &battery}) EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(apps.count(), 1) << "an empty list is a reading too";
    EXPECT_EQ(service->diskFreeBytes(), 250);
    EXPECT_EQ(service->memoryUsedBytes(), 4'000);
    EXPECT_TRUE(service->hasBattery()) << "never set back";
    EXPECT_EQ(service->batteryPercent(), 64);

    // Free space goes from 250 to 2,000 and used space from 750 to 0, one signal each. The ticks
    // gain 10 user and 10 idle over the last readable sample, so 10 of 20 gives 50%; the failed
    // pass in between did not reset that base.
    readings->change([](auto& state) {
        state.disk = DiskReading{.totalBytes = 1'000, .availableBytes = 2'000};
        state.battery = BatteryReading{.percent = std::nullopt, .onExternalPower = false};
        state.ticks = std::vector<ProcessorTicks>{{.user = 20, .system = 10, .idle = 90, .nice = 0}};
    });
    QCoro::waitFor(service->refreshAll(false));
    EXPECT_EQ(free.count(), 1);
    EXPECT_EQ(usage.count(), 1);
    EXPECT_EQ(service->diskUsedBytes(), 0) << "more free than the total";
    EXPECT_DOUBLE_EQ(service->diskUsedPercent(), 0.0);
    EXPECT_EQ(service->batteryPercent(), 64) << "a missing charge keeps the last one";
    EXPECT_FALSE(service->isCharging());
    EXPECT_DOUBLE_EQ(service->cpuUsagePercent(), 50.0) << "since the last sample that could be read";
}

TEST_F(SystemMonitorServiceTest, QuittingAListedAppSignalsItAndSamplesTheListAgain) {
    const auto service = make(laptop());
    int reads = readings->applicationReads;
    EXPECT_FALSE(QCoro::waitFor(service->terminateApp(99, 7)));
    // Gives a new sample, due without delay in this fixture, the chance to run if one had been
    // scheduled by mistake.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(readings->quitIds.empty()) << "no app has that id";
    EXPECT_EQ(readings->applicationReads, reads + 1) << "only the lookup, no new sample";

    // The listed process ended and another program took its pid: the pid
    // alone would name it, its start time does not.
    ASSERT_EQ(service->topMemoryApps()[1].id, 10);
    EXPECT_EQ(service->topMemoryApps()[1].startTicks, 7);
    EXPECT_FALSE(QCoro::waitFor(service->terminateApp(10, 6)));
    EXPECT_TRUE(readings->quitIds.empty()) << "another process under the listed pid";

    reads = readings->applicationReads;
    // Removes the app with id 20, so the next sample differs from the published list. Without a
    // difference no change signal would come and the wait below would time out.
    readings->change([](auto& state) { state.applications.erase(state.applications.begin() + 1); });
    QSignalSpy apps(service.get(), &SystemMonitorService::topMemoryAppsChanged);
    EXPECT_TRUE(QCoro::waitFor(service->terminateApp(10, 7)));
    EXPECT_EQ(readings->quitIds, std::vector<int>{10});
    ASSERT_TRUE(apps.wait(10'000)) << "the list is sampled again after the request";
    // One read looks the app up before the request, the other samples the list afterwards.
    EXPECT_EQ(readings->applicationReads, reads + 2);
    ASSERT_EQ(service->topMemoryApps().size(), 1u);
    EXPECT_EQ(service->topMemoryApps()[0].id, 10) << "an app that declines to quit stays listed";
}

TEST_F(SystemMonitorServiceTest, TheTimerSamplesAgainAndRestartingReplacesIt) {
    const auto service = make(laptop(), 10ms);
    QSignalSpy cpu(service.get(), &SystemMonitorService::cpuUsagePercentChanged);
    readings->change([](auto& state) {
        // Only user time grows, from 10 to 110, so all 100 new ticks are busy and the usage is
        // 100%.
        state.ticks = std::vector<ProcessorTicks>{{.user = 110, .system = 10, .idle = 80, .nice = 0}};
    });
    ASSERT_TRUE(cpu.wait(10'000));
    EXPECT_DOUBLE_EQ(service->cpuUsagePercent(), 100.0);

    service->startMonitoring();
    service->startMonitoring();
    // A timer released with deleteLater remains a child until its deferred deletion is delivered,
    // and would be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(service->findChildren<QTimer*>().size(), 1);
}

// Does not use make(), which waits for a walk to land and would hang here while the gate is
// closed.
TEST_F(SystemMonitorServiceTest, AWalkThatLandsAfterTheServiceIsGoneIsDropped) {
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    readings = std::make_shared<FakeReadings>(laptop());
    readings->gate = &gate;
    SystemMonitorService::Options options;
    options.readings = readings;
    auto service = std::make_unique<SystemMonitorService>(options);
    std::thread opener([&] {
        // The delay lets the destructor begin while the walk is still held at the gate. Opening
        // must happen on another thread, because this one is blocked in reset().
        std::this_thread::sleep_for(20ms);
        open.set_value();
    });
    service.reset();  // waits for the walk in flight
    opener.join();
    // Delivers whatever the finished walk may have queued, which must not reach the destroyed
    // service.
    QCoreApplication::processEvents();
    EXPECT_EQ(readings->applicationReads, 1);
}

}  // namespace
}  // namespace tidvane
