#pragma once

// A guardian over a scanner service with a fake analysis engine, a system
// monitor whose free space the test sets, a fixed clock, and recording
// notification and login-item seams; the generated home of the review tests,
// so that an automatic cleanup really runs through the reviewed cleanup.

#include <QCoreApplication>
#include <QTimer>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/support/fake_engine.h"
#include "platform/system_readings.h"
#include "platform/trash.h"
#include "services/support/review_home.h"
#include "safety/guarded_removal.h"
#include "services/guardian/login_item.h"
#include "services/guardian/notification_center.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "support/byte_units.h"
#include "support/scoped_env.h"

namespace tidvane::test {

// Keeps what would have been shown; answers permission requests as told.
class RecordingNotificationCenter final : public NotificationCenter {
public:
    struct Posted {
        std::string title;
        std::string body;
    };

    void post(const std::string& title, const std::string& body) override { posted.push_back({title, body}); }
    void requestAuthorization(std::function<void(bool granted)> answer) override {
        ++authorizationRequests;
        // Answered later, as a real center does.
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer), granted = granted] { answer(granted); }, Qt::QueuedConnection);
    }
    void click() { Q_EMIT activated(); }

    std::vector<Posted> posted;
    int authorizationRequests = 0;
    bool granted = true;
};

class RecordingLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override {
        calls.push_back(value);
        if (failure) throw LoginItemError(*failure);
        enabled = value;
    }

    bool enabled = false;
    std::optional<std::string> failure;  // set: every change fails with it
    std::vector<bool> calls;
};

// The monitor's readings: only the home volume, with the free space the test sets.
class FreeSpaceReadings final : public platform::SystemReadings {
public:
    std::optional<std::vector<platform::ProcessorTicks>> processorTicks() const override {
        return std::nullopt;
    }
    std::optional<platform::MemoryReading> memory() const override { return std::nullopt; }
    std::optional<platform::DiskReading> disk() const override {
        return platform::DiskReading{.totalBytes = 1000 * GiB, .availableBytes = available.load()};
    }
    std::optional<platform::BatteryReading> battery() const override { return std::nullopt; }
    std::optional<platform::NetworkTotals> networkTotals() const override { return std::nullopt; }
    std::vector<platform::RunningApplication> runningApplications() const override { return {}; }
    int quit(const platform::RunningApplication&) const override { return 0; }

    std::atomic<std::int64_t> available{100 * GiB};
};

class GuardianTest : public ReviewHomeTest {
protected:
    GuardianTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        context.analysisEngine = engine.engine();
        context.trash =
            std::make_shared<const platform::Trash>(files_.makeDir("trash"), std::vector<std::string>{});
        // Items of a cleanup are checked against this, never against the real
        // machine: the reviewed cleanup hands it to every removal.
        context.captureUsage = [this] {
            FileUsageSnapshot fresh = usage;
            fresh.capturedAt = platform::now();
            return fresh;
        };
        scanner = makeService();
        SystemMonitorService::Options options;
        options.readings = readings;
        options.interval = std::chrono::hours(1);  // samples only when asked
        monitor = std::make_unique<SystemMonitorService>(options);
    }

    StorageGuardian::Seams seams() {
        return {.defaults = defaults,
                .now = [this] { return now; },
                .notifications = notifications,
                .loginItem = loginItem,
                .isPackagedApp = [this] { return packaged; },
                .tickInterval = std::chrono::hours(1),
                .launchDelay = std::chrono::milliseconds(0)};
    }
    StorageGuardian& guardian() {
        if (!guardian_) guardian_ = std::make_unique<StorageGuardian>(scanner.get(), monitor.get(), seams());
        return *guardian_;
    }
    void dropGuardian() { guardian_.reset(); }

    // The monitor samples the new value at once.
    void setFree(std::int64_t bytes) {
        readings->available = bytes;
        QCoro::waitFor(monitor->refreshAll(false));
    }
    void tick() { QCoro::waitFor(guardian().tick()); }
    std::size_t analyses() { return engine.runs().size(); }

    // What the next analyses report.
    void setNextReport(StorageReport report) {
        std::lock_guard lock(reportLock_);
        nextReport_ = std::move(report);
    }
    // Publishes `findings` as the current report, analysed `age` before the clock.
    void publishReport(std::vector<StorageFinding> findings,
                       std::chrono::seconds age = std::chrono::seconds(0)) {
        StorageReport report;
        report.findings = std::move(findings);
        scanner->setStorageReport(report);
        setNextReport(report);
        scanner->setLastScanDate(now - age);
    }

    // A finding the plan puts in its safe tier; the path need not exist.
    StorageFinding safeFinding(const std::string& relative, std::int64_t bytes) {
        StorageFinding finding;
        finding.url = home(relative);
        finding.title = relative;
        finding.category = JunkCategory::userCaches;
        finding.measurement.allocatedBytes = bytes;
        finding.measurement.complete = true;
        finding.disposition = StorageDisposition::candidate;
        finding.identity =
            FileIdentity::read(finding.url).value_or(FileIdentity{.device = 1, .inode = ++inode_});
        return finding;
    }
    // A project build folder idle for a year: the plan's idle tier.
    StorageFinding idleProjectBuild(const std::string& relative, std::int64_t bytes) {
        StorageFinding finding = safeFinding(relative, bytes);
        finding.category = JunkCategory::projectArtifacts;
        finding.disposition = StorageDisposition::review;
        finding.idleDays = 365;
        return finding;
    }
    // A simulator or virtual device unused for a year: the plan's unused tier.
    StorageFinding unusedDevice(const std::string& relative, std::int64_t bytes, RemovalMethod removal) {
        StorageFinding finding = idleProjectBuild(relative, bytes);
        finding.category = JunkCategory::xcode;
        finding.removal = std::move(removal);
        return finding;
    }
    // Reviewed caches: the plan's choose tier.
    StorageFinding choiceFinding(const std::string& relative, std::int64_t bytes) {
        StorageFinding finding = safeFinding(relative, bytes);
        finding.disposition = StorageDisposition::review;
        return finding;
    }

    std::vector<CleanupActivity> automaticCleanups() const {
        std::vector<CleanupActivity> found;
        for (const auto& activity : scanner->cleanupActivities()) {
            if (activity.title == "Limpeza automática") found.push_back(activity);
        }
        return found;
    }

    // Declared before the engine that reads them.
    std::mutex reportLock_;
    StorageReport nextReport_;
    FakeEngine engine{[this](const StorageAnalysisRun&) {
        std::lock_guard lock(reportLock_);
        return nextReport_;
    }};
    std::shared_ptr<FreeSpaceReadings> readings = std::make_shared<FreeSpaceReadings>();
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<SystemMonitorService> monitor;
    std::shared_ptr<RecordingNotificationCenter> notifications =
        std::make_shared<RecordingNotificationCenter>();
    std::shared_ptr<RecordingLoginItem> loginItem = std::make_shared<RecordingLoginItem>();
    bool packaged = true;

private:
    ScopedEnv xdg_;
    std::uint64_t inode_ = 1000;
    std::unique_ptr<StorageGuardian> guardian_;
};

}  // namespace tidvane::test
