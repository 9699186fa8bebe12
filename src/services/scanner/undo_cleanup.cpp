// Undo of the last cleanup that moved items to the Trash: each receipt's item
// goes back to where it was, never over anything and never through a link.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <set>

#include <QCoroFuture>
#include "analysis/intelligent_storage_scanner.h"
#include "model/formatting.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/huggingface_trash.h"
#include "safety/safety_guard.h"

#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr const char* restoredText = "Restaurado para a pasta original.";
constexpr const char* goneText = "Não encontrado na Lixeira. Restauração não confirmada.";
constexpr const char* unreadableText =
    "Não foi possível acessar a Lixeira. Recibo preservado para tentar novamente.";
constexpr const char* blockedText = "O destino já existe ou contém um link. Nada foi sobrescrito.";
constexpr const char* otherItemText =
    "Outro item ocupa agora este nome na Lixeira; ele foi deixado onde está, com suas informações.";
// Failures named one by one in the status line; the rest are counted.
constexpr std::size_t failuresNamed = 3;

// True when no folder on the way to `path` is a link: the path as written is
// where it leads. The last component is not looked at (a trashed link is
// moved as the link itself).
bool reachedWithoutLinks(const std::string& path) {
    const std::string standardized = platform::standardizePath(path);
    if (standardized.empty() || standardized.front() != '/' || standardized == "/") return false;
    const std::string parent = platform::parentPath(standardized);
    return platform::resolveSymlinks(parent) == parent;
}

struct ReceiptOutcome {
    bool success = false;
    bool keepReceipt = false;
    std::string message;
};

// Runs off the main thread; `trash` is only read.
ReceiptOutcome restoreOne(const platform::Trash& trash, const TrashReceipt& receipt) {
    struct stat info {};
    if (::lstat(receipt.trashURL.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {false, false, goneText};
        return {false, true, unreadableText};
    }
    const std::string target = platform::standardizePath(receipt.originalURL);
    struct stat existing {};
    const bool occupied = ::lstat(target.c_str(), &existing) == 0 || errno != ENOENT;
    if (!reachedWithoutLinks(receipt.trashURL) || !reachedWithoutLinks(target) || occupied) {
        return {false, true, blockedText};
    }
    try {
        // A receipt stored before identities were kept only restores while
        // the Trash's own record still names its original place.
        trash.restore(platform::standardizePath(receipt.trashURL), target, receipt.identity,
                      /*onlyToRecordedPlace=*/!receipt.identity);
    } catch (const platform::TrashItemReplaced&) {
        // The receipted object is no longer in the Trash: the receipt is spent.
        return {false, false, otherItemText};
    } catch (const platform::TrashDestinationBlocked&) {
        return {false, true, blockedText};
    } catch (const std::exception& error) {
        return {false, true, error.what()};
    }
    return {true, false, restoredText};
}

// What the cleanup took as one thing, put back as one: a model revision's
// snapshot and the blobs that left with it, under the revision's name; any
// other receipt on its own, under its place (the caches of several apps share
// one name).
struct ReceiptGroup {
    std::vector<std::size_t> receipts;
    std::string title;
};

// In receipt order, a revision where its snapshot's receipt is. Reads the
// snapshots' links in the Trash; runs off the main thread.
std::vector<ReceiptGroup> receiptGroups(const std::vector<TrashReceipt>& receipts, const std::string& home) {
    std::vector<platform::Trash::Item> items;
    for (const auto& receipt : receipts) {
        struct stat info {};
        items.push_back({.trashedPath = receipt.trashURL,
                         .originalPath = platform::standardizePath(receipt.originalURL),
                         .deletionDate = receipt.date,
                         .isDirectory = ::lstat(receipt.trashURL.c_str(), &info) == 0 && S_ISDIR(info.st_mode),
                         .identity = std::nullopt});
    }
    std::vector<std::optional<ReceiptGroup>> groups(receipts.size());
    std::vector<bool> joined(receipts.size(), false);
    for (const auto& revision : HuggingFaceCache::trashedRevisions(items)) {
        ReceiptGroup group{.receipts = {revision.snapshot}, .title = revision.title};
        group.receipts.insert(group.receipts.end(), revision.blobs.begin(), revision.blobs.end());
        for (const std::size_t blob : revision.blobs) joined[blob] = true;
        groups[revision.snapshot] = std::move(group);
    }
    std::vector<ReceiptGroup> ordered;
    for (std::size_t index = 0; index < receipts.size(); ++index) {
        if (joined[index]) continue;
        if (groups[index]) {
            ordered.push_back(std::move(*groups[index]));
        } else {
            ordered.push_back(
                {.receipts = {index}, .title = platform::homeRelativePath(receipts[index].originalURL, home)});
        }
    }
    return ordered;
}

}  // namespace

QFuture<DiskScannerService::UndoOutcome> DiskScannerService::startUndo(std::vector<TrashReceipt> receipts) {
    return runInBackground(
        [trash = context_.trash, receipts = std::move(receipts), home = context_.homeFolder()] {
            UndoOutcome outcome;
            for (const auto& group : receiptGroups(receipts, home)) {
                CleanupResultRow row{.id = receipts[group.receipts.front()].id.text(),
                                     .title = group.title,
                                     .success = true,
                                     .message = restoredText};
                // Every piece is tried: the first that stayed says why.
                const std::size_t keptBefore = outcome.kept.size();
                for (const std::size_t index : group.receipts) {
                    const ReceiptOutcome result = restoreOne(*trash, receipts[index]);
                    if (!result.success && row.success) {
                        row.success = false;
                        row.message = result.message;
                    }
                    if (result.keepReceipt) outcome.kept.push_back(receipts[index]);
                }
                if (outcome.kept.size() > keptBefore) ++outcome.rowsKept;
                outcome.rows.push_back(std::move(row));
            }
            return outcome;
        });
}

QCoro::Task<> DiskScannerService::undoLastCleanup() {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::undoLastCleanup);
    if (!busy) co_return;
    const std::vector<TrashReceipt> receipts = lastTrashReceipts_;
    if (receipts.empty()) co_return;

    const std::string home = context_.homeFolder();
    const std::int64_t freeBefore = IntelligentStorageScanner::freeSpace(home);
    const QPointer<DiskScannerService> self(this);
    QFuture<UndoOutcome> running = startUndo(receipts);
    UndoOutcome outcome = co_await running;
    if (!self) co_return;

    // The receipts left, the restored mark and the restore's activity are
    // stored in one write.
    std::optional together(context_.defaults->holdWrites());
    setLastTrashReceipts(outcome.kept);
    std::int64_t restored = 0;
    std::size_t named = 0;
    std::string stayed;
    for (const auto& row : outcome.rows) {
        if (row.success) {
            ++restored;
            continue;
        }
        if (named++ < failuresNamed)
            stayed += (stayed.empty() ? "" : "; ") + row.title + " (" + row.message + ")";
    }
    const std::int64_t failed = static_cast<std::int64_t>(outcome.rows.size()) - restored;
    if (named > failuresNamed) stayed += " e mais " + std::to_string(named - failuresNamed);
    const bool markedRestored = failed == 0 && markRestoredActivity(receipts);
    // Nothing left to bring back: the cleanup is no longer undoable, restored or not.
    if (outcome.kept.empty()) setRestorableActivityID(std::nullopt);

    const std::int64_t freeAfter = IntelligentStorageScanner::freeSpace(home);
    insertActivity({
        .id = platform::Uuid(),
        .date = context_.now(),
        .title = std::string(restoreActivityTitle),
        .destination = "Pastas originais",
        .rows = std::move(outcome.rows),
        .freeBefore = freeBefore,
        .freeAfter = freeAfter,
        .note = "Arquivos existentes nunca são sobrescritos. Consulte o resultado de cada item.",
        .restoredAt = std::nullopt,
    });
    together.reset();

    co_await scanTrash(false);
    if (!self) co_return;

    std::string status = countOf(restored, {"item restaurado", "itens restaurados"}) + "; " +
                         countOf(failed, {"restauração não confirmada", "restaurações não confirmadas"}) +
                         ". Consulte o Histórico.";
    if (failed > 0) status += " Não restaurados: " + stayed + ".";
    if (!markedRestored && !outcome.kept.empty()) {
        status += outcome.rowsKept == 1
                      ? std::string(" A limpeza continua restaurável para o item que resta.")
                      : " A limpeza continua restaurável para os " + std::to_string(outcome.rowsKept) +
                            " itens que restam.";
    }
    setLastStatusMessage(status);
}

bool DiskScannerService::restoredSinceLastAnalysis() const {
    if (isRestoring()) return true;
    if (!lastScanDate()) return false;
    return std::any_of(cleanupActivities().begin(), cleanupActivities().end(), [&](const CleanupActivity& activity) {
        return activity.title == restoreActivityTitle && activity.date > *lastScanDate();
    });
}

// The cleanup's activity counts as restored only when this undo, in which
// everything succeeded, brought back every row it moved to the Trash. An undo
// of what an earlier partial one left covers only part of them, so it does not
// mark it (rows deleted permanently or that are not files have no receipt
// and are not asked for). True when it was marked.
bool DiskScannerService::markRestoredActivity(const std::vector<TrashReceipt>& restored) {
    const auto activityID = restorableActivityID();
    if (!activityID) return false;
    std::vector<CleanupActivity> activities = cleanupActivities_;
    auto activity = std::find_if(activities.begin(), activities.end(), [&](const CleanupActivity& candidate) {
        return candidate.id == *activityID;
    });
    if (activity == activities.end()) return false;
    std::set<std::string> restoredPaths;
    for (const auto& receipt : restored) restoredPaths.insert(platform::standardizePath(receipt.originalURL));
    bool any = false;
    for (const auto& row : activity->rows) {
        if (!row.success || row.message != movedToTrashText) continue;
        if (!restoredPaths.contains(platform::standardizePath(row.id))) return false;
        any = true;
    }
    if (!any) return false;
    activity->restoredAt = context_.now();
    setCleanupActivities(std::move(activities));
    setRestorableActivityID(std::nullopt);
    return true;
}

void DiskScannerService::recordTrashReceipts(const platform::Uuid& activityID,
                                             std::vector<TrashReceipt> receipts) {
    if (receipts.empty()) return;
    setLastTrashReceipts(std::move(receipts));
    setRestorableActivityID(activityID);
}

}  // namespace tidvane
