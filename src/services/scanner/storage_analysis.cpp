// The storage analysis: the scanner's entry point for every analyse button,
// the "Analisar agora" command, the guardian and "Continuar".
#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <variant>

#include "platform/file_url.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr double shortestRecordedDuration = 0.1;  // seconds

}  // namespace

QCoro::Task<> DiskScannerService::analyzeStorage(bool resume) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::analyzeStorage);
    if (!busy) co_return;

    const auto started = context_.uptime();
    setScanProgress(std::nullopt);
    setHasFullDiskAccess(context_.fullDiskAccess());
    // A replaced client is released here, and with it its private folder,
    // unless a worker of it could not be stopped.
    if (!resume || !storageInventory_) storageInventory_ = ReadInventory::create();
    // The running engine and the next "Continuar" share this client; only one
    // analysis runs at a time, and the client locks its own reads.
    const std::shared_ptr<ReadInventory> inventory = storageInventory_;
    const ScanControlRef control = std::make_shared<ScanControl>();
    setScanControl(ScanArea::storage, control);

    const QPointer<DiskScannerService> self(this);
    QFuture<AnalysisOutcome> running = startAnalysisEngine(inventory, control);
    AnalysisOutcome outcome = co_await running;
    if (!self) co_return;

    const bool finished = std::holds_alternative<StorageReport>(outcome);
    if (finished) {
        StorageReport& report = std::get<StorageReport>(outcome);
        // The engine dates a report by its read client's first pass. A
        // continued analysis is a new report all the same, and the screens
        // keep what was chosen on a report only while its date stays.
        if (resume) report.scannedAt = context_.now();
        applyStorageReport(std::move(report));
    } else {
        // The published report stays the previous one; "Continuar" retries
        // with what the client has read so far.
        setLastStatusMessage("A análise não pôde ser concluída: " + std::get<std::string>(outcome));
    }
    const bool canContinue = !finished || inventory->canResume() || control->stopped();
    setCanContinueScan(canContinue);
    setSnapshotDate(inventory->createdAt());
    // Nothing left to continue: the client goes now, and with it its private
    // folders (its own and the repository discovery's), instead of lying
    // empty until the next analysis replaces it.
    if (!canContinue && storageInventory_ == inventory) storageInventory_.reset();
    busy.release();
    setScanControl(ScanArea::storage, nullptr);
    if (finished) {
        const std::chrono::duration<double> elapsed = context_.uptime() - started;
        setLastScanDurationSeconds(std::max(elapsed.count(), shortestRecordedDuration));
        setLastScanDate(context_.now());
    }
}

// Kept out of the coroutine: g++ 12 destroys an aggregate and a closure built
// inside a co_await expression twice.
QFuture<DiskScannerService::AnalysisOutcome> DiskScannerService::startAnalysisEngine(
    std::shared_ptr<ReadInventory> inventory, ScanControlRef control) {
    StorageAnalysisRun run;
    run.depth = scanDepth_;
    run.additionalRoots = additionalScanRoots_;
    run.inventory = std::move(inventory);
    run.control = std::move(control);
    run.progress = progressPublisher(&DiskScannerService::setScanProgress);
    run.now = context_.now;
    return runInBackground([engine = context_.analysisEngine, run = std::move(run)]() -> AnalysisOutcome {
        try {
            return engine(run);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
}

StorageAnalysisEngine storageAnalysisEngine(std::function<AnalysisHooks()> makeHooks) {
    return [makeHooks = std::move(makeHooks)](const StorageAnalysisRun& run) {
        AnalysisHooks hooks = makeHooks();
        if (run.now) hooks.now = run.now;
        return IntelligentStorageScanner::scan(run.depth, run.additionalRoots, run.inventory, *run.control,
                                               run.progress, hooks);
    };
}

void DiskScannerService::applyStorageReport(StorageReport report) {
    const auto file = storageSnapshotFile();
    const StorageHistory::Update history =
        file ? StorageHistory::update(report, *file)
             : StorageHistory::Update{.warning = std::string(StorageHistory::notSavedWarning)};
    // The engine's issues are sorted and distinct; the history's warning comes after them.
    if (history.warning) report.issues.push_back(*history.warning);
    setStorageReport(std::move(report));
    setPreviousScanDate(history.baselineDate);
    setStorageGrowth(history.growth);
    setFreeSpaceDelta(history.freeBytesChange);
}

std::optional<std::string> DiskScannerService::storageSnapshotFile() const {
    if (context_.applicationSupport.empty()) return std::nullopt;
    return platform::appendPath(context_.applicationSupport, "storage-snapshot.json");
}

ProgressCallback DiskScannerService::progressPublisher(ProgressSetter setter) {
    // Called on the engine's and the read client's threads: each report is
    // posted to the main thread on its own and nothing waits for it. Reports
    // still queued when the service goes away are dropped with it.
    return [this, setter](const ScanProgress& progress) {
        postToThreadOf(this, [this, setter, progress] { (this->*setter)(progress); });
    };
}

}  // namespace tidvane
