#include "readcore/summary_walker.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "platform/unicode.h"
#include "readcore/output_file.h"
#include "readcore/read_entry.h"

namespace tidvane {

using summary::LinkSizes;
using summary::Listing;
using summary::Node;
using summary::Root;

namespace {

constexpr std::size_t threadStackBytes = 1024 * 1024;
constexpr auto progressInterval = std::chrono::milliseconds(100);
// How long run() waits past the run's budget for the walker threads to drain.
constexpr std::uint64_t finalGraceNanoseconds = 400'000'000;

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

SummaryKind kindOf(mode_t mode) {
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
            throw std::system_error(errno, std::generic_category(), "Não foi possível gravar " + path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The lock is held only for a little bookkeeping per folder, so a thread that
// finds it taken spins a moment first: going to sleep and being woken costs far
// more than the wait, above all on a virtual machine.
void lockSoon(std::unique_lock<std::mutex>& lock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    lock.lock();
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

SummaryWalker::SummaryWalker(ConstructionKey, std::vector<std::string> targets, std::set<std::string> sensitiveNames,
                             double secondsPerTarget, double totalSeconds, std::int64_t maxEntries)
    : orderedTargets_(std::move(targets)),
      targets_(orderedTargets_.begin(), orderedTargets_.end()),
      sensitiveNames_(std::make_move_iterator(sensitiveNames.begin()), std::make_move_iterator(sensitiveNames.end())),
      rootNanoseconds_(budgetNanoseconds(secondsPerTarget)),
      maxEntries_(std::max<std::int64_t>(maxEntries, 1)),
      globalDeadline_(saturatingAdd(summary::monotonicNanoseconds(), budgetNanoseconds(totalSeconds))) {
    for (const std::string& target : orderedTargets_) {
        targetNames_[std::string(parentOf(target))].emplace(lastName(target));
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
    for (Node* node : stack_) summary::releaseUpward(node);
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
    platform::UniqueFd file = openOutputFile(output, O_WRONLY | O_APPEND, "o resumo de leitura");

    {
        std::lock_guard lock(mutex_);
        addTopLevelTargets();
    }
    startThreads(std::max<std::int64_t>(threads, 1));

    std::unique_lock lock(mutex_);
    while (!threadsEnded_.wait_for(lock, progressInterval, [this] { return runningThreads_ == 0; })) {
        emit(SummaryEvent{.kind = SummaryEventKind::progress,
                          .entries = totalEntries_,
                          .path = currentPath_,
                          .finishedRoots = finishedRoots_,
                          .totalRoots = totalRoots_});
        std::string batch = takeOutput();
        lock.unlock();
        writeAll(file.get(), batch, output);
        bool overrun = summary::monotonicNanoseconds() >= saturatingAdd(globalDeadline_, finalGraceNanoseconds);
        lock.lock();
        // Threads stuck in a slow folder are left behind: they hold the walker,
        // and nothing they produce from now on reaches the file.
        if (overrun) break;
    }
    emit(SummaryEvent{.kind = SummaryEventKind::done,
                      .entries = totalEntries_,
                      .finishedRoots = finishedRoots_,
                      .totalRoots = totalRoots_});
    std::string batch = takeOutput();
    lock.unlock();
    writeAll(file.get(), batch, output);
}

void SummaryWalker::addTopLevelTargets() {
    std::vector<Node*> folders;
    for (const std::string& path : topLevel(orderedTargets_)) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            emit(SummaryEvent{.kind = SummaryEventKind::record,
                              .record = SummaryRecord{.path = path,
                                                      .kind = SummaryKind::missing,
                                                      .issues = {"Não foi possível ler: " + path}}});
            continue;
        }
        Sensitivity name = sensitivity(lastName(path));
        if (!S_ISDIR(status.st_mode)) {
            bool regular = S_ISREG(status.st_mode);
            emit(SummaryEvent{.kind = SummaryEventKind::record,
                              .record = SummaryRecord{.path = path,
                                                      .kind = kindOf(status.st_mode),
                                                      .device = static_cast<std::int64_t>(status.st_dev),
                                                      .inode = status.st_ino,
                                                      .allocated = regular ? status.st_blocks * 512 : 0,
                                                      .logical = regular ? status.st_size : 0,
                                                      .entries = 1,
                                                      .containsProtected = name.isProtected,
                                                      .containsSecrets = name.isSecret}});
            continue;
        }
        Root& root = *roots_.emplace_back(std::make_unique<Root>(
            Root{.path = path, .device = static_cast<std::int64_t>(status.st_dev)}));
        auto node = std::make_unique<Node>(Node{.path = path, .root = &root, .isTarget = true, .inode = status.st_ino});
        node->totals.containsProtected = name.isProtected;
        node->totals.containsSecrets = name.isSecret;
        folders.push_back(node.release());
    }
    totalRoots_ = static_cast<std::int64_t>(folders.size());
    // The first target is taken first.
    stack_.assign(folders.rbegin(), folders.rend());
}

void SummaryWalker::startThreads(std::int64_t count) {
    DetachedThreadAttributes attributes(threadStackBytes);
    std::int64_t started = 0;
    int failure = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        auto self = std::make_unique<std::shared_ptr<SummaryWalker>>(shared_from_this());
        {
            std::lock_guard lock(mutex_);
            ++runningThreads_;
        }
        pthread_t thread;
        failure = ::pthread_create(&thread, attributes.get(), &SummaryWalker::threadMain, self.get());
        if (failure != 0) {
            std::lock_guard lock(mutex_);
            --runningThreads_;
            break;
        }
        self.release();  // the thread owns it now
        ++started;
    }
    // Fewer threads than asked still measure everything; none would not.
    if (started == 0) throw std::system_error(failure, std::generic_category(), "Não foi possível iniciar a leitura");
}

void* SummaryWalker::threadMain(void* walker) {
    std::unique_ptr<std::shared_ptr<SummaryWalker>> self(static_cast<std::shared_ptr<SummaryWalker>*>(walker));
    (*self)->work();
    return nullptr;
}

void SummaryWalker::work() {
    ListingBuffer buffer;
    FolderOpener opener;
    Listing listing;
    Finished finished;
    std::unique_lock lock(mutex_);
    while (Node* node = takeNode(lock, finished)) {
        currentPath_.assign(node->path);
        std::int64_t budget = maxEntries_ - node->root->entries;
        lock.unlock();
        finished.clear();
        listing.clear();
        list(*node, budget, buffer, opener, listing);
        lockSoon(lock);
        mergeListing(node, listing, finished);
    }
    if (--runningThreads_ == 0) threadsEnded_.notify_all();
}

Node* SummaryWalker::takeNode(std::unique_lock<std::mutex>& lock, Finished& finished) {
    for (;;) {
        if (stack_.empty()) {
            if (active_ == 0) {
                wakeup_.notify_all();
                return nullptr;
            }
            ++waiting_;
            wakeup_.wait(lock);
            --waiting_;
            continue;
        }
        Node* node = stack_.back();
        stack_.pop_back();
        ++active_;
        std::uint64_t now = summary::monotonicNanoseconds();
        Root& root = *node->root;
        if (root.deadline == 0) root.deadline = std::min(saturatingAdd(now, rootNanoseconds_), globalDeadline_);
        if (now < globalDeadline_ && now < root.deadline && maxEntries_ - root.entries > 0) return node;

        node->totals.partial = true;
        node->listed = true;
        complete(node, finished);
        --active_;
        if (active_ == 0 && stack_.empty()) wakeup_.notify_all();
    }
}

void SummaryWalker::mergeListing(Node* node, Listing& listing, Finished& finished) {
    std::int64_t counted = listing.totals.entries;
    node->totals.absorb(std::move(listing.totals));
    node->root->entries += counted;
    totalEntries_ += counted;
    for (SummaryRecord& record : listing.files) {
        emit(SummaryEvent{.kind = SummaryEventKind::record, .record = std::move(record)});
    }
    node->listed = true;
    std::size_t children = listing.children.size();
    node->pending = static_cast<std::int64_t>(children);
    // The first sub-folder met is taken next.
    for (auto child = listing.children.rbegin(); child != listing.children.rend(); ++child) {
        (*child)->parent = node;
        stack_.push_back(child->release());
    }
    listing.children.clear();
    if (children == 0) complete(node, finished);

    --active_;
    if (waiting_ == 0) return;
    if (active_ == 0 && stack_.empty()) {
        wakeup_.notify_all();
        return;
    }
    for (auto wake = std::min<std::int64_t>(static_cast<std::int64_t>(children), waiting_); wake > 0; --wake) {
        wakeup_.notify_one();
    }
}

void SummaryWalker::complete(Node* node, Finished& finished) {
    for (;;) {
        if (node->isTarget) {
            std::vector<std::string> issues = node->totals.issues;
            if (node->totals.partial) issues.push_back(partialReadIssue(node->path));
            LinkSizes linked = node->totals.linkedSizes();
            emit(SummaryEvent{.kind = SummaryEventKind::record,
                              .record = SummaryRecord{.path = node->path,
                                                      .kind = SummaryKind::directory,
                                                      .device = node->root->device,
                                                      .inode = node->inode,
                                                      .allocated = node->totals.allocated + linked.allocated,
                                                      .logical = node->totals.logical + linked.logical,
                                                      .entries = node->totals.entries,
                                                      .containsProtected = node->totals.containsProtected,
                                                      .containsSecrets = node->totals.containsSecrets,
                                                      .issues = std::move(issues)}});
        }
        Node* parent = node->parent;
        if (!parent) {
            ++finishedRoots_;
            finished.emplace_back(node);
            return;
        }
        parent->totals.absorb(std::move(node->totals));
        finished.emplace_back(node);
        if (--parent->pending > 0 || !parent->listed) return;
        node = parent;
    }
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
