#include "readcore/journal_walk.h"

#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/unicode.h"
#include "platform/worker_pool.h"
#include "readcore/duplicate_hashing.h"
#include "readcore/folder_opener.h"
#include "readcore/json_line.h"
#include "readcore/read_worker.h"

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

using FolderNode = ReadJournal::FolderNode;

// The folders still to list, by their numbers in the run's state (a name and
// a parent each, not a path). The walk takes from the end. With two or more
// priorities the list is kept in the order a stable sort by descending rank
// gives after every listed folder: one bucket per rank, each in push order,
// so the next folder is the last one pushed of the lowest rank.
class PendingFolders {
public:
    explicit PendingFolders(const std::vector<std::string>& priorities) : priorities_(priorities) {}

    bool empty() const { return unsorted_.empty() && byRank_.empty(); }

    FolderNode takeLast() {
        if (!unsorted_.empty()) {
            const FolderNode node = unsorted_.back();
            unsorted_.pop_back();
            return node;
        }
        auto lowest = byRank_.begin();
        const FolderNode node = lowest->second.back();
        lowest->second.pop_back();
        if (lowest->second.empty()) byRank_.erase(lowest);
        return node;
    }

    // `path` is the folder's path: its rank is needed once the list is sorted.
    void push(FolderNode node, std::string_view path) {
        if (sorted_) {
            byRank_[rank(path)].push_back(node);
        } else {
            unsorted_.push_back(node);
        }
    }

    // Up to `count` folders in the order takeLast would give them if nothing
    // were pushed meanwhile.
    std::vector<FolderNode> next(std::size_t count) const {
        std::vector<FolderNode> next;
        for (auto node = unsorted_.rbegin(); node != unsorted_.rend() && next.size() < count; ++node) {
            next.push_back(*node);
        }
        for (const auto& [rank, bucket] : byRank_) {
            for (auto node = bucket.rbegin(); node != bucket.rend() && next.size() < count; ++node) {
                next.push_back(*node);
            }
        }
        return next;
    }

    // The sort after each opened folder; without two priorities the walk
    // stays depth-first. `pathOf` gives a folder's path.
    template <typename PathOf>
    void sortByPriority(PathOf&& pathOf) {
        if (priorities_.size() < 2 || sorted_) return;
        sorted_ = true;
        for (const FolderNode node : unsorted_) byRank_[rank(pathOf(node))].push_back(node);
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
    std::vector<FolderNode> unsorted_;
    std::map<std::int64_t, std::vector<FolderNode>> byRank_;
};

// Whether the walk reads the status of a member with this name and listed type.
bool readsStatus(ReadMode mode, std::string_view name, platform::DirectoryEntry::Type type) {
    using Type = platform::DirectoryEntry::Type;
    if (!json_line::isValidUtf8(name)) return false;
    if (isDiscovery(mode) && type != Type::folder && type != Type::unknown) return false;
    if (passesOverHidden(mode) && name.starts_with('.')) return false;
    if (passesOverHidden(mode) && type == Type::folder && hasPackageName(name)) return false;
    return true;
}

// A folder with a path this long is listed by the walk itself: its opener
// holds the folders above open (one openat each), where a helper's would have
// to open the path in pieces from its start, and one folder of a deep chain
// can only be listed after the one above it anyway.
constexpr std::size_t deepPathBytes = PATH_MAX / 2;

// A folder listed, and its members' status read, by a helper thread ahead of the walk.
struct FolderListing {
    struct Member {
        std::string name;
        platform::DirectoryEntry::Type type = platform::DirectoryEntry::Type::unknown;
        // Absent when unread or unreadable. Its path is left empty: the
        // walk's thread builds it again when it writes the member, as it
        // does for a folder it lists itself. A path made here and freed on
        // the walk's thread (some 600,000 in a big tree) goes back to this
        // helper's malloc arena under that arena's lock: both threads then
        // wait on it, and the helper's next allocations miss its cache.
        std::optional<ReadEntry> entry;
    };
    int openError = 0;        // errno of a failed open
    bool listFailed = false;  // getdents64 failed after `members`
    bool cut = false;         // the deadline passed before the end of the folder
    std::vector<Member> members;
};

// Lists the folders the walk will take next on helper threads, so that the
// system calls of several folders (about 70 % of the walk's time) run side by
// side, while the walk's own thread still writes every line in the order one
// thread alone would. A folder no helper has started yet is left to the walk,
// which then lists it itself: the walk never waits for a helper that may not
// run (the shared pool may be busy), only for one that is listing.
//
// Helpers follow the walk's own order. They keep the folders the walk will
// take, in the order it will take them (`order_`): a folder, once listed, is
// followed there by the sub-folders the walk will go into, last met first,
// as the walk takes them. Each helper lists the first folder nobody lists
// yet, and they stop once the listings before the first folder not yet
// listed (those the walk can take without waiting) hold readyPathBytes; they
// go on when the walk has taken half of that. So the listings waiting for
// the walk are the ones it takes next, never a far part of the tree while
// its next folders wait. The walk tells them of the sub-folders of a folder
// it lists itself. With several priorities, or in a resumed run, the walk's
// order is not this one: the order is then only a guess, and the folders the
// walk asks for (below) come first.
//
// A helper that is idle is given the folder the walk needs now, and the walk
// waits for it rather than listing it too.
//
// Folders are known here by a 64-bit digest of their path. A folder's path
// and listing are kept only until the walk takes it; what stays is its
// digest, so that no helper lists it again, and a deep tree does not keep a
// path per folder. Two paths with one digest cost only time: a folder whose
// digest is taken by another is listed by the walk itself.
class ListingAhead {
public:
    ListingAhead(JournalRun& run, ReadMode mode, std::int64_t rootDevice, std::size_t helpers)
        : run_(run), mode_(mode), rootDevice_(rootDevice), helpers_(helpers), capacity_(std::max<std::size_t>(4 * helpers, 8)) {}

    // How many more folders the walk may ask for now (those it asked for and
    // has not taken count against the capacity).
    std::size_t room() {
        std::unique_lock lock = locked();
        return capacity_ - std::min(outstanding_, capacity_);
    }

    // Asks for these folders, the most urgent first, while fewer than the
    // capacity are asked for and not yet taken. Returns how many of them
    // were dealt with (asked for now, or known already): the rest must be
    // asked for again.
    std::size_t request(std::vector<std::string>& next) {
        std::size_t dealt = 0;
        std::size_t added = 0;
        {
            std::unique_lock lock = locked();
            std::vector<Key> fresh;
            for (std::string& folder : next) {
                if (outstanding_ >= capacity_) break;
                ++dealt;
                auto [slot, inserted] = slots_.try_emplace(keyOf(folder));
                if (!inserted) continue;
                slot->second.path = std::move(folder);
                slot->second.asked = true;
                ++outstanding_;
                fresh.push_back(slot->first);
            }
            // Helpers take from the back: the most urgent last.
            queue_.insert(queue_.end(), fresh.rbegin(), fresh.rend());
            added = fresh.size();
        }
        // One helper woken per folder: waking them all for one would cost
        // more than listing a small folder.
        for (std::size_t woken = 0; woken < std::min(added, helpers_); ++woken) work_.notify_one();
        return dealt;
    }

    // The helper's listing of `folder`, waiting while it runs, or while an
    // idle helper lists it; nothing when no helper can (the walk lists it
    // itself then) or its helper failed.
    std::unique_ptr<FolderListing> take(const std::string& folder) {
        std::unique_lock lock = locked();
        auto [found, fresh] = slots_.try_emplace(keyOf(folder));
        Slot& slot = found->second;
        // Marked taken, and kept so, so that no helper lists it after the walk.
        if (fresh || slot.taken || (!slot.started && folder.size() >= deepPathBytes)) {
            if (slot.asked) --outstanding_;
            slot.asked = false;
            markTaken(slot);
            return nullptr;
        }
        if (slot.asked) {
            slot.asked = false;
            --outstanding_;
        }
        if (!slot.started) {
            if (idle_ == 0) {
                markTaken(slot);
                return nullptr;
            }
            slot.path = folder;
            queue_.push_back(found->first);  // the back is taken first
            work_.notify_one();
        }
        if (!slot.done.load(std::memory_order_acquire)) {
            // A folder takes tens of microseconds: spinning a moment spares
            // the walk a sleep and a wake-up for most of them.
            lock.unlock();
            for (int spin = 0; spin < 100 && !slot.done.load(std::memory_order_acquire); ++spin) {
                platform::pauseBriefly();
            }
            platform::lockSoon(lock);
            walkWaits_ = true;
            ready_.wait(lock, [&] { return slot.done.load(std::memory_order_acquire); });
            walkWaits_ = false;
        }
        std::unique_ptr<FolderListing> listing = slot.path == folder ? std::move(slot.listing) : nullptr;
        markTaken(slot);
        return listing;
    }

    // The sub-folders the walk will go into of a folder it listed itself, in
    // the order it met them. It takes them next: they go first.
    void listedByWalk(const std::vector<std::string>& below) {
        std::size_t added = 0;
        {
            std::unique_lock lock = locked();
            added = place(below, order_.begin());
            if (added != 0) firstUnlisted_ = order_.begin();
        }
        for (std::size_t woken = 0; woken < std::min(added, helpers_); ++woken) work_.notify_one();
    }

    // Ends every helper loop once its current folder is listed.
    void stop() {
        {
            std::unique_lock lock = locked();
            over_ = true;
        }
        work_.notify_all();
    }

    // One helper thread's loop, until stop(). A helper takes the folder the
    // walk asked for most recently, or else the first folder of the walk's
    // order that nobody lists yet, while the listings the walk can take
    // without waiting hold less than readyPathBytes. Each folder is marked
    // started first, so that the walk waits for it rather than listing it too.
    void help() {
        FolderOpener opener;
        platform::DirectoryReader reader;
        std::vector<std::string> below;
        std::unique_lock lock = locked();
        for (;;) {
            ++idle_;
            work_.wait(lock, [this] { return over_ || !queue_.empty() || nextToList() != order_.end(); });
            --idle_;
            if (over_) return;
            Key key;
            std::string folder;
            if (!queue_.empty()) {
                key = queue_.back();
                queue_.pop_back();
                auto slot = slots_.find(key);
                if (slot == slots_.end() || slot->second.started) continue;  // taken by the walk meanwhile
                slot->second.started = true;
                folder = slot->second.path;
            } else if (const auto next = nextToList(); next != order_.end()) {
                key = *next;
                Slot& slot = slots_.find(key)->second;
                slot.started = true;
                folder = slot.path;
            } else {
                continue;
            }
            lock.unlock();
            std::unique_ptr<FolderListing> listing;
            std::size_t pathBytes = folder.size();  // slot.path
            below.clear();
            try {
                listing = list(folder, opener, reader);
                for (const FolderListing::Member& member : listing->members) {
                    pathBytes += folder.size() + 1 + member.name.size();
                }
                addSubFolders(folder, *listing, below);
            } catch (...) {
                listing.reset();  // the walk lists it again itself, and meets the failure there
                pathBytes = folder.size();
            }
            platform::lockSoon(lock);
            Slot& slot = slots_.find(key)->second;
            slot.held = pathBytes;
            heldPathBytes_ += pathBytes;
            slot.listing = std::move(listing);
            slot.done.store(true, std::memory_order_release);
            if (walkWaits_) ready_.notify_one();
            // Its sub-folders follow it in the walk's order. One the walk
            // asked for has no place there: the walk takes it now, and its
            // sub-folders next.
            std::size_t added = 0;
            if (slot.placed) {
                added = place(below, std::next(slot.place));
                if (slot.place == firstUnlisted_) passListed();
            } else {
                added = place(below, order_.begin());
                if (added != 0) firstUnlisted_ = order_.begin();
            }
            if (added > 1 && !over_) {
                for (std::size_t woken = 0; woken < std::min(added - 1, idle_); ++woken) work_.notify_one();
            }
        }
    }

private:
    using Key = std::uint64_t;
    using Order = std::list<Key>;
    // The paths of the members of the listings the walk can take without
    // waiting (those before the first folder of its order not yet listed).
    // Less leaves the walk listing folders itself when a few big folders come
    // in a row; more only costs memory.
    static constexpr std::size_t readyPathBytes = 2 << 20;
    // The paths of all listings not yet taken, wherever they lie in the
    // walk's order: past it helpers list only what the walk asks for. Those
    // past the first folder not yet listed are listed while that one is, so
    // they stay far below this but in a tree that the walk does not take in
    // the helpers' order.
    static constexpr std::size_t heldPathBytes = 64 << 20;
    // The paths of the folders in `order_`. A very wide tree may know more
    // folders still to list than that: the sub-folders met past it are left
    // out, and the walk lists them itself, or asks for them.
    static constexpr std::size_t orderPathBytes = 16 << 20;

    struct Slot {
        bool started = false;
        std::atomic<bool> done{false};
        bool taken = false;  // by the walk: kept so that nobody lists it again
        bool asked = false;  // by the walk, and not yet taken: counted in outstanding_
        bool placed = false;  // in order_, at `place`
        bool ready = false;  // listed, before firstUnlisted_: `held` counted in readyBytes_ too
        std::size_t held = 0;  // bytes of `path` and of the paths of `listing`'s members, counted in heldPathBytes_
        std::string path;      // until taken
        Order::iterator place;
        std::unique_ptr<FolderListing> listing;
    };

    static Key keyOf(std::string_view path) { return std::hash<std::string_view>{}(path); }

    std::unique_lock<std::mutex> locked() {
        std::unique_lock lock(mutex_, std::defer_lock);
        platform::lockSoon(lock);
        return lock;
    }

    Slot& slotAt(Order::iterator place) { return slots_.find(*place)->second; }

    // With mutex_ held: the first folder of the walk's order nobody lists
    // yet, while the listings may grow. Past firstUnlisted_ lie the folders
    // being listed, at most as many as helpers, and the few listed
    // meanwhile beyond them.
    Order::iterator nextToList() {
        if (readyBytes_ >= readyPathBytes || heldPathBytes_ >= heldPathBytes) return order_.end();
        return std::find_if(firstUnlisted_, order_.end(), [this](Key key) { return !slots_.find(key)->second.started; });
    }

    // With mutex_ held: moves firstUnlisted_ past the listed folders there,
    // which the walk can now take without waiting.
    void passListed() {
        while (firstUnlisted_ != order_.end()) {
            Slot& slot = slotAt(firstUnlisted_);
            if (!slot.done.load(std::memory_order_relaxed)) return;
            if (!slot.ready) {
                slot.ready = true;
                readyBytes_ += slot.held;
            }
            ++firstUnlisted_;
        }
    }

    // With mutex_ held: puts the sub-folders `below` (in the order they were
    // met) before `before`, in the order the walk takes them: the walk takes
    // the last met first. Returns how many were placed; one known already
    // (asked for, listed, taken or sharing another's digest) is not.
    std::size_t place(const std::vector<std::string>& below, Order::iterator before) {
        std::size_t added = 0;
        for (auto folder = below.rbegin(); folder != below.rend(); ++folder) {
            if (folder->size() >= deepPathBytes || orderBytes_ + folder->size() > orderPathBytes) continue;
            auto [slot, fresh] = slots_.try_emplace(keyOf(*folder));
            if (!fresh) continue;
            slot->second.path = *folder;
            slot->second.placed = true;
            slot->second.place = order_.insert(before, slot->first);
            orderBytes_ += folder->size();
            ++added;
        }
        return added;
    }

    void markTaken(Slot& slot) {
        if (slot.placed) {
            if (slot.place == firstUnlisted_) {
                ++firstUnlisted_;
                passListed();
            }
            order_.erase(slot.place);
            orderBytes_ -= slot.path.size();
            slot.placed = false;
        }
        slot.started = slot.taken = true;
        slot.done.store(true, std::memory_order_relaxed);
        // Helpers stopped at a limit go on once the walk has taken half of
        // it: waking them each time it falls below would cost the walk a
        // wake-up per folder, for one folder listed each time.
        const auto fellUnderHalf = [](std::size_t before, std::size_t after, std::size_t limit) {
            return before >= limit / 2 && after < limit / 2;
        };
        bool wake = fellUnderHalf(heldPathBytes_, heldPathBytes_ - slot.held, heldPathBytes);
        heldPathBytes_ -= slot.held;
        if (slot.ready) {
            wake = wake || fellUnderHalf(readyBytes_, readyBytes_ - slot.held, readyPathBytes);
            readyBytes_ -= slot.held;
            slot.ready = false;
        }
        if (wake && idle_ != 0) work_.notify_all();
        slot.held = 0;
        std::string().swap(slot.path);
        slot.listing.reset();
    }

    // The sub-folders the walk would go into, as readMember decides on a new
    // journal (a resumed run may know them listed already: none then).
    void addSubFolders(const std::string& folder, const FolderListing& listing, std::vector<std::string>& below) const {
        if (run_.resumed() || run_.pastDeadline()) return;
        for (const FolderListing::Member& member : listing.members) {
            const std::optional<ReadEntry>& entry = member.entry;
            if (!entry || entry->kind != EntryKind::directory || entry->device != rootDevice_) continue;
            if (passesOverHidden(mode_) && hasPackageName(member.name)) continue;
            std::string path = appendComponent(folder, member.name);
            if (path.size() >= deepPathBytes) continue;
            below.push_back(std::move(path));
        }
    }

    std::unique_ptr<FolderListing> list(const std::string& folder, FolderOpener& opener,
                                        platform::DirectoryReader& reader) {
        auto listing = std::make_unique<FolderListing>();
        platform::UniqueFd opened = opener.open(folder);
        if (!opened) {
            listing->openError = errno != 0 ? errno : EIO;
            return listing;
        }
        const int fd = opened.get();
        while (true) {
            const long filled = reader.fill(fd);
            if (filled <= 0) {
                listing->listFailed = filled < 0;
                break;
            }
            for (const platform::DirectoryEntry member : reader.batch()) {
                if (run_.pastDeadline()) {
                    listing->cut = true;
                    opener.keep(folder, std::move(opened));
                    return listing;
                }
                FolderListing::Member& kept = listing->members.emplace_back();
                kept.name = member.nameView();
                kept.type = member.type();
                if (readsStatus(mode_, kept.name, kept.type)) {
                    kept.entry = run_.readEntryAt(fd, member.name(), appendComponent(folder, kept.name));
                    // Freed on the thread that made it (see Member::entry).
                    if (kept.entry) std::string().swap(kept.entry->path);
                }
            }
        }
        opener.keep(folder, std::move(opened));
        return listing;
    }

    JournalRun& run_;
    const ReadMode mode_;
    const std::int64_t rootDevice_;
    const std::size_t helpers_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable work_;   // helpers waiting for a folder
    std::condition_variable ready_;  // the walk waiting for a listing
    // Every folder asked for, placed in the walk's order, listed or taken in
    // this run (the taken ones by their digest alone).
    std::unordered_map<Key, Slot> slots_;
    std::size_t outstanding_ = 0;  // folders the walk asked for and has not taken
    std::vector<Key> queue_;       // asked for by the walk, the most urgent last
    Order order_;                  // the folders the walk will take, in its order
    Order::iterator firstUnlisted_ = order_.end();  // the first of them not listed yet
    std::size_t orderBytes_ = 0;
    std::size_t readyBytes_ = 0;   // held by listings before firstUnlisted_
    std::size_t heldPathBytes_ = 0;
    std::size_t idle_ = 0;  // helpers waiting for a folder
    bool over_ = false;
    bool walkWaits_ = false;  // the walk's thread sleeps on ready_
};

class JournalWalk {
public:
    JournalWalk(JournalRun& run, ReadEntry rootEntry)
        : run_(run),
          request_(run.request()),
          mode_(request_.mode),
          root_(run.root()),
          rootEntry_(std::move(rootEntry)),
          rootDepth_(componentCount(root_)),
          priorities_(prioritiesWithin(request_.priorities, root_)),
          pending_(priorities_) {
        for (const std::string& folder : initialPending()) pending_.push(run_.state().folderNode(folder), folder);
    }

    // With `ahead`, helpers list the folders next in line while this thread writes.
    void walk(ListingAhead* ahead = nullptr) {
        ReadJournal& state = run_.state();
        while (!pending_.empty() && !run_.pastDeadline() && !run_.budgetSpent()) {
            const FolderNode node = pending_.takeLast();
            if (flagged(visited_, node)) continue;
            flag(visited_, node);
            // Built here, and again for each member: a folder is kept as its name and its parent.
            const std::string folder = state.folderPath(node);
            if (mode_ == ReadMode::repositories && recordRepository(folder)) continue;
            run_.emit(EventKind::begin, folder);
            if (std::unique_ptr<FolderListing> listed = ahead ? ahead->take(folder) : nullptr) {
                useListing(folder, *listed);
            } else if (platform::UniqueFd opened = opener_.open(folder); !opened) {
                run_.emit(EventKind::error, folder, folderOpenIssue(folder, errno));
            } else if (!run_.pastDeadline()) {
                if (ahead) {
                    pushedHere_.clear();
                    collectPushed_ = true;
                }
                listMembers(folder, std::move(opened));
                collectPushed_ = false;
                if (ahead && !pushedHere_.empty()) ahead->listedByWalk(pushedHere_);
            }
            pending_.sortByPriority([&](FolderNode waiting) { return state.folderPath(waiting); });
            if (ahead && asksAhead()) askAhead(*ahead);
        }
    }

    void postWalk() {
        if (mode_ == ReadMode::duplicates) hashDuplicateCandidates(run_);
    }

    bool finished() const {
        if (run_.pastDeadline() || run_.budgetSpent()) return false;
        const ReadJournal& state = run_.state();
        if (mode_ == ReadMode::list) return state.isListed(root_);
        return state.pending(root_).empty();
    }

private:
    // Folders that carry an error, or hold a member that does, are listed again.
    std::vector<std::string> initialPending() {
        ReadJournal& state = run_.state();
        const std::string& root = root_;
        for (const auto& [path, message] : state.errors) {
            if (!ReadJournal::contains(root, path)) continue;
            state.unlist(state.holdsFolderEntry(path) ? path : ReadJournal::parent(path));
        }
        std::vector<std::string> pending = state.pending(root);
        if (!state.isListed(root)) {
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

    // The helpers follow the order this walk takes folders in, except when
    // priorities reorder it or a resumed run skips folders listed before:
    // then the walk asks for the folders it will take next. Asking costs the
    // walk a lock and a helper's wake-up per folder, so not otherwise.
    bool asksAhead() const { return priorities_.size() >= 2 || run_.resumed(); }

    // The folders next in line that this walk has neither taken nor asked for yet.
    void askAhead(ListingAhead& ahead) {
        const std::size_t room = ahead.room();
        if (room == 0) return;
        std::vector<FolderNode> nodes;
        std::vector<std::string> paths;
        for (const FolderNode node : pending_.next(room)) {
            if (flagged(visited_, node) || flagged(asked_, node)) continue;
            std::string path = run_.state().folderPath(node);
            if (path.size() >= deepPathBytes) {
                flag(asked_, node);  // never asked: the walk lists it itself
                continue;
            }
            nodes.push_back(node);
            paths.push_back(std::move(path));
        }
        const std::size_t dealt = ahead.request(paths);
        for (std::size_t i = 0; i < dealt; ++i) flag(asked_, nodes[i]);
    }

    static bool flagged(const std::vector<bool>& flags, FolderNode node) { return node < flags.size() && flags[node]; }
    void flag(std::vector<bool>& flags, FolderNode node) {
        if (node >= flags.size()) flags.resize(std::max<std::size_t>(run_.state().folderNodeCount() + 1, node + 1));
        flags[node] = true;
    }

    // The same lines as listMembers, from a helper's listing.
    void useListing(const std::string& folder, FolderListing& listing) {
        if (listing.openError != 0) {
            run_.emit(EventKind::error, folder, folderOpenIssue(folder, listing.openError));
            return;
        }
        if (run_.pastDeadline()) return;
        undecodableInListing_ = false;
        for (FolderListing::Member& member : listing.members) {
            readMember(folder, member.name, member.type, [&] {
                if (member.entry) member.entry->path = appendComponent(folder, member.name);
                return std::move(member.entry);
            });
            if (run_.pastDeadline() || run_.budgetSpent()) return;
        }
        // Cut by the deadline: the folder stays begun and unlisted, as in listMembers.
        if (listing.cut) return;
        if (listing.listFailed) {
            run_.emit(EventKind::error, folder, "Falha ao listar: " + folder);
            return;
        }
        if (undecodableInListing_) keepUndecodableError(folder);
        run_.emit(EventKind::listed, folder);
    }

    void readMember(const std::string& folder, int fd, const platform::DirectoryEntry& member) {
        readMember(folder, member.nameView(), member.type(), [&] {
            return run_.readEntryAt(fd, member.name(), appendComponent(folder, member.nameView()));
        });
    }

    // `readStatus` gives the member's entry; it is called only when readsStatus allows.
    template <typename ReadStatus>
    void readMember(const std::string& folder, std::string_view name, platform::DirectoryEntry::Type type,
                    ReadStatus&& readStatus) {
        if (!json_line::isValidUtf8(name)) {
            undecodableInListing_ = true;
            run_.emit(EventKind::error, appendComponent(folder, undecodableName), undecodableMessage(folder));
            return;
        }
        if (!readsStatus(mode_, name, type)) return;
        std::optional<ReadEntry> entry = readStatus();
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
            run_.emit(ReadEvent{EventKind::entry, path, std::move(entry), std::nullopt, std::nullopt});
            if (!run_.state().isListed(path)) descend(std::move(path), name);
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
            run_.emit(ReadEvent{EventKind::entry, std::move(path), std::move(entry), std::nullopt, std::nullopt});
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
                    push(path);
                }
                return;
            case ReadMode::repositories:
                if (name == "node_modules" || name == ".build" || name == "target" || name == ".venv" ||
                    name == ".git" || name == "Pods" || depth > 12) {
                    run_.emit(EventKind::listed, path);
                } else {
                    push(path);
                }
                return;
            default: push(path);
        }
    }

    void push(const std::string& path) {
        pending_.push(run_.state().folderNode(path), path);
        if (collectPushed_) pushedHere_.push_back(path);
    }

    // The request's priorities that order this root's walk: those the root
    // holds, and those that hold it. A run of several roots is given the
    // priorities of all of them.
    static std::vector<std::string> prioritiesWithin(const std::vector<std::string>& priorities,
                                                     const std::string& root) {
        std::vector<std::string> within;
        for (const std::string& priority : priorities) {
            if (ReadJournal::contains(root, priority) || ReadJournal::contains(priority, root)) {
                within.push_back(priority);
            }
        }
        return within;
    }

    JournalRun& run_;
    const ReadRequest& request_;
    const ReadMode mode_;
    const std::string root_;
    const ReadEntry rootEntry_;
    const std::int64_t rootDepth_;
    const std::vector<std::string> priorities_;
    PendingFolders pending_;
    std::vector<bool> visited_;  // by folder number: taken in this run
    std::vector<bool> asked_;    // by folder number: asked of the helpers
    platform::DirectoryReader listing_;
    FolderOpener opener_;
    bool undecodableInListing_ = false;
    // While this thread lists a folder with helpers about: the sub-folders it pushes.
    bool collectPushed_ = false;
    std::vector<std::string> pushedHere_;
};

// A journal line that did not decode may have been any folder's entry or
// listing, which the state then lacks: nothing tells the walk to read that
// folder again, so a finish would claim a tree the journal no longer holds
// whole. Such a journal stays unfinished; a new analysis starts afresh.
void emitFinished(JournalRun& run) {
    if (run.replayedInvalidRecord()) return;
    run.emit(EventKind::finished, run.root());
}

// A root that is not a folder: finished at once, except in mode "hash", where
// it is finished once its digest is recorded.
void finishSingleObject(JournalRun& run, const ReadEntry& rootEntry) {
    if (run.request().mode == ReadMode::hash) {
        if (rootEntry.kind == EntryKind::file) ContentHasher().hash(run, rootEntry);
        if (!run.state().hashes.contains(run.root())) return;
    }
    emitFinished(run);
}

// Listing ahead serves the walks that go into every folder they meet and keep
// no member in the run's state: modes "largeFiles", "hash" and the plain
// walk. "list" reads one folder; the discovery modes decide per folder
// whether to go in (a ".git" inside, its name, its depth); "duplicates"
// keeps its members for hashing, which has threads of its own.
std::size_t walkingThreads(const JournalRun& run) {
    const ReadMode mode = run.request().mode;
    if (mode != ReadMode::largeFiles && mode != ReadMode::hash && mode != ReadMode::plain) return 1;
    const std::int64_t wanted = run.options().walkingThreads.value_or(
        std::min<std::int64_t>(ReadWorker::activeProcessorCount(), 8));
    return static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, 1, 64));
}

// The walk of one root of the run, the one begun last.
void walkRoot(JournalRun& run) {
    const std::string& root = run.root();
    std::optional<ReadEntry> rootEntry = run.readEntry(root);
    if (!rootEntry) {
        run.emit(EventKind::error, root, "Não foi possível ler: " + root);
        return;
    }
    run.emit(ReadEvent{EventKind::entry, root, rootEntry, std::nullopt, std::nullopt});
    if (rootEntry->kind != EntryKind::directory) {
        finishSingleObject(run, *rootEntry);
        return;
    }
    const std::int64_t rootDevice = rootEntry->device;
    JournalWalk walk(run, std::move(*rootEntry));
    const std::size_t threads = walkingThreads(run);
    if (threads <= 1) {
        walk.walk();
    } else {
        ListingAhead ahead(run, run.request().mode, rootDevice, threads - 1);
        std::exception_ptr failure;
        // Index 0, the first claimed, is the walk; the others help until it ends.
        platform::forEachIndexOnSharedPool(threads, [&](std::size_t index) {
            if (index != 0) {
                ahead.help();
                return;
            }
            try {
                walk.walk(&ahead);
            } catch (...) {
                failure = std::current_exception();
            }
            ahead.stop();
        });
        if (failure) std::rethrow_exception(failure);
    }
    walk.postWalk();
    if (walk.finished()) emitFinished(run);
}

}  // namespace

void runJournalWalk(const ReadRequest& given, JournalWalkOptions options) {
    const ReadRequest request = withStandardPaths(given);
    JournalRun run(request, std::move(options));
    if (!run.ready()) return;
    const std::vector<std::string> roots = request.walkRoots();
    for (std::size_t index = 0; index < roots.size(); ++index) {
        // The run's budgets hold for all its roots: once spent, the roots
        // left are not begun and stay unfinished for a later run.
        if (index > 0 && (run.pastRunDeadline() || run.budgetSpent())) return;
        run.beginRoot(roots[index]);
        walkRoot(run);
    }
}

}  // namespace tidvane
