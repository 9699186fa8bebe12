#pragma once

// Which scanner operation may start while another runs. Operations exclude
// each other through the service's published busy flags, never through locks
// or queues: an operation that finds a blocking flag set returns at once
// without changing anything.

#include <QFlags>
#include <QPointer>

namespace tidvane {

class DiskScannerService;

enum class BusyFlag : unsigned {
    scanningJunk = 1U << 0,  // a storage analysis or a review preparation
    cleaningJunk = 1U << 1,  // a reviewed cleanup, a direct removal or the emptying of the Trash
    restoring = 1U << 2,     // undo of the last cleanup
    scanningDiskMap = 1U << 3,
    scanningDuplicates = 1U << 4,
    scanningTrash = 1U << 5,
    scanningLargeFiles = 1U << 6,
    scanningApps = 1U << 7,
    scanningLeftovers = 1U << 8,
    scanningUpdates = 1U << 9,
    scanningStartupAgents = 1U << 10,
};
Q_DECLARE_FLAGS(BusyFlags, BusyFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(BusyFlags)

// Every operation of the service that tests or sets a busy flag.
enum class ScannerOperation {
    analyzeStorage,
    mapFolder,  // every Disk Map map: a new one, a continuation, a drill-down
    navigateDiskMapBreadcrumb,
    prepareFileReview,
    reviewFindings,  // a review of report findings, and the recommended review
    reviewedCleanup,
    directRemoval,  // the developer screen's removals without a review sheet
    undoLastCleanup,
    analyzeDuplicates,
    emptyTrash,
    scanTrash,
    scanLargeFiles,
    scanApps,  // installed apps together with their leftovers
    scanForAppUpdates,
    scanStartupAgents,
};

struct BusyRule {
    BusyFlags blockedBy;  // any of these set: the operation does not start
    BusyFlags sets;       // set while it runs
};

BusyRule busyRule(ScannerOperation operation);

// Holds an operation's busy flags from a successful start to the end of its
// scope, whichever way it ends (return, exception, a coroutine destroyed).
// The test and the setting happen in one main-thread step, before any
// suspension, so two operations can never both pass the test.
class BusyGuard {
public:
    // Empty (false) when a blocking flag is set; nothing changed then.
    [[nodiscard]] static BusyGuard tryStart(DiskScannerService& service, ScannerOperation operation);

    BusyGuard(BusyGuard&& other) noexcept;
    BusyGuard& operator=(BusyGuard&&) = delete;
    BusyGuard(const BusyGuard&) = delete;
    ~BusyGuard();

    explicit operator bool() const { return started_; }
    // Clears the flags now, where an operation's order of updates wants it.
    void release();

private:
    BusyGuard(DiskScannerService* service, BusyFlags flags, bool started);

    QPointer<DiskScannerService> service_;  // the service may be gone when a coroutine ends late
    BusyFlags flags_;
    bool started_ = false;
};

}  // namespace tidvane
