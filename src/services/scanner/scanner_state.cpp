// The service's busy flags, the observer of the duplicate folders and the
// totals derived from its lists.
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

// Which flags keep each operation from starting, and which it sets while it
// runs. A review of report findings may start during an undo (it removes
// nothing); a direct removal may not, like every other removal. A duplicate
// search and the emptying of the Trash may start during an analysis; the
// section scans that only drive progress indicators check nothing, except
// that an app update check waits for the one running.
BusyRule busyRule(ScannerOperation operation) {
    using enum BusyFlag;
    const BusyFlags analysisGate = scanningJunk | cleaningJunk | restoring | scanningDiskMap;
    const BusyFlags reviewGate = scanningJunk | cleaningJunk | restoring;
    const BusyFlags findingsGate = scanningJunk | cleaningJunk;
    switch (operation) {
        case ScannerOperation::analyzeStorage:
            return {analysisGate, scanningJunk};
        case ScannerOperation::mapFolder:
            return {analysisGate, scanningDiskMap};
        case ScannerOperation::navigateDiskMapBreadcrumb:
            return {scanningDiskMap, {}};
        case ScannerOperation::prepareFileReview:
            return {reviewGate, scanningJunk};
        case ScannerOperation::reviewFindings:
            return {findingsGate, {}};
        case ScannerOperation::reviewedCleanup:
            return {reviewGate, cleaningJunk};
        case ScannerOperation::directRemoval:
            return {reviewGate, cleaningJunk};
        case ScannerOperation::undoLastCleanup:
            return {reviewGate, restoring};
        case ScannerOperation::analyzeDuplicates:
            return {cleaningJunk | restoring | scanningDuplicates, scanningDuplicates};
        case ScannerOperation::emptyTrash:
            return {cleaningJunk | restoring, cleaningJunk};
        case ScannerOperation::scanTrash:
            return {scanningTrash, scanningTrash};
        case ScannerOperation::scanLargeFiles:
            return {{}, scanningLargeFiles};
        case ScannerOperation::scanApps:
            return {{}, scanningApps | scanningLeftovers};
        case ScannerOperation::scanForAppUpdates:
            return {scanningUpdates, scanningUpdates};
        case ScannerOperation::scanStartupAgents:
            return {{}, scanningStartupAgents};
    }
    return {~BusyFlags(), {}};  // an unknown operation never starts
}

namespace {

// Each flag with the property that publishes it.
struct FlagProperty {
    BusyFlag flag;
    const bool& (DiskScannerService::*get)() const;
    void (DiskScannerService::*set)(bool);
};

constexpr FlagProperty flagProperties[] = {
    {BusyFlag::scanningJunk, &DiskScannerService::isScanningJunk, &DiskScannerService::setIsScanningJunk},
    {BusyFlag::cleaningJunk, &DiskScannerService::isCleaningJunk, &DiskScannerService::setIsCleaningJunk},
    {BusyFlag::restoring, &DiskScannerService::isRestoring, &DiskScannerService::setIsRestoring},
    {BusyFlag::scanningDiskMap, &DiskScannerService::isScanningDiskMap,
     &DiskScannerService::setIsScanningDiskMap},
    {BusyFlag::scanningDuplicates, &DiskScannerService::isScanningDuplicates,
     &DiskScannerService::setIsScanningDuplicates},
    {BusyFlag::scanningTrash, &DiskScannerService::isScanningTrash, &DiskScannerService::setIsScanningTrash},
    {BusyFlag::scanningLargeFiles, &DiskScannerService::isScanningLargeFiles,
     &DiskScannerService::setIsScanningLargeFiles},
    {BusyFlag::scanningApps, &DiskScannerService::isScanningApps, &DiskScannerService::setIsScanningApps},
    {BusyFlag::scanningLeftovers, &DiskScannerService::isScanningLeftovers,
     &DiskScannerService::setIsScanningLeftovers},
    {BusyFlag::scanningUpdates, &DiskScannerService::isScanningUpdates,
     &DiskScannerService::setIsScanningUpdates},
    {BusyFlag::scanningStartupAgents, &DiskScannerService::isScanningStartupAgents,
     &DiskScannerService::setIsScanningStartupAgents},
};

template <class Items, class Select, class Size>
std::int64_t sumOf(const Items& items, Select select, Size size) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        if (select(item)) total += size(item);
    }
    return total;
}

const auto every = [](const auto&) { return true; };
const auto selected = [](const auto& item) { return item.isSelected; };

std::int64_t leftoverGroupBytes(const OrphanedLeftoverGroup& group) {
    return sumOf(group.files, every, [](const AppRelatedFile& file) { return file.sizeBytes; });
}

}  // namespace

// ---- busy flags ----

BusyFlags DiskScannerService::busyFlags() const {
    BusyFlags flags;
    for (const auto& property : flagProperties) {
        if ((this->*property.get)()) flags |= property.flag;
    }
    return flags;
}

void DiskScannerService::setBusyFlags(BusyFlags flags, bool on) {
    for (const auto& property : flagProperties) {
        if (flags.testFlag(property.flag)) (this->*property.set)(on);
    }
}

bool DiskScannerService::canStart(ScannerOperation operation) const {
    return !(busyFlags() & busyRule(operation).blockedBy);
}

BusyGuard BusyGuard::tryStart(DiskScannerService& service, ScannerOperation operation) {
    if (!service.canStart(operation)) return BusyGuard(nullptr, {}, false);
    // A flag another run already holds stays that run's to clear.
    const BusyFlags flags = busyRule(operation).sets & ~service.busyFlags();
    service.setBusyFlags(flags, true);
    return BusyGuard(&service, flags, true);
}

BusyGuard::BusyGuard(DiskScannerService* service, BusyFlags flags, bool started)
    : service_(service), flags_(flags), started_(started) {}

BusyGuard::BusyGuard(BusyGuard&& other) noexcept
    : service_(std::move(other.service_)), flags_(other.flags_), started_(other.started_) {
    other.service_ = nullptr;
    other.flags_ = {};
}

BusyGuard::~BusyGuard() { release(); }

void BusyGuard::release() {
    if (service_) service_->setBusyFlags(flags_, false);
    service_ = nullptr;
    flags_ = {};
}

// ---- duplicate folders ----

void DiskScannerService::setDuplicateRoots(std::vector<std::string> roots) {
    if (!publish(*this, duplicateRoots_, std::move(roots), &DiskScannerService::duplicateRootsChanged))
        return;
    // Results of other folders must not stay on screen, and the running search
    // must not publish them when it ends; it clears its own stop flag then.
    if (duplicateControl_) duplicateControl_->stop();
    setDuplicateInventory(nullptr);
    setDuplicateGroups({});
    setDuplicateScanIssues({});
    setHasScannedDuplicates(false);
    setCanContinueDuplicates(false);
    setDuplicateProgress(std::nullopt);
}

// ---- derived totals ----

std::int64_t DiskScannerService::totalLifetimeFreedBytes() const {
    return sumOf(cleanupHistory_, every,
                 [](const CleanupHistoryRecord& record) { return record.freedBytes; });
}

std::int64_t DiskScannerService::totalLeftoversBytes() const {
    return sumOf(leftoverGroups_, every, leftoverGroupBytes);
}

std::int64_t DiskScannerService::selectedLeftoversBytes() const {
    return sumOf(leftoverGroups_, selected, leftoverGroupBytes);
}

std::int64_t DiskScannerService::totalTrashBytes() const {
    // What emptying frees: a file with names in several items counts once,
    // when they hold all its names.
    std::vector<const LinkedFiles*> linked;
    linked.reserve(trashItems_.size());
    for (const TrashItem& item : trashItems_) linked.push_back(&item.linkedOutside);
    return sumOf(trashItems_, every, [](const TrashItem& item) { return item.sizeBytes; }) +
           freedOnlyTogether(linked);
}

std::int64_t DiskScannerService::selectedLargeFilesBytes() const {
    return sumOf(largeFiles_, selected, [](const LargeFileItem& item) { return item.sizeBytes; });
}

}  // namespace tidvane
