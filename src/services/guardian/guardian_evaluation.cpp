// The guardian's working half: each tick decides whether the report is stale
// enough to analyse, then evaluates free space; low space either removes the
// plan's automatic items permanently through the reviewed cleanup or posts a
// low-space notification, at most once every 6 hours unless space keeps falling.
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <set>

#include "model/cleanup_preferences.h"
#include "model/formatting.h"
#include "safety/storage_paths.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/guardian/guardian_keys.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"

namespace tidvane {

namespace {

constexpr std::int64_t bytesPerThresholdUnit = std::int64_t{1} << 30;

// Report ages, in seconds, after which a tick analyses.
constexpr double staleReportAgeWhileLow = 1800;
constexpr double staleReportAge = 10800;
constexpr double youngestReportForFall = 300;
// A fall of free space greater than this since the guardian's last analysis analyses again.
constexpr std::int64_t fallBeforeAnalysis = 2'147'483'647;

constexpr std::int64_t smallestAutomaticCleanup = 104'857'600;  // 100 MiB
constexpr double automaticCleanupSpacing = 1800;                // seconds
// A report older than this is analysed again before an automatic cleanup uses it.
constexpr double oldestReportForCleanup = 600;

constexpr double alertSpacing = 21600;  // 6 hours
// A further fall of at least this since the last alert notifies early.
constexpr std::int64_t fallForEarlyAlert = std::int64_t{1} << 31;

constexpr std::string_view automaticCleanupTitle = "Limpeza automática";
constexpr std::string_view automaticCleanupDoneTitle = "Limpeza automática concluída";

double secondsBetween(platform::Date earlier, platform::Date later) {
    return std::chrono::duration<double>(later - earlier).count();
}

// How far free space fell from `before` to `after`; kept inside the 64-bit
// range, since a stored value may be anything.
std::int64_t fallBetween(std::int64_t before, std::int64_t after) {
    std::int64_t fall = 0;
    if (__builtin_sub_overflow(before, after, &fall)) {
        return before < after ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
    }
    return fall;
}

// The time of day in the user's locale, short style, without the date.
std::string shortTime(platform::Date date) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).time();
    return QLocale().toString(time, QLocale::ShortFormat).toStdString();
}

std::string cleanupSummary(std::size_t removed, std::int64_t freeBytes) {
    return countOf(static_cast<std::int64_t>(removed), {"item removido", "itens removidos"}) + " · " +
           ByteFormatter::string(freeBytes) + " livres";
}

}  // namespace

std::int64_t StorageGuardian::thresholdBytes(std::int64_t thresholdGB) {
    if (thresholdGB < 1) return 0;
    const std::int64_t units = thresholdGB > std::numeric_limits<std::int64_t>::max() / bytesPerThresholdUnit
                                   ? largestOfferedThresholdGB
                                   : thresholdGB;
    return units * bytesPerThresholdUnit;
}

// Free space of 0 or less means the monitor has not sampled yet: never low.
bool StorageGuardian::isLowSpace(std::int64_t freeBytes, std::int64_t thresholdGB) {
    return freeBytes >= 1 && freeBytes < thresholdBytes(thresholdGB);
}

bool StorageGuardian::scannerIsBusy() const {
    if (!scanner_) return true;
    const DiskScannerService& scanner = *scanner_;
    return scanner.isScanningJunk() || scanner.isCleaningJunk() || scanner.isRestoring() ||
           scanner.isScanningDiskMap() || scanner.isScanningDuplicates() ||
           scanner.cleanupRequest().has_value();
}

QCoro::Task<> StorageGuardian::tick() {
    if (!monitoringEnabled_ || working_) co_return;
    if (!scanner_ || !monitor_) co_return;
    const auto working = WorkingFlag::take(*this);
    const QPointer<StorageGuardian> self(this);

    // The monitor's last sample: a tick reads, it does not sample.
    const std::int64_t freeBytes = monitor_->diskFreeBytes();
    const std::optional<platform::Date> lastScan = scanner_->lastScanDate();
    const platform::Date now = seams_.now();
    const bool low = isLowSpace(freeBytes);

    bool analyse = !lastScan;
    if (lastScan) {
        const double age = secondsBetween(*lastScan, now);
        // Before the guardian's first analysis freeAtLastScan_ is 0 and no fall shows.
        analyse =
            age >= (low ? staleReportAgeWhileLow : staleReportAge) ||
            (age >= youngestReportForFall && fallBetween(freeAtLastScan_, freeBytes) > fallBeforeAnalysis);
    }
    if (analyse) {
        QCoro::Task<> scan = scanNow();
        co_await scan;
        if (!self) co_return;
    }
    QCoro::Task<> evaluation = evaluate();
    co_await evaluation;
}

QCoro::Task<> StorageGuardian::scanNow() {
    const QPointer<DiskScannerService> scanner = scanner_;
    if (!scanner || scannerIsBusy()) co_return;
    const QPointer<StorageGuardian> self(this);

    QCoro::Task<> analysis = scanner->analyzeStorage(false);
    co_await analysis;
    if (!self || !scanner) co_return;
    QCoro::Task<> trash = scanner->scanTrash(true);
    co_await trash;
    if (!self) co_return;
    if (monitor_) monitor_->refreshAll(false);  // the cheap readings land before it returns
    freeAtLastScan_ = monitor_ ? monitor_->diskFreeBytes() : 0;
}

QCoro::Task<> StorageGuardian::evaluate() {
    if (!monitoringEnabled_) co_return;
    const QPointer<DiskScannerService> scanner = scanner_;
    const QPointer<SystemMonitorService> monitor = monitor_;
    if (!scanner || !monitor) co_return;
    const QPointer<StorageGuardian> self(this);

    // This reading serves the whole evaluation, also after a new analysis.
    const std::int64_t freeBytes = monitor->diskFreeBytes();
    if (!isLowSpace(freeBytes)) {
        seams_.defaults->remove(std::string(guardian_keys::lastAlert));
        co_return;
    }

    CleanupPlan plan(scanner->storageReport(), seams_.now());
    if (autoCleanSafe_ && !scannerIsBusy()) {
        const bool spaced =
            !lastAutoClean_ || secondsBetween(*lastAutoClean_, seams_.now()) >= automaticCleanupSpacing;
        if (measuredBytes(automaticItems(plan).removable) >= smallestAutomaticCleanup && spaced) {
            const std::optional<platform::Date> lastScan = scanner->lastScanDate();
            if (!lastScan || secondsBetween(*lastScan, seams_.now()) > oldestReportForCleanup) {
                QCoro::Task<> scan = scanNow();
                co_await scan;
                if (!self || !scanner || !monitor) co_return;
                plan = CleanupPlan(scanner->storageReport(), seams_.now());
            }
            AutomaticItems items = automaticItems(plan);
            // The analysis let other operations run: one may have started, or
            // a review opened, meanwhile. Nothing is removed beside them. No
            // suspension separates this test from the executor's own start.
            if (measuredBytes(items.removable) >= smallestAutomaticCleanup && !scannerIsBusy()) {
                QCoro::Task<> cleanup = cleanSafeItems(std::move(items));
                co_await cleanup;
                co_return;
            }
        }
    }
    alertLowSpace(plan, freeBytes);
}

void StorageGuardian::alertLowSpace(const CleanupPlan& plan, std::int64_t freeBytes) {
    platform::UserDefaults& defaults = *seams_.defaults;
    const std::optional<platform::Date> lastAlert = defaults.dateValue(std::string(guardian_keys::lastAlert));
    const std::int64_t lastAlertFree =
        defaults.integerValue(std::string(guardian_keys::lastAlertFree)).value_or(0);
    const platform::Date now = seams_.now();
    if (lastAlert && secondsBetween(*lastAlert, now) < alertSpacing &&
        fallBetween(lastAlertFree, freeBytes) < fallForEarlyAlert) {
        return;
    }
    defaults.set(std::string(guardian_keys::lastAlert), now);
    defaults.set(std::string(guardian_keys::lastAlertFree), freeBytes);

    const std::int64_t ready =
        measuredBytes(plan.safe) + measuredBytes(plan.idle) + measuredBytes(plan.unused);
    std::optional<StorageGrowth> growth;
    std::optional<platform::Date> since;
    if (scanner_) {
        if (!scanner_->storageGrowth().empty()) growth = scanner_->storageGrowth().front();
        since = scanner_->previousScanDate();
    }
    notify(lowSpaceTitle(freeBytes), alertBody(ready, growth, since, now));
}

StorageGuardian::AutomaticItems StorageGuardian::automaticItems(const CleanupPlan& plan) const {
    // Only what leaves as a plain file or folder: a simulator or a virtual
    // device is never removed without the user, whatever tier it is in.
    const auto asFile = [](const StorageFinding& finding) {
        return finding.removal.kind() == RemovalMethod::Kind::file;
    };
    std::vector<StorageFinding> items;
    std::copy_if(plan.safe.begin(), plan.safe.end(), std::back_inserter(items), asFile);
    if (autoCleanIdleProjects_) {
        std::copy_if(plan.idle.begin(), plan.idle.end(), std::back_inserter(items),
                     [&](const StorageFinding& finding) {
                         return finding.category == JunkCategory::projectArtifacts && asFile(finding);
                     });
    }
    // The plan compares the never-clean folders as text; a folder reached by
    // another name (a link, a bind mount), in or inside an item, holds the
    // item here, where it counts.
    const std::vector<std::string> neverClean = CleanupPreferences::excludedPaths();
    AutomaticItems result;
    for (StorageFinding& finding : items) {
        auto& list = StoragePaths::overlappingFolder(neverClean, finding.url) ? result.held : result.removable;
        list.push_back(std::move(finding));
    }
    return result;
}

QCoro::Task<> StorageGuardian::cleanSafeItems(AutomaticItems items) {
    const QPointer<DiskScannerService> scanner = scanner_;
    if (!scanner || items.removable.empty()) co_return;
    const QPointer<StorageGuardian> self(this);

    // Counted from the start: a cleanup that fails still spaces the next one.
    lastAutoClean_ = seams_.now();
    std::vector<StorageFinding> findings = std::move(items.removable);
    std::move(items.held.begin(), items.held.end(), std::back_inserter(findings));
    std::set<std::string> selection;
    for (const StorageFinding& finding : findings) selection.insert(finding.url);
    CleanupRequest request{.id = platform::Uuid(),
                           .title = std::string(automaticCleanupTitle),
                           .target = CleanupRequest::Files{std::move(findings)}};
    // The executor checks every item again, exactly as for a confirmed review.
    QCoro::Task<CleanupOutcome> cleanup =
        scanner->performReviewedCleanup(std::move(request), std::move(selection), RemovalMode::permanent);
    const CleanupOutcome outcome = co_await cleanup;
    if (!self) co_return;

    const auto removed = static_cast<std::size_t>(std::count_if(
        outcome.rows.begin(), outcome.rows.end(), [](const CleanupResultRow& row) { return row.success; }));
    if (monitor_) monitor_->refreshAll(false);
    const std::int64_t freeBytes = monitor_ ? monitor_->diskFreeBytes() : outcome.freeAfter;
    const std::string summary = cleanupSummary(removed, freeBytes);
    setLastAutomaticAction(shortTime(seams_.now()) + " · " + summary);
    if (removed != 0) notify(std::string(automaticCleanupDoneTitle), summary);

    QCoro::Task<> scan = scanNow();
    co_await scan;
}

}  // namespace tidvane
