#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "readcore/read_entry.h"
#include "readcore/read_journal.h"
#include "readcore/read_request.h"

namespace tidvane {

// The journal could not be opened, read, cut, positioned or written: the run fails.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// What a journal-mode run reads the world through; tests replace the parts
// the real system cannot be made to show (cloud-only files, a clock that
// reaches the deadline at a chosen moment). Duplicate hashing calls
// readEntry and now from several threads at once: both must be thread-safe.
struct JournalWalkOptions {
    EntryReader readEntry = readEntryAt;
    std::function<SteadyTime()> now = [] { return std::chrono::steady_clock::now(); };
    // Threads that hash duplicate candidates side by side; absent: the
    // processors this process may run on, at most 8.
    std::optional<std::int64_t> hashingThreads;
    // Threads that list folders ahead of the walk in modes "largeFiles",
    // "hash" and the plain walk (the walk's own thread among them); absent:
    // the processors this process may run on, at most 8. One lists every
    // folder on the walk's thread.
    std::optional<std::int64_t> walkingThreads;
};

// The items one journal-mode run shares between its steps: the journal with
// its output buffer, the live state (events are applied to it as they enter
// the buffer), the deadline and the entry budget.
//
// Construction opens the journal (created 0600 when missing; refused when it
// is not a regular file, is reached through a link, or holds something whose
// first line is not a journal line), replays it, cuts a torn last line and
// positions at its end; it throws JournalError when any of that fails. When
// the deadline passes during the replay the run is not ready(): it must end
// without writing anything. Destruction flushes once more and closes, ignoring failures, so
// a failed run still leaves the lines it had produced.
class JournalRun {
public:
    JournalRun(const ReadRequest& request, JournalWalkOptions options);
    ~JournalRun();
    JournalRun(const JournalRun&) = delete;
    JournalRun& operator=(const JournalRun&) = delete;

    // The journal was replayed whole before the deadline and is ready for appending.
    bool ready() const { return ready_; }
    const ReadRequest& request() const { return request_; }
    ReadJournal& state() { return state_; }

    // Starts the walk of `root` (standard form), the request's root or one
    // of its roots: from now on the deadline is the run's or the root's own
    // (rootSeconds from now), whichever comes first, and in a run of several
    // roots every line names this one. The entry budget stays the run's.
    void beginRoot(const std::string& root);
    const std::string& root() const { return root_; }

    // The journal held entries when the run began, or an earlier root of this
    // run holds this one or lies inside it: only then can the state know an
    // entry this root's walk did not write itself.
    bool resumed() const { return resumed_ || overlapsEarlierRoot_; }
    // A line of the journal did not decode: what it said is lost, so the
    // state may lack an entry or a listing that an earlier run wrote.
    bool replayedInvalidRecord() const { return replayedInvalidRecord_; }

    // Appends the event's line to the buffer, applies the event to the state,
    // and writes the buffer out at 128 KiB, or after 64 events once 0.1 s
    // have passed since the last write. Throws on an encoding or write failure.
    void emit(ReadEvent event);
    void emit(EventKind kind, const std::string& path, std::optional<std::string> message = std::nullopt);
    // Writes the "entry" event of `entry` at its own path like emit, but
    // leaves the state as it is: for an entry nothing later in the run reads.
    void emitEntryWithoutState(const ReadEntry& entry);

    // pastDeadline, budgetSpent and the readEntry calls are safe from several
    // threads at once, also while one thread emits: they read only what emit
    // never changes (countMember must not run meanwhile).
    bool pastDeadline() const { return options_.now() >= rootDeadline_; }
    // The run's own deadline, whatever the root's.
    bool pastRunDeadline() const { return options_.now() >= deadline_; }
    bool budgetSpent() const { return budgetCount_ >= request_.maxEntries; }
    // A folder member found new or changed.
    void countMember() { ++budgetCount_; }

    std::optional<ReadEntry> readEntry(const std::string& path) const {
        return tidvane::readEntry(options_.readEntry, path, request_.sensitiveNames);
    }
    std::optional<ReadEntry> readEntryAt(int folder, const char* name, std::string path) const {
        return options_.readEntry(folder, name, std::move(path), request_.sensitiveNames);
    }
    std::optional<ReadEntry> readEntryWithoutNames(const std::string& path) const {
        return tidvane::readEntry(options_.readEntry, path, {});
    }
    const JournalWalkOptions& options() const { return options_; }

private:
    void openJournal();
    bool replay();
    void refuseForeignFile();
    void append(const ReadEvent& event);
    void flushWhenDue();
    void flush();
    void cutTornTail();
    [[noreturn]] void fail(const char* action, int error) const;

    const ReadRequest& request_;
    JournalWalkOptions options_;
    ReadJournal state_;
    bool resumed_ = false;
    bool replayedInvalidRecord_ = false;
    bool ready_ = false;
    std::optional<bool> firstLineIsRecord_;
    platform::UniqueFd journal_;
    std::string buffer_;
    std::int64_t eventsSinceFlush_ = 0;
    SteadyTime lastFlush_;
    SteadyTime deadline_;
    SteadyTime rootDeadline_;
    std::int64_t budgetCount_ = 0;
    std::string root_;
    bool namesRoots_ = false;  // the request asked for `roots`: lines name theirs
    std::vector<std::string> walkedRoots_;
    bool overlapsEarlierRoot_ = false;
};

}  // namespace tidvane
