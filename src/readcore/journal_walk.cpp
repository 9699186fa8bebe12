#include "readcore/journal_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/unicode.h"
#include "readcore/duplicate_hashing.h"
#include "readcore/folder_opener.h"
#include "readcore/json_line.h"

namespace tidvane {
namespace {

bool isDiscovery(ReadMode mode) { return mode == ReadMode::repositories || mode == ReadMode::artifacts; }
bool passesOverHidden(ReadMode mode) { return mode == ReadMode::duplicates || mode == ReadMode::largeFiles; }

// The name recorded for a member whose name is not UTF-8.
constexpr std::string_view undecodableName = "[nome não decodificável]";
constexpr std::int64_t lowestPriority = std::numeric_limits<std::int64_t>::max();

std::int64_t componentCount(std::string_view path) {
    std::int64_t count = 0;
    bool inComponent = false;
    for (char c : path) {
        if (c == '/') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++count;
        }
    }
    return count;
}

// One "/" between folder and name, none added after a folder path that ends with one.
std::string appendComponent(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (!folder.empty() && folder.back() != '/') path += '/';
    path += name;
    return path;
}

// Names of the folders that the modes looking for big files pass over whole,
// as packages. A regular file may carry the same name (a "repo.bundle" made by
// git): it is an ordinary file.
bool hasPackageName(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension = platform::toLower(name.substr(dot + 1));
    return extension == "app" || extension == "bundle" || extension == "photoslibrary" ||
           extension == "musiclibrary";
}

// The folders still to list. The walk takes from the end. With two or more
// priorities the list is kept in the order a stable sort by descending rank
// gives after every listed folder: one bucket per rank, each in push order,
// so the next folder is the last one pushed of the lowest rank.
class PendingFolders {
public:
    PendingFolders(std::vector<std::string> initial, const std::vector<std::string>& priorities)
        : priorities_(priorities), unsorted_(std::move(initial)) {}

    bool empty() const { return unsorted_.empty() && byRank_.empty(); }

    std::string takeLast() {
        if (!unsorted_.empty()) {
            std::string path = std::move(unsorted_.back());
            unsorted_.pop_back();
            return path;
        }
        auto lowest = byRank_.begin();
        std::string path = std::move(lowest->second.back());
        lowest->second.pop_back();
        if (lowest->second.empty()) byRank_.erase(lowest);
        return path;
    }

    void push(std::string path) {
        if (sorted_) {
            byRank_[rank(path)].push_back(std::move(path));
        } else {
            unsorted_.push_back(std::move(path));
        }
    }

    // The sort after each opened folder; without two priorities the walk stays depth-first.
    void sortByPriority() {
        if (priorities_.size() < 2 || sorted_) return;
        sorted_ = true;
        for (auto& path : unsorted_) byRank_[rank(path)].push_back(std::move(path));
        unsorted_.clear();
    }

private:
    // The index of the first priority equal to the path, under it or above it.
    std::int64_t rank(std::string_view path) const {
        for (std::size_t i = 0; i < priorities_.size(); ++i) {
            const std::string& priority = priorities_[i];
            if (ReadJournal::contains(path, priority) || ReadJournal::contains(priority, path)) {
                return static_cast<std::int64_t>(i);
            }
        }
        return lowestPriority;
    }

    const std::vector<std::string>& priorities_;
    bool sorted_ = false;
    std::vector<std::string> unsorted_;
    std::map<std::int64_t, std::vector<std::string>> byRank_;
};

class JournalWalk {
public:
    JournalWalk(JournalRun& run, ReadEntry rootEntry)
        : run_(run),
          request_(run.request()),
          mode_(request_.mode),
          rootEntry_(std::move(rootEntry)),
          rootDepth_(componentCount(request_.root)),
          pending_(initialPending(), request_.priorities) {}

    void walk() {
        while (!pending_.empty() && !run_.pastDeadline() && !run_.budgetSpent()) {
            std::string folder = pending_.takeLast();
            if (!visited_.insert(folder).second) continue;
            if (mode_ == ReadMode::repositories && recordRepository(folder)) continue;
            run_.emit(EventKind::begin, folder);
            platform::UniqueFd opened = opener_.open(folder);
            if (!opened) {
                run_.emit(EventKind::error, folder, folderOpenIssue(folder, errno));
                continue;
            }
            if (!run_.pastDeadline()) listMembers(folder, std::move(opened));
            pending_.sortByPriority();
        }
    }

    void postWalk() {
        if (mode_ == ReadMode::duplicates) hashDuplicateCandidates(run_);
    }

    bool finished() const {
        if (run_.pastDeadline() || run_.budgetSpent()) return false;
        const ReadJournal& state = run_.state();
        if (mode_ == ReadMode::list) return state.listed.contains(request_.root);
        return state.pending(request_.root).empty();
    }

private:
    // Folders that carry an error, or hold a member that does, are listed again.
    std::vector<std::string> initialPending() {
        ReadJournal& state = run_.state();
        const std::string& root = request_.root;
        for (const auto& [path, message] : state.errors) {
            if (!ReadJournal::contains(root, path)) continue;
            auto known = state.entries.find(path);
            if (known != state.entries.end() && known->second.kind == EntryKind::directory) {
                state.listed.erase(path);
            } else {
                state.listed.erase(ReadJournal::parent(path));
            }
        }
        std::vector<std::string> pending = state.pending(root);
        if (!state.listed.contains(root)) {
            std::erase(pending, root);
            pending.push_back(root);  // the root is read first
        }
        return pending;
    }

    // A folder holding ".git" is recorded as a repository and not read.
    bool recordRepository(const std::string& folder) {
        if (!run_.readEntryWithoutNames(appendComponent(folder, ".git"))) return false;
        run_.emit(EventKind::repository, folder);
        run_.emit(EventKind::listed, folder);
        return true;
    }

    void listMembers(const std::string& folder, platform::UniqueFd opened) {
        const int fd = opened.get();
        undecodableInListing_ = false;
        while (true) {
            const long filled = listing_.fill(fd);
            if (filled <= 0) {
                opener_.keep(folder, std::move(opened));
                if (filled < 0) {
                    run_.emit(EventKind::error, folder, "Falha ao listar: " + folder);
                } else {
                    if (undecodableInListing_) keepUndecodableError(folder);
                    run_.emit(EventKind::listed, folder);
                }
                return;
            }
            for (const platform::DirectoryEntry member : listing_.batch()) {
                readMember(folder, fd, member);
                // Cut here, the folder stays begun and unlisted; the next run lists it from the start.
                if (run_.pastDeadline() || run_.budgetSpent()) return;
            }
        }
    }

    void readMember(const std::string& folder, int fd, const platform::DirectoryEntry& member) {
        const std::string_view name = member.nameView();
        if (!json_line::isValidUtf8(name)) {
            undecodableInListing_ = true;
            run_.emit(EventKind::error, appendComponent(folder, undecodableName), undecodableMessage(folder));
            return;
        }
        using Type = platform::DirectoryEntry::Type;
        if (isDiscovery(mode_) && member.type() != Type::folder && member.type() != Type::unknown) return;
        if (passesOverHidden(mode_) && name.starts_with('.')) return;
        if (passesOverHidden(mode_) && member.type() == Type::folder && hasPackageName(name)) return;
        std::optional<ReadEntry> entry = run_.readEntryAt(fd, member.name(), appendComponent(folder, name));
        if (!entry) {
            const std::string path = appendComponent(folder, name);
            run_.emit(EventKind::error, path, "Não foi possível ler: " + path);
            return;
        }
        // A file system that names no type in its listing is known only now.
        if (passesOverHidden(mode_) && entry->kind == EntryKind::directory && hasPackageName(name)) return;
        if (mode_ == ReadMode::duplicates && entry->kind == EntryKind::file &&
            entry->logical < duplicateCandidateBytes) {
            return;
        }
        const bool known = countIfNewOrChanged(*entry);
        if (entry->device != rootEntry_.device) {
            run_.emit(EventKind::error, entry->path, "Outro volume não percorrido: " + entry->path);
            return;
        }
        if (entry->kind == EntryKind::directory && mode_ != ReadMode::list) {
            std::string path = entry->path;
            run_.emit(ReadEvent{EventKind::entry, path, std::move(entry), std::nullopt});
            if (!run_.state().listed.contains(path)) descend(std::move(path), name);
            return;
        }
        recordMember(std::move(*entry), known);
    }

    // A member really named like the placeholder of undecodable names has
    // its entry under the same path, and that entry clears the placeholder's
    // error. The error is written again after it, so the folder keeps showing
    // a member that could not be read.
    void keepUndecodableError(const std::string& folder) {
        const std::string placeholder = appendComponent(folder, undecodableName);
        if (!run_.state().errors.contains(placeholder)) {
            run_.emit(EventKind::error, placeholder, undecodableMessage(folder));
        }
    }

    static std::string undecodableMessage(const std::string& folder) {
        return "Nome de arquivo não decodificável em " + folder;
    }

    // Counts the member against the budget when the state holds no equal entry;
    // returns whether it holds one at all.
    bool countIfNewOrChanged(const ReadEntry& entry) {
        // A run lists each folder once, so on a new journal no member can be
        // known yet: the look-up, a cache miss per member, is spared.
        if (!run_.resumed()) {
            run_.countMember();
            return false;
        }
        const ReadJournal::Recorded recorded = run_.state().recorded(entry);
        if (recorded != ReadJournal::Recorded::same) run_.countMember();
        return recorded != ReadJournal::Recorded::unknown;
    }

    // A member the walk does not go into. Each folder is listed at most once
    // per run, so the run never looks this path up again: when the state
    // knows nothing of it, its line is written but the state is spared an
    // entry that nobody would read (a million of them in a big tree). Folders
    // stay, for pending(in:), and so does every file in mode "duplicates",
    // whose hashing reads them all.
    void recordMember(ReadEntry entry, bool known) {
        const ReadJournal& state = run_.state();
        const bool readLater = known || entry.kind == EntryKind::directory || mode_ == ReadMode::duplicates ||
                               state.errors.contains(entry.path) || state.hashes.contains(entry.path);
        if (readLater) {
            std::string path = entry.path;
            run_.emit(ReadEvent{EventKind::entry, std::move(path), std::move(entry), std::nullopt});
        } else {
            run_.emitEntryWithoutState(entry);
        }
    }

    void descend(std::string path, std::string_view name) {
        const std::int64_t depth = componentCount(path) - rootDepth_;
        switch (mode_) {
            case ReadMode::artifacts:
                if (ReadJournal::artifactFolderNames.contains(name)) {
                    run_.emit(EventKind::artifact, path);
                    run_.emit(EventKind::listed, path);
                } else if (name == ".git" || name.ends_with(".app") || depth > 10 ||
                           (name.starts_with('.') && !ReadJournal::artifactTraversalHiddenNames.contains(name))) {
                    run_.emit(EventKind::listed, path);
                } else {
                    pending_.push(std::move(path));
                }
                return;
            case ReadMode::repositories:
                if (name == "node_modules" || name == ".build" || name == "target" || name == ".venv" ||
                    name == ".git" || name == "Pods" || depth > 12) {
                    run_.emit(EventKind::listed, path);
                } else {
                    pending_.push(std::move(path));
                }
                return;
            default: pending_.push(std::move(path));
        }
    }

    JournalRun& run_;
    const ReadRequest& request_;
    const ReadMode mode_;
    const ReadEntry rootEntry_;
    const std::int64_t rootDepth_;
    PendingFolders pending_;
    PathSet visited_;
    platform::DirectoryReader listing_;
    FolderOpener opener_;
    bool undecodableInListing_ = false;
};

// A root that is not a folder: finished at once, except in mode "hash", where
// it is finished once its digest is recorded.
void finishSingleObject(JournalRun& run, const ReadEntry& rootEntry) {
    const ReadRequest& request = run.request();
    if (request.mode == ReadMode::hash) {
        if (rootEntry.kind == EntryKind::file) ContentHasher().hash(run, rootEntry);
        if (!run.state().hashes.contains(request.root)) return;
    }
    run.emit(EventKind::finished, request.root);
}

}  // namespace

void runJournalWalk(const ReadRequest& given, JournalWalkOptions options) {
    const ReadRequest request = withStandardPaths(given);
    JournalRun run(request, std::move(options));
    if (!run.ready()) return;
    std::optional<ReadEntry> rootEntry = run.readEntry(request.root);
    if (!rootEntry) {
        run.emit(EventKind::error, request.root, "Não foi possível ler: " + request.root);
        return;
    }
    run.emit(ReadEvent{EventKind::entry, request.root, rootEntry, std::nullopt});
    if (rootEntry->kind != EntryKind::directory) {
        finishSingleObject(run, *rootEntry);
        return;
    }
    JournalWalk walk(run, std::move(*rootEntry));
    walk.walk();
    walk.postWalk();
    if (walk.finished()) run.emit(EventKind::finished, request.root);
}

}  // namespace tidvane
