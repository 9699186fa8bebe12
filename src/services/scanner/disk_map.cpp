// Disk Map: one folder level at a time, read off the main thread with the
// map's own read client, which drilling in and continuing share so that
// nothing already measured is read again.
#include <QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/paths.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

double DiskScannerService::diskMapTimeLimitSeconds(ScanDepth depth) {
    return depth == ScanDepth::deep ? 300.0 : 90.0;
}

// Starts a new map: the `true` asks mapFolder for a fresh read client, and the result becomes both
// the root and the only breadcrumb.
QCoro::Task<> DiskScannerService::scanDiskMap(std::optional<std::string> url) {
    std::string folder;
    if (url) {
        folder = std::move(*url);
    } else {
        // Finding the home folder may throw; catching it here ends the operation quietly instead
        // of letting the exception reach whoever awaits the task.
        try {
            folder = context_.homeFolder();
        } catch (const std::exception&) {
            co_return;  // no home folder: nothing to map
        }
    }
    QCoro::Task<> map = mapFolder(folder, true, false);
    co_await map;
}

QCoro::Task<> DiskScannerService::continueDiskMap() {
    const DiskNode* target = !diskMapBreadcrumbs_.empty() ? &diskMapBreadcrumbs_.back()
                             : diskMapRoot_                ? &*diskMapRoot_
                                                           : nullptr;
    if (target == nullptr) co_return;
    // Copied because mapFolder replaces the breadcrumb that `target` points into.
    std::string folder = target->url;
    QCoro::Task<> map = mapFolder(folder, false, false);
    co_await map;
}

// The result is appended to whatever trail is published, without checking that `node` belongs
// under the last breadcrumb, so callers pass a child of the folder on show. rereadDiskMap relies
// on that parent-child order.
QCoro::Task<> DiskScannerService::drillDownDiskMap(DiskNode node) {
    if (!node.isDirectory) co_return;
    std::string folder = node.url;
    QCoro::Task<> map = mapFolder(folder, false, true);
    co_await map;
}

void DiskScannerService::navigateDiskMapBreadcrumb(int index) {
    // The sign is tested before the cast below: -1 would turn into a `kept` of 0, pass the size
    // check and leave `back()` reading an empty list.
    if (!canStart(ScannerOperation::navigateDiskMapBreadcrumb) || index < 0) return;
    const auto kept = static_cast<std::size_t>(index) + 1;
    // With three breadcrumbs, index 2 keeps all three, while index 3 gives 4 and is refused.
    if (kept > diskMapBreadcrumbs_.size()) return;
    std::vector<DiskNode> breadcrumbs(diskMapBreadcrumbs_.begin(),
                                      diskMapBreadcrumbs_.begin() + static_cast<std::ptrdiff_t>(kept));
    // Read before the list is moved away; whether the map can continue depends on the folder that
    // is now last.
    const bool complete = breadcrumbs.back().isComplete;
    setDiskMapBreadcrumbs(std::move(breadcrumbs));
    setCanContinueMap(!complete);
}

QCoro::Task<> DiskScannerService::rereadDiskMap() {
    if (!diskMapRoot_ || diskMapBreadcrumbs_.empty()) co_return;
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::mapFolder);
    if (!busy) co_return;

    // Only the paths are taken; the old trail stays published until the new one is ready.
    std::vector<std::string> trail;
    for (const DiskNode& crumb : diskMapBreadcrumbs_) trail.push_back(crumb.url);
    setMapProgress(std::nullopt);
    // Sizes the old client measured are what the cleanup or restore changed.
    mapInventory_ = ReadInventory::create();
    const std::shared_ptr<ReadInventory> inventory = mapInventory_;
    // One stop flag serves the whole trail, while each folder gets the full time limit: three
    // folders at quick depth may take up to 3 × 90 = 270 seconds.
    const ScanControlRef control = std::make_shared<ScanControl>();
    setScanControl(ScanArea::map, control);

    const QPointer<DiskScannerService> self(this);
    std::vector<DiskNode> breadcrumbs;
    std::int64_t childCount = 0;
    for (const std::string& folder : trail) {
        // The root is read without this check, so `breadcrumbs` holds at least one node after the
        // loop. For a trail A, B, C where B is no longer a folder in the new listing of A, only A
        // is kept.
        if (!breadcrumbs.empty()) {
            const auto& above = breadcrumbs.back().children;
            const bool stillThere = std::any_of(above.begin(), above.end(), [&](const DiskNode& child) {
                return child.isDirectory && child.url == folder;
            });
            if (!stillThere) break;
        }
        QFuture<DiskMapScanner::Result> running = startMapScan(folder, inventory, control);
        DiskMapScanner::Result result = co_await running;
        // The service may have been destroyed during the wait, so no member is touched before this
        // test.
        if (!self) co_return;
        childCount = result.childCount;
        breadcrumbs.push_back(std::move(result.root));
    }

    const bool complete = breadcrumbs.back().isComplete;
    setDiskMapRoot(breadcrumbs.front());
    setDiskMapBreadcrumbs(std::move(breadcrumbs));
    setDiskMapScannedItemsCount(childCount);
    setCanContinueMap(!complete);
    setMapSnapshotDate(inventory->createdAt());
    busy.release();
    setScanControl(ScanArea::map, nullptr);
}

// Shared by three callers: a new map (`fresh`) replaces root and trail, a drill-down
// (`appendBreadcrumb`) adds a level, and continuing, with both false, replaces the last
// breadcrumb.
QCoro::Task<> DiskScannerService::mapFolder(std::string url, bool fresh, bool appendBreadcrumb) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::mapFolder);
    if (!busy) co_return;

    setMapProgress(std::nullopt);
    // A client is also made when none exists yet, since startMapScan's job dereferences it.
    if (fresh || !mapInventory_) mapInventory_ = ReadInventory::create();
    // The running scan and the next drill-down share this client; only one map
    // runs at a time, and the client locks its own reads.
    const std::shared_ptr<ReadInventory> inventory = mapInventory_;
    const ScanControlRef control = std::make_shared<ScanControl>();
    setScanControl(ScanArea::map, control);

    const QPointer<DiskScannerService> self(this);
    QFuture<DiskMapScanner::Result> running = startMapScan(url, inventory, control);
    DiskMapScanner::Result result = co_await running;
    if (!self) co_return;

    // Taken before the branches below move `result.root` away.
    const bool complete = result.root.isComplete;
    if (appendBreadcrumb) {
        auto breadcrumbs = diskMapBreadcrumbs_;
        breadcrumbs.push_back(std::move(result.root));
        setDiskMapBreadcrumbs(std::move(breadcrumbs));
    } else if (fresh || diskMapBreadcrumbs_.empty()) {
        setDiskMapRoot(result.root);
        setDiskMapBreadcrumbs({std::move(result.root)});
    } else {
        auto breadcrumbs = diskMapBreadcrumbs_;
        breadcrumbs.back() = std::move(result.root);
        setDiskMapBreadcrumbs(std::move(breadcrumbs));
    }
    setDiskMapScannedItemsCount(result.childCount);
    setCanContinueMap(!complete);
    setMapSnapshotDate(inventory->createdAt());
    busy.release();
    setScanControl(ScanArea::map, nullptr);
}

// Kept out of the coroutine: g++ 12 destroys a closure built inside a co_await expression twice.
QFuture<DiskMapScanner::Result> DiskScannerService::startMapScan(std::string url,
                                                                 std::shared_ptr<ReadInventory> inventory,
                                                                 ScanControlRef control) {
    // The time limit is read here, on the main thread, so a depth changed during a scan counts
    // from the next one. The job owns its path and shares the client and stop flag, which keeps
    // both alive until it ends.
    return runInBackground([url = std::move(url), limit = diskMapTimeLimitSeconds(scanDepth_),
                            inventory = std::move(inventory), control = std::move(control),
                            progress = progressPublisher(&DiskScannerService::setMapProgress)] {
        return DiskMapScanner::scan(url, limit, *inventory, *control, progress);
    });
}

}  // namespace tidvane
