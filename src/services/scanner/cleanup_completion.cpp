// The end of a reviewed cleanup: the published lists forget what really left
// the disk, the receipts an undo needs are kept, and the run is recorded.
// Everything happens in one main-thread turn, so no screen sees half of it.
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "analysis/intelligent_storage_scanner.h"
#include "model/formatting.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/safety_guard.h"
#include "services/scanner/cleanup_journal.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::size_t activityLimit = 100;

constexpr std::string_view dockerDestination = "Remoção permanente pelo Docker";
constexpr std::string_view trashDestination = "Destino: Lixeira";
constexpr std::string_view permanentDestination = "Exclusão permanente";
constexpr std::string_view flatpakDestination = "Removido pelo Flatpak";
constexpr std::string_view podmanDestination = "Removido pelo Podman";
constexpr std::string_view trashNote = DiskScannerService::trashNoteText;
// Items went to the Trash, but none with a place Undo can find again.
constexpr std::string_view trashWithoutUndoNote = DiskScannerService::trashWithoutUndoNoteText;
constexpr std::string_view nothingRemovedNote = "Nenhum item foi removido; nada a desfazer.";
constexpr std::string_view partNote =
    "Houve item removido só em parte: o que foi apagado não pode ser restaurado, e o restante continua no "
    "lugar. Consulte o resultado de cada item.";
constexpr std::string_view interruptedNote =
    "O Tidvane foi encerrado durante esta limpeza; aqui estão os itens concluídos antes disso.";
constexpr const char* cleanupJournalName = "cleanup-in-progress.jsonl";

// Where the chosen findings of a files run go (`chosen` holds their paths).
// Only the files and virtual devices the cleanup removes itself may go to the
// Trash; a run of nothing but what its own tool removes names that tool.
std::string_view destinationOf(const CleanupRequest& request, RemovalMode mode,
                               const std::set<std::string>& chosen) {
    const auto* files = std::get_if<CleanupRequest::Files>(&request.target);
    if (files == nullptr) return dockerDestination;
    bool byCleanup = false;
    bool byFlatpak = false;
    bool byPodman = false;
    bool byOtherTool = false;
    for (const StorageFinding& finding : files->findings) {
        if (!chosen.contains(finding.url)) continue;
        const RemovalMethod& removal = finding.removal;
        byCleanup = byCleanup || !removal.bypassesTrash();
        byFlatpak = byFlatpak || removal.byFlatpak();
        byPodman = byPodman || removal.kind() == RemovalMethod::Kind::podmanImages;
        byOtherTool = byOtherTool || (removal.bypassesTrash() && !removal.byFlatpak() &&
                                      removal.kind() != RemovalMethod::Kind::podmanImages);
    }
    if (!byCleanup && (byFlatpak || byPodman || byOtherTool)) {
        if (!byOtherTool && byFlatpak != byPodman) return byFlatpak ? flatpakDestination : podmanDestination;
        return permanentDestination;
    }
    return mode == RemovalMode::trash ? trashDestination : permanentDestination;
}

template <class Item, class Path>
bool eraseRemoved(std::vector<Item>& items, const std::unordered_set<std::string>& removed, Path path) {
    const auto before = items.size();
    std::erase_if(items, [&](const Item& item) { return removed.contains(path(item)); });
    return items.size() != before;
}

// Whether a succeeded row of a files request went to the Trash: its finding
// leaves as a file or a virtual device, which a Trash-mode run moves there. A
// simulator or a Flatpak app is removed by its own tool, and Docker rows
// match no finding.
bool anyMovedToTrash(const CleanupRequest& request, const std::set<std::string>& removed) {
    const auto* files = std::get_if<CleanupRequest::Files>(&request.target);
    if (files == nullptr) return false;
    return std::any_of(files->findings.begin(), files->findings.end(), [&](const StorageFinding& finding) {
        return !finding.removal.bypassesTrash() && removed.contains(finding.url);
    });
}

}  // namespace

void DiskScannerService::pruneRemoved(const std::set<std::string>& removedPaths) {
    if (removedPaths.empty()) return;
    const std::unordered_set<std::string> removed(removedPaths.begin(), removedPaths.end());
    const auto url = [](const auto& item) -> const std::string& { return item.url; };

    if (auto report = storageReport_; eraseRemoved(report.findings, removed, url))
        setStorageReport(std::move(report));
    if (auto files = largeFiles_; eraseRemoved(files, removed, url)) setLargeFiles(std::move(files));

    auto apps = installedApps_;
    bool appsChanged = eraseRemoved(
        apps, removed, [](const InstalledApp& app) -> const std::string& { return app.bundleURL; });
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
                                                           std::int64_t freeBefore, BusyGuard& busy,
                                                           platform::Uuid activityID) {
    // An item removed only in part is still there: its lists keep it.
    std::set<std::string> removed;
    std::vector<const CleanupResultRow*> partRows;
    for (const auto& row : rows) {
        if (row.partial) partRows.push_back(&row);
        if (row.success && !row.partial) removed.insert(row.id);
    }
    pruneRemoved(removed);

    std::set<std::string> chosen;
    for (const auto& row : rows) chosen.insert(row.id);
    const std::int64_t freeAfter = IntelligentStorageScanner::freeSpace(context_.homeFolder());
    const bool files = std::holds_alternative<CleanupRequest::Files>(request.target);
    std::string_view note = freeSpaceNoteText;
    if (files && mode == RemovalMode::trash) {
        // The wording follows what happened: Undo is offered only for what it
        // can restore, and the Trash is named only when something went there.
        note = !receipts.empty()                   ? trashNote
               : anyMovedToTrash(request, removed) ? trashWithoutUndoNote
               : removed.empty()                   ? nothingRemovedNote
                                                   : freeSpaceNoteText;
    }
    if (!partRows.empty()) note = partNote;
    CleanupActivity activity{.id = activityID,
                             .date = context_.now(),
                             .title = request.title,
                             .destination = std::string(destinationOf(request, mode, chosen)),
                             .rows = rows,
                             .freeBefore = freeBefore,
                             .freeAfter = freeAfter,
                             .note = std::string(note)};

    {
        // The activity, its receipts and the undo mark are stored in one write.
        const auto together = context_.defaults->holdWrites();
        insertActivity(std::move(activity));
        // Only a run that moved something to the Trash replaces the undoable receipts.
        recordTrashReceipts(activityID, std::move(receipts));
    }

    const auto ok = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const CleanupResultRow& row) { return row.success; }));
    const std::size_t notOk = rows.size() - ok;
    // A run that removed nothing never reads as if something was confirmed.
    const std::string kept =
        countOf(static_cast<std::int64_t>(notOk),
                {"item preservado ou não confirmado", "itens preservados ou não confirmados"});
    const std::int64_t freed = freedBytesOf(rows);
    std::string status =
        ok == 0 ? "Nenhum item foi removido; " + kept + "."
                : countOf(static_cast<std::int64_t>(ok), {"operação confirmada", "operações confirmadas"}) +
                      (freed > 0 ? " (" + ByteFormatter::string(freed) + " liberados)" : std::string()) + "; " +
                      kept + ".";
    // What went of an item removed in part, and where it stopped, is said here too.
    if (!partRows.empty()) {
        status += " " + partRows.front()->title + " — " + partRows.front()->message;
        if (partRows.size() > 1) {
            status += " E mais " +
                      countOf(static_cast<std::int64_t>(partRows.size() - 1),
                              {"item removido em parte", "itens removidos em parte"}) +
                      ".";
        }
    }
    setLastStatusMessage(status);
    busy.release();
    setCleanupProgress({});
    return {
        .rows = std::move(rows), .freeBefore = freeBefore, .freeAfter = freeAfter, .note = std::string(note)};
}

std::shared_ptr<CleanupJournal> DiskScannerService::startCleanupJournal(
    const CleanupRequest& request, RemovalMode mode, std::int64_t freeBefore,
    const std::set<std::string>& chosen) const {
    if (context_.applicationSupport.empty()) return nullptr;
    try {
        platform::createFolderTree(context_.applicationSupport);
    } catch (const std::system_error&) {
        return nullptr;  // no data folder: the run goes on unrecorded
    }
    const CleanupActivity activity{.id = platform::Uuid(),
                                   .date = context_.now(),
                                   .title = request.title,
                                   .destination = std::string(destinationOf(request, mode, chosen)),
                                   .rows = {},
                                   .freeBefore = freeBefore,
                                   .freeAfter = 0,
                                   .note = std::string(interruptedNote)};
    return std::make_shared<CleanupJournal>(
        platform::appendPath(context_.applicationSupport, cleanupJournalName), activity);
}

void DiskScannerService::recoverInterruptedCleanup() {
    if (context_.applicationSupport.empty()) return;
    const std::string path = platform::appendPath(context_.applicationSupport, cleanupJournalName);
    auto left = CleanupJournal::read(path);
    const bool stored = left && std::any_of(cleanupActivities_.begin(), cleanupActivities_.end(),
                                            [&](const CleanupActivity& activity) {
                                                return activity.id == left->activity.id;
                                            });
    // A run ended before any item finished changed nothing worth a record.
    if (left && !stored && !left->activity.rows.empty()) {
        left->activity.freeAfter = IntelligentStorageScanner::freeSpace(context_.homeFolder());
        const platform::Uuid id = left->activity.id;
        const auto together = context_.defaults->holdWrites();
        insertActivity(std::move(left->activity));
        recordTrashReceipts(id, std::move(left->receipts));
    }
    ::unlink(path.c_str());
}

}  // namespace tidvane
