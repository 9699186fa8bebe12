/*
 * Holds what the dashboard shows about the disk and the last analysis, and the cleanup plan its
 * cards build on. Service signals take one of two paths: disk readings, busy flags and the
 * low-space threshold rebuild the display state, while a new report or changed cleanup settings
 * rebuild the plan. The first path signals only on a real difference, the second on each rebuild.
 * The view is expected to report when it appears and disappears, which switches the monitor's
 * dashboard mode.
 */
#include "ui/home/home_model.h"

#include <QCoroTask>

#include "model/finding_presentation.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/scanner_refresh.h"
#include "ui/foundation/texts.h"
#include "ui/home/home_rules.h"

namespace tidvane::ui {
namespace {

// The threshold the guardian would apply; its own default without one.
constexpr qint64 defaultThresholdGB = 15;

}  // namespace

HomeModel::HomeModel(QObject* parent)
    : HomeModel(appServices().scanner.data(), appServices().monitor.data(), appServices().guardian.data(),
                parent) {}

// A service may be null: its signals are then not connected, and read() and rebuildPlan() fall
// back to zeros, the default threshold and an empty plan.
HomeModel::HomeModel(DiskScannerService* scanner, SystemMonitorService* monitor, StorageGuardian* guardian,
                     QObject* parent)
    : QObject(parent), scanner_(scanner), monitor_(monitor), guardian_(guardian) {
    if (scanner_) {
        using S = DiskScannerService;
        for (auto signal : {&S::lastScanDateChanged, &S::isScanningJunkChanged, &S::isCleaningJunkChanged})
            connect(scanner_, signal, this, &HomeModel::read);
        connect(scanner_, &S::storageReportChanged, this, &HomeModel::rebuildPlan);
    }
    if (monitor_) {
        using M = SystemMonitorService;
        for (auto signal : {&M::diskFreeBytesChanged, &M::diskTotalBytesChanged, &M::diskUsageChanged})
            connect(monitor_, signal, this, &HomeModel::read);
    }
    if (guardian_) {
        using G = StorageGuardian;
        connect(guardian_, &G::lowSpaceThresholdGBChanged, this, &HomeModel::read);
        // The tiers read the never-clean folders and the idle days.
        connect(guardian_, &G::excludedPathsChanged, this, &HomeModel::rebuildPlan);
        connect(guardian_, &G::idleDaysChanged, this, &HomeModel::rebuildPlan);
    }
    // The signals only report later changes, so the starting state and plan are built here.
    read();
    rebuildPlan();
}

// shown_ is still true if the model goes away without disappeared(), and the monitor would
// otherwise stay in dashboard mode.
HomeModel::~HomeModel() {
    if (shown_ && monitor_) monitor_->setDashboardActive(false);
}

// Builds a complete new state from the current readings instead of patching the old one, so the
// signals that lead here need not say what changed.
void HomeModel::read() {
    const qint64 free = monitor_ ? monitor_->diskFreeBytes() : 0;
    const qint64 total = monitor_ ? monitor_->diskTotalBytes() : 0;
    const double percent = monitor_ ? monitor_->diskUsedPercent() : 0.0;
    const qint64 threshold = guardian_ ? guardian_->lowSpaceThresholdGB() : defaultThresholdGB;
    const bool scanning = scanner_ && scanner_->isScanningJunk();
    const bool cleaning = scanner_ && scanner_->isCleaningJunk();

    State next;
    next.hasScan = scanner_ && scanner_->lastScanDate().has_value();
    const home::DiskStatus status = home::diskStatus(free, threshold);
    next.isCritical = status == home::DiskStatus::critical;
    next.isLowDisk = StorageGuardian::isLowSpace(free, threshold);
    switch (status) {
        case home::DiskStatus::critical:
            next.statusText = QStringLiteral("Espaço crítico");
            next.statusTone = next.ringTone = QStringLiteral("red");
            break;
        case home::DiskStatus::low:
            next.statusText = QStringLiteral("Pouco espaço");
            next.statusTone = next.ringTone = QStringLiteral("orange");
            break;
        // Only a healthy disk gives the ring another colour than the status text.
        case home::DiskStatus::healthy:
            next.statusText = QStringLiteral("Espaço saudável");
            next.statusTone = QStringLiteral("green");
            next.ringTone = QStringLiteral("blue");
            break;
    }
    next.freeText = byteText(free) + QStringLiteral(" livres");
    next.totalText =
        QStringLiteral("de %1 · %2% ocupado").arg(byteText(total)).arg(home::percentCut(percent));
    // Filled in on each read, even with plenty of space; isLowDisk is the separate flag for that
    // condition.
    next.adviceText = QStringLiteral(
                          "Abaixo do seu limite de %1 GB. Com o disco cheio, apague direto em vez de usar a "
                          "Lixeira: ela continua ocupando espaço.")
                          .arg(threshold);
    const double fraction = percent / 100;
    next.ringArc = home::ringArc(fraction);
    const long long ring = home::percentCut(percent);
    next.ringText = QStringLiteral("%1%").arg(ring);
    next.ringAccessibleName = QStringLiteral("%1 por cento do disco ocupado").arg(ring);
    // A running scan takes priority over an earlier result. Cleaning disables the button below but
    // leaves its title alone, and the first-run view gives way as soon as the first scan starts.
    next.analyzeTitle = scanning       ? QStringLiteral("Analisando…")
                        : next.hasScan ? QStringLiteral("Analisar de novo")
                                       : QStringLiteral("Analisar agora");
    next.analyzeEnabled = scanner_ && !scanning && !cleaning;
    next.showsFirstRun = !next.hasScan && !scanning;

    // One disk reading can raise several monitor signals; those that leave the state as it was end
    // here without waking the bindings.
    if (next == state_) return;
    state_ = std::move(next);
    emit changed();
}

// Emits even when the new plan equals the old one. The growth card depends on this signal to work
// out again which rows may be reviewed.
void HomeModel::rebuildPlan() {
    plan_ = scanner_ ? CleanupPlan(scanner_->storageReport()) : CleanupPlan();
    ++planBuilds_;
    emit planChanged();
}

// The task is not awaited; progress returns through the scanner signals connected in the
// constructor.
void HomeModel::analyze() { (void)analyzeThenListTrash(scanner_); }

// Looks the path up in the current report, so a row drawn from an older one does nothing if its
// finding is gone or no longer reviewable.
void HomeModel::reviewFinding(const std::string& url) {
    if (!scanner_) return;
    const StorageFinding* finding = scanner_->storageReport().findingAt(url);
    if (!finding || !isReviewable(*finding)) return;
    // Copied so that the arguments do not depend on the pointer into the scanner's report while
    // review() runs.
    const StorageFinding chosen = *finding;
    scanner_->review({chosen}, displayTitle(chosen), {chosen.url});
}

void HomeModel::appeared() {
    shown_ = true;
    if (monitor_) {
        monitor_->setDashboardActive(true);
        // The cheap readings land before this returns; the rest is not awaited.
        (void)monitor_->refreshAll(false);
    }
    // The trash is listed only if that has not been done and is not under way, so coming back to
    // the dashboard does not repeat it, even when the trash turned out empty.
    if (scanner_ && scanner_->trashItems().empty() && !scanner_->hasScannedTrash() &&
        !scanner_->isScanningTrash())
        (void)scanner_->scanTrash(true);
}

// Clearing shown_ also keeps the destructor from switching the monitor off a second time.
void HomeModel::disappeared() {
    shown_ = false;
    if (monitor_) monitor_->setDashboardActive(false);
}

}  // namespace tidvane::ui
