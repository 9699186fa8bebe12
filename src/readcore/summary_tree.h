#pragma once

// The folders of a summary walk and the totals they carry up to their targets.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
    // The file's link count when it was met, and how many of its names the
    // tree holds: removing the tree frees the file only when it holds them all.
    std::uint32_t linkCount = 0;
    std::uint32_t namesHere = 0;
};

// The hard-linked files of a tree, each counted once, and the bytes of those
// whose every name lies in the tree.
struct LinkedTotals {
    std::int64_t allocated = 0;
    std::int64_t logical = 0;
    std::int64_t freed = 0;
    std::vector<LinkedFile> outside{};  // those with names outside the tree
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
    // An entry of this tree that this user cannot delete, the first one that
    // reached these totals; obstacle `none` when there is none.
    platform::UnremovableEntry unremovable{};
    std::vector<std::string> issues{};
    LinkTable links{};
    std::vector<std::string> notedLinks{};  // SummaryRecord::notedLinks

    // Keeps the first twelve problems; a later one only marks the tree partial.
    void addIssue(std::string issue);
    // Adds the totals of a listing of this folder or of a finished sub-folder.
    // The smaller link table is inserted into the larger one; the names met
    // of one file add up.
    void absorb(Totals&& other);
    // Counts one more name of a regular file with two or more links.
    void addLinkedName(const LinkKey& key, const LinkSizes& sizes);
    LinkedTotals linkedSizes() const;
};

// One top-level folder target. Its walk's threads share the two counters.
struct Root {
    std::string path;
    std::int64_t device = 0;
    // Its mount: a folder below on another mount is not entered.
    platform::MountRootStatus mount{};
    std::atomic<std::uint64_t> deadline{0};  // monotonic ns; 0 until its first folder is taken
    std::atomic<std::int64_t> entries{0};    // counted by the listings finished so far
    // How many folders of the whole walk (every target's) hold their
    // descriptor for their sub-folders; absent where none may.
    std::atomic<std::int64_t>* sharedFolders = nullptr;
};

// One folder of the walk. A folder is kept alive by its own listing and by its
// pending sub-folders: whichever of them finishes last completes it and frees
// it, so a node is never released by nested calls however deep the tree.
// It keeps its name only, not its path: a chain of folders then takes memory
// in proportion to its depth, not to the square of it, as every ancestor of a
// folder being listed is alive.
struct Node {
    std::string name;        // the whole path for a top-level target
    Node* parent = nullptr;  // absent for a top-level target
    Root* root = nullptr;
    // Unique within a walk, unlike the address, which a later folder may reuse.
    std::uint64_t serial = 0;
    bool isTarget = false;
    // Its folder lets this user delete only the entries of its own
    // (platform::keepsOthersEntries).
    bool inKeepingFolder = false;
    std::uint64_t inode = 0;
    std::size_t pathSize = 0;  // the length of its path, known without building it
    // The open folder, shared with the sub-folders its listing meets so that
    // each is opened by name from it, on whatever thread takes it: a deep
    // folder then costs one lookup, not one per folder above it. Held by its
    // listing and by each of those sub-folders until it has been opened (or
    // given up); the last of them closes it. -1 when not shared.
    int folder = -1;
    std::atomic<std::int32_t> folderUsers{0};
    bool usesParentFolder = false;  // it holds one use of its parent's folder
    // Its own listing and its sub-folders, counted as they are met, until each
    // of them has finished.
    std::atomic<std::int64_t> pending{1};
    // Once the folder is queued, its own listing and its finishing sub-folders
    // add to `totals` from several threads.
    std::mutex mutex{};
    Totals totals{};

    // Gives up its use of its parent's folder, if it still holds one.
    ~Node();

    // Shares the open `descriptor` (taken over) with the sub-folders to come,
    // unless `limit` folders of the walk already hold theirs; false then, and
    // the caller keeps it.
    bool shareFolder(int descriptor, std::int64_t limit);
    // Takes a shared folder back while its listing is its only user; -1 when
    // a sub-folder may still open from it.
    int unshareFolder();
    void useFolder() { folderUsers.fetch_add(1, std::memory_order_relaxed); }
    // One user fewer; the last one closes the folder.
    void releaseFolder();
    void releaseParentFolder();
};

// The result of listing one folder; its sub-folders go to the walk as they are met.
struct Listing {
    Totals totals;
    std::vector<SummaryRecord> files;  // non-folder entries that are targets

    // Empties the listing, keeping the memory of its lists for the next folder.
    void clear();
};

// The folder's path, built from its name and those of its ancestors.
std::string pathOf(const Node& node);

// The monotonic clock that every deadline of a summary walk is measured on.
std::uint64_t monotonicNanoseconds();

// Frees `node`, then each ancestor that it leaves with nothing pending, one
// after another: for folders the walk will never finish, once no listing runs.
void releaseUpward(Node* node);

}  // namespace tidvane::summary
