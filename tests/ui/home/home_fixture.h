#pragma once

// The three services of the home screen over a small fixture: a scanner on a
// temporary data folder with an analysis engine the test scripts and an
// empty Trash of its own, a monitor whose readings the test sets, and a
// guardian that stores in memory and notifies no one. Main thread only.

#include <QCoroTask>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/system_readings.h"
#include "platform/trash.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/support/fake_engine.h"
#include "services/support/service_fixture.h"
#include "ui/support/recording_workspace.h"
#include "support/byte_units.h"

namespace tidvane::test {

// Readings a test sets as it likes.
class SettableReadings final : public platform::SystemReadings {
public:
    struct State {
        std::optional<std::vector<platform::ProcessorTicks>> ticks;
        std::optional<platform::MemoryReading> memory;
        std::optional<platform::DiskReading> disk;
        std::optional<platform::BatteryReading> battery;
        std::optional<platform::NetworkTotals> network;
    };

    void set(State state) {
        const std::lock_guard lock(lock_);
        state_ = std::move(state);
    }
    void setDisk(std::int64_t total, std::int64_t available) {
        const std::lock_guard lock(lock_);
        state_.disk = platform::DiskReading{.totalBytes = total, .availableBytes = available};
    }

    std::optional<std::vector<platform::ProcessorTicks>> processorTicks() const override {
        return read().ticks;
    }
    std::optional<platform::MemoryReading> memory() const override { return read().memory; }
    std::optional<platform::DiskReading> disk() const override { return read().disk; }
    std::optional<platform::BatteryReading> battery() const override { return read().battery; }
    std::optional<platform::NetworkTotals> networkTotals() const override {
        ++networkReads;
        return read().network;
    }
    std::vector<platform::RunningApplication> runningApplications() const override { return {}; }
    int quit(const platform::RunningApplication&) const override { return 0; }

    mutable std::atomic<int> networkReads{0};

private:
    State read() const {
        const std::lock_guard lock(lock_);
        return state_;
    }
    mutable std::mutex lock_;
    State state_;
};

// A recording workspace whose applications' processes carry the command
// names the test gives (by application id).
class CommandNamingWorkspace : public RecordingWorkspace {
public:
    std::vector<std::string> commandNames(const platform::RunningApplication& application) const override {
        const auto found = commands.find(application.id);
        return found == commands.end() ? std::vector<std::string>{} : found->second;
    }
    std::map<int, std::vector<std::string>> commands;
};

// The monitor over settable readings and the guardian over any scanner.
class HomeWatchers {
public:
    HomeWatchers(DiskScannerService* scanner, std::shared_ptr<platform::UserDefaults> defaults) {
        // The physical memory is read once, when the monitor is made.
        readings->set(
            {.ticks = std::nullopt,
             .memory = platform::MemoryReading{.totalBytes = std::int64_t{16} << 30, .usedBytes = 0},
             .disk = std::nullopt,
             .battery = std::nullopt,
             .network = std::nullopt});
        SystemMonitorService::Options options;
        options.readings = readings;
        options.interval = std::chrono::hours(1);
        monitor = std::make_unique<SystemMonitorService>(options);

        StorageGuardian::Seams seams;
        seams.defaults = std::move(defaults);
        seams.notifications = std::make_shared<SilentNotifications>();
        seams.loginItem = std::make_shared<NoLoginItem>();
        seams.isPackagedApp = [] { return false; };
        guardian = std::make_unique<StorageGuardian>(scanner, monitor.get(), seams);
    }
    ~HomeWatchers() {
        guardian.reset();
        monitor.reset();
    }
    HomeWatchers(const HomeWatchers&) = delete;
    HomeWatchers& operator=(const HomeWatchers&) = delete;

    // New disk readings, published as one sample would publish them.
    void sampleDisk(std::int64_t total, std::int64_t available) {
        readings->setDisk(total, available);
        QCoro::waitFor(monitor->refreshAll(false));
    }

    std::shared_ptr<SettableReadings> readings = std::make_shared<SettableReadings>();
    std::unique_ptr<SystemMonitorService> monitor;
    std::unique_ptr<StorageGuardian> guardian;

private:
    class SilentNotifications final : public NotificationCenter {
    public:
        void post(const std::string&, const std::string&) override {}
        void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }
    };
    class NoLoginItem final : public LoginItem {
    public:
        bool isEnabled() const override { return false; }
        void setEnabled(bool) override {}
    };
};

class HomeServices {
public:
    explicit HomeServices(FakeEngine::Behaviour behaviour =
                              [](const StorageAnalysisRun&) { return StorageReport{}; })
        : engine(std::move(behaviour)) {
        platform::UserDefaults::setStandard(fixture.defaults);
        fixture.context.analysisEngine = engine.engine();
        trashFolder.makeDir("files");
        trashFolder.makeDir("info");
        fixture.context.trash =
            std::make_shared<const platform::Trash>(trashFolder.path(), std::vector<std::string>{});
        // No usage snapshot of the real machine reaches the scanner.
        fixture.context.captureUsage = [] { return FileUsageSnapshot{}; };
        scanner = fixture.makeService();
        watchers = std::make_unique<HomeWatchers>(scanner.get(), fixture.defaults);
        readings = watchers->readings;
        monitor = watchers->monitor.get();
        guardian = watchers->guardian.get();
    }
    ~HomeServices() {
        watchers.reset();
        scanner.reset();
    }

    void sampleDisk(std::int64_t total, std::int64_t available) { watchers->sampleDisk(total, available); }

    ServiceFixture fixture;
    TempDir trashFolder;
    FakeEngine engine;
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<HomeWatchers> watchers;
    std::shared_ptr<SettableReadings> readings;
    SystemMonitorService* monitor = nullptr;
    StorageGuardian* guardian = nullptr;
};

}  // namespace tidvane::test
