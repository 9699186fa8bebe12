#include "safety/duplicate_proof.h"

#include "platform/scan_control.h"
#include "readclient/read_inventory.h"
#include "safety/safety_guard.h"

namespace tidvane {
namespace {

constexpr double kSecondsPerRoot = 20;
constexpr double kTotalSeconds = 60;
constexpr std::int64_t kMaxEntries = 500'000;

[[noreturn]] void refuse(std::string_view text) {
    throw SafetyViolationError::unsafeRemoval(std::string(text));
}

// The entry of `path` when the read has it with the expected hash and no error.
const ReadEntry* hashedEntry(const ReadJournal& journal, const std::string& path,
                             const std::string& expectedHash) {
    if (journal.errors.contains(path)) return nullptr;
    auto hash = journal.hashes.find(path);
    if (hash == journal.hashes.end() || hash->second != expectedHash) return nullptr;
    auto entry = journal.entries.find(path);
    return entry == journal.entries.end() ? nullptr : &entry->second;
}

bool readsUnchanged(const ReadEntry& entry) {
    auto now = ReadEntry::read(entry.path, SafetyGuard::protectedFileNames());
    return now && *now == entry;
}

}  // namespace

VerifiedDuplicateProof verifyDuplicateProof(const DuplicateProof& proof, const std::string& removing) {
    std::vector<std::string> roots{removing};
    roots.insert(roots.end(), proof.retainedCopies.begin(), proof.retainedCopies.end());

    // A session and a control of its own: the session's folder goes when the call ends.
    const auto inventory = ReadInventory::create();
    const ScanControl control;
    const ReadJournal journal =
        inventory->collect(roots, ReadMode::hash, kSecondsPerRoot, kTotalSeconds, kMaxEntries, control);

    const ReadEntry* removed = hashedEntry(journal, removing, proof.expectedHash);
    if (!removed) refuse(duplicateChangedText);

    VerifiedDuplicateProof verified{*removed, {}};
    for (const auto& copy : proof.retainedCopies) {
        if (copy == removing) continue;
        const ReadEntry* kept = hashedEntry(journal, copy, proof.expectedHash);
        // A hard link, or the same file under a second name, is no second copy.
        if (kept && kept->identity() != removed->identity()) verified.retained.push_back(*kept);
    }
    if (verified.retained.empty()) refuse(duplicateChangedText);
    return verified;
}

void VerifiedDuplicateProof::validate() const {
    if (!readsUnchanged(removed)) refuse(duplicateChangedDuringCheckText);
    for (const auto& copy : retained) {
        if (readsUnchanged(copy)) return;
    }
    refuse(duplicateChangedDuringCheckText);
}

}  // namespace tidvane
