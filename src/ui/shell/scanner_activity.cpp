/*
 * Keeps converted copies of the scanner's state, so that reading a property never calls the
 * service. The constructor ties the scanner's change signals to four read methods and then runs
 * each once to pick up work already under way. Those methods use scanner_ unchecked, which holds
 * because they run only from the constructor, after its null check, or from the scanner's own
 * signals. scanTrash() goes the other way and asks the scanner for work.
 */
#include "ui/shell/scanner_activity.h"

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

// Stores `value` and emits `changed` only when it differs.
template <class T>
void assign(ScannerActivity* object, T& member, T value, void (ScannerActivity::*changed)()) {
    if (member == value) return;
    // The member is set before the signal goes out, so a slot that calls the getter sees the new
    // value.
    member = std::move(value);
    emit(object->*changed)();
}

}  // namespace

ScannerActivity::ScannerActivity(QObject* parent) : ScannerActivity(appServices().scanner.data(), parent) {}

ScannerActivity::ScannerActivity(DiskScannerService* scanner, QObject* parent) : QObject(parent), scanner_(scanner) {
    // Without a scanner nothing is connected and the fields keep their defaults: not busy, no
    // items, empty texts.
    if (!scanner_) return;
    using S = DiskScannerService;
    // Every busy flag of the scanner; any set means busy.
    for (auto signal : {&S::isScanningJunkChanged, &S::isCleaningJunkChanged, &S::isRestoringChanged,
                        &S::isScanningDiskMapChanged, &S::isScanningDuplicatesChanged, &S::isScanningTrashChanged,
                        &S::isScanningLargeFilesChanged, &S::isScanningAppsChanged, &S::isScanningLeftoversChanged,
                        &S::isScanningUpdatesChanged, &S::isScanningStartupAgentsChanged}) {
        connect(scanner_, signal, this, &ScannerActivity::readBusy);
    }
    connect(scanner_, &S::lastStatusMessageChanged, this, &ScannerActivity::readStatus);
    connect(scanner_, &S::cleanupProgressChanged, this, &ScannerActivity::readProgress);
    connect(scanner_, &S::trashItemsChanged, this, &ScannerActivity::readTrash);
    readBusy();
    readStatus();
    readProgress();
    readTrash();
}

void ScannerActivity::readBusy() {
    // When two operations overlap, the end of the first leaves a flag set, so busy_ stays true and
    // nothing is emitted.
    assign(this, busy_, scanner_->busyFlags() != BusyFlags(), &ScannerActivity::busyChanged);
    assign(this, scanningTrash_, scanner_->isScanningTrash(), &ScannerActivity::scanningTrashChanged);
}

void ScannerActivity::readStatus() {
    const auto& message = scanner_->lastStatusMessage();
    // A missing message and an empty one compare equal as QString, so going from one to the other
    // emits nothing.
    assign(this, statusMessage_, message ? QString::fromStdString(*message) : QString(),
           &ScannerActivity::statusMessageChanged);
}

void ScannerActivity::readProgress() {
    assign(this, cleanupProgress_, QString::fromStdString(scanner_->cleanupProgress()),
           &ScannerActivity::cleanupProgressChanged);
}

void ScannerActivity::readTrash() {
    const int count = static_cast<int>(scanner_->trashItems().size());
    const QString size = byteText(scanner_->totalTrashBytes());
    // The size is compared as formatted text, so a change in bytes that alters neither that text
    // nor the count stays silent.
    if (count == trashItemCount_ && size == trashSizeText_) return;
    trashItemCount_ = count;
    trashSizeText_ = size;
    emit trashChanged();
}

void ScannerActivity::scanTrash() {
    if (!scanner_) return;
    // The task runs on; its results arrive through the signals above.
    (void)scanner_->scanTrash(false);
}

}  // namespace tidvane::ui
