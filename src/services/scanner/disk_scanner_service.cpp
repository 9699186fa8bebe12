// Construction and teardown of the scanner service; its operations live in
// the files named after them.
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

DiskScannerService::DiskScannerService(ScannerContext context, QObject* parent)
    : QObject(parent), context_(context.resolved()) {
    // Analyses and scans yield to what the user is doing.
    pool_.setThreadPriority(QThread::LowPriority);
    hasFullDiskAccess_ = context_.fullDiskAccess();
    loadCleanupRecords();
    recoverInterruptedCleanup();
    if (!context_.applicationSupport.empty()) removeInterruptedRemovalLeftovers(context_.applicationSupport);
    if (!context_.temporaryRoot.empty())
        cleanupStaleReadWorkerDirectories(context_.temporaryRoot, context_.now());
}

DiskScannerService::~DiskScannerService() {
    // The reads still running end at their next poll of the stop flag.
    for (const ScanControlRef& control : {analysisControl_, mapControl_, duplicateControl_, toolControl_}) {
        if (control) control->stop();
    }
    pool_.waitForDone();
}

}  // namespace tidvane
