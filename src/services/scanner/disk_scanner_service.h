#pragma once

// The one service behind every section screen, the menu bar, the menu
// commands and the guardian: the published state of every section, the read
// clients that let an interrupted read continue, the busy flags by which
// operations exclude each other, and the stored cleanup records.
//
// Threads: the service lives on the main thread. Every property, published or
// plain, is read and written there only; blocking work runs on the service's
// own thread pool and its results are applied back on the main thread. The
// service holds no lock of its own (the stop flags lock themselves).
//
// Files: the operations are spread over files named after what they do
// (scanner_state.cpp, cleanup_records.cpp, storage_analysis.cpp, ...).
//
// Lifetime: one instance, kept until the app ends. Destroying it stops the
// running reads and waits for the pool; an operation still suspended then
// ends without touching the service.

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QCoroTask>

#include "model/application_items.h"
#include "model/cleanup_records.h"
#include "model/cleanup_request.h"
#include "model/file_cleaning_items.h"
#include "model/scan_depth.h"
#include "model/storage_report.h"
#include "platform/date.h"
#include "platform/file_ops.h"
#include "platform/desktop/app_roots.h"
#include "platform/scan_control.h"
#include "platform/uuid.h"
#include "readclient/disk_map_scanner.h"
#include "readclient/read_inventory.h"
#include "services/background_work.h"
#include "services/busy_flags.h"
#include "services/published_property.h"
#include "services/scanner/scanner_context.h"
#include "services/scanner/storage_history.h"

namespace tidvane {

// The three long reads a screen can pause and continue.
enum class ScanArea { storage, map, duplicates };

class CleanupJournal;
namespace FlatpakTool {
struct UpdateResult;
}

class DiskScannerService final : public QObject {
    Q_OBJECT

    // ---- storage analysis and review ----
    TIDVANE_PUBLISHED(bool, isScanningJunk, setIsScanningJunk){false};
    TIDVANE_PUBLISHED(tidvane::StorageReport, storageReport, setStorageReport){};
    // The review on offer; the main window shows the review sheet while it is
    // set and writes none when the sheet closes.
    TIDVANE_PUBLISHED_SETTING(std::optional<tidvane::CleanupRequest>, cleanupRequest, setCleanupRequest){};
    // The running cleanup's progress line; empty when none runs.
    TIDVANE_PUBLISHED(std::string, cleanupProgress, setCleanupProgress){};
    TIDVANE_PUBLISHED(std::vector<tidvane::StorageGrowth>, storageGrowth, setStorageGrowth){};
    // The baseline snapshot's date; `storageGrowth` is measured against it.
    TIDVANE_PUBLISHED(std::optional<tidvane::platform::Date>, previousScanDate, setPreviousScanDate){};
    TIDVANE_PUBLISHED(std::optional<std::int64_t>, freeSpaceDelta, setFreeSpaceDelta){};
    TIDVANE_PUBLISHED(bool, isCleaningJunk, setIsCleaningJunk){false};
    TIDVANE_PUBLISHED(std::optional<double>, lastScanDurationSeconds, setLastScanDurationSeconds){};
    // When the last analysis of this run finished; none before the first.
    TIDVANE_PUBLISHED(std::optional<tidvane::platform::Date>, lastScanDate, setLastScanDate){};
    TIDVANE_PUBLISHED_SETTING(tidvane::ScanDepth, scanDepth, setScanDepth){tidvane::ScanDepth::quick};
    // Folders the user added to the analysis.
    TIDVANE_PUBLISHED_SETTING(std::vector<std::string>, additionalScanRoots, setAdditionalScanRoots){};
    TIDVANE_PUBLISHED(std::optional<tidvane::ScanProgress>, scanProgress, setScanProgress){};
    // The last analysis can be continued: its read client can resume, or it was stopped.
    TIDVANE_PUBLISHED(bool, canContinueScan, setCanContinueScan){false};
    // Creation time of the read client the last analysis used (its first pass when continued).
    TIDVANE_PUBLISHED(std::optional<tidvane::platform::Date>, snapshotDate, setSnapshotDate){};

    // ---- Disk Map map ----
    TIDVANE_PUBLISHED(std::optional<tidvane::ScanProgress>, mapProgress, setMapProgress){};
    TIDVANE_PUBLISHED(bool, canContinueMap, setCanContinueMap){false};
    TIDVANE_PUBLISHED(std::optional<tidvane::platform::Date>, mapSnapshotDate, setMapSnapshotDate){};

    // ---- duplicate search ----
    // Folders the duplicate search walks; empty means the default folders.
    // Changing them stops a running search and forgets its results.
    TIDVANE_PUBLISHED_OBSERVED_SETTING(std::vector<std::string>, duplicateRoots, setDuplicateRoots){};
    TIDVANE_PUBLISHED(std::optional<tidvane::ScanProgress>, duplicateProgress, setDuplicateProgress){};
    TIDVANE_PUBLISHED(bool, canContinueDuplicates, setCanContinueDuplicates){false};

    // ---- Disk Map view, large files, apps, Trash and restore ----
    TIDVANE_PUBLISHED(std::optional<tidvane::DiskNode>, diskMapRoot, setDiskMapRoot){};
    TIDVANE_PUBLISHED(std::vector<tidvane::DiskNode>, diskMapBreadcrumbs, setDiskMapBreadcrumbs){};
    TIDVANE_PUBLISHED(bool, isScanningDiskMap, setIsScanningDiskMap){false};
    // Direct entries the last map listed; 0 when its folder was not listed.
    TIDVANE_PUBLISHED(qint64, diskMapScannedItemsCount, setDiskMapScannedItemsCount){0};
    TIDVANE_PUBLISHED(std::vector<tidvane::LargeFileItem>, largeFiles, setLargeFiles){};
    TIDVANE_PUBLISHED(bool, isScanningLargeFiles, setIsScanningLargeFiles){false};
    TIDVANE_PUBLISHED(std::vector<tidvane::InstalledApp>, installedApps, setInstalledApps){};
    TIDVANE_PUBLISHED(bool, isScanningApps, setIsScanningApps){false};
    TIDVANE_PUBLISHED(std::vector<tidvane::OrphanedLeftoverGroup>, leftoverGroups, setLeftoverGroups){};
    TIDVANE_PUBLISHED(bool, isScanningLeftovers, setIsScanningLeftovers){false};
    TIDVANE_PUBLISHED(std::vector<tidvane::TrashItem>, trashItems, setTrashItems){};
    TIDVANE_PUBLISHED(bool, isScanningTrash, setIsScanningTrash){false};
    // The last Trash listing read the whole Trash (false before the first one).
    TIDVANE_PUBLISHED(bool, hasScannedTrash, setHasScannedTrash){false};
    TIDVANE_PUBLISHED(std::optional<std::string>, trashScanIssue, setTrashScanIssue){};
    TIDVANE_PUBLISHED(bool, isRestoring, setIsRestoring){false};
    // Finished cleanups, newest first; stored on every change.
    TIDVANE_PUBLISHED_OBSERVED(std::vector<tidvane::CleanupActivity>, cleanupActivities,
                               setCleanupActivities){};

    // ---- app updates, startup items, duplicate results and the rest ----
    TIDVANE_PUBLISHED(std::vector<tidvane::UpdatableApp>, updatableApps, setUpdatableApps){};
    TIDVANE_PUBLISHED(bool, isScanningUpdates, setIsScanningUpdates){false};
    // Whether the last check had any source to ask (Flatpak, Homebrew, an app
    // from the store or with an update feed); true until a check says otherwise.
    TIDVANE_PUBLISHED(bool, hasAppUpdateSources, setHasAppUpdateSources){true};
    // Why the last check could not ask a source that is there (a failed
    // `flatpak remote-ls`, in Flatpak's own words); empty when each answered.
    TIDVANE_PUBLISHED(std::string, appUpdateCheckFailure, setAppUpdateCheckFailure){};
    TIDVANE_PUBLISHED(std::set<tidvane::platform::Uuid>, updatingAppIDs, setUpdatingAppIDs){};
    TIDVANE_PUBLISHED(std::vector<tidvane::StartupAgentItem>, startupAgents, setStartupAgents){};
    TIDVANE_PUBLISHED(bool, isScanningStartupAgents, setIsScanningStartupAgents){false};
    TIDVANE_PUBLISHED(std::vector<tidvane::DuplicateGroup>, duplicateGroups, setDuplicateGroups){};
    TIDVANE_PUBLISHED(bool, isScanningDuplicates, setIsScanningDuplicates){false};
    // A search has completed for the current `duplicateRoots`.
    TIDVANE_PUBLISHED(bool, hasScannedDuplicates, setHasScannedDuplicates){false};
    TIDVANE_PUBLISHED(std::vector<std::string>, duplicateScanIssues, setDuplicateScanIssues){};
    TIDVANE_PUBLISHED(std::vector<tidvane::TrashedAppAlert>, trashedAppAlerts, setTrashedAppAlerts){};
    // Kept in memory only: on again at every launch.
    TIDVANE_PUBLISHED_SETTING(bool, trashWatcherEnabled, setTrashWatcherEnabled){true};
    // The lifetime history, newest first, at most 100; only recordCleanupHistory adds to it.
    TIDVANE_PUBLISHED(std::vector<tidvane::CleanupHistoryRecord>, cleanupHistory, setCleanupHistory){};
    // Receipts of the last cleanup that moved items to the Trash; stored on every change.
    TIDVANE_PUBLISHED_OBSERVED(std::vector<tidvane::TrashReceipt>, lastTrashReceipts, setLastTrashReceipts){};
    // The one-line status the main window shows as a banner; its close button writes none.
    TIDVANE_PUBLISHED_SETTING(std::optional<std::string>, lastStatusMessage, setLastStatusMessage){};
    TIDVANE_PUBLISHED(bool, hasFullDiskAccess, setHasFullDiskAccess){false};

    // ---- derived totals, computed on every read ----
    // (The selected totals, selectedLargeFilesBytes() and the like, are plain
    // getters: they change with their list's signal and with its element
    // signal, and a property has one change signal.)
    Q_PROPERTY(qint64 totalLifetimeFreedBytes READ totalLifetimeFreedBytes NOTIFY cleanupHistoryChanged)
    Q_PROPERTY(qint64 totalLeftoversBytes READ totalLeftoversBytes NOTIFY leftoverGroupsChanged)
    Q_PROPERTY(qint64 totalTrashBytes READ totalTrashBytes NOTIFY trashItemsChanged)
    // Creation time of the duplicate search's read client; none without one.
    Q_PROPERTY(std::optional<tidvane::platform::Date> duplicateSnapshotDate READ duplicateSnapshotDate NOTIFY
                   duplicateInventoryChanged)

public:
    // Loads the stored records and removes stale temporary folders of earlier
    // runs; starts no scan. Never fails: a record that cannot be read leaves
    // its list empty.
    explicit DiskScannerService(ScannerContext context = {}, QObject* parent = nullptr);
    ~DiskScannerService() override;

    // Sum of freedBytes over the lifetime history.
    std::int64_t totalLifetimeFreedBytes() const;
    // Sizes of every file of every leftover group, selected or not.
    std::int64_t totalLeftoversBytes() const;
    // The same over the selected groups only (a group counts all its files).
    std::int64_t selectedLeftoversBytes() const;
    std::int64_t totalTrashBytes() const;
    std::int64_t selectedLargeFilesBytes() const;

    // ---- busy flags (scanner_state.cpp) ----
    BusyFlags busyFlags() const;
    // Whether `operation` would start now.
    bool canStart(ScannerOperation operation) const;

    // ---- read clients and stop flags (scan_controls.cpp) ----
    // The analysis's read client, kept only while the analysis can be
    // continued ("Continuar"); none once one ended with nothing left to do.
    const std::shared_ptr<ReadInventory>& storageInventory() const { return storageInventory_; }
    // Each present only while its read runs; stopping it pauses the read.
    const ScanControlRef& analysisControl() const { return analysisControl_; }
    const std::shared_ptr<ReadInventory>& mapInventory() const { return mapInventory_; }
    const ScanControlRef& mapControl() const { return mapControl_; }
    const std::shared_ptr<ReadInventory>& duplicateInventory() const { return duplicateInventory_; }
    const ScanControlRef& duplicateControl() const { return duplicateControl_; }
    // The stop flag of `area`'s running read; none while it does not run.
    const ScanControlRef& scanControl(ScanArea area) const;
    std::optional<platform::Date> duplicateSnapshotDate() const;
    // "Pausar": sets the stop flag of `area`'s running read (under the flag's
    // own lock); the read ends early and leaves a resumable state, which its
    // operation publishes as it ends. Nothing when that area does not read.
    void pauseScan(ScanArea area);
    // A read started or ended: its stop flag came or went.
    Q_SIGNAL void analysisControlChanged();
    Q_SIGNAL void mapControlChanged();
    Q_SIGNAL void duplicateControlChanged();
    // The duplicate search's read client was made or dropped, and with it duplicateSnapshotDate.
    Q_SIGNAL void duplicateInventoryChanged();

    // ---- one element at a time (item_selections.cpp) ----
    // Each of these changes one element of a published list in place and
    // emits that element's signal once, with its position in the list; the
    // list's own signal stays silent, so a screen updates one row and no list
    // is copied or compared. Nothing, and no signal, when no element has the
    // identifier or it already has the value.
    void setLargeFileSelected(const platform::Uuid& id, bool selected);
    void setLeftoverGroupSelected(const platform::Uuid& id, bool selected);
    // Whether an uninstall review of the app includes this Library file.
    void setAppRelatedFileSelected(const platform::Uuid& appID, const platform::Uuid& fileID, bool selected);
    Q_SIGNAL void largeFileChanged(int index);
    Q_SIGNAL void leftoverGroupChanged(int index);
    Q_SIGNAL void appRelatedFileChanged(int appIndex, int fileIndex);
    // The same kind of signal from the other one-element changes: a copy
    // marked by setDuplicateSelection, an update skipped by toggleSkipUpdate,
    // a startup item paused or activated by toggleLaunchAgent.
    Q_SIGNAL void duplicateFileChanged(int groupIndex, int fileIndex);
    Q_SIGNAL void updatableAppChanged(int index);
    Q_SIGNAL void startupAgentChanged(int index);

    // ---- stored records (cleanup_records.cpp) ----
    // Adds one lifetime-history record (nothing when freedBytes < 1) and stores the history.
    void recordCleanupHistory(const std::string& channelTitle, std::int64_t freedBytes,
                              std::int64_t itemsCount);
    // The activity undo may restore, as stored; none when absent or not a UUID.
    std::optional<platform::Uuid> restorableActivityID() const;
    void setRestorableActivityID(const std::optional<platform::Uuid>& id);

    // ---- storage analysis (storage_analysis.cpp) ----
    // Runs one analysis off the main thread and publishes its report. Returns
    // at once, changing nothing, while an analysis, a review preparation, a
    // cleanup, an undo or a Disk Map map runs. `resume` continues the last
    // analysis's read client when there is one. Nothing is thrown: a failed
    // analysis leaves the previous report and says why in lastStatusMessage.
    QCoro::Task<> analyzeStorage(bool resume);

    // ---- the Trash and the undo (trash_operations.cpp, undo_cleanup.cpp) ----
    // Lists and measures the Trash (the home trash and the other volumes')
    // off the main thread and publishes it; returns at once while a listing
    // runs. With `quiet`, a partial listing leaves lastStatusMessage alone.
    QCoro::Task<> scanTrash(bool quiet);
    // The home trash's files/ folder: what a desktop without a Trash view opens instead.
    std::string trashFilesFolder() const;
    // The home folder the analysis reads (the context's); where the
    // dashboard looks for the known heavy developer folders.
    std::string homeFolder() const { return context_.homeFolder(); }
    // Deletes exactly the items of the last published listing that are still
    // the same objects, records the activity and lists the Trash again.
    QCoro::Task<> emptyTrashPermanently();
    // Moves the items of lastTrashReceipts back where they were, off the main
    // thread, never replacing anything and never through a link.
    QCoro::Task<> undoLastCleanup();
    // The title of the activity an undo records.
    static constexpr std::string_view restoreActivityTitle = "Restauração";
    // Whether an undo runs, or ran after the last analysis: what it brought
    // back is in no report read before it, so what is left to clean is
    // unknown until the next analysis ends.
    bool restoredSinceLastAnalysis() const;
    // Where a cleanup hands over its receipts: they become the undoable ones,
    // with `activityID` as the restorable activity. A cleanup that moved
    // nothing to the Trash changes nothing, so an earlier one stays undoable.
    void recordTrashReceipts(const platform::Uuid& activityID, std::vector<TrashReceipt> receipts);
    // The row message of an item a reviewed cleanup moved to the Trash with a
    // receipt: the rows the undo must bring back before the cleanup counts as
    // restored.
    static constexpr std::string_view movedToTrashText = "Movido para a Lixeira; pode ser restaurado.";
    // Beside every figure of space freed: what else moves the free space.
    static constexpr std::string_view freeSpaceNoteText =
        "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.";
    // The notes of a files cleanup sent to the Trash, with receipts for Undo
    // and without; what they say holds when the cleanup ends.
    static constexpr std::string_view trashNoteText =
        "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada. Você pode usar Desfazer para "
        "restaurá-los.";
    static constexpr std::string_view trashWithoutUndoNoteText =
        "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada.";
    // How the row of an item deleted only in part begins.
    static constexpr std::string_view removedInPartText = "Removido em parte";
    // What a permanent removal that stopped partway says of itself: how much
    // went, in figures, where it stopped (relative to `home`) and why, and
    // that none of it comes back.
    static std::string partialRemovalText(const SafetyGuard::PartialRemovalError& partial,
                                          const std::string& home);

    // ---- large and old files (large_files.cpp) ----
    // How a text names the folders the walk below searches that this home
    // has. Reads user-dirs.dirs and looks at each folder.
    std::vector<std::string> largeFileFolderNames() const;
    // Walks the user's folders off the main thread (LargeFileWalk) and
    // replaces `largeFiles` when the walk ends; the old list stays meanwhile.
    // Never refused; nothing is thrown and no status is published.
    QCoro::Task<> scanLargeAndOldFiles();
    // Hands the selected files, in list order, to the review preparation; it
    // removes nothing, so it always answers 0 (what a confirmed review frees
    // is known only when it runs).
    QCoro::Task<std::int64_t> cleanSelectedLargeFiles();

    // ---- Disk Map (disk_map.cpp) ----
    // Maps `url`, or the home folder, with a fresh read client and starts a
    // new breadcrumb list. Every map returns at once, changing nothing, while
    // a map, an analysis or review preparation, a cleanup or an undo runs.
    QCoro::Task<> scanDiskMap(std::optional<std::string> url = std::nullopt);
    // Maps the last breadcrumb's folder (the root's when there is none) again
    // with the same read client; the new node replaces that breadcrumb.
    QCoro::Task<> continueDiskMap();
    // Maps a folder node with the same read client and appends it to the
    // breadcrumbs; nothing for a node that is not a folder.
    QCoro::Task<> drillDownDiskMap(DiskNode node);
    // Keeps the breadcrumbs up to and including `index`; nothing while a map
    // runs or for an index outside the list. Never scans.
    void navigateDiskMapBreadcrumb(int index);
    // Reads the map already shown again, from its root down the breadcrumbs,
    // with a fresh read client, once a cleanup or a restore changed the disk;
    // the trail stops at a folder that is no longer there. Publishes the new
    // root and trail together at the end. Nothing before a first map, and
    // nothing while a map or any operation that keeps maps out runs.
    QCoro::Task<> rereadDiskMap();
    // How long one map may read: 300 seconds for a deep analysis depth, else 90.
    static double diskMapTimeLimitSeconds(ScanDepth depth);

    // ---- neighbouring operations ----
    // Removes the read-client, inspection, measurement and self-update
    // folders ("Tidvane-read-…", "Tidvane-inspection-…", "Tidvane-measure-…",
    // "Tidvane-update-…") that are direct entries of the private temporary
    // root, belong to this user and in which nothing (the entry itself, its
    // direct entries) was modified in the ten minutes before `now`; never
    // follows a link. Failures are ignored
    // (stale_temporary_folders.cpp). The first form takes the process's root and clock.
    static void cleanupStaleReadWorkerDirectories();
    static void cleanupStaleReadWorkerDirectories(const std::string& temporaryRoot, platform::Date now);
    // A removal renames its item to a private name beside it before deleting
    // it, so a run that is killed may leave such an entry behind. A cleanup
    // lists the folders it removes from in the data folder while it runs;
    // this deletes what was left under that private name in those folders
    // (only this user's, never following a link, a folder reached through a
    // link not at all) and forgets the list (interrupted_removals.cpp).
    // Runs when the service is made.
    static void removeInterruptedRemovalLeftovers(const std::string& applicationSupport);

    // ---- review requests (review_requests.cpp) ----
    // Measures and judges each location again from scratch (validation, size,
    // links, repositories, what is in use, recent changes) and publishes them
    // as one files request titled `title`, preselecting only what is safe to
    // offer. Returns at once, changing nothing, while an analysis, another
    // preparation, a cleanup or an undo runs. Removes nothing. With
    // `appItems` (an uninstall, leftovers), each location is also judged by
    // the rule of its kind of app item (platform::appItemVerdict), here and
    // again right before it goes. A location's own consequence in
    // `consequences` (by the path as given) stands in for `consequence`, so
    // each item can say what it is.
    QCoro::Task<> prepareFileReview(std::vector<std::string> urls, std::string title, std::string consequence,
                                    bool appItems = false, std::map<std::string, std::string> consequences = {});
    // Publishes findings of the current report as they are, with the caller's
    // selection; nothing while an analysis, a preparation or a cleanup runs.
    void review(std::vector<StorageFinding> findings, std::string title, std::set<std::string> selection);
    // Publishes "Limpeza recomendada" from the cleanup plan of the published
    // report; nothing when the plan recommends nothing or the service is busy.
    void reviewRecommended();
    // Whether a finding of a prepared review starts selected: it is
    // reviewable, was not changed in the last hour, and is neither at or
    // below one of `neverClean` nor holding one,
    // wherever either really lies (links resolved, bind mounts seen through).
    // Touches the disk.
    static bool startsSelected(const StorageFinding& finding, const std::vector<std::string>& neverClean);
    // Why it does not, in the words the review shows; nothing when it does.
    static std::optional<std::string> untickedReason(const StorageFinding& finding,
                                                     const std::vector<std::string>& neverClean);
    // Why a review of `url`, measured as `measurement`, would not start with
    // it ticked: the review's own judgement (the safety gate, links,
    // measurement, repositories, a change within the hour before `now`, data
    // of an installed Flatpak, never-clean folders), made before any review
    // is asked for. What is in use is known only when the review is made, so
    // it is not looked at. Nothing when the review would tick it. Touches the
    // disk; throws platform::PlatformError when no home folder is known.
    // `linuxRoots` are the scan's, read once for all its leftovers.
    static std::optional<std::string> reviewHoldback(const std::string& url,
                                                     const StorageMeasurement& measurement,
                                                     platform::Date now, const SafetyGuard::Context& safety,
                                                     const std::vector<std::string>& neverClean,
                                                     const platform::LinuxAppRoots& linuxRoots);

    // ---- duplicate files (duplicate_files.cpp) ----
    // The desktop's download, video, music, picture and public-share folders
    // of `home` (LargeFileWalk::userFolders), in that order.
    static std::vector<std::string> defaultDuplicateRoots(const std::string& home);
    // How a text names those of them this home has ("Downloads", "Vídeos", ...).
    // Reads user-dirs.dirs and looks at each folder.
    std::vector<std::string> defaultDuplicateFolderNames() const;
    // Hashes the files of `duplicateRoots` (or the default folders) that may
    // be copies of each other with the read worker and publishes their groups.
    // Nothing while a search, a cleanup or an undo runs. `resume` continues
    // the last search's read session. A search whose folders were changed
    // meanwhile publishes nothing.
    QCoro::Task<> analyzeDuplicates(bool resume);
    // The groups of identical files of a journal: same logical size and
    // hash, hard links counted once, newest copy first, at least two copies;
    // largest reclaimable first. A path with a read error is never grouped.
    static std::vector<DuplicateGroup> duplicateGroups(const ReadJournal& journal);
    // Marks one copy for removal or keeps it; refuses, with a message, to mark
    // the last copy of a group that is kept.
    void setDuplicateSelection(const platform::Uuid& groupID, const platform::Uuid& fileID, bool selected);
    // Marks every copy except the newest of each group; a group whose
    // newest copies tie (the same time to the nanosecond) is left as it is.
    void autoSelectDuplicatesKeepingNewest();
    std::int64_t selectedDuplicatesReclaimableBytes() const;
    // Prepares the review of the copies marked for removal, each with the
    // proof the cleanup checks before removing it (the group's hash and the
    // copies that stay). Refuses, with a message, while a group has every copy
    // marked. Removes nothing; always gives 0.
    QCoro::Task<std::int64_t> cleanSelectedDuplicates();
    // Gives each finding of a files request that is a copy in `groups` the
    // proof of its group, and drops from the selection every finding that got
    // none (a copy is never offered for removal without a kept copy to check).
    static void attachDuplicateProofs(CleanupRequest& request, const std::vector<DuplicateGroup>& groups);

    // ---- reviewed cleanup (reviewed_cleanup.cpp, cleanup_completion.cpp) ----
    // Removes the selected findings of a confirmed request, each verified
    // again right before it goes (side by side on the shared pool, off the main
    // thread), then forgets what was removed from the published lists and
    // records the run. Every selected finding ends in exactly one row.
    // Refused with a single "busy" row while an analysis, a preparation,
    // another cleanup or an undo runs. Never throws.
    QCoro::Task<CleanupOutcome> performReviewedCleanup(CleanupRequest request,
                                                       std::set<std::string> selection, RemovalMode mode);

    // ---- storage guardian (storage_guardian.cpp) ----
    // The never-clean folders or the idle days changed: every view derived
    // from the report's cleanup plan builds it again. The guardian sends it.
    Q_SIGNAL void cleanupPreferencesChanged();

    // ---- Docker removals of a reviewed cleanup and direct removals of developer
    //      resources (docker_removals.cpp, direct_removals.cpp) ----
    // The developer screen's removals without a review sheet. Each returns at
    // once, changing nothing, while an analysis, a preparation, a cleanup or
    // an undo runs, or when there is nothing to remove (a missing snapshots
    // folder only says so in lastStatusMessage). Otherwise it holds the
    // cleaning flag while the removal runs off the main thread, records one
    // activity with one row (success only when the removal was confirmed),
    // repeats the row's message in lastStatusMessage and then awaits a fresh
    // analysis. Nothing goes to the Trash, so nothing can be undone.
    QCoro::Task<> deleteUnavailableSimulators();
    // Nothing for a `udid` that is not a UUID; `name` is only shown.
    QCoro::Task<> deleteIOSSimulator(std::string udid, std::string name);
    // Deletes the saved boot snapshots of one virtual device; the device, its
    // apps and its data stay. `title` is only shown.
    QCoro::Task<> cleanAndroidAVDSnapshots(std::string avdURL, std::string title);
    // Deletes Claude Desktop's local virtual-machine bundles; its
    // conversations and settings stay.
    QCoro::Task<> deleteClaudeDesktopVM();

private:
    // The Docker part of a reviewed request (its images or build cache, or the
    // Docker recommendation of a files request) as result rows: the selected
    // images one after the other, then the build cache when "build-cache" is
    // selected. Each engine call runs off the main thread and re-checks the
    // engine against the reviewed inventory; nothing is thrown.
    QCoro::Task<std::vector<CleanupResultRow>> removeDockerObjects(CleanupRequest request,
                                                                   std::set<std::string> selection);
    QCoro::Task<std::vector<CleanupResultRow>> removeImages(std::vector<DockerImageCandidate> candidates,
                                                            DockerInventory inventory);
    QCoro::Task<std::vector<CleanupResultRow>> pruneBuildCache(DockerInventory inventory,
                                                               std::set<std::string> reviewedCaches);
    QFuture<CleanupResultRow> startImageRemoval(DockerImageCandidate image, DockerInventory inventory);
    QFuture<std::vector<CleanupResultRow>> startCachePrune(DockerInventory inventory,
                                                           std::set<std::string> reviewedCaches);

    // What a direct removal records, and its blocking work.
    struct DirectRemovalResult {
        bool success = false;
        std::string message;
        // What the removal measured gone; a tool's removal counts nothing.
        std::int64_t freedBytes = 0;
        // Set when the deletion stopped partway: what went stays gone.
        std::optional<PartialRemoval> partial = std::nullopt;
    };
    struct DirectRemoval {
        std::string rowID;
        std::string rowTitle;
        std::string activityTitle;
        std::string destination;
        std::string note;
        std::string progress;
        std::function<DirectRemovalResult()> work;  // runs on the pool
        std::set<std::string> removesFrom;          // folders the work removes entries of
    };
    // The skeleton every direct removal shares, from the busy flag to the fresh analysis.
    QCoro::Task<> runDirectRemoval(DirectRemoval removal);
    QFuture<DirectRemovalResult> startDirectRemoval(std::function<DirectRemovalResult()> work);

    // ---- installed apps, their leftovers and app updates ----
    // (installed_apps.cpp, app_reviews.cpp, app_update_check.cpp)
public:
    // A Library folder searched for the files of apps, relative to the home
    // folder, with what its children are shown as.
    struct LibraryLocation {
        std::string_view folder;
        std::string_view locationType;
        LeftoverKind kind = LeftoverKind::data;
        std::optional<LeftoverCaution> caution{};
    };
    // The eleven folders, in the order their children are matched and listed.
    static std::span<const LibraryLocation> libraryLeftoverLocations();

    // One child of a Library folder.
    struct LibraryEntry {
        std::string url;
        std::string nameLower;  // the last path component, lower-cased
        std::string locationType;
        LeftoverKind kind = LeftoverKind::data;
        std::optional<LeftoverCaution> caution{};
    };

    // Whether an app owns a Library child: its name is the app's identifier
    // or begins with the identifier and a dot ("com.example.editor.plist"),
    // or, for names of four characters or more, equals the app's name. All
    // three are lower-cased; an identifier that is not whole matches nothing.
    // Never a mere containment: "com.app" does not own "com.apple.x".
    static bool claimsLibraryEntry(std::string_view nameLower, std::string_view identifierLower,
                                   std::string_view appNameLower);
    // Whether a Library child belongs to another installed app rather than to
    // the one with `identifierLower`: an identifier of `installedLower` longer
    // than it claims the child by identifier. An entry claimed by several
    // installed identifiers belongs to the longest, so the uninstaller of
    // com.example.app never takes the files of com.example.app.beta.
    static bool ownedByLongerIdentifier(std::string_view nameLower, std::string_view identifierLower,
                                        const std::set<std::string>& installedLower);

    // The display name of an orphaned group: the last dot-separated piece
    // ("savedState" and "plist" endings skipped) with its first letter
    // upper-cased; a name without a dot is returned as it is.
    static std::string prettifyIdentifier(std::string_view name);

    struct AppsAndLeftovers {
        std::vector<InstalledApp> apps;             // largest total first
        std::vector<OrphanedLeftoverGroup> groups;  // largest total first
    };
    // Lists the .app bundles directly inside `applicationFolders` and the
    // children of the Library folders of `home`, measures them all with one
    // read-worker run (90 s, 4,000,000 entries) and matches them. Blocks the
    // calling thread; touches no service state; never fails (what cannot be
    // read contributes nothing). Apple's own bundles are recorded as
    // installed but neither measured nor listed.
    // Where installed bundles are looked for unless the context names other
    // folders: "/Applications" and the home folder's "Applications".
    static std::vector<std::string> applicationFolders(const std::vector<std::string>& configured,
                                                       const std::string& home);
    // `holdback`, when given, judges each leftover file as it is measured
    // (AppRelatedFile::reviewHoldback).
    using LeftoverHoldback = std::function<std::optional<std::string>(
        const std::string& url, const StorageMeasurement& measurement, const platform::LinuxAppRoots& linuxRoots)>;
    static AppsAndLeftovers scanAppsAndLeftoversOffMain(const std::string& home,
                                                        const std::vector<std::string>& applicationFolders,
                                                        const LeftoverHoldback& holdback = {});
    // Scans off the main thread and replaces `installedApps` and
    // `leftoverGroups` as a whole when it ends; never refused.
    QCoro::Task<> scanAppsAndLeftovers();

    // Hands the app's bundle and its selected Library files to the review
    // preparation under "Desinstalar <name>". Removes nothing: always false.
    QCoro::Task<bool> uninstallApp(InstalledApp app);
    // Hands every file of the selected leftover groups to the review
    // preparation under "Restos de aplicativos". Removes nothing: always 0.
    QCoro::Task<std::int64_t> cleanSelectedLeftovers();

    // What the app update check reaches outside the process.
    struct AppUpdateSources {
        QNetworkAccessManager* network = nullptr;  // every lookup and feed request
        std::string appStoreLookupBase;            // ends in "/"
        QThreadPool* pool = nullptr;               // where brew is waited for
        double brewTimeLimitSeconds = 120;
        int idleTimeoutMilliseconds = 4000;   // no byte received for this long ends a request
        int totalTimeoutMilliseconds = 5000;  // and so does this much time in all
        qint64 maxLookupBytes = 1 << 20;      // larger answers are dropped, not read
        qint64 maxFeedBytes = 4 << 20;
        platform::LinuxAppRoots linuxRoots{};  // the Flatpak installations asked
        DeviceRemoval::CommandRunner runTool{};
    };
    struct AppUpdateCheck {
        std::vector<UpdatableApp> updates{};
        // Why a Flatpak installation could not be asked, for the user; empty
        // when every one answered.
        std::string failure{};
    };
    // Finds the installed apps that have a newer version: Homebrew's outdated
    // casks (brew from SystemTools, with a time limit), then the first 12
    // apps from the App Store asked one by one, then the first 15 http(s)
    // update feeds, then the pending updates of each Flatpak installation.
    // One request at a time; every failure drops the entries it concerns,
    // and a failed Flatpak listing is also said, since nothing else would
    // tell it from "no update". Runs on the main thread's event loop without
    // blocking it; touches no service state.
    static QCoro::Task<AppUpdateCheck> checkAppUpdatesOffMain(std::vector<InstalledApp> installedApps,
                                                              AppUpdateSources sources);
    // Whether any source can be asked about these apps: Flatpak or Homebrew
    // installed, or an app from the store or with a web update feed.
    static bool anyAppUpdateSource(const std::vector<InstalledApp>& installedApps);
    // Runs the app scan first when `installedApps` is empty (publishing both
    // of its lists), then the check, and replaces `updatableApps`. Refused
    // while a check runs.
    QCoro::Task<> scanForAppUpdates();
    // Flips `isSkipped` of the first entry with this identifier; kept in memory only.
    void toggleSkipUpdate(const platform::Uuid& id);

private:
    QFuture<AppsAndLeftovers> startAppsScan();
    AppUpdateSources appUpdateSources();
    QPointer<QNetworkAccessManager> ownNetwork_;  // made on first use when none is given

private:
    friend class BusyGuard;
    void setBusyFlags(BusyFlags flags, bool on);

    void loadCleanupRecords();
    void saveCleanupActivities();
    void saveLastTrashReceipts();

    // What the engine's thread hands back: the report, or why there is none.
    using AnalysisOutcome = std::variant<StorageReport, std::string>;
    QFuture<AnalysisOutcome> startAnalysisEngine(std::shared_ptr<ReadInventory> inventory,
                                                 ScanControlRef control);
    void applyStorageReport(StorageReport report);
    // Nothing when the app has no data folder.
    std::optional<std::string> storageSnapshotFile() const;
    // The list of folders a running cleanup, direct removal or emptying of the
    // Trash removes from; kept until it ends. These operations exclude each
    // other, so one list serves them all.
    void recordRemovalFolders(const std::set<std::string>& folders) const;
    void forgetRemovalFolders() const;

    // What one Trash listing found, measured; `identities` holds each listed
    // item's entry (by path) for the emptying to check again.
    struct TrashListing {
        std::vector<TrashItem> items;
        std::optional<std::string> issue;
        std::map<std::string, FileIdentity> identities;
        // The folders that could not be read, as the issue names them.
        std::vector<std::string> unreadable;
    };
    static TrashListing scanTrashOffMain(const platform::Trash& trash);
    QFuture<TrashListing> startTrashListing();
    struct TrashRemoval {
        std::vector<TrashItem> items;
        std::map<std::string, FileIdentity> identities;
    };
    QFuture<std::vector<CleanupResultRow>> startTrashRemoval(TrashRemoval removal);
    struct UndoOutcome {
        std::vector<CleanupResultRow> rows;
        std::vector<TrashReceipt> kept;
        std::size_t rowsKept = 0;  // the rows some of whose receipts are kept
    };
    QFuture<UndoOutcome> startUndo(std::vector<TrashReceipt> receipts);
    bool markRestoredActivity(const std::vector<TrashReceipt>& restored);
    void insertActivity(CleanupActivity activity);

    QFuture<std::vector<LargeFileItem>> startLargeFileWalk();
    QCoro::Task<> mapFolder(std::string url, bool fresh, bool appendBreadcrumb);
    QFuture<DiskMapScanner::Result> startMapScan(std::string url, std::shared_ptr<ReadInventory> inventory,
                                                 ScanControlRef control);

    // A progress callback for a background read that publishes each report
    // through `setter` on the main thread.
    using ProgressSetter = void (DiskScannerService::*)(std::optional<ScanProgress>);
    ProgressCallback progressPublisher(ProgressSetter setter);

    // A prepared review, not yet published; none when refused or when the
    // service went away meanwhile. The busy flag is held while it runs.
    QCoro::Task<std::optional<CleanupRequest>> buildFileReview(
        std::vector<std::string> urls, std::string title, std::string consequence, bool appItems = false,
        std::map<std::string, std::string> consequences = {});
    // The examination's findings, or why there are none.
    using ReviewOutcome = std::variant<std::vector<StorageFinding>, std::string>;
    QFuture<ReviewOutcome> startReviewExamination(std::vector<std::string> urls, std::string consequence,
                                                  bool appItems, std::map<std::string, std::string> consequences);
    struct DuplicateSearchOutcome {
        std::vector<DuplicateGroup> groups;
        std::vector<std::string> issues;
        bool canResume = false;
    };
    QFuture<DuplicateSearchOutcome> startDuplicateSearch(std::shared_ptr<ReadInventory> inventory,
                                                         ScanControlRef control);

    // The reviewed cleanup's item work and its completion.
    struct CleanupItemResult {
        CleanupResultRow row;
        std::vector<TrashReceipt> receipts;
    };
    // `journal` (may be null) records each item as it ends.
    QFuture<std::vector<CleanupItemResult>> startCleanupItems(std::vector<StorageFinding> items,
                                                              RemovalMode mode, std::string title,
                                                              std::shared_ptr<CleanupJournal> journal,
                                                              bool appItems);
    void publishCleanupStep(std::size_t completed, std::size_t total, const std::string& title);
    // `activityID`: the identifier of the activity recorded, the journal's
    // when the run kept one (so a record left by an ending right after the
    // completion is not stored twice).
    CleanupOutcome completeReviewedCleanup(const CleanupRequest& request, RemovalMode mode,
                                           std::vector<CleanupResultRow> rows,
                                           std::vector<TrashReceipt> receipts, std::int64_t freeBefore,
                                           BusyGuard& busy, platform::Uuid activityID = platform::Uuid());
    // The record a files cleanup of the findings at `chosen` keeps while it
    // runs, in the data folder; null without one.
    std::shared_ptr<CleanupJournal> startCleanupJournal(const CleanupRequest& request, RemovalMode mode,
                                                        std::int64_t freeBefore,
                                                        const std::set<std::string>& chosen) const;
    // Stores the activity and the receipts of a cleanup the app ended in the
    // middle of, as its journal holds them, and deletes the journal. Runs
    // when the service is made, after the stored records are read.
    void recoverInterruptedCleanup();
    void pruneRemoved(const std::set<std::string>& removed);

    // Runs `work` on the service's pool; co_await the result on the main thread.
    template <class Work>
    auto runInBackground(Work&& work) {
        if (!context_.beforeBlockingWork) return tidvane::runInBackground(pool_, std::forward<Work>(work));
        return tidvane::runInBackground(
            pool_, [before = context_.beforeBlockingWork, work = std::forward<Work>(work)]() mutable {
                before();
                return work();
            });
    }

    ScannerContext context_;
    QThreadPool pool_;

    std::shared_ptr<ReadInventory> storageInventory_;
    // Where every read stores or drops its stop flag and the duplicate search
    // its read client, so that the change signals above follow.
    void setScanControl(ScanArea area, ScanControlRef control);
    void setDuplicateInventory(std::shared_ptr<ReadInventory> inventory);

    ScanControlRef analysisControl_;
    std::shared_ptr<ReadInventory> mapInventory_;
    ScanControlRef mapControl_;
    std::shared_ptr<ReadInventory> duplicateInventory_;
    ScanControlRef duplicateControl_;
    // The entries of the published trashItems, as listed.
    std::map<std::string, FileIdentity> listedTrashIdentities_;
    // What the last listing could not read: an emptying never reports those
    // as emptied.
    std::vector<std::string> listedTrashUnreadable_;

    // ---- startup agents, dropped and trashed apps, app updates
    //      (startup_agents.cpp, dropped_apps.cpp, app_update_install.cpp) ----
public:
    // Publishes a fresh listing of the startup items (StartupItems::list over
    // the context's startup folders) in startupAgents.
    QCoro::Task<> scanStartupAgents();
    // Pauses an item that starts or activates one that does not, then reads
    // its row again (StartupItems::setStarts, readAgain). A failure leaves
    // the row and says why; what the item cannot be switched by (a system
    // service, a masked or unread item, a service its timer starts) is
    // refused. Refused without a word while another action on the same file runs.
    QCoro::Task<> toggleLaunchAgent(StartupAgentItem item);
    // Moves the user's own autostart entry or unit file to the Trash through
    // the guarded removal; a unit that is enabled is disabled only once every
    // check of the removal has passed, right before the move, and a failed
    // disable keeps the file. What the item's rule refuses (its moveRefusal:
    // the machine's entries and services, a mask, a service an enabled timer
    // starts) is refused, and that rule is read again right before the move.
    QCoro::Task<> removeStartupAgentToTrash(StartupAgentItem item);

    // The files and folders in six places of `home`/Library that belong to
    // the app with `bundleID` and `appName`, each measured (4,000,000
    // entries, 45 s), largest first. A name belongs to the app when it is the
    // identifier or begins with the identifier and a dot, or (for names of at
    // least four characters) is exactly the app's name; case is ignored.
    // Blocks for the measurements; safe on any thread.
    // A name that a longer identifier of `installedIdentifiers` (lower-cased)
    // claims is that app's, not this one's.
    static std::vector<AppRelatedFile> findRelatedLibraryFilesForApp(
        const std::string& bundleID, const std::string& appName, const std::string& home,
        const std::set<std::string>& installedIdentifiers = {});
    // Turns a dropped .app bundle into an installed app at the top of
    // installedApps, with its size and Library remains; the id of the app to
    // select, which is the listed one when the bundle is already there.
    // Nothing, with a message, for anything that is not an .app.
    QCoro::Task<std::optional<platform::Uuid>> inspectDroppedApp(std::string url);
    // Replaces trashedAppAlerts with the apps lying in the Trash whose files
    // remain in the Library, unless a bundle with the same identifier lies in
    // the application folders right now. Awaited at the end of every Trash listing.
    QCoro::Task<> checkTrashedAppsForLeftovers();
    // Opens the review of a trashed app's remains; removes nothing.
    QCoro::Task<> cleanTrashedAppLeftovers(TrashedAppAlert alert);

    // Whether Homebrew may be handed `token` as a cask name.
    static bool isValidCaskToken(std::string_view token);
    // How long one Homebrew upgrade may run before it is stopped and failed.
    static constexpr double homebrewUpgradeSeconds = 30 * 60;
    // Hands one update to where it came from: Homebrew upgrades it and the
    // entry leaves the list on success; the App Store page, an https package
    // link or the app itself is opened otherwise. The app's id is in
    // updatingAppIDs meanwhile.
    QCoro::Task<> installAppUpdate(UpdatableApp app);
    // installAppUpdate for every update not skipped, one after the other.
    QCoro::Task<> installAllAppUpdates();

private:
    struct StartupChange {
        std::optional<std::string> error;
        std::optional<StartupAgentItem> now;  // the item read again after the change
    };
    QFuture<StartupChange> startStartupChange(StartupAgentItem item, bool starts);
    struct AgentRemoval {
        bool disabled = false;
        std::optional<std::string> error;
    };
    QFuture<AgentRemoval> startAgentRemoval(StartupAgentItem item);
    QFuture<std::vector<StartupAgentItem>> startStartupAgentListing();
    QFuture<InstalledApp> startDroppedAppInspection(std::string url);
    QFuture<std::vector<TrashedAppAlert>> startTrashedAppCheck(std::vector<TrashItem> items);
    // The id of the listed app whose bundle is at this standardized path.
    std::optional<platform::Uuid> listedAppAt(const std::string& standardizedBundle) const;
    QFuture<bool> startHomebrewUpgrade(std::string executable, std::string token);
    QFuture<FlatpakTool::UpdateResult> startFlatpakUpdate(std::string deployment);
    // The listed item `id` becomes `now` (keeping its id), its row signalled when it changed.
    void setAgentRead(const platform::Uuid& id, StartupAgentItem now);

    // Startup item files with a change or a removal running.
    std::set<std::string> startupItemsInFlight_;
    // Stops the systemctl and Homebrew commands when the service goes away.
    ScanControlRef toolControl_ = std::make_shared<ScanControl>();
};

}  // namespace tidvane
