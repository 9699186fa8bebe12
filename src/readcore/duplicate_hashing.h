#pragma once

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
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Records a "hash" event for the entry's file, an "error" event when it
    // cannot be compared, or nothing when the deadline or the budget stopped
    // it or the file changed while it was read.
    void hash(JournalRun& run, const ReadEntry& entry);

private:
    enum class Outcome { digest, readFailed, stopped };
    Outcome digestFile(JournalRun& run, int file, const ReadEntry& entry, std::string& digest);

    std::unique_ptr<char[]> piece_;
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

// After the walk of mode "duplicates": tests earlier digests again, then
// hashes every file of at least 1 MiB that shares its size with another.
void hashDuplicateCandidates(JournalRun& run);

// The 64 lower-case hexadecimal digits of a 32-byte digest.
std::string hexDigest(const unsigned char* digest, std::size_t length);

}  // namespace tidvane
