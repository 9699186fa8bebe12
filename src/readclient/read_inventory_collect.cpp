// The journal runs of a session: one worker run for all the roots a call
// reads, appending to the session's one journal, which this client follows
// while it runs.
#include "readclient/read_inventory.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "model/protected_file_names.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "readclient/read_texts.h"
#include "readcore/json_line.h"
#include "readcore/read_request.h"

namespace tidvane {

namespace {

using Clock = std::chrono::steady_clock;

// The journal is followed in slices so that one tick stays short and memory bounded.
constexpr std::int64_t journalSliceBytes = 4 * 1024 * 1024;
// The worker is asked to stop this much before the runner would stop it.
constexpr double workerMargin = 0.2;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

struct ReadInventory::Root {
    std::string path;
    std::vector<std::string> priorities;  // the caller's paths at or under it, in the caller's order
};

namespace {

// The path itself, then each folder above it ("/" last for an absolute path):
// every path that contains it in the sense of ReadJournal::contains.
std::vector<std::string_view> containers(std::string_view path) {
    std::vector<std::string_view> result{path};
    while (path.size() > 1) {
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos) break;
        path = path.substr(0, slash == 0 ? 1 : slash);
        result.push_back(path);
    }
    return result;
}

// The outermost of the given paths, in the order in which the caller first
// mentions them or something inside them, each with the given paths it holds.
template <typename Root>
std::vector<Root> outermostRoots(const std::vector<std::string>& given) {
    std::vector<std::string> paths;
    paths.reserve(given.size());
    for (const auto& path : given) paths.push_back(platform::standardizePath(path));

    std::vector<std::string> distinct = paths;
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::unordered_set<std::string_view> kept;
    for (const auto& path : distinct) {
        const auto above = containers(path);
        if (std::none_of(above.begin(), above.end(), [&](std::string_view p) { return kept.contains(p); })) {
            kept.insert(path);
        }
    }

    // Walking the given paths in order meets each root at its first mention.
    std::vector<Root> roots;
    std::unordered_map<std::string_view, std::size_t> rootIndex;
    for (const auto& path : paths) {
        for (const auto container : containers(path)) {
            if (!kept.contains(container)) continue;
            auto [found, isNew] = rootIndex.try_emplace(container, roots.size());
            if (isNew) roots.push_back(Root{std::string(container), {}});
            roots[found->second].priorities.push_back(path);
            break;
        }
    }
    return roots;
}

}  // namespace

ReadJournal ReadInventory::collect(const std::vector<std::string>& roots, ReadMode mode,
                                   const ReadBudget& budget, const ScanControl& control,
                                   const ProgressCallback& progress) {
    std::lock_guard lock(operation_);
    if (keepFiles_ || (readMode_ && *readMode_ != mode)) {
        for (const auto& path : roots) state_.errors[path] = std::string(texts::sessionRefused);
        return state_;
    }
    readMode_ = mode;
    measurementCache_.clear();
    const auto start = Clock::now();
    const auto kept = outermostRoots<Root>(roots);

    const auto worker = this->worker();
    if (!worker) {
        // Nothing was read: the roots stay open to a later read once the
        // worker is back.
        for (const auto& root : kept) {
            recordRootError(root.path, std::string(texts::workerMissing));
            interrupted_.insert(root.path);
        }
    } else {
        const Run run{*worker, mode, budget.secondsPerRoot, budget.maxEntries, control, progress,
                      static_cast<std::int64_t>(kept.size())};
        for (const auto& batch : batches(kept, start, budget.totalSeconds, control)) {
            if (control.stopped() || secondsSince(start) >= budget.totalSeconds) {
                for (auto later = batch.front().index; later < kept.size(); ++later) {
                    interrupted_.insert(kept[later].path);
                }
                break;
            }
            const double remaining = budget.totalSeconds - secondsSince(start);
            const double seconds = batch.size() == 1 ? std::min(budget.secondsPerRoot, remaining) : remaining;
            if (!collectRoots(run, batch, seconds)) {
                for (auto later = batch.front().index; later < kept.size(); ++later) {
                    interrupted_.insert(kept[later].path);
                }
                break;
            }
        }
    }
    rebuildChildren();
    return state_;
}

// The roots still to read, as worker runs: every root one run of them all,
// except a root whose path is not UTF-8, which no request can carry beside
// others (its own run fails to start and says so, leaving the rest read).
// Complete roots are dropped here, without a run; with the time spent or a
// stop asked for, none is dropped: they all stay to be read later.
std::vector<std::vector<ReadInventory::IndexedRoot>> ReadInventory::batches(const std::vector<Root>& kept,
                                                                           Clock::time_point start,
                                                                           double totalSeconds,
                                                                           const ScanControl& control) {
    std::vector<std::vector<IndexedRoot>> result;
    std::optional<std::size_t> shared;
    for (std::size_t index = 0; index < kept.size(); ++index) {
        const Root& root = kept[index];
        if (control.stopped() || secondsSince(start) >= totalSeconds) {
            result.push_back({IndexedRoot{&root, index}});
            continue;
        }
        if (isComplete(root.path)) {
            interrupted_.erase(root.path);
            continue;
        }
        if (!json_line::isValidUtf8(root.path)) {
            result.push_back({IndexedRoot{&root, index}});
        } else if (shared) {
            result[*shared].push_back(IndexedRoot{&root, index});
        } else {
            shared = result.size();
            result.push_back({IndexedRoot{&root, index}});
        }
    }
    return result;
}

bool ReadInventory::isComplete(const std::string& root) const {
    if (!state_.entries.contains(root) || !state_.pending(root).empty()) return false;
    // An error above the root counts too: the invalid-record error sits on "/".
    const bool hasErrors = std::any_of(state_.errors.begin(), state_.errors.end(), [&](const auto& error) {
        return ReadJournal::contains(root, error.first) || ReadJournal::contains(error.first, root);
    });
    if (hasErrors) return false;
    // Only this mode finishes a root after a phase that follows the listing.
    return *readMode_ != ReadMode::duplicates || state_.finished.contains(root);
}

bool ReadInventory::collectRoots(const Run& run, const std::vector<IndexedRoot>& batch, double seconds) {
    const bool several = batch.size() > 1;
    const std::size_t lastIndex = batch.back().index;
    // The root being read: the one the last line read named, in a run of several.
    auto current = [&](const JournalReader& reader) -> const std::string& {
        if (several && reader.lastRoot()) {
            for (const IndexedRoot& root : batch) {
                if (root.root->path == *reader.lastRoot()) return root.root->path;
            }
        }
        return batch.front().root->path;
    };
    auto report = [&](const ReadJournal& known, const std::string& path, std::int64_t completedRoots) {
        if (!run.progress) return;
        run.progress(ScanProgress{path, static_cast<std::int64_t>(known.entries.size()), completedRoots,
                                  run.rootCount, std::nullopt});
    };
    // Roots before this run, and this run's roots it has finished so far.
    auto completed = [&](const ReadJournal& known) {
        auto count = static_cast<std::int64_t>(batch.front().index);
        for (const IndexedRoot& root : batch) count += known.finished.contains(root.root->path) ? 1 : 0;
        return count;
    };
    auto failToStart = [&](const std::exception& error) {
        for (const IndexedRoot& root : batch) {
            recordRootError(root.root->path, std::string(texts::startFailurePrefix) + error.what());
            interrupted_.insert(root.root->path);
        }
        report(state_, batch.back().root->path, static_cast<std::int64_t>(lastIndex + 1));
        return true;
    };

    std::string journal;
    std::string requestPath;
    try {
        journal = journalPath();
        ReadRequest request;
        request.root = batch.front().root->path;
        request.journal = journal;
        request.mode = run.mode;
        request.seconds = std::max(seconds - workerMargin, 0.0);
        request.maxEntries = run.maxEntries;
        request.sensitiveNames = protectedFileNames();
        for (const IndexedRoot& root : batch) {
            request.priorities.insert(request.priorities.end(), root.root->priorities.begin(),
                                      root.root->priorities.end());
        }
        if (several) {
            // One run for them all: its budgets are the call's, and each
            // root keeps its own time within them.
            request.roots.emplace();
            for (const IndexedRoot& root : batch) request.roots->push_back(root.root->path);
            request.rootSeconds = std::max(run.secondsPerRoot - workerMargin, 0.0);
        }
        requestPath = writeRequest("request.json", request);
    } catch (const std::exception& error) {
        return failToStart(error);
    }

    ReadProcessResult result;
    try {
        result = runWorker(run.worker, requestPath, seconds, run.control, [&] {
            reader_->update(journal, journalSliceBytes);
            report(reader_->state(), current(*reader_), completed(reader_->state()));
        });
    } catch (const ReadProcessError& error) {
        return failToStart(error);
    } catch (const platform::PlatformError& error) {
        return failToStart(error);
    }
    if (result.stillRunning) keepFiles_ = true;

    while (!reader_->update(journal, journalSliceBytes)) {
        if (run.control.stopped()) break;
        report(reader_->state(), current(*reader_), completed(reader_->state()));
    }
    if (!result.stillRunning) cutTornLine(journal);
    // The roots were read again: failures recorded for them earlier no longer stand.
    for (const IndexedRoot& root : batch) forgetRootErrors(root.root->path);
    takeReaderState();

    const bool endedByItself = !result.timedOut && !result.cancelled;
    for (const IndexedRoot& indexed : batch) {
        const std::string& root = indexed.root->path;
        const bool finished = state_.finished.contains(root);
        if (endedByItself && finished) {
            interrupted_.erase(root);
        } else {
            interrupted_.insert(root);
        }
        // A run of several roots that failed part way finished some of them.
        if (endedByItself && result.terminationStatus != 0 && (!several || !finished)) {
            recordRootError(root, std::string(texts::workerFailedPrefix) + root);
        }
        if (result.stillRunning) recordRootError(root, std::string(texts::workerStillEnding));
    }
    if (result.stillRunning) return false;
    report(state_, batch.back().root->path, static_cast<std::int64_t>(lastIndex + 1));
    return true;
}

std::string ReadInventory::journalPath() {
    if (!journal_) {
        journal_ = sessionFile(platform::Uuid().text() + ".jsonl");
        reader_ = std::make_unique<JournalReader>();
    }
    return *journal_;
}

// A worker that died in the middle of a write leaves half a line at the end
// of the journal. The next worker cuts it off before it appends, but this
// session's reader has already taken those bytes in and would glue the next
// worker's first line onto them. So while no worker runs, the client cuts the
// half line itself and folds the journal again with a fresh reader.
void ReadInventory::cutTornLine(const std::string& journal) {
    const platform::UniqueFd file(::open(journal.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file || !platform::cutTornLastLine(file.get()).cut) return;
    reader_ = std::make_unique<JournalReader>();
    while (!reader_->update(journal, journalSliceBytes)) {
    }
}

void ReadInventory::takeReaderState() {
    childrenByParent_.clear();  // it points into the state being replaced
    state_ = reader_->state();
    for (const auto& [path, message] : rootErrors_) state_.errors[path] = message;
    // The journal's own "/" error goes with the next event for "/" (the
    // entry of a root "/"), but a lost line stays lost.
    if (reader_->sawInvalidRecord()) {
        state_.errors.insert_or_assign("/", std::string(ReadJournal::invalidRecordMessage));
    }
}

void ReadInventory::recordRootError(const std::string& root, const std::string& message) {
    rootErrors_[root] = message;
    state_.errors[root] = message;
}

void ReadInventory::forgetRootErrors(const std::string& root) {
    std::erase_if(rootErrors_, [&](const auto& error) { return ReadJournal::contains(root, error.first); });
}

void ReadInventory::rebuildChildren() {
    childrenByParent_.clear();
    for (const auto& [path, entry] : state_.entries) {
        // A member gone since its folder was listed again adds nothing.
        if (path != "/" && !state_.vanished(path)) childrenByParent_[ReadJournal::parent(path)].push_back(&entry);
    }
}

}  // namespace tidvane
