/*
 * Builds the scanner, monitor and guardian one on top of the other and lends them out as
 * references and raw pointers, so a PopoverServices has to outlive the popover, model or global
 * that uses it. The fixture and the monitor share one SetReadings: a test changes a value there,
 * and the next sample, which settle() forces and waits for, carries it into the monitor. Counts
 * and quit ids flow back the same way for the test to check. The free functions build small
 * readings and findings to feed in.
 */
#pragma once

// The four services of the tray popover for tests that set their states by
// hand: a scanner on a temporary data folder, a system monitor over readings
// the test sets, a guardian over both (never started, nothing notified) and
// a quiet updater, with one Navigation. The cleanup preferences read an
// in-memory store.

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/storage_finding.h"
#include "platform/system_readings.h"
#include "platform/user_defaults.h"
#include "services/guardian/login_item.h"
#include "services/guardian/notification_center.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/support/service_fixture.h"
#include "ui/foundation/navigation.h"
#include "ui/menubar/menu_bar_popover_model.h"
#include "ui/support/quiet_updater.h"

namespace tidvane::test {

// Readings a test sets as it likes; counts the heavy ones and the quits.
class SetReadings final : public platform::SystemReadings {
public:
    struct State {
        std::optional<std::vector<platform::ProcessorTicks>> ticks;
        std::optional<platform::MemoryReading> memory;
        std::optional<platform::DiskReading> disk;
        std::optional<platform::BatteryReading> battery;
        std::optional<platform::NetworkTotals> network;
        std::vector<platform::RunningApplication> applications;
    };

    explicit SetReadings(State state) : state_(std::move(state)) {}

    // Runs the callable with the lock held, so it must not call a reader of the same object: the
    // mutex is not recursive and the thread would block on itself.
    template <typename Change>
    void change(Change&& apply) {
        const std::lock_guard lock(lock_);
        apply(state_);
    }

    std::optional<std::vector<platform::ProcessorTicks>> processorTicks() const override { return read(&State::ticks); }
    std::optional<platform::MemoryReading> memory() const override { return read(&State::memory); }
    std::optional<platform::DiskReading> disk() const override { return read(&State::disk); }
    std::optional<platform::BatteryReading> battery() const override { return read(&State::battery); }
    std::optional<platform::NetworkTotals> networkTotals() const override {
        // The count goes up even when the reading is nullopt, so a test can see that a sample was
        // taken without setting any network totals.
        ++networkReads;
        return read(&State::network);
    }
    std::vector<platform::RunningApplication> runningApplications() const override {
        ++applicationReads;
        return read(&State::applications);
    }
    // Only records the id and reports how many processes the application has, 1 for one made by
    // runningApp(). The application stays in the state, so later samples still list it.
    int quit(const platform::RunningApplication& application) const override {
        const std::lock_guard lock(lock_);
        quitIds.push_back(application.id);
        return static_cast<int>(application.processes.size());
    }
    std::vector<int> quits() const {
        const std::lock_guard lock(lock_);
        return quitIds;
    }

    mutable std::atomic<int> networkReads{0};
    mutable std::atomic<int> applicationReads{0};

private:
    // The member pointer picks the field, and the copy is made before the lock is released, so the
    // caller never holds a reference into state that change() may be rewriting.
    template <typename T>
    T read(T State::*field) const {
        const std::lock_guard lock(lock_);
        return state_.*field;
    }

    mutable std::mutex lock_;
    mutable std::vector<int> quitIds;
    State state_;
};

// The id also serves as the pid of the single process and as the end of the identifier: id 10
// gives "org.example.app10".
inline platform::RunningApplication runningApp(int id, std::int64_t memory, std::string name,
                                               std::optional<std::string> icon = std::nullopt) {
    return {.id = id,
            .name = std::move(name),
            .identifier = "org.example.app" + std::to_string(id),
            .icon = std::move(icon),
            .memoryBytes = memory,
            .processes = {{.pid = id, .startTicks = 7}}};
}

// A desktop machine: half its disk free, no battery, no processor sample yet.
inline SetReadings::State desktopReadings() {
    return {.ticks = std::nullopt,
            .memory = platform::MemoryReading{.totalBytes = 16'000, .usedBytes = 4'000},
            .disk = platform::DiskReading{.totalBytes = 500'000'000'000, .availableBytes = 250'000'000'000},
            .battery = std::nullopt,
            .network = std::nullopt,
            .applications = {}};
}

// A finding the plan puts in the safe tier, and one the user chooses.
inline StorageFinding safeFinding(std::string path, std::int64_t bytes) {
    StorageFinding f;
    f.url = std::move(path);
    // Copied from f.url because path has already been moved from.
    f.title = f.url;
    f.category = JunkCategory::userCaches;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = true;
    f.disposition = StorageDisposition::candidate;
    // The same identity whatever the path, so findings made here cannot be told apart by it.
    f.identity = FileIdentity{1, 7};
    return f;
}

inline StorageFinding choiceFinding(std::string path, std::int64_t bytes) {
    StorageFinding f = safeFinding(std::move(path), bytes);
    f.disposition = StorageDisposition::review;
    return f;
}

class PopoverServices {
public:
    explicit PopoverServices(SetReadings::State readings = desktopReadings())
        : readings_(std::make_shared<SetReadings>(std::move(readings))) {
        // Set before any service is made, so that a service reading the standard store while it is
        // built already gets the in-memory one.
        platform::UserDefaults::setStandard(preferences_);
        scanner_ = fixture_.makeService();
        SystemMonitorService::Options options;
        options.readings = readings_;
        // Captures this and reads the public clock at each call, so a test moves time by assigning
        // to it. The object therefore has to stay at one address.
        options.clock = [this] { return clock; };
        // Far longer than a test runs, so samples come from settle() and from what the test itself
        // sets off.
        options.interval = std::chrono::hours(1);
        options.quitResampleDelay = std::chrono::milliseconds(0);
        monitor_ = std::make_unique<SystemMonitorService>(options);
        // Needs only monitor_, and runs before the guardian is made, so the guardian starts over a
        // monitor that already has readings.
        settle();
        StorageGuardian::Seams seams;
        seams.defaults = fixture_.defaults;
        seams.notifications = std::make_shared<Silent>();
        seams.loginItem = std::make_shared<NoLoginItem>();
        seams.isPackagedApp = [] { return false; };
        // The guardian gets raw pointers to the scanner and the monitor, so it has to go before
        // them; the destructor resets it first.
        guardian_ = std::make_unique<StorageGuardian>(scanner_.get(), monitor_.get(), seams);
    }
    // The in-memory preferences stay the standard store: a later reader
    // never falls back to the user's own file.
    ~PopoverServices() { guardian_.reset(); }
    PopoverServices(const PopoverServices&) = delete;
    PopoverServices& operator=(const PopoverServices&) = delete;

    DiskScannerService& scanner() { return *scanner_; }
    SystemMonitorService& monitor() { return *monitor_; }
    StorageGuardian& guardian() { return *guardian_; }
    SelfUpdaterService& updater() { return *updater_; }
    ui::Navigation& navigation() { return navigation_; }
    SetReadings& readings() { return *readings_; }

    ui::MenuBarPopoverModel::Services services() {
        return {.scanner = scanner_.get(),
                .monitor = monitor_.get(),
                .guardian = guardian_.get(),
                .updater = updater_.get(),
                .navigation = &navigation_};
    }

    // Samples everything once more and lets the memory users land.
    void settle() { QCoro::waitFor(monitor_->refreshAll(true)); }

    // Stands still until a test assigns a new value.
    double clock = 100;

private:
    class Silent final : public NotificationCenter {
    public:
        void post(const std::string&, const std::string&) override {}
        // Answers at once and on the caller's stack, so nothing is left waiting for a permission
        // dialog.
        void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }
    };
    class NoLoginItem final : public LoginItem {
    public:
        bool isEnabled() const override { return false; }
        // Ignored, so isEnabled() still says false after a switch to true.
        void setEnabled(bool) override {}
    };

    std::shared_ptr<platform::UserDefaults> preferences_ = std::make_shared<platform::InMemoryUserDefaults>();
    // Members are destroyed from the last to the first, so the monitor and the scanner are gone
    // before the readings and the fixture that made the scanner. Keep this order when adding a
    // service.
    ServiceFixture fixture_;
    std::shared_ptr<SetReadings> readings_;
    std::unique_ptr<DiskScannerService> scanner_;
    std::unique_ptr<SystemMonitorService> monitor_;
    std::unique_ptr<StorageGuardian> guardian_;
    std::unique_ptr<SelfUpdaterService> updater_ = quietUpdater();
    ui::Navigation navigation_{nullptr};
};

}  // namespace tidvane::test
