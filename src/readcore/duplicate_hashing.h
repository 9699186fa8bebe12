#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readcore/journal_run.h"
#include "readcore/read_entry.h"

struct evp_md_ctx_st;

namespace tidvane {

// SHA-256 of file contents, one 1 MiB piece at a time, for a journal-mode run:
// a digest is recorded only for a local file whose status before the first
// read and after the last one is the entry given, read before the deadline.
//
// Reading and recording are two steps, so that several hashers (one per
// thread) can read files side by side while one thread at a time records.
class ContentHasher {
public:
    // What reading one file came to.
    struct Outcome {
        enum class Kind {
            digest,         // `digest` holds the file's digest
            cloudOnly,      // not read: its contents are not on this machine
            notComparable,  // its status was not the entry's, or it could not be opened
            readFailed,     // a read failed part way
            changed,        // its status changed while it was read: nothing to record
            stopped,        // the deadline or the budget stopped it: nothing to record
        };
        Kind kind;
        std::string digest;
    };

    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Reads the entry's file and digests it, recording nothing. Blocks on the
    // file's reads. Safe to call on several threads at once with one hasher
    // each (JournalRun's const calls are).
    Outcome read(const JournalRun& run, const ReadEntry& entry);

    // Records an outcome: a "hash" event, an "error" event, or nothing.
    // Throws what JournalRun::emit throws.
    static void record(JournalRun& run, const ReadEntry& entry, Outcome outcome);

    // Both steps for one file, on the calling thread.
    void hash(JournalRun& run, const ReadEntry& entry) { record(run, entry, read(run, entry)); }

private:
    Outcome digestFile(const JournalRun& run, int file, const ReadEntry& entry);

    std::unique_ptr<char[]> piece_;
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

// The smallest file that mode "duplicates" records and may hash.
inline constexpr std::int64_t duplicateCandidateBytes = 1 << 20;

// After the walk of mode "duplicates": tests earlier digests again, then
// hashes every file of at least 1 MiB that shares its size with another, on
// the run's hashing threads. The journal gets the lines one thread would
// write: each size group's members in path order, and nothing from the first
// member the deadline or the budget cut short on.
void hashDuplicateCandidates(JournalRun& run);

// The 64 lower-case hexadecimal digits of a 32-byte digest.
std::string hexDigest(const unsigned char* digest, std::size_t length);

}  // namespace tidvane
