#pragma once

// The record of a cleanup while it runs. The activity and the restore
// receipts are stored when the run completes; an app ended before that (a
// logout, a crash, SIGKILL) would leave items in the Trash that nothing
// records and Undo cannot find. So the run writes its activity as it began
// and then each finished item with its receipts, one line each, flushed to
// the disk right after the item ends; the next start stores what such a
// record holds.
//
// File layout: the first line is the activity (a JSON list of one, without
// rows); each further line is the JSON list of one row, a tab, and the JSON
// list of that row's receipts. Compact JSON holds no raw tab or line feed.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/cleanup_records.h"
#include "platform/file_ops.h"
#include "platform/uuid.h"

namespace tidvane {

class CleanupJournal {
public:
    // Starts a new record at `path` (replacing one left there) with
    // `activity`, its rows left out. When the file cannot be written the run
    // goes on unrecorded, as it would without a data folder.
    CleanupJournal(std::string path, const CleanupActivity& activity);
    // Syncs what was written and stops the syncing thread; the record stays
    // (a run that ended before its completion leaves it for the next start).
    ~CleanupJournal();
    CleanupJournal(const CleanupJournal&) = delete;
    CleanupJournal& operator=(const CleanupJournal&) = delete;

    // Appends one finished item. The line is on the disk with the next
    // sync, which covers every line written before it and which finish()
    // waits for; the syncs run on a thread of the record's own, so no item
    // waits for the disk. Thread-safe: the items of a run end on several
    // threads.
    void record(const CleanupResultRow& row, const std::vector<TrashReceipt>& receipts);

    // The identifier of the activity recorded.
    const platform::Uuid& id() const { return id_; }

    // Deletes the record: the run stored its activity itself.
    void finish();

    // What a run ended early left at `path`: its activity with the rows
    // recorded (an unfinished last line is left out) and their receipts.
    // Nothing when there is no readable record.
    struct Left {
        CleanupActivity activity;
        std::vector<TrashReceipt> receipts;
    };
    static std::optional<Left> read(const std::string& path);

private:
    void syncWhileRunning();
    // Until no line is left unsynced, on the calling thread; with mutex_ held.
    void syncAll(std::unique_lock<std::mutex>& lock);
    // Syncs what is left and ends the syncing thread.
    void stopSyncing();

    std::mutex mutex_;
    std::condition_variable syncEnded_;     // syncing_ became false
    std::condition_variable linesWritten_;  // for the syncing thread: written_ grew, or stopping_
    std::uint64_t written_ = 0;  // lines written
    std::uint64_t synced_ = 0;   // of them, on the disk
    bool syncing_ = false;       // a sync runs outside the lock
    bool stopping_ = false;
    bool syncerRunning_ = false;  // else record() syncs itself
    std::string path_;
    platform::Uuid id_;
    platform::UniqueFd file_;
    std::thread syncer_;
};

}  // namespace tidvane
