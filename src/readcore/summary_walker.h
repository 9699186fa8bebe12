#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // std::system_error when it cannot be written or no walker thread can be
    // started.
    void run(const std::string& output, std::int64_t threads);

    // Lists every folder with one fstatat per member instead of trusting the
    // types the listing gives. Set before run().
    void setClassicOnly(bool classicOnly) { classicOnly_ = classicOnly; }
    bool classicOnly() const { return classicOnly_; }

    // Called on a walker thread with a folder's path just before it is
    // listed; tests use it to hold a listing back. Set before run().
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

    // Folders completed under the lock; the thread frees them once it has
    // released the lock, so that no one waits for it to hand memory back.
    using Finished = std::vector<std::unique_ptr<summary::Node>>;

    static void* threadMain(void* walker);
    void startThreads(std::int64_t count);
    // Records of targets that need no walk; root nodes onto the stack.
    void addTopLevelTargets();
    void work();
    // With mutex_ held, in a loop: the next node to list, or nothing when the
    // walk has ended. Gives up nodes whose budget is spent.
    summary::Node* takeNode(std::unique_lock<std::mutex>& lock, Finished& finished);
    void mergeListing(summary::Node* node, summary::Listing& listing, Finished& finished);
    void complete(summary::Node* node, Finished& finished);
    void emit(const SummaryEvent& event);
    std::string takeOutput();

    void list(const summary::Node& node, std::int64_t budget, ListingBuffer& buffer, FolderOpener& opener,
              summary::Listing& listing) const;
    bool listBulk(const summary::Node& node, int fd, std::int64_t budget, ListingBuffer& buffer,
                  summary::Listing& listing) const;
    void listClassic(const summary::Node& node, platform::UniqueFd folder, std::int64_t budget,
                     summary::Listing& listing) const;
    bool pastDeadline(const summary::Root& root) const;
    Sensitivity filteredSensitivity(std::string_view name) const;
    const std::set<std::string, std::less<>>* childTargetsOf(const std::string& folder) const;

    // Fixed after construction; read without the lock.
    std::vector<std::string> orderedTargets_;
    std::unordered_set<std::string> targets_;
    std::unordered_map<std::string, std::set<std::string, std::less<>>> targetNames_;
    std::set<std::string, std::less<>> sensitiveNames_;
    std::array<bool, 256> sensitiveFirstBytes_{};
    std::uint64_t rootNanoseconds_ = 0;
    std::int64_t maxEntries_ = 1;
    std::uint64_t globalDeadline_ = 0;
    bool classicOnly_ = false;
    ListingHook listingHook_;

    // Guarded by mutex_. What every listing touches shares the lock's cache lines.
    alignas(64) std::mutex mutex_;
    std::vector<summary::Node*> stack_;  // owns the nodes it holds; the last is taken first
    std::int64_t active_ = 0;
    std::int64_t waiting_ = 0;
    std::int64_t totalEntries_ = 0;
    std::string currentPath_;
    std::condition_variable wakeup_;        // walker threads waiting for folders
    std::condition_variable threadsEnded_;  // run() waiting for the walker threads
    std::vector<std::unique_ptr<summary::Root>> roots_;
    std::int64_t runningThreads_ = 0;
    std::string output_;
    std::int64_t finishedRoots_ = 0;
    std::int64_t totalRoots_ = 0;
};

}  // namespace tidvane
