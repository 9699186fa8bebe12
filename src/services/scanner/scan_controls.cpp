// The stop flags of the three long reads: where the reads keep them and where
// "Pausar" sets them.
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

const ScanControlRef& DiskScannerService::scanControl(ScanArea area) const {
    switch (area) {
        case ScanArea::storage:
            return analysisControl_;
        case ScanArea::map:
            return mapControl_;
        case ScanArea::duplicates:
            break;
    }
    return duplicateControl_;
}

void DiskScannerService::setScanControl(ScanArea area, ScanControlRef control) {
    struct Slot {
        ScanControlRef DiskScannerService::*member;
        void (DiskScannerService::*changed)();
    };
    const Slot slot = area == ScanArea::storage ? Slot{&DiskScannerService::analysisControl_,
                                                       &DiskScannerService::analysisControlChanged}
                      : area == ScanArea::map   ? Slot{&DiskScannerService::mapControl_,
                                                       &DiskScannerService::mapControlChanged}
                                                : Slot{&DiskScannerService::duplicateControl_,
                                                       &DiskScannerService::duplicateControlChanged};
    ScanControlRef& stored = this->*slot.member;
    if (stored == control) return;
    stored = std::move(control);
    Q_EMIT(this->*slot.changed)();
}

void DiskScannerService::pauseScan(ScanArea area) {
    // ScanControl::stop() takes the flag's own lock: the read polls it from
    // its threads. The read itself publishes what follows when it ends.
    if (const ScanControlRef& control = scanControl(area)) control->stop();
}

std::optional<platform::Date> DiskScannerService::duplicateSnapshotDate() const {
    if (!duplicateInventory_) return std::nullopt;
    return duplicateInventory_->createdAt();
}

void DiskScannerService::setDuplicateInventory(std::shared_ptr<ReadInventory> inventory) {
    if (duplicateInventory_ == inventory) return;
    duplicateInventory_ = std::move(inventory);
    Q_EMIT duplicateInventoryChanged();
}

}  // namespace tidvane
