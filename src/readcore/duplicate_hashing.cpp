#include "readcore/duplicate_hashing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/file_ops.h"
#include "platform/worker_pool.h"
#include "readcore/read_worker.h"

namespace tidvane {
namespace {

constexpr std::size_t pieceBytes = 1 << 20;

void errorEvent(JournalRun& run, const char* prefix, const std::string& path) {
    run.emit(EventKind::error, path, prefix + path);
}

// The entry's file, opened only if it still is that regular file. Something
// else may have taken the name since its status was read: a link is not
// followed, and a named pipe must not hold the run waiting for a writer.
platform::UniqueFd openDescribedFile(const ReadEntry& entry) {
    platform::UniqueFd file =
        platform::openForReading(AT_FDCWD, entry.path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat status;
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::int64_t>(status.st_dev) != entry.device || status.st_ino != entry.inode) {
        return {};
    }
    return file;
}

// Stage 1: a digest stays only while its file's status is the one recorded
// with it; a changed file gets its new entry (which drops the digest), a
// vanished one an error.
void retestEarlierDigests(JournalRun& run) {
    std::vector<std::string> hashed;
    hashed.reserve(run.state().hashes.size());
    for (const auto& [path, digest] : run.state().hashes) {
        if (run.state().entries.contains(path)) hashed.push_back(path);
    }
    for (const auto& path : hashed) {
        const ReadEntry& recorded = run.state().entries.find(path)->second;
        if (auto now = run.readEntry(path); now && *now == recorded) continue;
        if (auto again = run.readEntry(path)) {
            run.emit(ReadEvent{EventKind::entry, path, std::move(again), std::nullopt, std::nullopt});
        } else {
            errorEvent(run, "Arquivo mudou ou desapareceu: ", path);
        }
    }
}

// Files of at least 1 MiB that share their size with another, each group in path order.
std::vector<std::vector<const ReadEntry*>> sizeGroups(const ReadJournal& state) {
    std::unordered_map<std::int64_t, std::vector<const ReadEntry*>> bySize;
    for (const auto& [path, entry] : state.entries) {
        if (entry.kind == EntryKind::file && entry.logical >= duplicateCandidateBytes) {
            bySize[entry.logical].push_back(&entry);
        }
    }
    std::vector<std::vector<const ReadEntry*>> groups;
    for (auto& [size, members] : bySize) {
        if (members.size() < 2) continue;
        sortByCodePoints(members, [](const ReadEntry* entry) -> const std::string& { return entry->path; });
        groups.push_back(std::move(members));
    }
    return groups;
}

}  // namespace

std::string hexDigest(const unsigned char* digest, std::size_t length) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (std::size_t i = 0; i < length; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

ContentHasher::ContentHasher()
    : piece_(std::make_unique_for_overwrite<char[]>(pieceBytes)),
      context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_) throw std::bad_alloc();
}

ContentHasher::~ContentHasher() = default;

ContentHasher::Outcome ContentHasher::read(const JournalRun& run, const ReadEntry& entry) {
    if (entry.dataless) return {Outcome::Kind::cloudOnly, {}};
    if (auto before = run.readEntry(entry.path); !before || !(*before == entry)) {
        return {Outcome::Kind::notComparable, {}};
    }
    platform::UniqueFd file = openDescribedFile(entry);
    if (!file) return {Outcome::Kind::notComparable, {}};
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return digestFile(run, file.get(), entry);
}

void ContentHasher::record(JournalRun& run, const ReadEntry& entry, Outcome outcome) {
    const std::string& path = entry.path;
    switch (outcome.kind) {
        case Outcome::Kind::digest:
            run.emit(EventKind::hash, path, std::move(outcome.digest));
            break;
        case Outcome::Kind::cloudOnly:
            errorEvent(run, "Arquivo apenas na nuvem; não foi baixado para comparar: ", path);
            break;
        case Outcome::Kind::notComparable:
            errorEvent(run, "Arquivo não pôde ser comparado: ", path);
            break;
        case Outcome::Kind::readFailed:
            errorEvent(run, "Falha ao comparar: ", path);
            break;
        case Outcome::Kind::changed:
        case Outcome::Kind::stopped:
            break;
    }
}

ContentHasher::Outcome ContentHasher::digestFile(const JournalRun& run, int file, const ReadEntry& entry) {
    using Kind = Outcome::Kind;
    if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) return {Kind::readFailed, {}};
    if (run.pastDeadline()) return {Kind::stopped, {}};
    while (true) {
        if (run.budgetSpent()) return {Kind::stopped, {}};
        ssize_t count = ::read(file, piece_.get(), pieceBytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {Kind::readFailed, {}};
        if (count == 0) {
            // The file must still be the one described, or the bytes read may mix two versions.
            if (auto after = run.readEntry(entry.path); !after || !(*after == entry))
                return {Kind::changed, {}};
            unsigned char bytes[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            if (EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) return {Kind::readFailed, {}};
            return {Kind::digest, hexDigest(bytes, length)};
        }
        if (EVP_DigestUpdate(context_.get(), piece_.get(), static_cast<std::size_t>(count)) != 1) {
            return {Kind::readFailed, {}};
        }
        if (run.pastDeadline()) return {Kind::stopped, {}};
    }
}

namespace {

// Reads the queue's files on several threads and records their outcomes in
// queue order. An outcome waits until every one before it is recorded;
// whichever thread completes the next one in order records it, and any
// that follow it that are ready, under the lock. The first member the
// deadline or the budget stopped ends the recording: what threads had read
// beyond it is dropped, so the journal holds exactly what one thread going
// down the queue would have written before that moment, and a later run
// hashes the rest in the same order.
class OrderedHashing {
public:
    OrderedHashing(JournalRun& run, const std::vector<const ReadEntry*>& queue)
        : run_(run), queue_(queue), outcomes_(queue.size()) {}

    // Runs `threads` reading loops on the shared pool (the calling thread runs
    // one) and returns once all have ended; rethrows the first failure to record.
    void run(std::size_t threads) {
        platform::forEachIndexOnSharedPool(threads, [this](std::size_t) { work(); });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    using Outcome = ContentHasher::Outcome;

    void work() {
        try {
            ContentHasher hasher;
            for (std::size_t index; !stopping_.load() && (index = next_.fetch_add(1)) < queue_.size();) {
                // Each member is tested on its own, as the deadline may pass between two of them.
                deliver(index, run_.pastDeadline() || run_.budgetSpent() ? Outcome{Outcome::Kind::stopped, {}}
                                                                         : hasher.read(run_, *queue_[index]));
            }
        } catch (...) {
            fail(std::current_exception());
        }
        // OpenSSL keeps state per thread (its error queue) until the thread
        // ends; pool threads outlive the run, so it is handed back here.
        OPENSSL_thread_stop();
    }

    void deliver(std::size_t index, Outcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_[index] = std::move(outcome);
        for (; recorded_ < outcomes_.size() && outcomes_[recorded_] && !stopping_.load(); ++recorded_) {
            Outcome& next = *outcomes_[recorded_];
            if (next.kind == Outcome::Kind::stopped) {
                stopping_.store(true);
                return;
            }
            try {
                ContentHasher::record(run_, *queue_[recorded_], std::move(next));
            } catch (...) {
                failure_ = std::current_exception();
                stopping_.store(true);
                return;
            }
            outcomes_[recorded_].reset();
        }
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = failure;
        stopping_.store(true);
    }

    JournalRun& run_;
    const std::vector<const ReadEntry*>& queue_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::optional<Outcome>> outcomes_;  // guarded by mutex_
    std::size_t recorded_ = 0;                      // guarded by mutex_
    std::exception_ptr failure_;                    // guarded by mutex_
};

std::size_t hashingThreads(const JournalRun& run, std::size_t files) {
    const std::int64_t wanted =
        run.options().hashingThreads.value_or(std::min<std::int64_t>(ReadWorker::activeProcessorCount(), 8));
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(wanted, 1)), 1,
                                   std::max<std::size_t>(files, 1));
}

}  // namespace

void hashDuplicateCandidates(JournalRun& run) {
    retestEarlierDigests(run);
    // Recording adds hash and error events only, so the entries the queue points to stay in place.
    std::vector<const ReadEntry*> queue;
    for (const auto& group : sizeGroups(run.state())) {
        for (const ReadEntry* member : group) {
            if (!run.state().hashes.contains(member->path)) queue.push_back(member);
        }
    }
    if (queue.empty()) return;
    OrderedHashing(run, queue).run(hashingThreads(run, queue.size()));
}

}  // namespace tidvane
