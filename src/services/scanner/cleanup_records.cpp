// The records kept across launches in the user defaults: the lifetime
// history, the activities of finished cleanups, the restore receipts of the
// last cleanup that used the Trash, and the activity undo may restore.
#include <algorithm>

#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr const char* historyKey = "Tidvane.CleanupHistory.v1";
constexpr const char* activitiesKey = "Tidvane.Activities.v1";
constexpr const char* receiptsKey = "Tidvane.RestoreReceipts.v1";
constexpr const char* restorableActivityKey = "Tidvane.RestorableActivity";

constexpr std::size_t historyLimit = 100;

// The stored list under `key`, element by element: an element that cannot be
// read is left out and costs no other. Nothing when the key is absent or its
// value is not a list at all.
template <class Record>
std::optional<DecodedRecords<Record>> readRecords(const platform::UserDefaults& defaults, const char* key) {
    const auto data = defaults.data(key);
    if (!data) return std::nullopt;
    auto decoded =
        decodeRecords<Record>(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (decoded.malformed) return std::nullopt;
    return decoded;
}

template <class Record>
void writeRecords(platform::UserDefaults& defaults, const char* key, const std::vector<Record>& records) {
    const std::string json = encodeRecords(records);
    defaults.set(key, platform::UserDefaults::Data(json.begin(), json.end()));
}

}  // namespace

// Runs once, from the constructor. The activities and receipts are written
// back re-encoded when every element was read; when some element was not,
// the stored list stays as it is until the list next changes, so nothing is
// dropped from the store at launch.
void DiskScannerService::loadCleanupRecords() {
    platform::UserDefaults& defaults = *context_.defaults;
    if (auto history = readRecords<CleanupHistoryRecord>(defaults, historyKey)) {
        cleanupHistory_ = std::move(history->records);
    }
    if (auto activities = readRecords<CleanupActivity>(defaults, activitiesKey)) {
        cleanupActivities_ = std::move(activities->records);
        if (activities->unreadable == 0) saveCleanupActivities();
    }
    if (auto receipts = readRecords<TrashReceipt>(defaults, receiptsKey)) {
        lastTrashReceipts_ = std::move(receipts->records);
        if (receipts->unreadable == 0) saveLastTrashReceipts();
    }
}

void DiskScannerService::setCleanupActivities(std::vector<CleanupActivity> activities) {
    if (publish(*this, cleanupActivities_, std::move(activities),
                &DiskScannerService::cleanupActivitiesChanged)) {
        saveCleanupActivities();
    }
}

void DiskScannerService::setLastTrashReceipts(std::vector<TrashReceipt> receipts) {
    if (publish(*this, lastTrashReceipts_, std::move(receipts),
                &DiskScannerService::lastTrashReceiptsChanged)) {
        saveLastTrashReceipts();
    }
}

void DiskScannerService::saveCleanupActivities() {
    writeRecords(*context_.defaults, activitiesKey, cleanupActivities_);
}

void DiskScannerService::saveLastTrashReceipts() {
    writeRecords(*context_.defaults, receiptsKey, lastTrashReceipts_);
}

void DiskScannerService::recordCleanupHistory(const std::string& channelTitle, std::int64_t freedBytes,
                                              std::int64_t itemsCount) {
    if (freedBytes < 1) return;
    std::vector<CleanupHistoryRecord> history;
    history.reserve(std::min(cleanupHistory_.size() + 1, historyLimit));
    history.push_back({
        .id = platform::Uuid(),
        .date = context_.now(),
        .channelTitle = channelTitle,
        .freedBytes = freedBytes,
        .itemsCount = std::max<std::int64_t>(itemsCount, 1),
    });
    for (const auto& record : cleanupHistory_) {
        if (history.size() == historyLimit) break;
        history.push_back(record);
    }
    setCleanupHistory(std::move(history));
    writeRecords(*context_.defaults, historyKey, cleanupHistory_);
}

std::optional<platform::Uuid> DiskScannerService::restorableActivityID() const {
    const auto text = context_.defaults->stringValue(restorableActivityKey);
    if (!text) return std::nullopt;
    return platform::Uuid::parse(*text);
}

void DiskScannerService::setRestorableActivityID(const std::optional<platform::Uuid>& id) {
    if (id) {
        context_.defaults->set(restorableActivityKey, id->text());
    } else {
        context_.defaults->remove(restorableActivityKey);
    }
}

}  // namespace tidvane
