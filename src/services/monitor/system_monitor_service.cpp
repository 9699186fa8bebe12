/*
 * Samples the machine's state through one readings object and publishes what changed as
 * properties. The constructor runs a full forced pass and then starts a timer, whose firings queue
 * lighter passes on the main thread. Each pass takes the quick readings directly, then, if wanted,
 * hands the process walk to a one-thread pool and resumes when its result arrives. Quitting an app
 * uses the same pool and is followed by a new walk. A reading that fails leaves the last published
 * value in place.
 */
#include "services/monitor/system_monitor_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

#include <algorithm>

#include "services/background_work.h"

namespace tidvane {
namespace {

// The starting point of this clock is arbitrary, so only the difference between two calls means
// anything. Being steady, it does not jump when the system time is changed.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SystemMonitorService::Options withDefaults(SystemMonitorService::Options options) {
    if (!options.readings) options.readings = std::make_shared<platform::LinuxSystemReadings>();
    if (!options.clock) options.clock = steadySeconds;
    return options;
}

}  // namespace

SystemMonitorService::SystemMonitorService(QObject* parent) : SystemMonitorService(Options{}, parent) {}

// throughput_ is built from options_.clock(), which works only because options_ is declared before
// it and already has its defaults filled in.
SystemMonitorService::SystemMonitorService(Options options, QObject* parent)
    : QObject(parent), options_(withDefaults(std::move(options))), throughput_(options_.clock()) {
    // Has to be set before refreshAll(), which starts the first walk on this pool.
    pool_.setMaxThreadCount(1);
    // The total is read only here, in keeping with its CONSTANT property. If this reading fails it
    // stays 0.
    if (const auto memory = options_.readings->memory()) memoryTotalBytes_ = memory->totalBytes;
    // The task is dropped on purpose: the quick readings are done before its first suspension, and
    // the top memory users are published later.
    refreshAll(true);
    startMonitoring();
}

SystemMonitorService::~SystemMonitorService() = default;

template <typename T>
void SystemMonitorService::publish(T& field, T value, void (SystemMonitorService::*changed)()) {
    if (field == value) return;
    // The field is written before the signal goes out, so a slot that calls the getter sees the
    // new value.
    field = std::move(value);
    emit(this->*changed)();
}

QCoro::Task<> SystemMonitorService::refreshAll(bool forceHeavyTasks) {
    updateDiskUsage();
    updateMemoryUsage();
    updateCPUUsage();
    updateBatteryStatus();
    if (isPopoverActive_ || isDashboardActive_ || forceHeavyTasks) updateNetworkThroughput();
    if (isPopoverActive_ || forceHeavyTasks) co_await updateTopMemoryApps();
}

void SystemMonitorService::startMonitoring() {
    if (timer_) {
        // Deletion waits for the event loop, so the old timer is stopped first and cannot fire
        // beside its replacement in the meantime.
        timer_->stop();
        timer_->deleteLater();
    }
    timer_ = new QTimer(this);
    timer_->setInterval(options_.interval);
    // The pass runs in a later turn of the event loop, not inside the timer's
    // callback; the service is the context, so nothing runs once it is gone.
    connect(timer_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { refreshAll(false); }, Qt::QueuedConnection);
    });
    timer_->start();
}

// The blocking halves of the two process walks, started outside the
// coroutines so the lambdas' captures never live in a coroutine frame.
QFuture<bool> SystemMonitorService::startQuitting(qint32 pid, std::uint64_t startTicks) {
    // The worker shares ownership of the readings and does not capture `this`, so it touches no
    // member that belongs to the main thread.
    return runInBackground(pool_, [readings = options_.readings, pid, startTicks] {
        const auto running = readings->runningApplications();
        // The app whose process `pid` is still the one listed; quit() checks
        // each of its processes again through a pidfd.
        const auto application =
            std::find_if(running.begin(), running.end(), [&](const platform::RunningApplication& app) {
                // Both numbers must match. If pid 4321 was listed with start time 900 and now
                // belongs to a process started at 5000, no app is found and nothing is asked to
                // quit.
                return app.id == pid &&
                       std::any_of(app.processes.begin(), app.processes.end(), [&](const auto& process) {
                           return process.pid == pid && process.startTicks == startTicks;
                       });
            });
        if (application == running.end()) return false;
        readings->quit(*application);  // an app may decline; the next sample shows it
        return true;
    });
}

QFuture<std::vector<RunningAppMemoryItem>> SystemMonitorService::startTopAppsWalk() {
    const int selfPid = static_cast<int>(QCoreApplication::applicationPid());
    return runInBackground(pool_, [readings = options_.readings, selfPid] {
        return tidvane::topMemoryApps(readings->runningApplications(), selfPid);
    });
}

QCoro::Task<bool> SystemMonitorService::terminateApp(qint32 pid, std::uint64_t startTicks) {
    const QPointer<SystemMonitorService> self(this);
    const bool found = co_await startQuitting(pid, startTicks);
    // With the service gone the result is still returned, but no new sample is scheduled, as that
    // would use `this`.
    if (!self || !found) co_return found;
    QTimer::singleShot(options_.quitResampleDelay, this, [this] { updateTopMemoryApps(); });
    co_return true;
}

void SystemMonitorService::setPopoverActive(bool active) {
    // Only sets the flag that the next pass reads; a caller wanting fresh values at once has to
    // call refreshAll() itself.
    publish(isPopoverActive_, active, &SystemMonitorService::isPopoverActiveChanged);
}

void SystemMonitorService::setDashboardActive(bool active) {
    publish(isDashboardActive_, active, &SystemMonitorService::isDashboardActiveChanged);
}

double SystemMonitorService::memoryPressurePercent() const {
    return usagePercent(memoryUsedBytes_, memoryTotalBytes_);
}

qint64 SystemMonitorService::diskUsedBytes() const { return usedBytes(diskTotalBytes_, diskFreeBytes_); }

double SystemMonitorService::diskUsedPercent() const {
    return usagePercent(diskUsedBytes(), diskTotalBytes_);
}

void SystemMonitorService::updateDiskUsage() {
    const auto disk = options_.readings->disk();
    if (!disk) return;
    // Must be worked out before the publish() calls, which overwrite the fields it compares.
    // diskUsageChanged then goes out once, after both fields are set, so the used space is never
    // computed there from a new total and an old free value.
    const bool changed = disk->totalBytes != diskTotalBytes_ || disk->availableBytes != diskFreeBytes_;
    publish<qint64>(diskTotalBytes_, disk->totalBytes, &SystemMonitorService::diskTotalBytesChanged);
    publish<qint64>(diskFreeBytes_, disk->availableBytes, &SystemMonitorService::diskFreeBytesChanged);
    if (changed) emit diskUsageChanged();
}

void SystemMonitorService::updateMemoryUsage() {
    if (const auto memory = options_.readings->memory()) {
        publish<qint64>(memoryUsedBytes_, memory->usedBytes, &SystemMonitorService::memoryUsedBytesChanged);
    }
}

void SystemMonitorService::updateCPUUsage() {
    const auto load = processorLoad_.sample(options_.readings->processorTicks());
    if (!load) return;
    // The load is published before the flag, so whoever reacts to hasCPUSampleChanged already
    // finds a real percentage.
    publish(cpuUsagePercent_, *load, &SystemMonitorService::cpuUsagePercentChanged);
    publish(hasCPUSample_, true, &SystemMonitorService::hasCPUSampleChanged);
}

void SystemMonitorService::updateBatteryStatus() {
    const auto battery = options_.readings->battery();
    if (!battery) return;
    publish(hasBattery_, true, &SystemMonitorService::hasBatteryChanged);
    // Charge and power source are separately optional: if one is missing, its last value stays
    // while the other is updated.
    if (battery->percent)
        publish<qint64>(batteryPercent_, *battery->percent, &SystemMonitorService::batteryPercentChanged);
    if (battery->onExternalPower)
        publish(isCharging_, *battery->onExternalPower, &SystemMonitorService::isChargingChanged);
}

void SystemMonitorService::updateNetworkThroughput() {
    // The time is passed with the totals because a rate needs the seconds between two samples, and
    // passes that skip the network make that gap longer than the timer's interval.
    const auto rates = throughput_.sample(options_.readings->networkTotals(), options_.clock());
    if (rates.downBytesPerSecond) {
        publish<qint64>(networkDownBytesPerSec_, *rates.downBytesPerSecond,
                        &SystemMonitorService::networkDownBytesPerSecChanged);
    }
    if (rates.upBytesPerSecond) {
        publish<qint64>(networkUpBytesPerSec_, *rates.upBytesPerSecond,
                        &SystemMonitorService::networkUpBytesPerSecChanged);
    }
}

QCoro::Task<> SystemMonitorService::updateTopMemoryApps() {
    const QPointer<SystemMonitorService> self(this);
    auto items = co_await startTopAppsWalk();
    // The service may have been destroyed while the walk ran; its result is then discarded.
    if (!self) co_return;
    publish(topMemoryApps_, std::move(items), &SystemMonitorService::topMemoryAppsChanged);
}

}  // namespace tidvane
