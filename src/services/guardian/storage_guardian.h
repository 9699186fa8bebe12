#pragma once

// The background watcher of free disk space: the monitoring settings, the
// low-space threshold, the automatic-cleanup switches, the never-clean list
// and the login item; a 60-second timer whose ticks analyse when the report
// is stale, then notify about low space or, when allowed, remove the cleanup
// plan's automatic items permanently through the reviewed cleanup.
//
// Threads: one instance for the app's life, created, used and destroyed on
// the main thread; every property is written there. It holds no lock.
//
// Ownership: the guardian only watches the scanner and the monitor (weakly);
// when either is gone its ticks and evaluations return at once. Files:
// storage_guardian.cpp (settings, start, never-clean list, login item),
// guardian_evaluation.cpp (tick, evaluation, automatic cleanup),
// guardian_notifications.cpp (notifications and their texts).

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "model/cleanup_plan.h"
#include "platform/date.h"
#include "platform/user_defaults.h"
#include "services/guardian/login_item.h"
#include "services/guardian/notification_center.h"
#include "services/published_property.h"
#include "services/scanner/storage_history.h"

namespace tidvane {

class DiskScannerService;
class SystemMonitorService;

class StorageGuardian final : public QObject {
    Q_OBJECT

    // ---- settings, stored on every set ----
    TIDVANE_PUBLISHED_OBSERVED_SETTING(bool, autoScanOnLaunch, setAutoScanOnLaunch){true};
    // Off: ticks and evaluations do nothing (the timer keeps running).
    TIDVANE_PUBLISHED_OBSERVED_SETTING(bool, monitoringEnabled, setMonitoringEnabled){true};
    // In GiB; stored as set, read as 15 when below 1.
    TIDVANE_PUBLISHED_OBSERVED_SETTING(qint64, lowSpaceThresholdGB, setLowSpaceThresholdGB){15};
    TIDVANE_PUBLISHED_OBSERVED_SETTING(bool, autoCleanSafe, setAutoCleanSafe){false};
    TIDVANE_PUBLISHED_OBSERVED_SETTING(bool, autoCleanIdleProjects, setAutoCleanIdleProjects){false};
    // Kept through the cleanup preferences, which store only the offered values.
    TIDVANE_PUBLISHED_OBSERVED_SETTING(int, idleDays, setIdleDays){30};
    // The never-clean folders as stored; protect() and unprotect() change them.
    TIDVANE_PUBLISHED(std::vector<std::string>, excludedPaths, setExcludedPaths){};
    TIDVANE_PUBLISHED_OBSERVED_SETTING(bool, showDiskInMenuBar, setShowDiskInMenuBar){true};

    // ---- state shown by the settings window and the menu bar, not stored ----
    // "<time> · <n> itens removidos · <free> livres" of the last automatic cleanup.
    TIDVANE_PUBLISHED(std::optional<std::string>, lastAutomaticAction, setLastAutomaticAction){};
    TIDVANE_PUBLISHED(bool, notificationsDenied, setNotificationsDenied){false};
    // Why the last change of the login item failed; none after a success.
    TIDVANE_PUBLISHED(std::optional<std::string>, loginItemMessage, setLoginItemMessage){};

    // Read again from the system on every read.
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool isPackagedApp READ isPackagedApp CONSTANT)

public:
    // What the guardian reaches outside the process. An empty field means the
    // real system's.
    struct Seams {
        std::shared_ptr<platform::UserDefaults> defaults{};  // UserDefaults::standard()
        std::function<platform::Date()> now{};               // platform::now
        // A D-Bus center on the session bus, made on first use.
        std::shared_ptr<NotificationCenter> notifications{};
        std::shared_ptr<LoginItem> loginItem{};  // the running program's autostart entry
        // Running from an installed prefix (runsFromInstalledPrefix of one of
        // the running program's paths, the one it was started by first).
        std::function<bool()> isPackagedApp{};
        std::chrono::milliseconds tickInterval{60'000};
        std::chrono::milliseconds launchDelay{600};
    };

    // Reads the settings; starts nothing.
    StorageGuardian(DiskScannerService* scanner, SystemMonitorService* monitor, QObject* parent = nullptr);
    StorageGuardian(DiskScannerService* scanner, SystemMonitorService* monitor, Seams seams,
                    QObject* parent = nullptr);
    ~StorageGuardian() override;

    // ---- start and settings (storage_guardian.cpp) ----
    // The first call starts the 60-second timer and, with autoScanOnLaunch,
    // an analysis and an evaluation shortly after; later calls do nothing.
    void start();
    // Asks whether notifications may be shown; the answer sets notificationsDenied.
    void requestNotificationAccess();
    // Adds the folder to the never-clean list.
    void protect(const std::string& folder);
    // Drops every entry equal to `path` (exact text) from the never-clean list.
    void unprotect(const std::string& path);
    // Registers or unregisters the app at login; failures land in loginItemMessage.
    void setLaunchAtLogin(bool enabled);
    // Whether the app opens at login: only an installed app does, and only
    // while its autostart entry is there and enabled. Read afresh each time.
    bool launchAtLogin() const;
    bool isPackagedApp() const;
    // Whether `executable` is "<prefix>/bin/tidvane" of a prefix whose bundle
    // information names the app: the program runs as installed, not from a build tree.
    static bool runsFromInstalledPrefix(const std::string& executable);

    // ---- tick and evaluation (guardian_evaluation.cpp) ----
    // One firing of the timer: analyses when the report is stale, then
    // evaluates free space. Returns at once while monitoring is off, a tick
    // or the launch analysis is working, or a service is gone.
    QCoro::Task<> tick();
    // The low-space limit in bytes of a threshold in GiB. A threshold whose
    // byte count does not fit in 64 bits (only a hand-edited store holds one)
    // counts as the largest the settings offer; one below 1 GiB is never
    // reached. The one reading of the stored threshold, for every screen.
    static std::int64_t thresholdBytes(std::int64_t thresholdGB);
    std::int64_t lowSpaceThresholdBytes() const { return thresholdBytes(lowSpaceThresholdGB_); }
    // Whether free space is low: known (at least one byte) and below the
    // threshold's bytes. The guardian, the tray, the sidebar, the popover
    // and the home screen all ask this.
    static bool isLowSpace(std::int64_t freeBytes, std::int64_t thresholdGB);
    bool isLowSpace(std::int64_t freeBytes) const { return isLowSpace(freeBytes, lowSpaceThresholdGB_); }
    // What an automatic cleanup may remove: the plan's safe findings and, with
    // autoCleanIdleProjects, its idle project build folders removed as files.
    // The plan compares the never-clean folders as text; those of its items
    // that meet one where it really lies (a link, a bind mount) are held.
    struct AutomaticItems {
        std::vector<StorageFinding> removable;
        // Handed to the executor beside the others all the same: it refuses
        // each one, and the cleanup's record says why it stayed.
        std::vector<StorageFinding> held;
    };
    AutomaticItems automaticItems(const CleanupPlan& plan) const;

    // ---- notification texts (guardian_notifications.cpp) ----
    // The body of the low-space notification.
    static std::string alertBody(std::int64_t ready, const std::optional<StorageGrowth>& growth,
                                 const std::optional<platform::Date>& since, platform::Date now);
    // "na última hora" (also when the hours round to 1), "nas últimas <n> horas", "desde ontem" or
    // "desde <day> de <month>".
    static std::string sinceText(platform::Date date, platform::Date now);
    static std::string lowSpaceTitle(std::int64_t freeBytes);

    // The thresholds the settings window offers, in GiB, in the order shown.
    static constexpr std::array<qint64, 6> thresholdOptions{5, 10, 15, 20, 30, 50};
    // The largest of them.
    static constexpr qint64 largestOfferedThresholdGB = thresholdOptions.back();

signals:
    void launchAtLoginChanged();
    // A click on one of the guardian's notifications: the app brings its main window forward.
    void mainWindowRequested();

private:
    // Holds `working` for one tick or the launch analysis; clears it however
    // the work ends, unless the guardian went away meanwhile.
    class WorkingFlag {
    public:
        // Empty when a tick or the launch analysis already works.
        static std::optional<WorkingFlag> take(StorageGuardian& guardian) {
            if (guardian.working_) return std::nullopt;
            guardian.working_ = true;
            return WorkingFlag(guardian);
        }
        WorkingFlag(WorkingFlag&& other) noexcept : guardian_(std::exchange(other.guardian_, nullptr)) {}
        WorkingFlag& operator=(WorkingFlag&&) = delete;
        WorkingFlag(const WorkingFlag&) = delete;
        ~WorkingFlag() {
            if (guardian_) guardian_->working_ = false;
        }

    private:
        explicit WorkingFlag(StorageGuardian& guardian) : guardian_(&guardian) {}
        QPointer<StorageGuardian> guardian_;
    };

    QCoro::Task<> launchWork();
    QCoro::Task<> scanNow();
    QCoro::Task<> evaluate();
    QCoro::Task<> cleanSafeItems(AutomaticItems items);
    bool scannerIsBusy() const;
    // Posts the low-space notification when the alert rule allows it.
    void alertLowSpace(const CleanupPlan& plan, std::int64_t freeBytes);
    void notify(const std::string& title, const std::string& body);
    NotificationCenter& notificationCenter();
    LoginItem& loginItem();
    void cleanupPreferencesChanged();

    Seams seams_;
    QPointer<DiskScannerService> scanner_;
    QPointer<SystemMonitorService> monitor_;
    QPointer<QTimer> timer_;
    bool started_ = false;
    // A tick or the launch analysis is at work; the other waits its turn by not starting.
    bool working_ = false;
    std::int64_t freeAtLastScan_ = 0;
    std::optional<platform::Date> lastAutoClean_;
};

}  // namespace tidvane
