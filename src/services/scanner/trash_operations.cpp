// The Trash section: listing and measuring the user's Trash (the home trash
// and the trashes other volumes keep for this user), and emptying exactly what
// the last listing showed.
#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "analysis/intelligent_storage_scanner.h"
#include "inspection/parallel.h"
#include "model/formatting.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "readclient/read_inventory.h"
#include "readclient/size_meter.h"
#include "safety/guarded_removal.h"
#include "safety/huggingface_trash.h"
#include "safety/safety_guard.h"
#include <QCoroFuture>

#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

// Bounds the joint folder run as well as each item measured on its own; the two time limits below
// apply to one of these each.
constexpr std::int64_t trashMeasureEntryLimit = 4'000'000;
constexpr double trashMeasureSeconds = 45;
constexpr double trashSummarySeconds = 60;
constexpr std::size_t activityLimit = 100;

// The date shown for an item: when it went to the Trash, else when its
// content last changed; none when neither can be read.
std::optional<platform::Date> deletedDateOf(const platform::Trash::Item& item) {
    if (item.deletionDate) return item.deletionDate;
    struct stat info {};
    // lstat does not follow symbolic links, so a link in the Trash gets its own date and a broken
    // one can still be dated.
    if (::lstat(item.trashedPath.c_str(), &info) != 0) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// The separator goes in only once the result holds text: "a" and "b" with "; " give "a; b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty()) result += separator;
        result += text;
    }
    return result;
}

// The files of two places with names outside them, as one place's: a file
// both hold counts the names of both.
LinkedFiles joinedLinks(const LinkedFiles& a, const LinkedFiles& b) {
    std::vector<LinkedFile> files(a.files().begin(), a.files().end());
    for (const auto& file : b.files()) {
        // Inode numbers are unique only within one file system, so the device must match too
        // before two records count as one file.
        const auto same = std::find_if(files.begin(), files.end(), [&](const LinkedFile& each) {
            return each.device == file.device && each.inode == file.inode;
        });
        if (same == files.end()) {
            files.push_back(file);
        } else {
            // A file with one name in the snapshot and two among the blobs ends up with three
            // names here.
            same->namesHere += file.namesHere;
        }
    }
    return LinkedFiles(std::move(files));
}

// A model revision's snapshot and blobs, trashed one by one, are listed as
// the one revision they were (`items` made from `found`, in its order).
void joinTrashedRevisions(const std::vector<platform::Trash::Item>& found, std::vector<TrashItem>& items) {
    // The revisions refer to items by position, so `items` must still match `found` one to one.
    // Blobs are therefore only marked in the loop and erased after it, when no position is needed
    // any more.
    std::vector<bool> joined(items.size(), false);
    for (const auto& revision : HuggingFaceCache::trashedRevisions(found)) {
        TrashItem& item = items[revision.snapshot];
        item.name = revision.title;
        for (const std::size_t blob : revision.blobs) {
            // The blob paths stay with the joined item because startTrashRemoval deletes an item's
            // parts along with its own path.
            item.parts.push_back(items[blob].url);
            item.sizeBytes += items[blob].sizeBytes;
            item.linkedOutside = joinedLinks(item.linkedOutside, items[blob].linkedOutside);
            joined[blob] = true;
        }
    }
    // The counter walks the marks in step with the items; it is captured by reference, so copies
    // of the predicate share it.
    std::size_t index = 0;
    std::erase_if(items, [&](const TrashItem&) { return joined[index++]; });
}

}  // namespace

// Works only from the Trash it is given and returns everything in the listing, so it can run in
// the background while scanTrash stores the result afterwards.
DiskScannerService::TrashListing DiskScannerService::scanTrashOffMain(const platform::Trash& trash) {
    TrashListing listing;
    platform::Trash::Listing found;
    try {
        found = trash.listAll();
    } catch (const platform::TrashError&) {
        // The children a partial listing found are not shown: emptying must
        // never act on a list it could not read whole.
        listing.issue = "Listagem parcial ou sem acesso: " + trash.filesFolder();
        // Recorded as unreadable too, so that emptyTrashPermanently can tell this empty list from
        // a Trash that really holds nothing.
        listing.unreadable.push_back(*listing.issue);
        return listing;
    }
    // Collects folder and measurement problems alike, whereas `unreadable` takes folders only: an
    // item that could not be fully measured makes the listing partial but can still be emptied.
    std::vector<std::string> issues;
    for (const auto& folder : found.unreadable) {
        issues.push_back("Listagem parcial ou sem acesso: " + folder);
        listing.unreadable.push_back(issues.back());
    }

    // Sorting before the items are built keeps both lists in one order, as joinTrashedRevisions
    // requires, and leaves items of equal size in path order after the later stable sort.
    std::sort(found.items.begin(), found.items.end(),
              [](const auto& a, const auto& b) { return a.trashedPath < b.trashedPath; });
    // Every folder in one read-worker run; a file, or a folder that run did not
    // return, is measured on its own.
    std::vector<std::string> folders;
    for (const auto& entry : found.items) {
        if (entry.isDirectory) folders.push_back(entry.trashedPath);
    }
    std::map<std::string, StorageMeasurement> summaries;
    if (!folders.empty()) {
        const auto inventory = ReadInventory::create();
        const ScanControl control;
        summaries = inventory->summarize(folders, trashSummarySeconds, trashSummarySeconds, trashMeasureEntryLimit,
                                         control);
    }
    for (const auto& entry : found.items) {
        // The summaries are looked up by standardized path, while the item and its identity keep
        // the path exactly as the Trash listed it.
        const auto summary = summaries.find(platform::standardizePath(entry.trashedPath));
        StorageMeasurement size =
            summary != summaries.end()
                ? summary->second
                : StorageMeter::measure(entry.trashedPath, trashMeasureEntryLimit, trashMeasureSeconds);
        issues.insert(issues.end(), size.issues.begin(), size.issues.end());
        listing.items.push_back({
            .id = platform::Uuid(),
            .url = entry.trashedPath,
            .name = platform::lastPathComponent(entry.trashedPath),
            // What emptying it frees: a file with several names inside it once,
            // one with a name outside it not at all.
            .sizeBytes = size.freeableBytes(),
            .deletedDate = deletedDateOf(entry),
            .isDirectory = entry.isDirectory,
            .linkedOutside = size.complete ? size.linkedOutside : LinkedFiles(),
        });
        // An item without an identity is still shown, but startTrashRemoval will refuse to delete
        // it.
        if (entry.identity) listing.identities.emplace(entry.trashedPath, *entry.identity);
    }
    // Must come before the sort by size, which would break the match between positions in the two
    // lists. It also lets a revision be ranked by its total size.
    joinTrashedRevisions(found.items, listing.items);
    std::stable_sort(listing.items.begin(), listing.items.end(),
                     [](const TrashItem& a, const TrashItem& b) { return a.sizeBytes > b.sizeBytes; });
    if (!issues.empty()) listing.issue = "Leitura parcial da Lixeira: " + joined(issues, "; ");
    return listing;
}

std::string DiskScannerService::trashFilesFolder() const { return context_.trash->filesFolder(); }

// The job captures the Trash and not the service, so it does not depend on the service still
// existing when it runs.
QFuture<DiskScannerService::TrashListing> DiskScannerService::startTrashListing() {
    return runInBackground([trash = context_.trash] { return scanTrashOffMain(*trash); });
}

QCoro::Task<> DiskScannerService::scanTrash(bool quiet) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::scanTrash);
    if (!busy) co_return;

    // The service may be destroyed while the coroutine is suspended; after each wait this pointer
    // has to be checked before a member is touched.
    const QPointer<DiskScannerService> self(this);
    QFuture<TrashListing> running = startTrashListing();
    TrashListing listing = co_await running;
    if (!self) co_return;

    // Identities, unreadable folders and items come from one listing and are replaced together,
    // because emptying combines all three.
    listedTrashIdentities_ = std::move(listing.identities);
    listedTrashUnreadable_ = std::move(listing.unreadable);
    setTrashItems(std::move(listing.items));
    // Any issue, even one from measuring a single item, leaves the Trash marked as not scanned
    // although the items found are shown.
    setHasScannedTrash(!listing.issue);
    setTrashScanIssue(listing.issue);
    // Released before the leftover check, which therefore runs outside the scan operation.
    busy.release();
    if (listing.issue) {
        if (!quiet) setLastStatusMessage(listing.issue);
        // An incomplete list would clear the alerts of apps still in the Trash.
        co_return;
    }
    QCoro::Task<> leftovers = checkTrashedAppsForLeftovers();
    co_await std::move(leftovers);
}

// Gives one row per item, however many paths it covers. A failure is kept in its row and does not
// stop the other items. A partly removed item can still have `success` set, so callers must check
// `partial` as well.
QFuture<std::vector<CleanupResultRow>> DiskScannerService::startTrashRemoval(TrashRemoval removal) {
    return runInBackground([trash = context_.trash, remove = context_.removeTrashedItem,
                            home = context_.homeFolder(), removal = std::move(removal)] {
        // A file with names in several items frees its bytes once, with the last of them.
        const auto links = std::make_shared<platform::LinkLedger>();
        return Parallel::map(removal.items, [&](const TrashItem& item) {
            CleanupResultRow row{.id = item.url, .title = item.name, .success = true, .message = {}};
            std::vector<std::string> entries{item.url};
            entries.insert(entries.end(), item.parts.begin(), item.parts.end());
            for (const auto& entry : entries) {
                const auto identity = removal.identities.find(entry);
                if (identity == removal.identities.end()) {
                    // Nothing was there to check when it was listed: nothing to delete either.
                    if (row.success)
                        row.message = "Item substituído na Lixeira desde a listagem; nada foi apagado: " + entry;
                    // The item counts as failed, but its remaining paths are still tried.
                    row.success = false;
                    continue;
                }
                try {
                    // Each path gets a fresh tally for its own bytes, while the link ledger is
                    // shared by all items so that a file linked between them is counted once.
                    platform::RemovalTally tally{.entries = {}, .bytes = {}, .links = links};
                    remove(entry, identity->second, *trash, &tally);
                    // Reached only when the removal did not throw; a partial removal adds the
                    // bytes carried by its error instead, so no path is counted twice.
                    row.freedBytes += tally.bytes.load();
                } catch (const SafetyGuard::PartialRemovalError& partial) {
                    // What went is gone for good; the rest stays in the Trash.
                    if (!row.partial) {
                        row.partial = PartialRemoval{.entries = 0, .bytes = 0};
                        if (row.success) row.message = DiskScannerService::partialRemovalText(partial, home);
                    }
                    // Several paths of one item may each be removed in part, so their counts add
                    // up in the single row.
                    row.partial->entries += partial.entries();
                    row.partial->bytes += partial.bytes();
                    row.freedBytes += partial.bytes();
                } catch (const std::exception& error) {
                    // The first failure keeps its message. It replaces the text of an earlier
                    // partial removal, since `success` is still true at that point.
                    if (row.success) row.message = error.what();
                    row.success = false;
                }
            }
            if (row.success && !row.partial) row.message = "Removido da Lixeira.";
            return row;
        });
    });
}

QCoro::Task<> DiskScannerService::emptyTrashPermanently() {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::emptyTrash);
    if (!busy) co_return;
    setCleanupProgress("Esvaziando a Lixeira…");

    // Copies, because the members can be replaced by a new listing while this coroutine is
    // suspended.
    const std::vector<TrashItem> items = trashItems_;
    const std::vector<std::string> unread = listedTrashUnreadable_;
    const QPointer<DiskScannerService> self(this);
    if (items.empty() && !unread.empty()) {
        // Nothing was deleted because nothing could be read: no activity, no
        // "emptied".
        co_await scanTrash(true);
        if (!self) co_return;
        // Set after the rescan so that this text is the one left standing; it names the folders
        // from the listing the user acted on.
        setLastStatusMessage("Não foi possível esvaziar a Lixeira: " + joined(unread, "; ") + ".");
        busy.release();
        setCleanupProgress("");
        co_return;
    }
    const std::string home = context_.homeFolder();
    // Free space is read before and after for the activity record only; the bytes reported as
    // freed are summed from the rows.
    const std::int64_t freeBefore = IntelligentStorageScanner::freeSpace(home);

    std::set<std::string> folders;
    for (const TrashItem& item : items) folders.insert(platform::parentPath(item.url));
    // Recorded before the removal starts and forgotten once it has ended, so the record covers the
    // whole run.
    recordRemovalFolders(folders);
    QFuture<std::vector<CleanupResultRow>> running =
        startTrashRemoval(TrashRemoval{items, listedTrashIdentities_});
    std::vector<CleanupResultRow> rows = co_await running;
    if (!self) co_return;
    forgetRemovalFolders();
    const std::int64_t freeAfter = IntelligentStorageScanner::freeSpace(home);

    // Everything needed from the rows is taken before they are moved into the activity below.
    const std::int64_t freedBytes = freedBytesOf(rows);
    std::int64_t deleted = 0;
    const CleanupResultRow* firstFailure = nullptr;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // An item removed in part is still in the Trash.
        if (rows[index].success && !rows[index].partial) {
            ++deleted;
        } else if (firstFailure == nullptr) {
            firstFailure = &rows[index];
        }
    }
    // Copied, since the pointer leads into `rows` and must not be used after the move.
    const std::string failureText = firstFailure ? firstFailure->message : std::string();
    // Partial removals count as failed: of five rows with three removed whole, one in part and one
    // refused, `deleted` is 3 and `failed` is 2.
    const std::int64_t failed = static_cast<std::int64_t>(rows.size()) - deleted;

    std::vector<TrashReceipt> receipts = lastTrashReceipts_;
    // The disk decides, not the rows: a receipt stays as long as something exists at its path in
    // the Trash, including after a failed removal.
    std::erase_if(receipts, [](const TrashReceipt& receipt) { return !platform::entryExists(receipt.trashURL); });
    const bool noneLeft = receipts.empty();
    setLastTrashReceipts(std::move(receipts));
    // The restorable activity is cleared only when no receipt is left to restore from.
    if (noneLeft) setRestorableActivityID(std::nullopt);

    insertActivity({
        .id = platform::Uuid(),
        .date = context_.now(),
        .title = "Lixeira esvaziada",
        .destination = "Exclusão permanente",
        .rows = std::move(rows),
        .freeBefore = freeBefore,
        .freeAfter = freeAfter,
        .note = "Itens que já estavam na Lixeira. O espaço é liberado imediatamente.",
        .restoredAt = std::nullopt,
    });
    recordCleanupHistory("Lixeira", freedBytes, deleted);

    co_await scanTrash(false);
    if (!self) co_return;

    // Failures take precedence over unreadable folders, and the Trash is called emptied only when
    // there were neither. This follows the rescan, which may set a status message of its own.
    if (failed > 0) {
        setLastStatusMessage(countOf(deleted, {"item removido", "itens removidos"}) + "; " +
                             countOf(failed, {"não pôde ser apagado", "não puderam ser apagados"}) + " (" +
                             failureText + ").");
    } else if (!unread.empty()) {
        setLastStatusMessage(countOf(deleted, {"item removido", "itens removidos"}) + " (" +
                             ByteFormatter::string(freedBytes) + "); não foi possível ler: " + joined(unread, "; ") +
                             ".");
    } else {
        setLastStatusMessage("Lixeira esvaziada: " + ByteFormatter::string(freedBytes) + " liberados.");
    }
    busy.release();
    setCleanupProgress("");
}

// Puts the new activity first and drops the oldest beyond the limit: with 100 already stored, the
// new one and the 99 most recent remain.
void DiskScannerService::insertActivity(CleanupActivity activity) {
    std::vector<CleanupActivity> activities;
    activities.reserve(std::min(cleanupActivities_.size() + 1, activityLimit));
    activities.push_back(std::move(activity));
    for (const auto& earlier : cleanupActivities_) {
        if (activities.size() == activityLimit) break;
        activities.push_back(earlier);
    }
    setCleanupActivities(std::move(activities));
}

}  // namespace tidvane
