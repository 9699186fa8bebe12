#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "readcore/read_entry.h"

namespace tidvane {

// Entries kept as 16 bytes each instead of whole: a 64-bit digest of the
// path and one of every other field. That is all a resumed walk asks of the
// members it lists again (is this member known, and is it the one recorded?),
// for a tenth of the memory of a whole entry and its path.
//
// Two paths or two entries with equal digests count as equal: with 64-bit
// digests the odds of one such pair in a million-entry journal are about
// one in 30 million, and all that is lost then is a member charged against
// (or spared from) the entry budget once. Open addressing, linear probing; not thread-safe.
class EntryFingerprints {
public:
    enum class Match { unknown, same, different };

    void insert(std::string_view path, const ReadEntry& entry);
    void erase(std::string_view path);
    Match match(std::string_view path, const ReadEntry& entry) const;
    bool contains(std::string_view path) const;
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t path = 0;  // 0: free
        std::uint64_t fields = 0;
    };

    static std::uint64_t pathDigest(std::string_view path);
    static std::uint64_t fieldDigest(const ReadEntry& entry);
    // The slot holding `digest`, or the free slot that ends its probe.
    std::size_t locate(std::uint64_t digest) const;
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace tidvane
