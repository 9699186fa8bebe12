// The reviewed cleanup: the only place where the files the user confirmed in
// a review actually leave the disk. Nothing the analysis said is trusted;
// every item is checked again right before it goes, and a failing item never
// stops the others.
#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "analysis/intelligent_storage_scanner.h"
#include "devtools/device_removal.h"
#include "devtools/flatpak_tool.h"
#include "devtools/podman_tool.h"
#include "model/cleanup_preferences.h"
#include "model/disposition_reasons.h"
#include "model/finding_presentation.h"
#include "model/formatting.h"
#include "model/path_carriers.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/desktop/app_item_rules.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/worker_pool.h"
#include "safety/duplicate_proof.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "safety/safety_violation_error.h"
#include "safety/storage_paths.h"
#include "services/scanner/cleanup_journal.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::string_view busyTitle = "Operação em andamento";
constexpr std::string_view busyMessage = "Aguarde a análise ou limpeza atual.";
constexpr std::string_view checkingUsageText = "Conferindo o que está em uso…";
constexpr std::string_view reguardText = "Item protegido, em uso ou sem identidade verificada.";
constexpr std::string_view trashedText = DiskScannerService::movedToTrashText;
// The Trash named no place for the item, so Undo cannot find it again.
constexpr std::string_view trashedUntrackedText = "Movido para a Lixeira; o Desfazer não poderá restaurá-lo.";
constexpr std::string_view deletedText = "Apagado permanentemente após nova verificação.";
constexpr std::string_view keptText = "Mantido. ";

constexpr auto usageSnapshotReuse = std::chrono::seconds(5);
// From this age on the next capture is taken in the background while items
// go on with the snapshot they have (lsof takes from a fraction of a second
// to a few seconds).
constexpr auto usageRefreshAfter = std::chrono::seconds(3);

// One usage capture serves every item of a run that asks within a few
// seconds of it. A snapshot is never served once it is that old: an item
// that finds it so waits for the next capture, and a capture made in its
// place runs under the lock, so items that ask meanwhile wait for it
// instead of starting their own.
//
// Shared with its background capture, which may outlive the run: the run's
// last items never wait for a snapshot no one will read.
class UsageCache : public std::enable_shared_from_this<UsageCache> {
public:
    // Held as the optional a removal takes, so that no item copies the open
    // files of every process.
    using Snapshot = std::shared_ptr<const std::optional<FileUsageSnapshot>>;

    UsageCache(std::function<FileUsageSnapshot()> capture, std::function<platform::Date()> now)
        : capture_(std::move(capture)), now_(std::move(now)) {}

    Snapshot current() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto age = snapshot_ ? now_() - (*snapshot_)->capturedAt : usageSnapshotReuse;
            if (age < usageSnapshotReuse) {
                if (age >= usageRefreshAfter && !refreshing_) startRefresh();
                return snapshot_;
            }
            if (!refreshing_) {
                snapshot_ = std::make_shared<const std::optional<FileUsageSnapshot>>(capture_());
                return snapshot_;
            }
            refreshed_.wait(lock);
        }
    }

private:
    // With mutex_ held. Without a thread to take it, the next capture is
    // taken by the item that finds the snapshot too old.
    void startRefresh() try {
        refreshing_ = true;
        std::thread([self = shared_from_this()] {
            Snapshot fresh;
            try {
                fresh = std::make_shared<const std::optional<FileUsageSnapshot>>(self->capture_());
            } catch (...) {
                // An item that needs a snapshot now captures it itself and
                // fails with the error.
            }
            std::lock_guard lock(self->mutex_);
            if (fresh) self->snapshot_ = std::move(fresh);
            self->refreshing_ = false;
            self->refreshed_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        refreshing_ = false;
    }

    std::mutex mutex_;
    std::condition_variable refreshed_;
    Snapshot snapshot_;
    bool refreshing_ = false;
    std::function<FileUsageSnapshot()> capture_;
    std::function<platform::Date()> now_;
};

struct ItemContext {
    RemovalMode mode;
    std::string title;  // the request's, for the receipts
    std::string home;
    std::function<platform::Date()> now;
    ScannerContext::ItemRemoval remove;       // SafetyGuard::remove
    std::shared_ptr<CleanupJournal> journal;  // may be null
    platform::LinuxAppRoots linuxRoots;       // where Flatpak apps are re-read before their uninstall
    DeviceRemoval::CommandRunner runTool;
    // Shared by every removal of the run, so a file linked from two selected
    // items counts as freed once, when its last name goes.
    std::shared_ptr<platform::LinkLedger> links = std::make_shared<platform::LinkLedger>();
};

// A tool's storage as it measures it: every file whole, since the tool drops
// what the names it removes shared with its own objects.
std::int64_t storageBytes(const std::string& folder) {
    return StorageMeter::measure(folder, IntelligentStorageScanner::measureEntryLimit, PodmanTool::pruneSeconds)
        .allocatedBytes;
}

// The checks that need nothing but the finding and the never-clean list:
// what the review could not vouch for is never removed, whatever the
// selection says. Throws with the reason when the item must stay.
void reguard(const StorageFinding& finding) {
    const auto overlap = StoragePaths::overlappingFolder(CleanupPreferences::excludedPaths(), finding.url);
    if (overlap && overlap->pathHoldsFolder) {
        throw SafetyViolationError::unsafeRemoval("Contém " + overlap->folder +
                                                  ", uma pasta que você pediu para nunca limpar.");
    }
    if (overlap || !isReviewable(finding)) {
        throw SafetyViolationError::unsafeRemoval(std::string(reguardText));
    }
}

// The identity is read where the item now lies in the user's own Trash, right
// after the move (which may have changed its change time).
TrashReceipt receiptFor(const ItemContext& context, std::string original, std::string trash,
                        std::int64_t bytes) {
    auto identity = FileIdentity::read(trash);
    return {.id = platform::Uuid(),
            .originalURL = std::move(original),
            .trashURL = std::move(trash),
            .date = context.now(),
            .sizeBytes = bytes,
            .channelTitle = context.title,
            .identity = std::move(identity)};
}

// The paths a file removal takes after the finding's own, each through the
// same checks; one that must stay keeps only itself. Another finding may have
// taken a path already (two revisions of a model share a file). Says what
// stayed, when something did.
std::optional<std::string> removeCompanions(const StorageFinding& finding, UsageCache& usage,
                                            const ItemContext& context, const SafetyGuard::RemovalContext& removal,
                                            std::vector<TrashReceipt>& receipts) {
    std::size_t stayed = 0;
    std::string reason;
    for (const auto& companion : finding.removal.companions()) {
        if (!platform::entryExists(companion.path)) continue;
        try {
            const UsageCache::Snapshot snapshot = usage.current();
            // Its bytes are in the finding's figure, counted by the first receipt.
            auto trashed = context.remove(companion.path, context.mode, companion.identity, *snapshot, {}, removal);
            if (trashed) receipts.push_back(receiptFor(context, companion.path, *trashed, 0));
        } catch (const SafetyViolationError& refusal) {
            // Another finding that takes it too, chosen or not, still needs it.
            if (companion.shared) continue;
            if (stayed++ == 0) reason = refusal.what();
        } catch (const std::exception& error) {
            // A shared file the other finding took while this one's checks
            // ran (chosen items are removed side by side) did not stay.
            if (companion.shared && !platform::entryExists(companion.path)) continue;
            if (stayed++ == 0) reason = error.what();
        }
    }
    if (stayed == 0) return std::nullopt;
    return std::string(context.mode == RemovalMode::trash ? trashedText : deletedText) + " " +
           countOf(stayed, {"arquivo ficou", "arquivos ficaram"}) + ": " + reason;
}

// What of an item chosen as read stayed as it changed after the reading,
// named by the first of it: "~/Cache/thesis ficou: ...".
std::string keptAfterReadingText(const SafetyGuard::RemovalContext::Parts& parts, const std::string& home) {
    const std::string first = platform::homeRelativePath(parts.firstKept, home);
    return (parts.kept == 1 ? first + " ficou"
                            : first + " e mais " + countOf(parts.kept - 1, {"item", "itens"}) + " ficaram") +
           ": " + std::string(SafetyGuard::changedAfterReviewText) + ".";
}

// Blocks for as long as the checks and the removal take. `followsItsApp`:
// the item is what an app left (its launcher, icon, autostart entry or
// data), removed after the app, and as new as it.
std::pair<CleanupResultRow, std::vector<TrashReceipt>> cleanOne(const StorageFinding& finding,
                                                                UsageCache& usage, const ItemContext& context,
                                                                bool followsItsApp = false) {
    CleanupResultRow row{.id = finding.url, .title = finding.title};
    std::vector<TrashReceipt> receipts;
    try {
        reguard(finding);
        std::string message(context.mode == RemovalMode::trash ? trashedText : deletedText);
        // What a permanent removal deleted, counted as it went.
        platform::RemovalTally tally{.entries = {}, .bytes = {}, .links = context.links};
        switch (finding.removal.kind()) {
            case RemovalMethod::Kind::file: {
                std::optional<VerifiedDuplicateProof> proof;
                if (finding.duplicateProof)
                    proof = verifyDuplicateProof(*finding.duplicateProof, finding.url);
                const UsageCache::Snapshot snapshot = usage.current();
                // A row the review showed as changed lately was chosen as
                // it was read: what changed after the reading stays, the
                // rest goes. Without a reading, the row is judged again.
                const bool chosenAsRead =
                    finding.reason == disposition_reason::recentChange && finding.readAt;
                SafetyGuard::RemovalContext::Parts parts;
                // A check that outlives the snapshot takes the next one from
                // the same capture as the rest of the cleanup.
                const SafetyGuard::RemovalContext removal{
                    .safety = {.home = context.home,
                               .now = context.now,
                               .outsideLinks = finding.removal.outsideLinks()},
                    .captureUsage = [&usage] { return **usage.current(); },
                    .read = {},
                    .now = context.now,
                    .holdsBackRecentChange = !followsItsApp && !chosenAsRead,
                    .readAt = finding.readAt,
                    .keepsWhatChangedAfterReading = chosenAsRead,
                    .parts = &parts,
                    .tally = &tally};
                const auto trashed = context.remove(
                    finding.url, context.mode, finding.identity, *snapshot,
                    [&proof] {
                        if (proof) proof->validate();
                    },
                    removal);
                if (trashed) {
                    receipts.push_back(
                        receiptFor(context, finding.url, *trashed, finding.measurement.allocatedBytes));
                }
                for (const auto& [original, trashedPart] : parts.trashed) {
                    receipts.push_back(
                        receiptFor(context, original, trashedPart,
                                   StorageMeter::measure(trashedPart, SafetyGuard::remeasureEntryLimit,
                                                         SafetyGuard::remeasureSeconds)
                                       .allocatedBytes));
                }
                if (parts.kept > 0) message += " " + keptAfterReadingText(parts, context.home);
                if (parts.resisted > 0) {
                    message += " " +
                               countOf(parts.resisted,
                                       {"item não pôde ser removido", "itens não puderam ser removidos"}) +
                               ": " + parts.resistedReason;
                }
                if (auto kept = removeCompanions(finding, usage, context, removal, receipts)) message = *kept;
                row.freedBytes = tally.bytes.load();
                break;
            }
            case RemovalMethod::Kind::androidAVD: {
                const UsageCache::Snapshot snapshot = usage.current();
                const auto moved = DeviceRemoval::removeAVD(finding.url, context.mode, *finding.identity,
                                                            **snapshot, context.home, &tally);
                const std::string device = platform::standardizePath(finding.url);
                for (const auto& item : moved) {
                    const std::int64_t bytes =
                        item.original == device ? finding.measurement.allocatedBytes : 0;
                    receipts.push_back(receiptFor(context, item.original, item.trash, bytes));
                }
                // Deleted through its folder's checked removal, counted as it went.
                if (context.mode == RemovalMode::permanent) row.freedBytes = tally.bytes.load();
                break;
            }
            case RemovalMethod::Kind::simulator: {
                const UsageCache::Snapshot snapshot = usage.current();
                message = DeviceRemoval::removeSimulator(finding.removal.udid(), finding.url, **snapshot);
                row.freedBytes = finding.measurement.allocatedBytes;
                break;
            }
            case RemovalMethod::Kind::flatpakApp:
                // Read again by FlatpakTool: still this ref of this installation, still this folder.
                message = FlatpakTool::uninstall(finding.url, finding.removal.flatpakRef(),
                                                 finding.removal.systemInstallation(), *finding.identity,
                                                 context.linuxRoots, context.runTool);
                // Flatpak confirmed the deployment gone: all of it, as the review measured it.
                row.freedBytes = finding.measurement.allocatedBytes;
                break;
            case RemovalMethod::Kind::flatpakUnusedRuntimes: {
                // Judged again by FlatpakTool: exactly the reviewed runtimes still unused.
                auto removed = FlatpakTool::removeUnusedRuntimes(finding.removal.flatpakInstallation(),
                                                                 finding.removal.runtimeRefs(), context.linuxRoots,
                                                                 storageBytes, context.runTool);
                message = std::move(removed.message);
                row.freedBytes = removed.freedBytes;
                break;
            }
            case RemovalMethod::Kind::podmanImages: {
                auto pruned = PodmanTool::pruneImages(finding.url, context.home, storageBytes, context.runTool);
                message = std::move(pruned.message);
                row.freedBytes = pruned.freedBytes;
                break;
            }
        }
        // Something went to the Trash, but nowhere Undo could find it again.
        if (context.mode == RemovalMode::trash && !finding.removal.bypassesTrash() && receipts.empty()) {
            message = trashedUntrackedText;
        }
        row.success = true;
        row.message = std::move(message);
    } catch (const SafetyGuard::PartialRemovalError& partial) {
        // Part of the item is gone for good: an operation confirmed, yet the
        // item stays, with what resisted.
        receipts.clear();
        row.success = true;
        row.partial = PartialRemoval{.entries = partial.entries(), .bytes = partial.bytes()};
        row.freedBytes = partial.bytes();
        row.message = DiskScannerService::partialRemovalText(partial, context.home);
    } catch (const std::exception& error) {
        receipts.clear();
        row.freedBytes = 0;
        row.message = error.what();
    } catch (...) {
        receipts.clear();
        row.freedBytes = 0;
        row.message = "Erro desconhecido.";
    }
    if (context.journal) context.journal->record(row, receipts);
    return {std::move(row), std::move(receipts)};
}

}  // namespace

std::string DiskScannerService::partialRemovalText(const SafetyGuard::PartialRemovalError& partial,
                                                   const std::string& home) {
    return std::string(removedInPartText) + ": " +
           countOf(partial.entries(), {"item apagado", "itens apagados"}) + " (" +
           ByteFormatter::string(partial.bytes()) + " liberados); parou em " +
           platform::homeRelativePath(partial.stoppedAt(), home) + ": " + partial.reason() +
           ". O restante continua no lugar; o que foi apagado não pode ser restaurado.";
}

QCoro::Task<CleanupOutcome> DiskScannerService::performReviewedCleanup(CleanupRequest request,
                                                                       std::set<std::string> selection,
                                                                       RemovalMode mode) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::reviewedCleanup);
    if (!busy) {
        co_return CleanupOutcome{
            .rows = {{.id = "busy", .title = std::string(busyTitle), .message = std::string(busyMessage)}},
            .note = std::string(freeSpaceNoteText)};
    }
    const std::int64_t freeBefore = IntelligentStorageScanner::freeSpace(context_.homeFolder());

    std::vector<CleanupResultRow> rows;
    std::vector<TrashReceipt> receipts;
    std::shared_ptr<CleanupJournal> journal;
    if (auto* files = std::get_if<CleanupRequest::Files>(&request.target)) {
        // A path listed twice goes once, as the finding that blocks it when one does.
        std::vector<StorageFinding> items;
        const std::vector<std::size_t> carriers = pathCarriers(files->findings);
        for (std::size_t i = 0; i < carriers.size(); ++i) {
            if (carriers[i] == i && selection.contains(files->findings[i].url))
                items.push_back(files->findings[i]);
        }
        setCleanupProgress(std::string(checkingUsageText));
        const QPointer<DiskScannerService> self(this);
        std::set<std::string> folders;
        std::set<std::string> chosen;
        for (const StorageFinding& item : items) {
            folders.insert(platform::parentPath(platform::standardizePath(item.url)));
            chosen.insert(item.url);
        }
        recordRemovalFolders(folders);
        journal = startCleanupJournal(request, mode, freeBefore, chosen);
        QFuture<std::vector<CleanupItemResult>> running =
            startCleanupItems(std::move(items), mode, request.title, journal, request.appItems);
        std::vector<CleanupItemResult> results = co_await running;
        if (!self) co_return CleanupOutcome{};
        forgetRemovalFolders();
        for (auto& result : results) {
            rows.push_back(std::move(result.row));
            for (auto& receipt : result.receipts) receipts.push_back(std::move(receipt));
        }
        // Docker images and the build cache recommended with the files go
        // after them, removed by Docker itself.
        QCoro::Task<std::vector<CleanupResultRow>> docker = removeDockerObjects(request, selection);
        std::vector<CleanupResultRow> dockerRows = co_await std::move(docker);
        if (!self) co_return CleanupOutcome{};
        rows.insert(rows.end(), dockerRows.begin(), dockerRows.end());
    } else {
        const bool buildCache = std::holds_alternative<CleanupRequest::BuildCache>(request.target);
        if (buildCache && !selection.contains("build-cache")) {
            busy.release();
            setCleanupProgress({});
            co_return CleanupOutcome{
                .freeBefore = freeBefore, .freeAfter = freeBefore, .note = std::string(freeSpaceNoteText)};
        }
        const QPointer<DiskScannerService> self(this);
        QCoro::Task<std::vector<CleanupResultRow>> docker = removeDockerObjects(request, selection);
        rows = co_await std::move(docker);
        if (!self) co_return CleanupOutcome{};
    }
    const platform::Uuid activityID = journal ? journal->id() : platform::Uuid();
    CleanupOutcome outcome = completeReviewedCleanup(request, mode, std::move(rows), std::move(receipts),
                                                     freeBefore, busy, activityID);
    if (journal) journal->finish();
    co_return outcome;
}

QFuture<std::vector<DiskScannerService::CleanupItemResult>> DiskScannerService::startCleanupItems(
    std::vector<StorageFinding> items, RemovalMode mode, std::string title,
    std::shared_ptr<CleanupJournal> journal, bool appItems) {
    ItemContext context{.mode = mode,
                        .title = std::move(title),
                        .home = context_.homeFolder(),
                        .now = context_.now,
                        .remove = context_.removeReviewedItem,
                        .journal = std::move(journal),
                        .linuxRoots = platform::LinuxAppRoots::forHome(context_.homeFolder()),
                        .runTool = context_.runTool};
    auto usage = std::make_shared<UsageCache>(context_.captureUsage, [] { return platform::now(); });
    // The service waits for its pool when destroyed, so `this` outlives the job.
    return runInBackground([this, items = std::move(items), context = std::move(context), usage, appItems]() {
        const std::size_t total = items.size();
        std::vector<CleanupItemResult> results(total);
        std::atomic<std::size_t> completed{0};
        const auto finish = [&](std::size_t index, CleanupResultRow row, std::vector<TrashReceipt> receipts) {
            const std::size_t done = ++completed;
            const std::string rowTitle = row.title;
            results[index] = {std::move(row), std::move(receipts)};
            postToThreadOf(this,
                           [this, done, total, rowTitle] { publishCleanupStep(done, total, rowTitle); });
        };
        // What Flatpak removes goes first, one at a time: the data of an id follows
        // only when no installation holds the id any more, judged once
        // Flatpak is done, so a copy or a branch that stays installed keeps
        // what it runs with.
        const auto removedByFlatpak = [&](std::size_t index) { return items[index].removal.byFlatpak(); };
        for (std::size_t index = 0; index < total; ++index) {
            if (!removedByFlatpak(index)) continue;
            auto [row, receipts] = cleanOne(items[index], *usage, context);
            finish(index, std::move(row), std::move(receipts));
        }
        const platform::LinuxAppRoots& roots = context.linuxRoots;
        const std::string flatpakData = platform::standardizePath(roots.flatpakData());
        // Why an item must stay, judged as it is now; empty when it may go.
        const auto keptBecause = [&](const std::string& url) -> std::string {
            const std::string path = platform::standardizePath(url);
            if (StoragePaths::contains(path, flatpakData)) {
                // A folder that holds every app's data holds the installed ones' too.
                const auto unreachable = roots.unreachableFlatpakInstallations();
                for (const auto& identifier :
                     platform::directoryNames(flatpakData).value_or(std::vector<std::string>{})) {
                    if (!platform::isValidFlatpakName(identifier)) continue;
                    if (const auto verdict = platform::app_items::judgeFlatpakData(identifier, {}, roots, unreachable);
                        !verdict.own)
                        return verdict.reason;
                }
                return {};
            }
            // In an uninstall or a leftovers review every app item is judged
            // by its own rule; anywhere, ~/.var/app/<id> by the Flatpak one.
            if (!appItems && !StoragePaths::contains(flatpakData, path)) return {};
            const auto verdict = platform::appItemVerdict(path, {}, roots);
            return verdict && !verdict->own ? verdict->reason : std::string();
        };
        // What an app left goes after the programs it depends on, so that a
        // launcher follows its app only once the app is gone.
        const auto isRemain = [&](std::size_t index) {
            if (!appItems) return false;
            const std::string path = platform::standardizePath(items[index].url);
            for (const auto& folder :
                 {roots.flatpakData(), roots.userApplications(), roots.autostart(), roots.userIcons()}) {
                if (StoragePaths::contains(platform::standardizePath(folder), path)) return true;
            }
            return false;
        };
        // The other items side by side on the shared pool, each with all of
        // its checks in their order and its removal right after them;
        // results land in their own slot, so rows keep the request's order.
        for (const bool remains : {false, true}) {
            platform::forEachIndexOnSharedPool(total, [&](std::size_t index) {
                const StorageFinding& item = items[index];
                if (removedByFlatpak(index) || isRemain(index) != remains) return;
                if (std::string reason = keptBecause(item.url); !reason.empty()) {
                    finish(index,
                           {.id = item.url, .title = item.title, .message = std::string(keptText) + reason},
                           {});
                    return;
                }
                auto [row, receipts] = cleanOne(item, *usage, context, remains);
                finish(index, std::move(row), std::move(receipts));
            });
        }
        return results;
    });
}

void DiskScannerService::publishCleanupStep(std::size_t completed, std::size_t total,
                                            const std::string& title) {
    // A step queued behind the completion must not bring the line back.
    if (!isCleaningJunk_) return;
    setCleanupProgress("Limpando " + std::to_string(completed) + " de " + std::to_string(total) + ": " +
                       title);
}

}  // namespace tidvane
