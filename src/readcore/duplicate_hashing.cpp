#include "readcore/duplicate_hashing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <unordered_map>

#include "platform/file_ops.h"

namespace tidvane {
namespace {

constexpr std::size_t pieceBytes = 1 << 20;
constexpr std::int64_t candidateBytes = 1 << 20;

void errorEvent(JournalRun& run, const char* prefix, const std::string& path) {
    run.emit(event_kind::error, path, prefix + path);
}

// The entry's file, opened only if it still is that regular file. Something
// else may have taken the name since its status was read: a link is not
// followed, and a named pipe must not hold the run waiting for a writer.
platform::UniqueFd openDescribedFile(const ReadEntry& entry) {
    platform::UniqueFd file(open(entry.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
            run.emit(ReadEvent{std::string(event_kind::entry), path, std::move(again), std::nullopt});
        } else {
            errorEvent(run, "Arquivo mudou ou desapareceu: ", path);
        }
    }
}

// Files of at least 1 MiB that share their size with another, each group in path order.
std::vector<std::vector<const ReadEntry*>> sizeGroups(const ReadJournal& state) {
    std::unordered_map<std::int64_t, std::vector<const ReadEntry*>> bySize;
    for (const auto& [path, entry] : state.entries) {
        if (entry.kind == entry_kind::file && entry.logical >= candidateBytes) {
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
    : piece_(std::make_unique_for_overwrite<char[]>(pieceBytes)), context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_) throw std::bad_alloc();
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::hash(JournalRun& run, const ReadEntry& entry) {
    const std::string& path = entry.path;
    if (entry.dataless) {
        errorEvent(run, "Arquivo apenas na nuvem; não foi baixado para comparar: ", path);
        return;
    }
    if (auto before = run.readEntry(path); !before || !(*before == entry)) {
        errorEvent(run, "Arquivo não pôde ser comparado: ", path);
        return;
    }
    platform::UniqueFd file = openDescribedFile(entry);
    if (!file) {
        errorEvent(run, "Arquivo não pôde ser comparado: ", path);
        return;
    }
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string digest;
    switch (digestFile(run, file.get(), entry, digest)) {
        case Outcome::digest: run.emit(event_kind::hash, path, std::move(digest)); break;
        case Outcome::readFailed: errorEvent(run, "Falha ao comparar: ", path); break;
        case Outcome::stopped: break;
    }
}

ContentHasher::Outcome ContentHasher::digestFile(JournalRun& run, int file, const ReadEntry& entry,
                                                 std::string& digest) {
    if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) return Outcome::readFailed;
    if (run.pastDeadline()) return Outcome::stopped;
    while (true) {
        if (run.budgetSpent()) return Outcome::stopped;
        ssize_t count = read(file, piece_.get(), pieceBytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return Outcome::readFailed;
        if (count == 0) {
            // The file must still be the one described, or the bytes read may mix two versions.
            if (auto after = run.readEntry(entry.path); !after || !(*after == entry)) return Outcome::stopped;
            unsigned char bytes[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            if (EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) return Outcome::readFailed;
            digest = hexDigest(bytes, length);
            return Outcome::digest;
        }
        if (EVP_DigestUpdate(context_.get(), piece_.get(), static_cast<std::size_t>(count)) != 1) {
            return Outcome::readFailed;
        }
        if (run.pastDeadline()) return Outcome::stopped;
    }
}

void hashDuplicateCandidates(JournalRun& run) {
    retestEarlierDigests(run);
    ContentHasher hasher;
    // Hashing adds hash and error events only, so the entries the groups point to stay in place.
    for (const auto& group : sizeGroups(run.state())) {
        for (const ReadEntry* member : group) {
            if (run.state().hashes.contains(member->path) || run.pastDeadline() || run.budgetSpent()) continue;
            hasher.hash(run, *member);
        }
    }
}

}  // namespace tidvane
