// The summary runs of a session: one worker measures several locations at
// once and reports one size record for each.
#include "readclient/read_inventory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "model/protected_file_names.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "readclient/read_texts.h"
#include "readcore/read_request.h"
#include "readcore/summary_stream.h"

namespace tidvane {

namespace {

// The message becomes an issue of the measurement, so the caller sees why no sizes came back.
StorageMeasurement partialMeasurement(std::string message) {
    StorageMeasurement measurement;
    measurement.issues.push_back(std::move(message));
    return measurement;
}

bool marksPartialRead(const std::vector<std::string>& issues) {
    return std::any_of(issues.begin(), issues.end(),
                       [](const std::string& issue) { return issue.starts_with(texts::partialReadPrefix); });
}

}  // namespace

// A record with even one issue gives an incomplete measurement, which unmeasured() hands out again
// the next time the location is asked for.
StorageMeasurement measurementOf(const SummaryRecord& record) {
    StorageMeasurement measurement;
    measurement.allocatedBytes = record.allocated;
    measurement.logicalBytes = record.logical;
    measurement.complete = record.issues.empty();
    measurement.issues = record.issues;
    measurement.containsProtectedContent = record.containsProtected;
    measurement.containsSecrets = record.containsSecrets;
    measurement.freedBytes = record.freed;
    measurement.linkedOutside = LinkedFiles(record.linkedOutside);
    // Left unset when nothing stands in the way, so a value here always names a real obstacle.
    if (record.unremovable.obstacle != platform::RemovalObstacle::none) measurement.unremovable = record.unremovable;
    return measurement;
}

// Returns the measurements of the whole session, keyed by standardized path, not just those of the
// locations asked for. Failures don't throw past the worker run: they are stored as partial
// measurements. The lock is held to the end, so a summary and a collect never run at the same
// time.
std::map<std::string, StorageMeasurement> ReadInventory::summarize(const std::vector<std::string>& locations,
                                                                   const ReadBudget& budget,
                                                                   const ScanControl& control,
                                                                   const ProgressCallback& progress) {
    std::lock_guard lock(operation_);
    const std::vector<std::string> pending = unmeasured(locations);
    // Checked before the session's state, so locations already measured in full are still answered
    // when the session takes no more runs or the worker is missing.
    if (pending.empty()) return summaries_;

    // Set once a worker outlived its run; from then on no further worker is started here.
    if (keepFiles_) {
        markSummariesPartial(pending, [](const std::string&) { return std::string(texts::sessionRefused); });
        return summaries_;
    }
    const auto worker = this->worker();
    if (!worker) {
        markSummariesPartial(pending, [](const std::string&) { return std::string(texts::workerMissing); });
        return summaries_;
    }
    if (control.stopped()) {
        markSummariesPartial(pending, texts::partialRead);
        return summaries_;
    }

    // Every location of the run gets the same message and stays pending for a later call.
    auto failToStart = [&](const std::exception& error) {
        const std::string message = std::string(texts::startFailurePrefix) + error.what();
        markSummariesPartial(pending, [&](const std::string&) { return message; });
        return summaries_;
    };
    std::string output;
    std::string requestPath;
    try {
        // A fresh name for each run, so the reader below never meets records of an earlier one.
        output = sessionFile("summary-" + platform::Uuid().text() + ".jsonl");
        ReadRequest request;
        // The places to measure travel in targets; the root only spans them all.
        request.root = "/";
        request.journal = output;
        request.mode = ReadMode::summary;
        // Keeps the worker's time above zero even when the budget is zero or negative.
        request.seconds = std::max(budget.totalSeconds, 0.1);
        request.maxEntries = budget.maxEntries;
        request.sensitiveNames = protectedFileNames();
        request.targets = pending;
        request.rootSeconds = budget.secondsPerRoot;
        requestPath = writeRequest("summary-request.json", request);
    } catch (const std::exception& error) {
        return failToStart(error);
    }

    SummaryReader reader;
    // Progress counts on from the earlier runs: with 1000 entries before and 250 read so far, it
    // reports 1250. The total itself grows only in takeSummaries().
    const std::int64_t base = summaryEntries_;
    ReadProcessResult result;
    try {
        // The runner waits two seconds longer than the budget written in the request, so a worker
        // given 30 seconds is stopped at 32 and has time to end by itself and write its last
        // records.
        result = runWorker(*worker, requestPath, budget.totalSeconds + 2, control, [&] {
            reader.update(output);
            if (progress) {
                progress(ScanProgress{reader.currentPath(), base + reader.entries(), reader.finishedRoots(),
                                      reader.totalRoots(), std::nullopt});
            }
        });
    } catch (const ReadProcessError& error) {
        return failToStart(error);
    } catch (const platform::PlatformError& error) {
        return failToStart(error);
    }
    if (result.stillRunning) keepFiles_ = true;

    // Picks up what was written after the last tick. The exit status isn't consulted: records that
    // arrived count, and a location without one becomes partial.
    reader.update(output);
    takeSummaries(reader, pending);
    ::unlink(output.c_str());
    if (progress) {
        progress(ScanProgress{"", summaryEntries_, reader.totalRoots(), reader.totalRoots(), std::nullopt});
    }
    return summaries_;
}

// Keeps the order of first mention and drops repeats. Given "/a", "/b", "/a" with "/a" complete,
// the result is just "/b"; a location measured partially is listed again.
std::vector<std::string> ReadInventory::unmeasured(const std::vector<std::string>& locations) const {
    std::vector<std::string> pending;
    std::unordered_set<std::string> named;
    for (const auto& location : locations) {
        auto path = platform::standardizePath(location);
        // The set takes its own copy, which leaves path free to be moved into the result below.
        if (!named.insert(path).second) continue;
        const auto known = summaries_.find(path);
        if (known == summaries_.end() || !known->second.complete) pending.push_back(std::move(path));
    }
    return pending;
}

// Expects the reader to have read the output to its end, since a location without a record is
// taken as not measured and replaces whatever partial result it had.
void ReadInventory::takeSummaries(const SummaryReader& reader, const std::vector<std::string>& pending) {
    summaryEntries_ += reader.entries();
    for (const auto& path : pending) {
        const auto record = reader.records().find(path);
        if (record == reader.records().end()) {
            summaries_[path] = partialMeasurement(texts::partialRead(path));
            summaryInterrupted_.insert(path);
            continue;
        }
        summaries_[path] = measurementOf(record->second);
        notedLinks_.insert(record->second.notedLinks.begin(), record->second.notedLinks.end());
        // Issues of other kinds also leave the measurement incomplete, but don't count as an
        // interrupted read.
        if (marksPartialRead(record->second.issues)) {
            summaryInterrupted_.insert(path);
        } else {
            summaryInterrupted_.erase(path);
        }
    }
}

// The links noted so far, if the folder is known to be covered in full, otherwise nullopt. The
// folder counts as covered when it or a folder above it was measured completely, or when each of
// its direct subfolders was. The list holds the whole session's links, not just those inside the
// folder.
std::optional<std::vector<std::string>> ReadInventory::notedLinksThroughout(const std::string& folder) const {
    const std::string top = platform::standardizePath(folder);
    const auto readWhole = [&](const std::string& path) {
        // Climbs to the root: for "/a/b" it looks up "/a/b", "/a" and "/". The length test ends
        // the loop there.
        for (std::string at = path;; at = platform::parentPath(at)) {
            if (const auto summary = summaries_.find(at); summary != summaries_.end() && summary->second.complete)
                return true;
            if (at.size() <= 1) return false;
        }
    };
    if (readWhole(top)) return std::vector<std::string>(notedLinks_.begin(), notedLinks_.end());
    const auto names = platform::directoryNames(top);
    if (!names) return std::nullopt;
    // A copy, because links found by the listing below belong to this answer and not to the
    // session.
    std::set<std::string> links = notedLinks_;
    for (const auto& name : *names) {
        const std::string path = platform::appendPath(top, name);
        struct stat info {};
        // Uses lstat so that a link to a folder counts as a link and needs no measurement of its
        // target. An entry that can't be examined, such as one removed since the listing, makes
        // the whole answer unknown.
        if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) links.insert(path);
        if (S_ISDIR(info.st_mode) && !readWhole(path)) return std::nullopt;
    }
    return std::vector<std::string>(links.begin(), links.end());
}

void ReadInventory::markSummariesPartial(const std::vector<std::string>& paths,
                                         const std::function<std::string(const std::string&)>& message) {
    for (const auto& path : paths) {
        summaries_[path] = partialMeasurement(message(path));
        summaryInterrupted_.insert(path);
    }
}

}  // namespace tidvane
