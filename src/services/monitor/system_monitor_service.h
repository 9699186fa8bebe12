#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "model/system_sampling.h"
#include "platform/system_readings.h"

namespace tidvane {

// The sampler of live machine state that the menu bar, the sidebar's disk
// gauge and the home dashboard show: processor load, memory, the home
// volume's space, battery, network throughput and the apps using the most
// memory. One instance for the app's life, created and used on the main
// thread; every property is written there and signals only real changes.
//
// A sampling pass reads disk, memory, processor and battery every time, the
// network while the popover or the dashboard is shown (or when forced), and
// the top memory users while the popover is open (or when forced). The cheap
// readings are single reads of kernel files and run on the main thread inside
// the call, so a caller sees them as soon as refreshAll() returns; walking the
// processes for the top memory users runs on the service's own thread and is
// published when it lands.
class SystemMonitorService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double cpuUsagePercent READ cpuUsagePercent NOTIFY cpuUsagePercentChanged)
    Q_PROPERTY(bool hasCPUSample READ hasCPUSample NOTIFY hasCPUSampleChanged)
    Q_PROPERTY(qint64 memoryUsedBytes READ memoryUsedBytes NOTIFY memoryUsedBytesChanged)
    Q_PROPERTY(qint64 memoryTotalBytes READ memoryTotalBytes CONSTANT)
    Q_PROPERTY(qint64 diskFreeBytes READ diskFreeBytes NOTIFY diskFreeBytesChanged)
    Q_PROPERTY(qint64 diskTotalBytes READ diskTotalBytes NOTIFY diskTotalBytesChanged)
    Q_PROPERTY(qint64 batteryPercent READ batteryPercent NOTIFY batteryPercentChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY hasBatteryChanged)
    Q_PROPERTY(qint64 networkDownBytesPerSec READ networkDownBytesPerSec NOTIFY networkDownBytesPerSecChanged)
    Q_PROPERTY(qint64 networkUpBytesPerSec READ networkUpBytesPerSec NOTIFY networkUpBytesPerSecChanged)
    Q_PROPERTY(bool isPopoverActive READ isPopoverActive WRITE setPopoverActive NOTIFY isPopoverActiveChanged)
    Q_PROPERTY(bool isDashboardActive READ isDashboardActive WRITE setDashboardActive
                   NOTIFY isDashboardActiveChanged)
    Q_PROPERTY(double memoryPressurePercent READ memoryPressurePercent NOTIFY memoryUsedBytesChanged)
    Q_PROPERTY(qint64 diskUsedBytes READ diskUsedBytes NOTIFY diskUsageChanged)
    Q_PROPERTY(double diskUsedPercent READ diskUsedPercent NOTIFY diskUsageChanged)

public:
    // Seams for tests; the defaults are the running system and its clock.
    struct Options {
        std::shared_ptr<const platform::SystemReadings> readings;  // LinuxSystemReadings when empty
        std::function<double()> clock;  // seconds of a monotonic clock; the steady clock when empty
        std::chrono::milliseconds interval{3000};
        std::chrono::milliseconds quitResampleDelay{600};
    };

    // Samples every reading once (the network and the top memory users
    // included) and starts the timer.
    explicit SystemMonitorService(QObject* parent = nullptr);
    explicit SystemMonitorService(Options options, QObject* parent = nullptr);
    ~SystemMonitorService() override;

    // One sampling pass. The returned task ends once every reading of the
    // pass is published, the top memory users included; callers that only
    // need the cheap readings may drop it.
    QCoro::Task<> refreshAll(bool forceHeavyTasks);
    // (Re)starts the repeating timer; a running one is replaced.
    void startMonitoring();
    // Asks the listed app whose id is `pid` to quit (SIGTERM to each of its
    // processes) and, when there was one, samples the top memory users again
    // after a short delay. `startTicks` is the listing's start time of the
    // process `pid`: when that process has ended, its pid may be another
    // program's by now, and nothing is sent. Returns whether the app was asked.
    QCoro::Task<bool> terminateApp(qint32 pid, std::uint64_t startTicks);

    double cpuUsagePercent() const { return cpuUsagePercent_; }
    bool hasCPUSample() const { return hasCPUSample_; }
    qint64 memoryUsedBytes() const { return memoryUsedBytes_; }
    qint64 memoryTotalBytes() const { return memoryTotalBytes_; }
    qint64 diskFreeBytes() const { return diskFreeBytes_; }
    qint64 diskTotalBytes() const { return diskTotalBytes_; }
    qint64 batteryPercent() const { return batteryPercent_; }
    bool isCharging() const { return isCharging_; }
    bool hasBattery() const { return hasBattery_; }
    qint64 networkDownBytesPerSec() const { return networkDownBytesPerSec_; }
    qint64 networkUpBytesPerSec() const { return networkUpBytesPerSec_; }
    // Largest first, at most six; a list model of the screens shows it.
    const std::vector<RunningAppMemoryItem>& topMemoryApps() const { return topMemoryApps_; }
    bool isPopoverActive() const { return isPopoverActive_; }
    bool isDashboardActive() const { return isDashboardActive_; }
    void setPopoverActive(bool active);
    void setDashboardActive(bool active);

    double memoryPressurePercent() const;
    qint64 diskUsedBytes() const;
    double diskUsedPercent() const;

signals:
    void cpuUsagePercentChanged();
    void hasCPUSampleChanged();
    void memoryUsedBytesChanged();
    void diskFreeBytesChanged();
    void diskTotalBytesChanged();
    void diskUsageChanged();  // free or total space changed
    void batteryPercentChanged();
    void isChargingChanged();
    void hasBatteryChanged();
    void networkDownBytesPerSecChanged();
    void networkUpBytesPerSecChanged();
    void topMemoryAppsChanged();
    void isPopoverActiveChanged();
    void isDashboardActiveChanged();

private:
    void updateDiskUsage();
    void updateMemoryUsage();
    void updateCPUUsage();
    void updateBatteryStatus();
    void updateNetworkThroughput();
    QCoro::Task<> updateTopMemoryApps();
    QFuture<std::vector<RunningAppMemoryItem>> startTopAppsWalk();
    QFuture<bool> startQuitting(qint32 pid, std::uint64_t startTicks);

    template <typename T>
    void publish(T& field, T value, void (SystemMonitorService::*changed)());

    Options options_;

    double cpuUsagePercent_ = 0.0;
    bool hasCPUSample_ = false;
    qint64 memoryUsedBytes_ = 0;
    qint64 memoryTotalBytes_ = 0;
    qint64 diskFreeBytes_ = 0;
    qint64 diskTotalBytes_ = 0;
    qint64 batteryPercent_ = 100;
    bool isCharging_ = false;
    bool hasBattery_ = false;
    qint64 networkDownBytesPerSec_ = 0;
    qint64 networkUpBytesPerSec_ = 0;
    std::vector<RunningAppMemoryItem> topMemoryApps_;
    bool isPopoverActive_ = false;
    bool isDashboardActive_ = false;

    ProcessorLoadSampler processorLoad_;
    ThroughputSampler throughput_;
    QPointer<QTimer> timer_;
    // One thread: process walks run one after the other and land in order.
    // Declared last so it is destroyed first, waiting for a walk in flight
    // while the readings it uses still exist.
    QThreadPool pool_;
};

}  // namespace tidvane
