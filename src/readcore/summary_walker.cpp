#include "readcore/summary_walker.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/platform_error.h"
#include "platform/unicode.h"
#include "platform/worker_pool.h"
#include "readcore/output_file.h"
#include "readcore/read_entry.h"

namespace tidvane {

using summary::Listing;
using summary::Node;
using summary::Root;

namespace {

constexpr std::size_t threadStackBytes = 1024 * 1024;
constexpr auto progressInterval = std::chrono::milliseconds(100);
// How long run() waits past the run's budget for the walker threads to drain.
constexpr std::uint64_t finalGraceNanoseconds = 400'000'000;
// How long a thread with nothing to take keeps looking before it sleeps:
// rounds of pausing, then of yielding the processor. Work appears within
// microseconds while folders are being listed, and a sleep and a wake-up cost
// tens of microseconds on a virtual machine.
constexpr int pausingRounds = 64;
constexpr int yieldingRounds = 256;
// How long a thread must have been on one folder before another takes the
// only sub-folder it queued: in a chain of small folders the owner takes each
// next one itself, with no hand-over to pay for; in a long listing the
// sub-folder need not wait for its end.
constexpr std::uint64_t loneFolderNanoseconds = 1'000'000;
constexpr auto idleLookInterval = std::chrono::milliseconds(10);

// How many folders may hold their descriptor for their sub-folders: a
// quarter of what the process may open, within bounds.
std::int64_t sharedFolderLimit() {
    rlimit limit{};
    std::int64_t allowed = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        allowed = static_cast<std::int64_t>(limit.rlim_cur);
    }
    return std::clamp<std::int64_t>(allowed / 4, 16, 4096);
}

// Budgets never go below 50 ms (nor does one that is not a number). One too
// large for 64-bit nanoseconds is taken as no limit rather than wrapping to a
// tiny one.
std::uint64_t budgetNanoseconds(double seconds) {
    constexpr double floorSeconds = 0.05;
    constexpr double unrepresentable = 18446744073709551616.0;  // 2^64
    double nanoseconds = (seconds >= floorSeconds ? seconds : floorSeconds) * 1e9;
    if (!(nanoseconds < unrepresentable)) return UINT64_MAX;
    return static_cast<std::uint64_t>(nanoseconds);
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The text before the last "/"; "/" when there is none or it is the first character.
std::string_view parentOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The text after the last "/"; the whole path when there is none.
std::string_view lastName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool insideAnother(std::string_view path, const std::unordered_set<std::string_view>& paths) {
    std::string_view current = path;
    for (;;) {
        std::string_view ancestor = parentOf(current);
        if (ancestor != path && paths.contains(ancestor)) return true;
        if (ancestor == "/") return false;
        current = ancestor;
    }
}

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

SummaryKind kindOf(std::uint32_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return SummaryKind::file;
        case S_IFLNK: return SummaryKind::link;
        default: return SummaryKind::other;
    }
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw platform::PlatformError(errno, "Não foi possível gravar " + path, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class DetachedThreadAttributes {
public:
    explicit DetachedThreadAttributes(std::size_t stackBytes) {
        ::pthread_attr_init(&attributes_);
        ::pthread_attr_setstacksize(&attributes_, stackBytes);
        ::pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
    }
    ~DetachedThreadAttributes() { ::pthread_attr_destroy(&attributes_); }
    DetachedThreadAttributes(const DetachedThreadAttributes&) = delete;
    DetachedThreadAttributes& operator=(const DetachedThreadAttributes&) = delete;
    const pthread_attr_t* get() const { return &attributes_; }

private:
    pthread_attr_t attributes_{};
};

}  // namespace

std::shared_ptr<SummaryWalker> SummaryWalker::create(std::vector<std::string> targets,
                                                     std::set<std::string> sensitiveNames, double secondsPerTarget,
                                                     double totalSeconds, std::int64_t maxEntries) {
    return std::make_shared<SummaryWalker>(ConstructionKey{}, std::move(targets), std::move(sensitiveNames),
                                           secondsPerTarget, totalSeconds, maxEntries);
}

SummaryWalker::SummaryWalker(ConstructionKey, std::vector<std::string> targets,
                             std::set<std::string> sensitiveNames, double secondsPerTarget,
                             double totalSeconds, std::int64_t maxEntries)
    : orderedTargets_(std::move(targets)),
      targets_(orderedTargets_.begin(), orderedTargets_.end()),
      sensitiveNames_(std::make_move_iterator(sensitiveNames.begin()),
                      std::make_move_iterator(sensitiveNames.end())),
      rootNanoseconds_(budgetNanoseconds(secondsPerTarget)),
      maxEntries_(std::max<std::int64_t>(maxEntries, 1)),
      globalDeadline_(saturatingAdd(summary::monotonicNanoseconds(), budgetNanoseconds(totalSeconds))),
      sharedFolderLimit_(sharedFolderLimit()) {
    for (const std::string& target : orderedTargets_) {
        const std::string_view folder = parentOf(target);
        targetNames_[std::string(folder)].emplace(lastName(target));
        longestTargetFolder_ = std::max(longestTargetFolder_, folder.size());
    }
    auto markFirstByte = [this](std::string_view name) {
        std::string lower = platform::toLower(name);
        if (!lower.empty()) sensitiveFirstBytes_[static_cast<unsigned char>(lower.front())] = true;
    };
    for (const std::string& name : sensitiveNames_) markFirstByte(name);
    for (std::string_view name : versionControlFolderNames) markFirstByte(name);
    markFirstByte(".env.");
}

SummaryWalker::~SummaryWalker() {
    // Only folders that no walker thread ever took can be left.
    for (Node* node : rootQueue_.takeAll()) summary::releaseUpward(node);
    for (const std::unique_ptr<Worker>& worker : workers_) {
        for (Node* node : worker->queue.takeAll()) summary::releaseUpward(node);
    }
}

std::vector<std::string> SummaryWalker::topLevel(const std::vector<std::string>& paths) {
    std::unordered_set<std::string_view> remaining;
    std::vector<std::string_view> unique;
    for (const std::string& path : paths) {
        if (remaining.insert(path).second) unique.push_back(path);
    }
    std::vector<std::string> kept;
    for (std::string_view path : unique) {
        if (!insideAnother(path, remaining)) kept.emplace_back(path);
    }
    return kept;
}

SummaryWalker::Sensitivity SummaryWalker::nameSensitivity(std::string_view name,
                                                          const std::set<std::string, std::less<>>& sensitiveNames) {
    // Names are nearly always ASCII, whose full lower-casing is A-Z to a-z:
    // those are lowered on the stack; the rest go through Unicode.
    char asciiLower[256];
    std::string unicodeLower;
    std::string_view lower;
    if (name.size() <= sizeof asciiLower && std::all_of(name.begin(), name.end(), isAscii)) {
        std::transform(name.begin(), name.end(), asciiLower, lowerAscii);
        lower = std::string_view(asciiLower, name.size());
    } else {
        unicodeLower = platform::toLower(name);
        lower = unicodeLower;
    }
    if (isVersionControlFolderName(lower)) {
        return {.isProtected = true, .isSecret = lower != name};
    }
    if (sensitiveNames.contains(lower) || lower.starts_with(".env.")) {
        return {.isProtected = true, .isSecret = true};
    }
    return {};
}

SummaryWalker::Sensitivity SummaryWalker::filteredSensitivity(std::string_view name) const {
    if (name.empty()) return {};
    return sensitiveFirstBytes_[static_cast<unsigned char>(lowerAscii(name.front()))] ? sensitivity(name)
                                                                                       : Sensitivity{};
}

void SummaryWalker::run(const std::string& output, std::int64_t threads) {
    const platform::UniqueFd file = openOutputFile(output, O_WRONLY | O_APPEND, "o resumo de leitura");
    run(file.get(), output, threads);
}

void SummaryWalker::run(int file, const std::string& output, std::int64_t threads) {
    {
        std::lock_guard lock(mutex_);
        addTopLevelTargets();
    }
    // With no folder to walk there is nothing for a thread to do.
    if (totalRoots_ > 0) startThreads(std::max<std::int64_t>(threads, 1));

    std::unique_lock lock(mutex_);
    while (!threadsEnded_.wait_for(lock, progressInterval, [this] { return runningThreads_ == 0; })) {
        emit(SummaryEvent{.kind = SummaryEventKind::progress,
                          .entries = countedEntries(),
                          .path = currentPath(),
                          .finishedRoots = finishedRoots_,
                          .totalRoots = totalRoots_});
        std::string batch = takeOutput();
        lock.unlock();
        writeAll(file, batch, output);
        bool overrun = summary::monotonicNanoseconds() >= saturatingAdd(globalDeadline_, finalGraceNanoseconds);
        lock.lock();
        // Threads stuck in a slow folder are left behind: they hold the walker,
        // and nothing they produce from now on reaches the file.
        if (overrun) break;
    }
    emit(SummaryEvent{.kind = SummaryEventKind::done,
                      .entries = countedEntries(),
                      .finishedRoots = finishedRoots_,
                      .totalRoots = totalRoots_});
    std::string batch = takeOutput();
    lock.unlock();
    writeAll(file, batch, output);
}

void SummaryWalker::addTopLevelTargets() {
    for (const std::string& path : topLevel(orderedTargets_)) {
        struct statx status {};
        constexpr int lookFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
        if (::statx(AT_FDCWD, path.c_str(), lookFlags, platform::obstacleStatusMask, &status) != 0) {
            emit(SummaryEvent{.kind = SummaryEventKind::record,
                              .record = SummaryRecord{.path = path,
                                                      .kind = SummaryKind::missing,
                                                      .issues = {"Não foi possível ler: " + path}}});
            continue;
        }
        Sensitivity name = sensitivity(lastName(path));
        const bool inKeepingFolder = platform::inKeepingFolder(path);
        if (!S_ISDIR(status.stx_mode)) {
            bool regular = S_ISREG(status.stx_mode);
            const std::int64_t allocated = regular ? static_cast<std::int64_t>(status.stx_blocks) * 512 : 0;
            platform::UnremovableEntry unremovable{};
            unremovable.obstacle = platform::removalObstacle(AT_FDCWD, path.c_str(), status, inKeepingFolder);
            if (unremovable.obstacle != platform::RemovalObstacle::none) unremovable.path = path;
            emit(SummaryEvent{
                .kind = SummaryEventKind::record,
                .record = SummaryRecord{.path = path,
                                        .kind = kindOf(status.stx_mode),
                                        .device = platform::mountRootStatusOf(status).device,
                                        .inode = status.stx_ino,
                                        .allocated = allocated,
                                        .logical = regular ? static_cast<std::int64_t>(status.stx_size) : 0,
                                        .entries = 1,
                                        .containsProtected = name.isProtected,
                                        .containsSecrets = name.isSecret,
                                        .freed = freedByRemovingName(allocated, status.stx_nlink),
                                        .unremovable = std::move(unremovable),
                                        .linkedOutside = regular ? linkedOutsideOfName(
                                                                       platform::mountRootStatusOf(status).device,
                                                                       status.stx_ino, allocated, status.stx_nlink)
                                                                 : std::vector<LinkedFile>{}}});
            continue;
        }
        Root& root = *roots_.emplace_back(std::make_unique<Root>());
        root.path = path;
        root.mount = platform::mountRootStatusOf(status);
        root.device = root.mount.device;
        root.sharedFolders = &sharedFolders_;
        std::unique_ptr<Node> node(new Node{.name = path,
                                            .root = &root,
                                            .serial = newSerial(),
                                            .isTarget = true,
                                            .inKeepingFolder = inKeepingFolder,
                                            .inode = status.stx_ino,
                                            .pathSize = path.size()});
        node->totals.containsProtected = name.isProtected;
        node->totals.containsSecrets = name.isSecret;
        rootQueue_.push(node.release());  // taken from the front: the first target first
        ++totalRoots_;
    }
    if (totalRoots_ == 0) walkOver_ = true;
}

void SummaryWalker::startThreads(std::int64_t count) {
    // Every queue exists before the first thread looks for one to steal from.
    for (std::int64_t i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->index = static_cast<std::size_t>(i);
    }
    DetachedThreadAttributes attributes(threadStackBytes);
    std::int64_t started = 0;
    int failure = 0;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        auto start = std::make_unique<ThreadStart>(shared_from_this(), worker.get());
        {
            std::lock_guard lock(mutex_);
            ++runningThreads_;
        }
        pthread_t thread;
        failure = ::pthread_create(&thread, attributes.get(), &SummaryWalker::threadMain, start.get());
        if (failure != 0) {
            std::lock_guard lock(mutex_);
            --runningThreads_;
            break;
        }
        start.release();  // the thread owns it now
        ++started;
    }
    // Fewer threads than asked still measure everything (the others steal
    // from the queues of threads that never started, which stay empty); none
    // would not.
    if (started == 0) throw platform::PlatformError(failure, "Não foi possível iniciar a leitura", {});
}

void* SummaryWalker::threadMain(void* start) {
    std::unique_ptr<ThreadStart> owned(static_cast<ThreadStart*>(start));
    owned->first->work(*owned->second);
    return nullptr;
}

void SummaryWalker::work(Worker& self) {
    ListingBuffer buffer;
    FolderOpener opener;
    Listing listing;
    while (Node* node = nextFolder(self)) {
        listing.clear();
        list(*node, self, maxEntries_ - node->root->entries.load(std::memory_order_relaxed), buffer, opener,
             listing);
        finishListing(node, listing, self);
    }
    std::lock_guard lock(mutex_);
    if (--runningThreads_ == 0) threadsEnded_.notify_all();
}

Node* SummaryWalker::nextFolder(Worker& self) {
    while (Node* node = take(self)) {
        std::uint64_t now = summary::monotonicNanoseconds();
        Root& root = *node->root;
        std::uint64_t deadline = root.deadline.load(std::memory_order_relaxed);
        if (deadline == 0) {
            // The first folder of a target that any thread takes starts its budget.
            std::uint64_t own = std::min(saturatingAdd(now, rootNanoseconds_), globalDeadline_);
            if (root.deadline.compare_exchange_strong(deadline, own, std::memory_order_relaxed)) deadline = own;
        }
        if (now < globalDeadline_ && now < deadline && maxEntries_ - root.entries.load(std::memory_order_relaxed) > 0) {
            updatePath(self, *node, now);
            return node;
        }
        Listing givenUp;
        givenUp.totals.partial = true;
        finishListing(node, givenUp, self);
    }
    return nullptr;
}

void SummaryWalker::updatePath(Worker& self, const Node& node, std::uint64_t now) {
    self.listingSince.store(now, std::memory_order_relaxed);
    // The parent outlives its pending sub-folder, so its serial can be read.
    const bool belowPrevious = self.pathCurrent && node.parent && node.parent == self.pathNode &&
                               node.parent->serial == self.pathSerial;
    // Building a path walks every folder above: cheap below the path limit,
    // and for a long path done only when a progress line has asked for it.
    const bool rebuild = !belowPrevious && (node.pathSize < PATH_MAX || listingHook_ ||
                                            self.pathWanted.exchange(false, std::memory_order_relaxed));
    std::string rebuilt;
    if (rebuild) rebuilt = summary::pathOf(node);
    std::lock_guard lock(self.progressMutex);
    if (belowPrevious) {
        if (self.currentPath != "/") self.currentPath += '/';
        self.currentPath += node.name;
    } else if (rebuild) {
        self.currentPath = std::move(rebuilt);
    }
    self.pathCurrent = belowPrevious || rebuild;
    self.pathNode = &node;
    self.pathSerial = node.serial;
    if (self.pathCurrent) self.takenAt = now;
}

const std::string& SummaryWalker::folderPath(Worker& self, const Node& node) {
    if (!self.pathCurrent) {
        std::string built = summary::pathOf(node);
        std::lock_guard lock(self.progressMutex);
        self.currentPath = std::move(built);
        self.pathCurrent = true;
        self.takenAt = self.listingSince.load(std::memory_order_relaxed);
    }
    // Changed by this thread alone.
    return self.currentPath;
}

Node* SummaryWalker::take(Worker& self) {
    int round = 0;
    for (;;) {
        if (Node* node = self.queue.takeNewest()) return node;
        if (Node* node = steal(self)) return node;
        if (walkOver_.load(std::memory_order_acquire)) return nullptr;
        if (round < pausingRounds) {
            platform::pauseBriefly();
        } else if (round < pausingRounds + yieldingRounds) {
            ::sched_yield();
        } else {
            std::unique_lock lock(idleMutex_);
            // Counted before looking at the queues, as share() pushes before
            // it looks for sleepers: one of the two sees the other.
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            // No thread wakes it for a lone folder whose owner has stopped
            // between listings (or in one read that does not return): it
            // looks again now and then, and goes back to sleep without
            // spinning when there is still nothing for it.
            const bool woken = idle_.wait_for(lock, idleLookInterval, [this] {
                return walkOver_.load(std::memory_order_acquire) || anythingToSteal();
            });
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            if (woken) round = 0;
            continue;
        }
        ++round;
    }
}

Node* SummaryWalker::steal(const Worker& thief) {
    // The others' folders before the next target, as a walk of one thread
    // finishes a target before it starts the next.
    const std::size_t count = workers_.size();
    const std::uint64_t now = summary::monotonicNanoseconds();
    for (std::size_t step = 1; step < count; ++step) {
        Worker& victim = *workers_[(thief.index + step) % count];
        if (Node* node = victim.queue.stealOldest(mayTakeLone(victim, now) ? 1 : 2)) return node;
    }
    return rootQueue_.stealOldest(1);
}

bool SummaryWalker::mayTakeLone(const Worker& victim, std::uint64_t now) {
    return victim.listingSince.load(std::memory_order_relaxed) + loneFolderNanoseconds <= now;
}

bool SummaryWalker::anythingToSteal() const {
    if (!rootQueue_.empty()) return true;
    const std::uint64_t now = summary::monotonicNanoseconds();
    return std::any_of(workers_.begin(), workers_.end(), [now](const std::unique_ptr<Worker>& worker) {
        const std::size_t size = worker->queue.size();
        return size >= 2 || (size == 1 && mayTakeLone(*worker, now));
    });
}

void SummaryWalker::share(TaskQueue& queue, Node* node) {
    // A lone folder is left to the thread that queued it, which takes it as
    // soon as its listing ends; shareWhileListing() wakes a thread for it
    // when that listing goes on.
    if (queue.push(node) < 2 || sleepers_.load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard lock(idleMutex_);
    idle_.notify_one();
}

void SummaryWalker::shareWhileListing(Worker& self) {
    if (self.queue.empty() || sleepers_.load(std::memory_order_seq_cst) == 0 ||
        !mayTakeLone(self, summary::monotonicNanoseconds())) {
        return;
    }
    std::lock_guard lock(idleMutex_);
    idle_.notify_one();
}

void SummaryWalker::finishListing(Node* node, Listing& listing, Worker& self) {
    const std::int64_t counted = listing.totals.entries;
    node->root->entries.fetch_add(counted, std::memory_order_relaxed);
    self.entries.store(self.entries.load(std::memory_order_relaxed) + counted, std::memory_order_relaxed);
    if (!listing.files.empty()) {
        std::lock_guard lock(mutex_);
        for (SummaryRecord& record : listing.files) {
            emit(SummaryEvent{.kind = SummaryEventKind::record, .record = std::move(record)});
        }
    }
    {
        std::unique_lock lock(node->mutex, std::defer_lock);
        platform::lockSoon(lock);
        node->totals.absorb(std::move(listing.totals));
    }
    if (node->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) complete(node);
}

void SummaryWalker::complete(Node* node) {
    for (;;) {
        Node* parent = node->parent;
        if (node->isTarget) {
            std::string path = summary::pathOf(*node);
            std::vector<std::string> issues = node->totals.issues;
            if (node->totals.partial) issues.push_back(partialReadIssue(path));
            summary::LinkedTotals linked = node->totals.linkedSizes();
            const std::int64_t allocated = node->totals.allocated + linked.allocated;
            std::lock_guard lock(mutex_);
            emit(SummaryEvent{
                .kind = SummaryEventKind::record,
                .record = SummaryRecord{
                    .path = std::move(path),
                    .kind = SummaryKind::directory,
                    .device = node->root->device,
                    .inode = node->inode,
                    .allocated = allocated,
                    .logical = node->totals.logical + linked.logical,
                    .entries = node->totals.entries,
                    .containsProtected = node->totals.containsProtected,
                    .containsSecrets = node->totals.containsSecrets,
                    .issues = std::move(issues),
                    .freed = freedUnlessAllocated(allocated, node->totals.allocated + linked.freed),
                    .unremovable = node->totals.unremovable,
                    .linkedOutside = std::move(linked.outside),
                    .notedLinks = node->totals.notedLinks}});
            if (!parent && ++finishedRoots_ >= totalRoots_) endWalk();
        }
        if (!parent) {
            delete node;
            return;
        }
        {
            std::unique_lock lock(parent->mutex, std::defer_lock);
            platform::lockSoon(lock);
            parent->totals.absorb(std::move(node->totals));
        }
        delete node;
        if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        node = parent;
    }
}

void SummaryWalker::endWalk() {
    std::lock_guard lock(idleMutex_);
    walkOver_.store(true, std::memory_order_release);
    idle_.notify_all();
}

std::int64_t SummaryWalker::countedEntries() const {
    std::int64_t sum = 0;
    for (const std::unique_ptr<Worker>& worker : workers_) sum += worker->entries.load(std::memory_order_relaxed);
    return sum;
}

std::string SummaryWalker::currentPath() const {
    // The folder most recently taken by any thread.
    std::string newest;
    std::uint64_t newestAt = 0;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        std::lock_guard lock(worker->progressMutex);
        // A thread on a folder whose long path it has not built yet builds
        // the next one for the next line; this one shows the folder before.
        if (!worker->pathCurrent) worker->pathWanted.store(true, std::memory_order_relaxed);
        if (worker->takenAt > newestAt) {
            newest = worker->currentPath;
            newestAt = worker->takenAt;
        }
    }
    return newest;
}

std::size_t SummaryWalker::TaskQueue::push(Node* node) {
    std::unique_lock lock(mutex_, std::defer_lock);
    platform::lockSoon(lock);
    nodes_.push_back(node);
    size_.store(nodes_.size(), std::memory_order_seq_cst);
    return nodes_.size();
}

Node* SummaryWalker::TaskQueue::takeNewest() {
    if (empty()) return nullptr;
    std::unique_lock lock(mutex_, std::defer_lock);
    platform::lockSoon(lock);
    if (nodes_.empty()) return nullptr;
    Node* node = nodes_.back();
    nodes_.pop_back();
    size_.store(nodes_.size(), std::memory_order_seq_cst);
    return node;
}

Node* SummaryWalker::TaskQueue::stealOldest(std::size_t least) {
    if (size() < least) return nullptr;
    std::unique_lock lock(mutex_, std::defer_lock);
    platform::lockSoon(lock);
    if (nodes_.empty() || nodes_.size() < least) return nullptr;
    Node* node = nodes_.front();
    nodes_.pop_front();
    size_.store(nodes_.size(), std::memory_order_seq_cst);
    return node;
}

std::deque<Node*> SummaryWalker::TaskQueue::takeAll() {
    std::lock_guard lock(mutex_);
    std::deque<Node*> taken;
    taken.swap(nodes_);
    size_.store(0, std::memory_order_seq_cst);
    return taken;
}

void SummaryWalker::emit(const SummaryEvent& event) {
    output_ += encodeSummaryEvent(event);
    output_ += '\n';
}

std::string SummaryWalker::takeOutput() {
    std::string taken;
    taken.swap(output_);
    return taken;
}

}  // namespace tidvane
