#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/development_resource.h"
#include "model/storage_finding.h"
#include "platform/date.h"
#include "platform/scan_control.h"
#include "readclient/read_context.h"
#include "readclient/read_process.h"
#include "readcore/read_journal.h"
#include "readcore/read_request.h"

namespace tidvane {

class SummaryReader;
struct ReadRequest;
struct SummaryRecord;

using ProgressCallback = std::function<void(const ScanProgress&)>;

// What one record of a summary run says of its path: the measurement every
// summary of a session holds.
StorageMeasurement measurementOf(const SummaryRecord& record);

// One read session of the app: a private folder, one journal that grows over
// the session and the state folded from it, the size summaries measured so
// far, and what is needed to continue an interrupted read later.
//
// Shared (std::shared_ptr) between a running task and its owner; the folder is
// removed when the last owner lets go, unless a worker of this session could
// not be stopped (keepFiles), in which case its files stay for the start-up
// cleanup.
//
// collect() and summarize() serialize on the session and block the calling
// thread. The other members take no lock: call them only while no read runs on
// this session, from one thread at a time.
//
// The session's folder, its journal and the measurements taken from them are
// in read_inventory.cpp; the journal runs of collect() in
// read_inventory_collect.cpp; the summary runs in read_inventory_summaries.cpp.
class ReadInventory {
    struct Token {};

public:
    static std::shared_ptr<ReadInventory> create(ReadContext context = {});
    ReadInventory(Token, ReadContext context);
    ~ReadInventory();
    ReadInventory(const ReadInventory&) = delete;
    ReadInventory& operator=(const ReadInventory&) = delete;

    // The worker executable to run: next to this program's executable, or in
    // ../libexec/tidvane/ beside it; a program of the build tree also finds
    // the one the build made, and only there does TIDVANE_READ_WORKER (an
    // absolute path) replace the search. Nothing when the chosen file is not
    // executable.
    static std::optional<std::string> workerURL();

    // Journal-mode read of several roots, all in one worker run (each root
    // within its own time, all within the call's time and entry budgets),
    // into the session's one journal. Never fails: problems are error texts
    // in the returned state, keyed by path.
    ReadJournal collect(const std::vector<std::string>& roots, ReadMode mode, const ReadBudget& budget,
                        const ScanControl& control, const ProgressCallback& progress = {});
    ReadJournal collect(const std::vector<std::string>& roots, ReadMode mode, double secondsPerRoot,
                        double totalSeconds, std::int64_t maxEntries, const ScanControl& control,
                        const ProgressCallback& progress = {}) {
        return collect(roots, mode, ReadBudget{secondsPerRoot, totalSeconds, maxEntries}, control, progress);
    }

    // Sizes of several locations with one summary-mode worker run. Returns
    // every summary of the session, keyed by standardized path. Never fails:
    // problems become partial measurements.
    std::map<std::string, StorageMeasurement> summarize(const std::vector<std::string>& locations,
                                                        const ReadBudget& budget, const ScanControl& control,
                                                        const ProgressCallback& progress = {});
    std::map<std::string, StorageMeasurement> summarize(const std::vector<std::string>& locations,
                                                        double secondsPerRoot, double totalSeconds,
                                                        std::int64_t maxEntries, const ScanControl& control,
                                                        const ProgressCallback& progress = {}) {
        return summarize(locations, ReadBudget{secondsPerRoot, totalSeconds, maxEntries}, control, progress);
    }

    // The size of one path from what the session already knows; never starts a worker.
    StorageMeasurement measurement(const std::string& path);
    // The same from the journal state alone, counting each identity in `seen` once.
    StorageMeasurement measurement(const std::string& path,
                                   std::unordered_set<FileIdentity>& seen) const;

    bool canResume() const;

    const ReadContext& context() const { return context_; }
    const std::string& directory() const { return directory_; }
    platform::Date createdAt() const { return createdAt_; }
    const ReadJournal& state() const { return state_; }
    const std::set<std::string>& interrupted() const { return interrupted_; }
    bool keepFiles() const { return keepFiles_; }
    std::optional<ReadMode> readMode() const { return readMode_; }
    const std::map<std::string, StorageMeasurement>& summaries() const { return summaries_; }
    std::int64_t summaryEntries() const { return summaryEntries_; }
    const std::set<std::string>& summaryInterrupted() const { return summaryInterrupted_; }
    // The links the summary runs noted (SummaryRecord::notedLinks), of every run.
    const std::set<std::string>& notedLinks() const { return notedLinks_; }
    // The same, sorted, when the complete summaries together read every
    // folder in `folder` (the links right in it, which no run notes, added);
    // nothing when one of its folders was not read whole (never measured, a
    // budget reached, a folder unreadable or on another volume), so a link
    // there is unknown. Lists `folder` now.
    std::optional<std::vector<std::string>> notedLinksThroughout(const std::string& folder) const;

    // Kept here for the analysis engine, which reads and writes them itself.
    std::shared_ptr<ReadInventory> repositoryDiscovery;
    std::map<std::string, DevelopmentResource> worktreeAssessments;
    bool gitChecksPending = false;

private:
    struct Root;
    // A root of one collect() and its place among the call's roots.
    struct IndexedRoot {
        const Root* root;
        std::size_t index;
    };
    // What every root of one collect() shares.
    struct Run {
        const std::string& worker;
        ReadMode mode;
        double secondsPerRoot;
        std::int64_t maxEntries;
        const ScanControl& control;
        const ProgressCallback& progress;
        std::int64_t rootCount;
    };

    // The worker this session runs: the context's choice, else workerURL().
    std::optional<std::string> worker() const;
    // Writes `request` into the session's folder as `name`, whole or not at
    // all, and returns its path. Throws when the folder is missing or the write fails.
    std::string writeRequest(const std::string& name, const ReadRequest& request) const;
    ReadProcessResult runWorker(const std::string& worker, const std::string& requestPath, double timeoutSeconds,
                                const ScanControl& control, const std::function<void()>& tick) const;

    std::vector<std::vector<IndexedRoot>> batches(const std::vector<Root>& kept,
                                                  std::chrono::steady_clock::time_point start, double totalSeconds,
                                                  const ScanControl& control);
    // Reads the roots of `batch` with one worker run of `seconds`. False when
    // the worker could not be stopped: no further root may be read.
    bool collectRoots(const Run& run, const std::vector<IndexedRoot>& batch, double seconds);
    bool isComplete(const std::string& root) const;
    std::string sessionFile(const std::string& name) const;
    std::string journalPath();
    void cutTornLine(const std::string& journal);
    void takeReaderState();
    void recordRootError(const std::string& root, const std::string& message);
    void forgetRootErrors(const std::string& root);
    void rebuildChildren();
    // The standardized locations, without repeats, that have no complete summary yet.
    std::vector<std::string> unmeasured(const std::vector<std::string>& locations) const;
    // Folds what one summary run reported for `pending` into the session.
    void takeSummaries(const SummaryReader& reader, const std::vector<std::string>& pending);
    void markSummariesPartial(const std::vector<std::string>& paths,
                              const std::function<std::string(const std::string&)>& message);

    const ReadContext context_;
    std::string directory_;    // empty when the folder could not be made
    std::string folderError_;  // why not
    platform::Date createdAt_;
    std::mutex operation_;

    std::optional<std::string> journal_;
    std::unique_ptr<JournalReader> reader_;
    ReadJournal state_;
    // Errors this client records for roots whose worker failed (could not
    // start, ended with an error, could not be stopped). They are not in the
    // journal, so they are laid over every state taken from it until that
    // root is read again.
    std::map<std::string, std::string> rootErrors_;
    std::set<std::string> interrupted_;
    bool keepFiles_ = false;
    std::optional<ReadMode> readMode_;
    // The entries of state_ by parent folder, without the vanished ones
    // (ReadJournal::vanished). It points into state_.entries, so
    // it is emptied whenever state_ is replaced and rebuilt at the end of collect().
    std::unordered_map<std::string, std::vector<const ReadEntry*>> childrenByParent_;
    std::unordered_map<std::string, StorageMeasurement> measurementCache_;
    std::map<std::string, StorageMeasurement> summaries_;
    std::int64_t summaryEntries_ = 0;
    std::set<std::string> summaryInterrupted_;
    std::set<std::string> notedLinks_;
};

}  // namespace tidvane
