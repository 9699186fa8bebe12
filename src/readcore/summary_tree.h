#pragma once

// The folders of a summary walk and the totals they carry up to their targets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_ops.h"
#include "readcore/summary_stream.h"

namespace tidvane::summary {

// A regular file with two or more hard links, as met by one top-level target's
// walk: `device` is that target's device.
using LinkKey = platform::DeviceInode;

struct LinkSizes {
    std::int64_t allocated = 0;
    std::int64_t logical = 0;
};

// Hard-linked files are kept apart until their target's record is written so
// that each counts once however many of its names the tree holds.
using LinkTable = std::unordered_map<LinkKey, LinkSizes, platform::DeviceInodeHash>;

inline constexpr std::size_t maxIssues = 12;

struct Totals {
    std::int64_t allocated = 0;
    std::int64_t logical = 0;
    std::int64_t entries = 0;
    bool containsProtected = false;
    bool containsSecrets = false;
    bool partial = false;  // something in this tree was not read
    std::vector<std::string> issues{};
    LinkTable links{};

    // Keeps the first twelve problems; a later one only marks the tree partial.
    void addIssue(std::string issue);
    // Adds the totals of a listing of this folder or of a finished sub-folder.
    // The smaller link table is inserted into the larger one.
    void absorb(Totals&& other);
    LinkSizes linkedSizes() const;
};

// One top-level folder target.
struct Root {
    std::string path;
    std::int64_t device = 0;
    std::uint64_t deadline = 0;  // monotonic ns; 0 until its first folder is taken
    std::int64_t entries = 0;
};

// One folder of the walk. A listed folder is kept alive by its pending
// sub-folders: the last of them to finish completes it and frees it, so a node
// is never released by nested calls however deep the tree.
struct Node {
    std::string path;
    Node* parent = nullptr;  // absent for a top-level target
    Root* root = nullptr;
    bool isTarget = false;
    std::uint64_t inode = 0;
    Totals totals{};
    std::int64_t pending = 0;  // sub-folders not yet finished
    bool listed = false;       // its own listing is over or was given up
};

// The result of listing one folder.
struct Listing {
    Totals totals;
    std::vector<std::unique_ptr<Node>> children;  // the sub-folders, in the order met
    std::vector<SummaryRecord> files;             // non-folder entries that are targets

    // Empties the listing, keeping the memory of its lists for the next folder.
    void clear();
};

// The monotonic clock that every deadline of a summary walk is measured on.
std::uint64_t monotonicNanoseconds();

// Frees `node`, then each ancestor that it leaves with no pending sub-folder,
// one after another: for folders the walk will never finish.
void releaseUpward(Node* node);

}  // namespace tidvane::summary
