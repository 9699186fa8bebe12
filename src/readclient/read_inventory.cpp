#include "readclient/read_inventory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "model/protected_file_names.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "readclient/read_process.h"
#include "readclient/read_texts.h"
#include "readcore/read_request.h"
#include "readcore/summary_stream.h"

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

// Writes a whole file under a temporary name in the same folder, then renames
// it into place, so the worker never reads half a request.
void writeAtomically(const std::string& path, const std::string& content) {
    std::string temporary = path + ".XXXXXX";
    platform::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) throw platform::PlatformError(platform::errnoDescription(errno));
    std::string_view rest = content;
    while (!rest.empty()) {
        const ssize_t written = ::write(file.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            throw platform::PlatformError(platform::errnoDescription(error));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw platform::PlatformError(platform::errnoDescription(error));
    }
}

StorageMeasurement partialMeasurement(std::string message) {
    StorageMeasurement measurement;
    measurement.issues.push_back(std::move(message));
    return measurement;
}

StorageMeasurement measurementOf(const SummaryRecord& record) {
    StorageMeasurement measurement;
    measurement.allocatedBytes = record.allocated;
    measurement.logicalBytes = record.logical;
    measurement.complete = record.issues.empty();
    measurement.issues = record.issues;
    measurement.containsProtectedContent = record.containsProtected;
    measurement.containsSecrets = record.containsSecrets;
    return measurement;
}

bool marksPartialRead(const std::vector<std::string>& issues) {
    return std::any_of(issues.begin(), issues.end(),
                       [](const std::string& issue) { return issue.starts_with(texts::partialReadPrefix); });
}

bool isVersionControlName(std::string_view name) {
    return name == ".git" || name == ".hg" || name == ".svn";
}

// Modes whose walk leaves members out (hidden names, packages, small files,
// folders it only marks as listed): their journals cannot give a whole size.
bool modeSkipsContent(const std::optional<std::string>& mode) {
    return mode && (*mode == "duplicates" || *mode == "largeFiles" || *mode == "repositories" ||
                    *mode == "artifacts");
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

std::shared_ptr<ReadInventory> ReadInventory::create() { return std::make_shared<ReadInventory>(Token{}); }

ReadInventory::ReadInventory(Token) : createdAt_(platform::now()) {
    try {
        directory_ = platform::makePrivateFolderNamed("Tidvane-read-" + platform::Uuid().text());
    } catch (const std::exception& error) {
        // Reads of this session will fail to start and say why.
        folderError_ = error.what();
    }
}

ReadInventory::~ReadInventory() {
    if (keepFiles_ || directory_.empty()) return;
    const platform::UniqueFd parent(
        ::open(platform::parentPath(directory_).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return;
    try {
        platform::removeTreeAt(parent.get(), platform::lastPathComponent(directory_));
    } catch (const std::exception&) {
        // Left for the start-up cleanup of old session folders.
    }
}

std::string ReadInventory::sessionFile(const std::string& name) const {
    if (directory_.empty()) throw platform::PlatformError(folderError_);
    return platform::appendPath(directory_, name);
}

// MARK: - Journal reads

ReadJournal ReadInventory::collect(const std::vector<std::string>& roots, const std::string& mode,
                                   double secondsPerRoot, double totalSeconds, std::int64_t maxEntries,
                                   const ScanControl& control, const ProgressCallback& progress) {
    std::lock_guard lock(operation_);
    if (keepFiles_ || (readMode_ && *readMode_ != mode)) {
        for (const auto& path : roots) state_.errors[path] = std::string(texts::sessionRefused);
        return state_;
    }
    readMode_ = mode;
    measurementCache_.clear();
    const auto start = Clock::now();
    const auto kept = outermostRoots<Root>(roots);

    const auto worker = workerURL();
    if (!worker) {
        // Nothing was read: the roots stay open to a later read once the
        // worker is back.
        for (const auto& root : kept) {
            recordRootError(root.path, std::string(texts::workerMissing));
            interrupted_.insert(root.path);
        }
    } else {
        const Run run{*worker, mode, maxEntries, control, progress, static_cast<std::int64_t>(kept.size())};
        for (std::size_t index = 0; index < kept.size(); ++index) {
            const Root& root = kept[index];
            if (control.stopped() || secondsSince(start) >= totalSeconds) {
                for (auto later = index; later < kept.size(); ++later) interrupted_.insert(kept[later].path);
                break;
            }
            if (isComplete(root.path)) {
                interrupted_.erase(root.path);
                continue;
            }
            const double budget = std::min(secondsPerRoot, totalSeconds - secondsSince(start));
            if (!collectRoot(run, root, static_cast<std::int64_t>(index), budget)) {
                for (auto later = index; later < kept.size(); ++later) interrupted_.insert(kept[later].path);
                break;
            }
        }
    }
    rebuildChildren();
    return state_;
}

bool ReadInventory::isComplete(const std::string& root) const {
    if (!state_.entries.contains(root) || !state_.pending(root).empty()) return false;
    // An error above the root counts too: the invalid-record error sits on "/".
    const bool hasErrors = std::any_of(state_.errors.begin(), state_.errors.end(), [&](const auto& error) {
        return ReadJournal::contains(root, error.first) || ReadJournal::contains(error.first, root);
    });
    if (hasErrors) return false;
    // Only this mode finishes a root after a phase that follows the listing.
    return *readMode_ != "duplicates" || state_.finished.contains(root);
}

bool ReadInventory::collectRoot(const Run& run, const Root& root, std::int64_t index, double budget) {
    auto report = [&](const ReadJournal& known, std::int64_t completedRoots) {
        if (!run.progress) return;
        run.progress(ScanProgress{root.path, static_cast<std::int64_t>(known.entries.size()), completedRoots,
                                  run.rootCount, std::nullopt});
    };
    auto failToStart = [&](const std::exception& error) {
        recordRootError(root.path, std::string(texts::startFailurePrefix) + error.what());
        interrupted_.insert(root.path);
        report(state_, index + 1);
        return true;
    };

    std::string journal;
    std::string requestPath;
    try {
        journal = journalPath();
        requestPath = sessionFile("request.json");
        ReadRequest request;
        request.root = root.path;
        request.journal = journal;
        request.mode = run.mode;
        request.seconds = std::max(budget - workerMargin, 0.0);
        request.maxEntries = run.maxEntries;
        request.sensitiveNames = protectedFileNames();
        request.priorities = root.priorities;
        writeAtomically(requestPath, encodeReadRequest(request));
    } catch (const std::exception& error) {
        return failToStart(error);
    }

    ReadProcessResult result;
    try {
        result = ReadProcess::run(run.worker, {requestPath}, budget, run.control, [&] {
            reader_->update(journal, journalSliceBytes);
            report(reader_->state(), index);
        });
    } catch (const ReadProcessError& error) {
        return failToStart(error);
    } catch (const platform::PlatformError& error) {
        return failToStart(error);
    }
    if (result.stillRunning) keepFiles_ = true;

    while (!reader_->update(journal, journalSliceBytes)) {
        if (run.control.stopped()) break;
        report(reader_->state(), index);
    }
    if (!result.stillRunning) cutTornLine(journal);
    // The root was read again: failures recorded for it earlier no longer stand.
    forgetRootErrors(root.path);
    takeReaderState();

    const bool endedByItself = !result.timedOut && !result.cancelled;
    if (endedByItself && state_.finished.contains(root.path)) {
        interrupted_.erase(root.path);
    } else {
        interrupted_.insert(root.path);
    }
    if (endedByItself && result.terminationStatus != 0) {
        recordRootError(root.path, std::string(texts::workerFailedPrefix) + root.path);
    }
    if (result.stillRunning) {
        recordRootError(root.path, std::string(texts::workerStillEnding));
        return false;
    }
    report(state_, index + 1);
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
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || status.st_size == 0) return;

    constexpr off_t chunkSize = 64 * 1024;
    std::string chunk;
    off_t end = status.st_size;
    off_t cut = 0;
    bool torn = true;
    while (end > 0) {
        const off_t begin = std::max<off_t>(end - chunkSize, 0);
        chunk.resize(static_cast<std::size_t>(end - begin));
        if (::pread(file.get(), chunk.data(), chunk.size(), begin) != static_cast<ssize_t>(chunk.size())) return;
        if (const auto newline = chunk.rfind('\n'); newline != std::string::npos) {
            cut = begin + static_cast<off_t>(newline) + 1;
            torn = cut != status.st_size;
            break;
        }
        end = begin;
    }
    if (!torn || ::ftruncate(file.get(), cut) != 0) return;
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

bool ReadInventory::canResume() const {
    return !interrupted_.empty() || !state_.errors.empty() || !summaryInterrupted_.empty() ||
           gitChecksPending || (repositoryDiscovery && repositoryDiscovery->canResume());
}

// MARK: - Size summaries

std::map<std::string, StorageMeasurement> ReadInventory::summarize(
    const std::vector<std::string>& locations, double secondsPerRoot, double totalSeconds,
    std::int64_t maxEntries, const ScanControl& control, const ProgressCallback& progress) {
    std::lock_guard lock(operation_);
    std::vector<std::string> pending;
    std::unordered_set<std::string> named;
    for (const auto& location : locations) {
        auto path = platform::standardizePath(location);
        if (!named.insert(path).second) continue;
        const auto known = summaries_.find(path);
        if (known == summaries_.end() || !known->second.complete) pending.push_back(std::move(path));
    }
    if (pending.empty()) return summaries_;

    if (keepFiles_) {
        markSummariesPartial(pending, [](const std::string&) { return std::string(texts::sessionRefused); });
        return summaries_;
    }
    const auto worker = workerURL();
    if (!worker) {
        markSummariesPartial(pending, [](const std::string&) { return std::string(texts::workerMissing); });
        return summaries_;
    }
    if (control.stopped()) {
        markSummariesPartial(pending, texts::partialRead);
        return summaries_;
    }

    auto failToStart = [&](const std::exception& error) {
        const std::string message = std::string(texts::startFailurePrefix) + error.what();
        markSummariesPartial(pending, [&](const std::string&) { return message; });
        return summaries_;
    };
    std::string output;
    std::string requestPath;
    try {
        output = sessionFile("summary-" + platform::Uuid().text() + ".jsonl");
        requestPath = sessionFile("summary-request.json");
        ReadRequest request;
        request.root = "/";
        request.journal = output;
        request.mode = "summary";
        request.seconds = std::max(totalSeconds, 0.1);
        request.maxEntries = maxEntries;
        request.sensitiveNames = protectedFileNames();
        request.targets = pending;
        request.rootSeconds = secondsPerRoot;
        writeAtomically(requestPath, encodeReadRequest(request));
    } catch (const std::exception& error) {
        return failToStart(error);
    }

    SummaryReader reader;
    const std::int64_t base = summaryEntries_;
    ReadProcessResult result;
    try {
        result = ReadProcess::run(*worker, {requestPath}, totalSeconds + 2, control, [&] {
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

    reader.update(output);
    summaryEntries_ += reader.entries();
    for (const auto& path : pending) {
        const auto record = reader.records().find(path);
        if (record == reader.records().end()) {
            summaries_[path] = partialMeasurement(texts::partialRead(path));
            summaryInterrupted_.insert(path);
            continue;
        }
        summaries_[path] = measurementOf(record->second);
        if (marksPartialRead(record->second.issues)) {
            summaryInterrupted_.insert(path);
        } else {
            summaryInterrupted_.erase(path);
        }
    }
    ::unlink(output.c_str());
    if (progress) {
        progress(ScanProgress{"", summaryEntries_, reader.totalRoots(), reader.totalRoots(), std::nullopt});
    }
    return summaries_;
}

void ReadInventory::markSummariesPartial(const std::vector<std::string>& paths,
                                         const std::function<std::string(const std::string&)>& message) {
    for (const auto& path : paths) {
        summaries_[path] = partialMeasurement(message(path));
        summaryInterrupted_.insert(path);
    }
}

// MARK: - Measurements

StorageMeasurement ReadInventory::measurement(const std::string& path) {
    if (const auto summary = summaries_.find(platform::standardizePath(path)); summary != summaries_.end()) {
        return summary->second;
    }
    if (const auto cached = measurementCache_.find(path); cached != measurementCache_.end()) {
        return cached->second;
    }
    std::unordered_set<FileIdentity> seen;
    return measurementCache_[path] = measurement(path, seen);
}

StorageMeasurement ReadInventory::measurement(const std::string& path,
                                              std::unordered_set<FileIdentity>& seen) const {
    const std::string target = platform::standardizePath(path);
    StorageMeasurement result;
    bool pending = false;

    std::vector<const ReadEntry*> stack;
    auto own = state_.entries.find(target);
    if (own != state_.entries.end() && state_.vanished(target)) own = state_.entries.end();
    if (own != state_.entries.end()) stack.push_back(&own->second);
    while (!stack.empty()) {
        const ReadEntry& entry = *stack.back();
        stack.pop_back();
        const bool isDirectory = entry.kind == entry_kind::directory;
        if (isDirectory) {
            if (!pending) pending = !state_.listed.contains(entry.path);
            if (const auto children = childrenByParent_.find(entry.path); children != childrenByParent_.end()) {
                stack.insert(stack.end(), children->second.begin(), children->second.end());
            }
        }
        if (entry.sensitive) {
            result.containsProtectedContent = true;
            if (!isVersionControlName(ReadJournal::name(entry.path))) result.containsSecrets = true;
        }
        if (!isDirectory && entry.kind != entry_kind::file) continue;
        if (!seen.insert(FileIdentity{entry.device, entry.inode}).second) continue;
        result.allocatedBytes += entry.allocated;
        if (!isDirectory) result.logicalBytes += entry.logical;
    }

    for (const auto& [errorPath, message] : state_.errors) {
        if (ReadJournal::contains(target, errorPath) || ReadJournal::contains(errorPath, target)) {
            result.issues.push_back(message);
        }
    }
    std::sort(result.issues.begin(), result.issues.end());
    if (modeSkipsContent(readMode_)) result.issues.push_back(texts::selectiveRead(target));
    if (own == state_.entries.end() || pending) {
        result.issues.push_back(texts::partialRead(target));
        result.complete = false;
    } else {
        result.complete = result.issues.empty();
    }
    return result;
}

}  // namespace tidvane
