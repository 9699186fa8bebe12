/*
 * Turns the state of four services into the texts, flags and rows that a popover binds to, and its
 * clicks into service calls. Plain readings are fetched from the service whenever a getter runs,
 * so their signals only need to emit changed(). The cleanup totals and the memory rows are instead
 * copied into members by readPlan() and readMemoryUsers(), once at construction and again on the
 * matching signals. Quitting an app takes two steps, askToQuit() then confirmQuit(), which share
 * pendingQuit_ and report through quitConfirmationChanged(). A service may be null or go away, so
 * it is tested before each use.
 */
#include "ui/menubar/menu_bar_popover_model.h"

#include <QQmlEngine>

#include <algorithm>
#include <cstdio>

#include "model/cleanup_plan.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/scanner_refresh.h"
#include "ui/foundation/texts.h"
#include "ui/menubar/desktop_icon_provider.h"
#include "ui/shell/main_shell.h"

namespace tidvane::ui {
namespace {

// A whole percentage as "%.0f%%" writes it.
QString percent(double value) {
    // Rounds to a whole number, so 41.6 gives "42%"; snprintf cuts anything that would not fit the
    // buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", value);
    return QString::fromLatin1(buffer);
}

// Limits only the rows drawn: askToQuit() and the check on a pending question search the monitor's
// full list.
constexpr std::size_t kShownMemoryUsers = 4;

}  // namespace

QVariant MemoryUserListModel::roleData(const MemoryUserRow& row, int role) const {
    switch (role) {
        case PidRole:
            return row.pid;
        case NameRole:
            return row.name;
        case MemoryTextRole:
            return row.memoryText;
        case IconSourceRole:
            return row.iconSource;
        case QuitToolTipRole:
            return row.quitToolTip;
        default:
            return {};
    }
}

// QML delegates bind to these names. A new role needs an entry here as well as a case in
// roleData(), or it cannot be read by name.
QHash<int, QByteArray> MemoryUserListModel::rowRoleNames() const {
    return {{PidRole, "pid"},
            {NameRole, "name"},
            {MemoryTextRole, "memoryText"},
            {IconSourceRole, "iconSource"},
            {QuitToolTipRole, "quitToolTip"}};
}

MenuBarPopoverModel::MenuBarPopoverModel(QObject* parent)
    : MenuBarPopoverModel(Services{.scanner = appServices().scanner.data(),
                                   .monitor = appServices().monitor.data(),
                                   .guardian = appServices().guardian.data(),
                                   .updater = appServices().updater.data(),
                                   .navigation = Navigation::instance()},
                          parent) {}

// A null service is accepted: its signals are not connected and the getters that need it fall back
// to an empty, zero or "not yet" value.
MenuBarPopoverModel::MenuBarPopoverModel(Services services, QObject* parent)
    : QObject(parent),
      scanner_(services.scanner),
      monitor_(services.monitor),
      guardian_(services.guardian),
      updater_(services.updater),
      navigation_(services.navigation),
      memoryUsers_(this) {
    if (scanner_) {
        auto* scanner = scanner_.data();
        // readPlan() emits changed() itself, after the totals are updated, so bindings do not see
        // the new report with the old sums.
        connect(scanner, &DiskScannerService::storageReportChanged, this, &MenuBarPopoverModel::readPlan);
        // The braced list deduces one pointer type, so only signals with the same signature can
        // share a loop; one with other parameters needs its own connect().
        for (auto signal :
             {&DiskScannerService::isScanningJunkChanged, &DiskScannerService::isCleaningJunkChanged,
              &DiskScannerService::lastScanDateChanged}) {
            connect(scanner, signal, this, &MenuBarPopoverModel::changed);
        }
    }
    if (monitor_) {
        auto* monitor = monitor_.data();
        // Each of these re-reads every property notified by changed(), which is also how the disk
        // total and the memory pressure, with no signal of their own connected here, get
        // refreshed.
        for (auto signal :
             {&SystemMonitorService::diskFreeBytesChanged, &SystemMonitorService::diskUsageChanged,
              &SystemMonitorService::cpuUsagePercentChanged, &SystemMonitorService::hasCPUSampleChanged,
              &SystemMonitorService::memoryUsedBytesChanged, &SystemMonitorService::batteryPercentChanged,
              &SystemMonitorService::isChargingChanged, &SystemMonitorService::hasBatteryChanged,
              &SystemMonitorService::networkDownBytesPerSecChanged}) {
            connect(monitor, signal, this, &MenuBarPopoverModel::changed);
        }
        // The rows live in a list model of their own, so this goes to readMemoryUsers() rather
        // than to changed().
        connect(monitor, &SystemMonitorService::topMemoryAppsChanged, this,
                &MenuBarPopoverModel::readMemoryUsers);
    }
    if (guardian_) {
        auto* guardian = guardian_.data();
        for (auto signal :
             {&StorageGuardian::monitoringEnabledChanged, &StorageGuardian::lowSpaceThresholdGBChanged,
              &StorageGuardian::lastAutomaticActionChanged}) {
            connect(guardian, signal, this, &MenuBarPopoverModel::changed);
        }
        // The idle period and the never-clean folders move findings between the plan's tiers.
        connect(guardian, &StorageGuardian::idleDaysChanged, this, &MenuBarPopoverModel::readPlan);
        connect(guardian, &StorageGuardian::excludedPathsChanged, this, &MenuBarPopoverModel::readPlan);
    }
    if (updater_) {
        auto* updater = updater_.data();
        for (auto signal :
             {&SelfUpdaterService::availableUpdateChanged, &SelfUpdaterService::isDownloadingChanged,
              &SelfUpdaterService::isInstallingChanged}) {
            connect(updater, signal, this, &MenuBarPopoverModel::changed);
        }
    }
    // The signals tell only of later changes; what the services already hold has to be read once
    // here.
    readPlan();
    readMemoryUsers();
}

void MenuBarPopoverModel::classBegin() { DesktopIconProvider::installOn(qmlEngine(this)); }

bool MenuBarPopoverModel::monitoring() const { return guardian_ && guardian_->monitoringEnabled(); }

QString MenuBarPopoverModel::monitoringText() const {
    return monitoring() ? QStringLiteral("Monitorando") : QStringLiteral("Monitor pausado");
}

bool MenuBarPopoverModel::showsUpdate() const { return updater_ && updater_->availableUpdate().has_value(); }

QString MenuBarPopoverModel::updateText() const {
    if (!showsUpdate()) return {};
    // showsUpdate() has ruled out both a null updater and an empty optional, which this line
    // dereferences.
    return QStringLiteral("Versão %1 disponível")
        .arg(QString::fromStdString(updater_->availableUpdate()->version));
}

bool MenuBarPopoverModel::canInstallUpdate() const {
    return showsUpdate() && !updater_->isDownloading() && !updater_->isInstalling();
}

// Needs both services: the monitor supplies the free bytes and the guardian judges them. With
// either one gone the disk is not reported as low.
bool MenuBarPopoverModel::isLow() const {
    return monitor_ && guardian_ && guardian_->isLowSpace(monitor_->diskFreeBytes());
}

QString MenuBarPopoverModel::freeText() const {
    return QStringLiteral("%1 livres").arg(byteText(monitor_ ? monitor_->diskFreeBytes() : 0));
}

QString MenuBarPopoverModel::totalText() const {
    return QStringLiteral("de %1").arg(byteText(monitor_ ? monitor_->diskTotalBytes() : 0));
}

double MenuBarPopoverModel::usedPercent() const { return monitor_ ? monitor_->diskUsedPercent() : 0; }

QString MenuBarPopoverModel::statusText() const {
    if (!scanner_) return QStringLiteral("Ainda não analisado.");
    // Running work is tested before the scan date, so a first analysis reads as running and not as
    // "Ainda não analisado."
    if (scanner_->isScanningJunk()) return QStringLiteral("Analisando o disco…");
    if (scanner_->isCleaningJunk()) return QStringLiteral("Limpando…");
    if (!scanner_->lastScanDate()) return QStringLiteral("Ainda não analisado.");
    // From here on a finished scan exists, and the two totals pick the text: neither, only choice,
    // only ready, or both. With both, the choice part is appended to the ready part.
    if (readyBytes_ < 1 && choiceBytes_ < 1) return QStringLiteral("Nada para limpar no momento.");
    if (readyBytes_ < 1)
        return QStringLiteral("Nada automático agora · %1 à sua escolha").arg(byteText(choiceBytes_));
    QString text = QStringLiteral("%1 prontos para liberar").arg(byteText(readyBytes_));
    if (choiceBytes_ >= 1) text += QStringLiteral(" · mais %1 à sua escolha").arg(byteText(choiceBytes_));
    return text;
}

bool MenuBarPopoverModel::statusBusy() const {
    return scanner_ && (scanner_->isScanningJunk() || scanner_->isCleaningJunk());
}

QString MenuBarPopoverModel::lastAutomaticAction() const {
    if (!guardian_ || !guardian_->lastAutomaticAction()) return {};
    return QString::fromStdString(*guardian_->lastAutomaticAction());
}

// Must follow the same branches as performMainAction(): no scan date analyses, a recommendation
// opens its review, and anything else leads to the section for choosing by hand.
QString MenuBarPopoverModel::mainButtonTitle() const {
    if (!scanner_ || !scanner_->lastScanDate()) return QStringLiteral("Analisar");
    return hasRecommendation_ ? QStringLiteral("Limpar agora") : QStringLiteral("Escolher o que limpar");
}

// Also the null check for performMainAction() and analyzeAgain(), which use scanner_ without
// testing it again.
bool MenuBarPopoverModel::canAnalyze() const {
    return scanner_ && !scanner_->isScanningJunk() && !scanner_->isCleaningJunk();
}

QString MenuBarPopoverModel::cpuText() const {
    // Before the first sample the tile shows a placeholder, so that a missing reading is not taken
    // for 0%.
    if (!monitor_ || !monitor_->hasCPUSample()) return QStringLiteral("…");
    return percent(monitor_->cpuUsagePercent());
}

QString MenuBarPopoverModel::memoryText() const {
    return percent(monitor_ ? monitor_->memoryPressurePercent() : 0);
}

// Title, symbol and text each test hasBattery(); the three conditions must stay alike, or the tile
// would mix battery and network.
QString MenuBarPopoverModel::thirdTileTitle() const {
    return monitor_ && monitor_->hasBattery() ? QStringLiteral("Bateria") : QStringLiteral("Rede");
}

QString MenuBarPopoverModel::thirdTileSymbol() const {
    if (!monitor_ || !monitor_->hasBattery()) return QStringLiteral("network");
    return monitor_->isCharging() ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.75");
}

QString MenuBarPopoverModel::thirdTileText() const {
    // Only "%1" is replaced and the last percent sign stays, so 80 gives "80%".
    if (monitor_ && monitor_->hasBattery()) return QStringLiteral("%1%").arg(monitor_->batteryPercent());
    return QStringLiteral("↓ %1/s").arg(byteText(monitor_ ? monitor_->networkDownBytesPerSec() : 0));
}

bool MenuBarPopoverModel::settingsAvailable() { return !MainShell::settingsSource().isEmpty(); }

void MenuBarPopoverModel::shown() {
    if (!monitor_) return;
    // Set before the refresh, so that this first refresh already runs with the popover marked
    // active.
    monitor_->setPopoverActive(true);
    // The cheap readings land inside the call; the memory users when their walk does.
    (void)monitor_->refreshAll(true);
}

void MenuBarPopoverModel::hidden() {
    if (monitor_) monitor_->setPopoverActive(false);
    // Runs without a monitor too, and also clears a leftover notice, so the next opening starts
    // with neither.
    cancelQuit();
}

void MenuBarPopoverModel::performMainAction() {
    if (!canAnalyze()) return;
    // The window is asked for first, so it is already coming forward when the analysis or the
    // review starts.
    showWindow(SorvikChannel::home);
    if (!scanner_->lastScanDate()) {
        (void)scanner_->analyzeStorage(false);
        return;
    }
    if (hasRecommendation_) {
        scanner_->reviewRecommended();
        return;
    }
    // Replaces the home section that showWindow() set a moment ago.
    if (navigation_) navigation_->setChannel(SorvikChannel::devAndAI);
}

QCoro::Task<> MenuBarPopoverModel::analyzeAgain() {
    if (!canAnalyze()) co_return;
    // The scanner outlives the popover in the app, not always in a test.
    co_await analyzeThenListTrash(scanner_);
}

void MenuBarPopoverModel::installUpdate() {
    if (!canInstallUpdate()) return;
    (void)updater_->downloadAndInstallUpdate();
}

void MenuBarPopoverModel::askToQuit(int pid) {
    if (!monitor_) return;
    const auto& apps = monitor_->topMemoryApps();
    const auto found = std::find_if(apps.begin(), apps.end(),
                                    [&](const RunningAppMemoryItem& app) { return app.id == pid; });
    // A row that left the list since it was drawn: nothing to ask about.
    if (found == apps.end()) return;
    // Copies what the question needs, since the monitor's list can change while the user decides.
    // The start time is kept because a pid alone may be reused.
    pendingQuit_ =
        PendingQuit{.pid = pid, .startTicks = found->startTicks, .name = QString::fromStdString(found->name)};
    // Drops the notice of an earlier attempt, so it does not appear beside the new question.
    quitNotice_.clear();
    emit quitConfirmationChanged();
}

void MenuBarPopoverModel::confirmQuit() {
    if (!pendingQuit_) return;
    // Copied before the reset. Clearing the question first closes it without waiting for the
    // monitor, and a second confirmation finds nothing to do.
    const PendingQuit pending = *pendingQuit_;
    pendingQuit_.reset();
    emit quitConfirmationChanged();
    (void)quitListed(pending);
}

// Only the process that was listed is asked: one that ended meanwhile may
// have left its pid to another program, which is never signalled.
QCoro::Task<> MenuBarPopoverModel::quitListed(PendingQuit pending) {
    // `pending` is taken by value and lives in the coroutine's frame, so it stays valid after
    // confirmQuit() has returned.
    const QPointer<SystemMonitorService> monitor = monitor_;
    if (!monitor) co_return;
    const QPointer<MenuBarPopoverModel> self(this);
    const bool asked = co_await monitor->terminateApp(pending.pid, pending.startTicks);
    // The model may be destroyed during the wait, so `self` is tested before any member is
    // touched. When the app was asked, there is nothing to report.
    if (!self || asked) co_return;
    quitNotice_ = pending.name + QStringLiteral(" já foi encerrado.");
    emit quitConfirmationChanged();
}

void MenuBarPopoverModel::cancelQuit() {
    // With no question and no notice nothing changes, so no signal is sent.
    if (!pendingQuit_ && quitNotice_.isEmpty()) return;
    pendingQuit_.reset();
    quitNotice_.clear();
    emit quitConfirmationChanged();
}

void MenuBarPopoverModel::openSettings() {
    if (settingsAvailable()) emit settingsRequested();
}

void MenuBarPopoverModel::showWindow(std::optional<SorvikChannel> section) {
    // The section is set before the signal, so the window comes up already on it; without one the
    // current section stays.
    if (section && navigation_) navigation_->setChannel(*section);
    emit windowRequested();
}

void MenuBarPopoverModel::readPlan() {
    if (scanner_) {
        const CleanupPlan plan(scanner_->storageReport());
        // Safe, idle and unused findings add up to one total: 2 GB, 1 GB and 0 give 3 GB ready.
        // Those left to the user's choice are summed apart.
        readyBytes_ = measuredBytes(plan.safe) + measuredBytes(plan.idle) + measuredBytes(plan.unused);
        choiceBytes_ = measuredBytes(plan.choose);
        hasRecommendation_ = plan.hasRecommendation();
    } else {
        // Without a scanner, totals from an earlier report must not linger.
        readyBytes_ = choiceBytes_ = 0;
        hasRecommendation_ = false;
    }
    emit changed();
}

void MenuBarPopoverModel::readMemoryUsers() {
    std::vector<MemoryUserRow> rows;
    if (monitor_) {
        const auto& apps = monitor_->topMemoryApps();
        // The smaller count wins: two apps give two rows, nine give four.
        for (std::size_t i = 0; i < std::min(apps.size(), kShownMemoryUsers); ++i) {
            const RunningAppMemoryItem& app = apps[i];
            const QString name = QString::fromStdString(app.name);
            rows.push_back(
                {.pid = app.id,
                 .name = name,
                 .memoryText = memoryBytes(app.memoryBytes),
                 .iconSource =
                     app.icon ? DesktopIconProvider::sourceFor(QString::fromStdString(*app.icon)) : QString(),
                 .quitToolTip = QStringLiteral("Encerrar %1").arg(name)});
        }
    }
    memoryUsers_.update(std::move(rows));
    // An app asked about that is no longer listed (it ended, or its pid
    // may now be another's): the question goes with it. One that only fell
    // below the fourth row keeps it, so a resample never closes the dialog
    // under the user's pointer.
    if (pendingQuit_ && monitor_) {
        const auto& apps = monitor_->topMemoryApps();
        // Pid and start time must both match: if pid 4210 was listed with start 900 and now shows
        // 1500, it is another process and the question is dropped.
        if (std::none_of(apps.begin(), apps.end(), [&](const RunningAppMemoryItem& app) {
                return app.id == pendingQuit_->pid && app.startTicks == pendingQuit_->startTicks;
            })) {
            cancelQuit();
        }
    }
}

}  // namespace tidvane::ui
