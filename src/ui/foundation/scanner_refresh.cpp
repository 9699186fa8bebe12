/*
 * Runs scanner operations one after another as coroutines. The scanner may be deleted during any
 * co_await, so the pointer, held by value in the coroutine, is tested again before its next use.
 */
#include "ui/foundation/scanner_refresh.h"

#include <optional>

#include "services/scanner/disk_scanner_service.h"

namespace tidvane::ui {
namespace {

std::optional<platform::Uuid> newestActivity(const DiskScannerService& scanner) {
    // Only the front entry's id is looked at, so this relies on new activities being put at the
    // front.
    const auto& activities = scanner.cleanupActivities();
    if (activities.empty()) return std::nullopt;
    return activities.front().id;
}

}  // namespace

QCoro::Task<> analyzeThenListTrash(QPointer<DiskScannerService> scanner) {
    if (!scanner) co_return;
    co_await scanner->analyzeStorage(false);
    if (!scanner) co_return;
    co_await scanner->scanTrash(true);
    if (!scanner) co_return;
    co_await scanner->rereadDiskMap();
}

QCoro::Task<> emptyTrashThenRereadMap(QPointer<DiskScannerService> scanner) {
    if (!scanner) co_return;
    co_await scanner->emptyTrashPermanently();
    if (!scanner) co_return;
    co_await scanner->rereadDiskMap();
}

QCoro::Task<> restoreLastCleanup(QPointer<DiskScannerService> scanner, std::function<void()> undone) {
    if (!scanner) co_return;
    const auto before = newestActivity(*scanner);
    co_await scanner->undoLastCleanup();
    // Called even when the undo was refused or the scanner is gone. It comes before the test
    // below, which therefore also covers a callback that deletes the scanner.
    if (undone) undone();
    // A restore records an activity of its own; a refused one changed nothing.
    if (!scanner || newestActivity(*scanner) == before) co_return;
    co_await scanner->analyzeStorage(false);
    if (!scanner) co_return;
    if (!scanner->installedApps().empty()) {
        co_await scanner->scanAppsAndLeftovers();
        if (!scanner) co_return;
    }
    if (!scanner->largeFiles().empty()) {
        co_await scanner->scanLargeAndOldFiles();
        if (!scanner) co_return;
    }
    co_await scanner->rereadDiskMap();
}

}  // namespace tidvane::ui
