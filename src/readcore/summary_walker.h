#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "readcore/summary_stream.h"
#include "readcore/folder_opener.h"
#include "readcore/summary_tree.h"

namespace tidvane {

// Measures a list of targets on several threads and writes the summary stream.
// Shared because walker threads may outlive run(): each holds the walker.
class SummaryWalker : public std::enable_shared_from_this<SummaryWalker> {
    struct ConstructionKey {};

public:
    // Both budgets start now and never go below 50 ms; a budget too large for
    // 64-bit nanoseconds (or infinite) means no time limit. maxEntries below 1
    // is 1.
    static std::shared_ptr<SummaryWalker> create(std::vector<std::string> targets,
                                                 std::set<std::string> sensitiveNames,
                                                 double secondsPerTarget, double totalSeconds,
                                                 std::int64_t maxEntries);
    SummaryWalker(ConstructionKey, std::vector<std::string> targets, std::set<std::string> sensitiveNames,
                  double secondsPerTarget, double totalSeconds, std::int64_t maxEntries);
    ~SummaryWalker();
    SummaryWalker(const SummaryWalker&) = delete;
    SummaryWalker& operator=(const SummaryWalker&) = delete;

    // Walks every target with max(threads, 1) threads and appends the summary
    // stream to `output` (created with mode 0600 when missing). Returns once
    // every walker thread has ended, or once the run's budget is overrun by
    // 0.4 s. Call it once. Throws OutputFileError when `output` cannot be
    // opened as a regular file without following a link (output_file.h), and
    // platform::PlatformError when it cannot be written or no walker thread
    // can be started.
    void run(const std::string& output, std::int64_t threads);
    // The same, appending to the open `output` (named `shownAs` in errors),
    // which stays the caller's.
    void run(int output, const std::string& shownAs, std::int64_t threads);

    // Lists every folder with one fstatat per member instead of trusting the
    // types the listing gives. Set before run().
    void setClassicOnly(bool classicOnly) { classicOnly_ = classicOnly; }
    bool classicOnly() const { return classicOnly_; }

    // Called on a walker thread with a folder's path just before it is
    // listed (every path is then built); tests use it to hold a listing
    // back. Set before run().
    using ListingHook = std::function<void(const std::string& folder)>;
    void setListingHook(ListingHook hook) { listingHook_ = std::move(hook); }

    // The paths without repetitions and without those inside another path of
    // the list, in their order. Paths compare as bytes, as Linux names do.
    static std::vector<std::string> topLevel(const std::vector<std::string>& paths);

    struct Sensitivity {
        bool isProtected = false;
        bool isSecret = false;
        bool operator==(const Sensitivity&) const = default;
    };
    // .git, .hg, .svn are protected (and secret when written with a capital);
    // a listed name or one beginning ".env." is both.
    Sensitivity sensitivity(std::string_view name) const { return nameSensitivity(name, sensitiveNames_); }
    // The same rule against the given lower-case names, for a reader that
    // judges one name without a walk.
    static Sensitivity nameSensitivity(std::string_view name,
                                       const std::set<std::string, std::less<>>& sensitiveNames);

private:
    friend struct SummaryWalkerTestAccess;

    // Each walker thread's own buffer for directory entries, reused for every
    // folder it lists; larger than the reader's default, as wide folders are
    // the walk's common case.
    class ListingBuffer : public platform::DirectoryReader {
    public:
        ListingBuffer() : DirectoryReader(196'608) {}
    };
    class EntryVisitor;

    // Folders waiting to be listed; owns the nodes it holds. Its owner pushes
    // the sub-folders it meets and takes the newest back, so that its walk
    // stays depth-first and its memory small; an idle thread steals the
    // oldest, nearest the top and so the largest share of the work.
    class TaskQueue {
    public:
        // Returns how many it holds now.
        std::size_t push(summary::Node* node);
        summary::Node* takeNewest();
        // Only while it holds at least `least`.
        summary::Node* stealOldest(std::size_t least);
        std::size_t size() const { return size_.load(std::memory_order_seq_cst); }
        // Read without the lock: whether a thief or a sleeper should look.
        bool empty() const { return size_.load(std::memory_order_seq_cst) == 0; }
        std::deque<summary::Node*> takeAll();

    private:
        std::mutex mutex_;
        std::deque<summary::Node*> nodes_;
        std::atomic<std::size_t> size_{0};
    };

    // One walker thread's queue and what the progress lines show of it. Each
    // on cache lines of its own: thieves touch the queue, the owner the rest.
    struct alignas(64) Worker {
        std::size_t index = 0;  // its place in workers_
        TaskQueue queue;
        alignas(64) std::mutex progressMutex;
        // The path of the folder it lists: changed only by this thread and
        // then under progressMutex, read by others under it. Built from the
        // previous one when this folder is a sub-folder of it, as in a deep
        // chain, where building each path from every ancestor's name would
        // take time in proportion to the square of the depth. A long path
        // that cannot be built so is built only when asked for: to open the
        // folder by path, for a problem's text, or for a progress line
        // (pathWanted), at most once per line.
        std::string currentPath;
        const summary::Node* pathNode = nullptr;  // the folder it lists
        std::uint64_t pathSerial = 0;
        bool pathCurrent = false;   // whether currentPath is pathNode's path
        std::uint64_t takenAt = 0;  // when currentPath's folder was taken; guarded by progressMutex
        std::atomic<bool> pathWanted{false};
        // When it took the folder it lists (monotonic ns): a thief takes the
        // only folder of this queue only once the owner has been on its own
        // for a while, as the owner would otherwise take it next.
        std::atomic<std::uint64_t> listingSince{0};
        std::atomic<std::int64_t> entries{0};  // counted by this thread; written by it alone
    };

    // What a new thread receives: the walker it holds, and its own place in it.
    using ThreadStart = std::pair<std::shared_ptr<SummaryWalker>, Worker*>;
    static void* threadMain(void* start);
    void startThreads(std::int64_t count);
    // Records of targets that need no walk; root nodes into rootQueue_.
    void addTopLevelTargets();
    void work(Worker& self);
    // The next folder this thread lists, or nothing once every top-level
    // target is complete. Gives up folders whose budget is spent.
    summary::Node* nextFolder(Worker& self);
    // Its own queue first, then the others', then the next top-level target;
    // spins a moment and then sleeps while there is nothing to take.
    summary::Node* take(Worker& self);
    summary::Node* steal(const Worker& thief);
    // Whether steal() would find a folder; with idleMutex_ held.
    bool anythingToSteal() const;
    // Whether the only folder in `victim`'s queue may be taken from it.
    static bool mayTakeLone(const Worker& victim, std::uint64_t now);
    // Wakes a sleeping thread for the folders queued by a thread that has
    // been on one listing for a while.
    void shareWhileListing(Worker& self);
    // Hands a folder to the walk from `queue`, the calling thread's own.
    void share(TaskQueue& queue, summary::Node* node);
    // Adds a folder's own listing to its totals; completes it unless
    // sub-folders are still pending.
    void finishListing(summary::Node* node, summary::Listing& listing, Worker& self);
    // Completes `node` and every ancestor it was the last pending one of.
    void complete(summary::Node* node);
    void endWalk();
    // With mutex_ held.
    void emit(const SummaryEvent& event);
    std::string takeOutput();
    std::int64_t countedEntries() const;
    std::string currentPath() const;

    // Makes `node`, taken at `now`, the folder self lists, and
    // self.currentPath its path where that costs little.
    void updatePath(Worker& self, const summary::Node& node, std::uint64_t now);
    // The path of the folder self lists, built now if it was not.
    const std::string& folderPath(Worker& self, const summary::Node& node);
    std::uint64_t newSerial() { return nextSerial_.fetch_add(1, std::memory_order_relaxed); }
    void list(summary::Node& node, Worker& self, std::int64_t budget, ListingBuffer& buffer,
              FolderOpener& opener, summary::Listing& listing);
    // From its parent's shared folder, by name, or else by its path.
    platform::UniqueFd openFolder(summary::Node& node, Worker& self, FolderOpener& opener);
    // `keeping`: the folder lets this user delete only the entries of its own
    // (platform::keepsOthersEntries), so every entry of it but its folders is
    // read for its owner.
    bool listBulk(summary::Node& node, Worker& self, int fd, std::int64_t budget, ListingBuffer& buffer,
                  summary::Listing& listing, bool keeping);
    void listClassic(summary::Node& node, Worker& self, platform::UniqueFd folder, std::int64_t budget,
                     summary::Listing& listing, bool keeping);
    bool pastDeadline(const summary::Root& root) const;
    Sensitivity filteredSensitivity(std::string_view name) const;
    // The names of targets directly inside `node`, if any.
    const std::set<std::string, std::less<>>* childTargetsOf(const summary::Node& node, Worker& self);

    // Fixed after construction; read without a lock.
    std::vector<std::string> orderedTargets_;
    std::unordered_set<std::string> targets_;
    std::unordered_map<std::string, std::set<std::string, std::less<>>> targetNames_;
    std::size_t longestTargetFolder_ = 0;  // the longest key of targetNames_
    std::set<std::string, std::less<>> sensitiveNames_;
    std::array<bool, 256> sensitiveFirstBytes_{};
    std::uint64_t rootNanoseconds_ = 0;
    std::int64_t maxEntries_ = 1;
    std::uint64_t globalDeadline_ = 0;
    bool classicOnly_ = false;
    ListingHook listingHook_;
    std::atomic<std::uint64_t> nextSerial_{1};
    // Folders holding their descriptor for their sub-folders, and how many
    // may: a deep tree whose every level leaves sub-folders waiting would
    // otherwise hold one per level.
    std::atomic<std::int64_t> sharedFolders_{0};
    std::int64_t sharedFolderLimit_ = 0;
    // Fixed once the walker threads start.
    std::vector<std::unique_ptr<summary::Root>> roots_;
    std::vector<std::unique_ptr<Worker>> workers_;

    // The top-level folders no thread has taken yet, the first target first.
    TaskQueue rootQueue_;

    // Idle walker threads sleep on idle_ once spinning found nothing to take.
    alignas(64) std::mutex idleMutex_;
    std::condition_variable idle_;
    std::atomic<std::int64_t> sleepers_{0};
    std::atomic<bool> walkOver_{false};

    // The run's lock: the stream's text and the count of finished targets,
    // taken for target records and progress lines, never per folder.
    alignas(64) std::mutex mutex_;
    std::condition_variable threadsEnded_;  // run() waiting for the walker threads; with mutex_
    std::int64_t runningThreads_ = 0;
    std::string output_;
    std::int64_t finishedRoots_ = 0;
    std::int64_t totalRoots_ = 0;
};

}  // namespace tidvane
