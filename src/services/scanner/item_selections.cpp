// The ticks of the file-cleaning screens, one element at a time: each finds
// its element by identifier, changes it in place and announces that element
// only, so a screen updates one row instead of taking the list again.
#include <algorithm>

#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

// The position of the element with `id`, or -1.
template <class Items>
int indexOf(const Items& items, const platform::Uuid& id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

void DiskScannerService::setLargeFileSelected(const platform::Uuid& id, bool selected) {
    const int index = indexOf(largeFiles_, id);
    if (index < 0 || largeFiles_[static_cast<std::size_t>(index)].isSelected == selected) return;
    largeFiles_[static_cast<std::size_t>(index)].isSelected = selected;
    Q_EMIT largeFileChanged(index);
}

void DiskScannerService::setLeftoverGroupSelected(const platform::Uuid& id, bool selected) {
    const int index = indexOf(leftoverGroups_, id);
    if (index < 0 || leftoverGroups_[static_cast<std::size_t>(index)].isSelected == selected) return;
    leftoverGroups_[static_cast<std::size_t>(index)].isSelected = selected;
    Q_EMIT leftoverGroupChanged(index);
}

void DiskScannerService::setAppRelatedFileSelected(const platform::Uuid& appID, const platform::Uuid& fileID,
                                                   bool selected) {
    const int appIndex = indexOf(installedApps_, appID);
    if (appIndex < 0) return;
    auto& files = installedApps_[static_cast<std::size_t>(appIndex)].relatedFiles;
    const int fileIndex = indexOf(files, fileID);
    if (fileIndex < 0 || files[static_cast<std::size_t>(fileIndex)].isSelected == selected) return;
    files[static_cast<std::size_t>(fileIndex)].isSelected = selected;
    Q_EMIT appRelatedFileChanged(appIndex, fileIndex);
}

}  // namespace tidvane
