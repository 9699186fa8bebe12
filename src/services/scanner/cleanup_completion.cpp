// The end of a reviewed cleanup: the published lists forget what really left
// the disk, the receipts an undo needs are kept, and the run is recorded.
// Everything happens in one main-thread turn, so no screen sees half of it.
#include <algorithm>
#include <unordered_set>

#include "analysis/intelligent_storage_scanner.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::size_t activityLimit = 100;

constexpr std::string_view dockerDestination = "Remoção permanente pelo Docker";
constexpr std::string_view trashDestination = "Destino: Lixeira";
constexpr std::string_view permanentDestination = "Exclusão permanente";
constexpr std::string_view apfsNote =
    "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.";
constexpr std::string_view trashNote =
    "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada. Você pode usar Desfazer para restaurá-los.";
// Items went to the Trash, but none with a place Undo can find again.
constexpr std::string_view trashWithoutUndoNote =
    "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada.";
constexpr std::string_view nothingRemovedNote = "Nenhum item foi removido; nada a desfazer.";

template <class Item, class Path>
bool eraseRemoved(std::vector<Item>& items, const std::unordered_set<std::string>& removed, Path path) {
    const auto before = items.size();
    std::erase_if(items, [&](const Item& item) { return removed.contains(path(item)); });
    return items.size() != before;
}

// Whether a succeeded row of a files request went to the Trash: its finding
// leaves as a file or a virtual device, which a Trash-mode run moves there. A
// simulator is deleted by its tool, and Docker rows match no finding.
bool anyMovedToTrash(const CleanupRequest& request, const std::set<std::string>& removed) {
    const auto* files = std::get_if<CleanupRequest::Files>(&request.target);
    if (files == nullptr) return false;
    return std::any_of(files->findings.begin(), files->findings.end(), [&](const StorageFinding& finding) {
        return finding.removal.kind() != RemovalMethod::Kind::simulator && removed.contains(finding.url);
    });
}

}  // namespace

void DiskScannerService::pruneRemoved(const std::set<std::string>& removedPaths) {
    if (removedPaths.empty()) return;
    const std::unordered_set<std::string> removed(removedPaths.begin(), removedPaths.end());
    const auto url = [](const auto& item) -> const std::string& { return item.url; };

    if (auto report = storageReport_; eraseRemoved(report.findings, removed, url)) setStorageReport(std::move(report));
    if (auto files = largeFiles_; eraseRemoved(files, removed, url)) setLargeFiles(std::move(files));

    auto apps = installedApps_;
    bool appsChanged =
        eraseRemoved(apps, removed, [](const InstalledApp& app) -> const std::string& { return app.bundleURL; });
    for (auto& app : apps) appsChanged |= eraseRemoved(app.relatedFiles, removed, url);
    if (appsChanged) setInstalledApps(std::move(apps));

    auto leftovers = leftoverGroups_;
    bool leftoversChanged = false;
    for (auto& group : leftovers) leftoversChanged |= eraseRemoved(group.files, removed, url);
    std::erase_if(leftovers, [](const OrphanedLeftoverGroup& group) { return group.files.empty(); });
    if (leftoversChanged) setLeftoverGroups(std::move(leftovers));

    auto duplicates = duplicateGroups_;
    bool duplicatesChanged = false;
    for (auto& group : duplicates) duplicatesChanged |= eraseRemoved(group.files, removed, url);
    std::erase_if(duplicates, [](const DuplicateGroup& group) { return group.files.size() < 2; });
    if (duplicatesChanged) setDuplicateGroups(std::move(duplicates));

    auto alerts = trashedAppAlerts_;
    const auto before = alerts.size();
    std::erase_if(alerts, [&](const TrashedAppAlert& alert) {
        return std::all_of(alert.leftoverFiles.begin(), alert.leftoverFiles.end(),
                           [&](const AppRelatedFile& file) { return removed.contains(file.url); });
    });
    if (alerts.size() != before) setTrashedAppAlerts(std::move(alerts));
}

CleanupOutcome DiskScannerService::completeReviewedCleanup(const CleanupRequest& request, RemovalMode mode,
                                                           std::vector<CleanupResultRow> rows,
                                                           std::vector<TrashReceipt> receipts,
                                                           std::int64_t freeBefore, BusyGuard& busy) {
    std::set<std::string> removed;
    for (const auto& row : rows) {
        if (row.success) removed.insert(row.id);
    }
    pruneRemoved(removed);

    const std::int64_t freeAfter = IntelligentStorageScanner::freeSpace(context_.homeFolder());
    const bool files = std::holds_alternative<CleanupRequest::Files>(request.target);
    std::string_view destination = dockerDestination;
    std::string_view note = apfsNote;
    if (files && mode == RemovalMode::trash) {
        destination = trashDestination;
        // The wording follows what happened: Undo is offered only for what it
        // can restore, and the Trash is named only when something went there.
        note = !receipts.empty()                   ? trashNote
               : anyMovedToTrash(request, removed) ? trashWithoutUndoNote
               : removed.empty()                   ? nothingRemovedNote
                                                   : apfsNote;
    } else if (files) {
        destination = permanentDestination;
    }
    CleanupActivity activity{.id = platform::Uuid(),
                             .date = context_.now(),
                             .title = request.title,
                             .destination = std::string(destination),
                             .rows = rows,
                             .freeBefore = freeBefore,
                             .freeAfter = freeAfter,
                             .note = std::string(note)};
    const platform::Uuid activityID = activity.id;

    {
        // The activity, its receipts and the undo mark are stored in one write.
        const auto together = context_.defaults->holdWrites();
        insertActivity(std::move(activity));
        // Only a run that moved something to the Trash replaces the undoable receipts.
        recordTrashReceipts(activityID, std::move(receipts));
    }

    const auto ok = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(),
                                                           [](const CleanupResultRow& row) { return row.success; }));
    const std::size_t notOk = rows.size() - ok;
    // A run that removed nothing never reads as if something was confirmed.
    setLastStatusMessage(ok == 0 ? "Nenhum item foi removido; " + std::to_string(notOk) +
                                       " itens preservados ou não confirmados."
                                 : std::to_string(ok) + " operações confirmadas; " + std::to_string(notOk) +
                                       " itens preservados ou não confirmados.");
    busy.release();
    setCleanupProgress({});
    return {.rows = std::move(rows), .freeBefore = freeBefore, .freeAfter = freeAfter, .note = std::string(note)};
}

}  // namespace tidvane
