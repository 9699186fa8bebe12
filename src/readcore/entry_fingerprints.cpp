/*
 * Keeps an open-addressed table whose length is a power of two, so that masking a path digest
 * gives its home slot. Lookups and changes all turn the path into a digest and let locate walk
 * from home to the digest's slot or the free slot ending the run. That walk needs a table that
 * exists and has a free slot: insert grows it first, and the others return early while count_ is
 * 0.
 */
#include "readcore/entry_fingerprints.h"

#include <functional>

namespace tidvane {
namespace {

// The finalizer of SplitMix64: spreads every input bit over the whole word.
std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

}  // namespace

std::uint64_t EntryFingerprints::pathDigest(std::string_view path) {
    const std::uint64_t digest = mix(std::hash<std::string_view>{}(path) ^ (path.size() * 0x9e3779b97f4a7c15ULL));
    return digest == 0 ? 1 : digest;  // 0 marks a free slot
}

std::uint64_t EntryFingerprints::fieldDigest(const ReadEntry& entry) {
    std::uint64_t digest = static_cast<std::uint64_t>(entry.kind);
    // Chained through mix, so the order of the fields counts. The two flags share one word: both
    // set give 3.
    for (std::uint64_t field : {static_cast<std::uint64_t>(entry.device), entry.inode,
                                static_cast<std::uint64_t>(entry.allocated), static_cast<std::uint64_t>(entry.logical),
                                static_cast<std::uint64_t>(entry.modified), static_cast<std::uint64_t>(entry.changed),
                                std::uint64_t{entry.sensitive} | std::uint64_t{entry.dataless} << 1}) {
        digest = mix(digest ^ field);
    }
    return digest;
}

std::size_t EntryFingerprints::locate(std::uint64_t digest) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = digest & mask;
    while (slots_[index].path != 0 && slots_[index].path != digest) index = (index + 1) & mask;
    return index;
}

void EntryFingerprints::grow() {
    std::vector<Slot> old(slots_.empty() ? 0 : slots_.size());
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    // A home depends on the mask, so each digest is placed anew: 1500 has home 476 among 1024
    // slots, but 1500 among 2048.
    for (const Slot& slot : old) {
        if (slot.path != 0) slots_[locate(slot.path)] = slot;
    }
}

void EntryFingerprints::insert(std::string_view path, const ReadEntry& entry) {
    // At most three quarters full, so that a probe for a missing path stays short.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    // Looked up only after growing, which moves the slots. Of 1024 slots, 768 fill up before the
    // next insert doubles them.
    const std::uint64_t digest = pathDigest(path);
    Slot& slot = slots_[locate(digest)];
    if (slot.path == 0) ++count_;
    slot = {digest, fieldDigest(entry)};
}

void EntryFingerprints::erase(std::string_view path) {
    if (count_ == 0) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = locate(pathDigest(path));
    if (slots_[hole].path == 0) return;
    --count_;
    // Backward shift: move later members of the probe run into the hole, so
    // that no probe ever stops early at it.
    for (std::size_t next = (hole + 1) & mask; slots_[next].path != 0; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].path & mask;
        // Distances run backwards from next, around the table's end. With the hole at 5 and next
        // at 7, a member with home 6 stays (1 < 2), since a probe from 6 never visits 5; one with
        // home 4 moves (3 against 2).
        const bool homeAfterHole = ((next - home) & mask) < ((next - hole) & mask);
        if (homeAfterHole) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
}

EntryFingerprints::Match EntryFingerprints::match(std::string_view path, const ReadEntry& entry) const {
    if (count_ == 0) return Match::unknown;
    const Slot& slot = slots_[locate(pathDigest(path))];
    if (slot.path == 0) return Match::unknown;
    return slot.fields == fieldDigest(entry) ? Match::same : Match::different;
}

bool EntryFingerprints::contains(std::string_view path) const {
    return count_ != 0 && slots_[locate(pathDigest(path))].path != 0;
}

}  // namespace tidvane
