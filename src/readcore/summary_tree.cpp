/*
 * Adds up the sizes found in a folder tree and manages the lifetime of the nodes that stand for
 * its folders. Totals merges partial results and counts a file with several names once, by its
 * link key. A Node may lend its open folder to its children: folderUsers says when to close it,
 * and the root's sharedFolders counts such descriptors for the whole tree. A child releases its
 * parent's folder in its destructor, so the parent must outlive it; releaseUpward keeps that
 * order.
 */
#include "readcore/summary_tree.h"

#include <time.h>
#include <unistd.h>

namespace tidvane::summary {

void Totals::addIssue(std::string issue) {
    if (issues.size() < maxIssues) {
        issues.push_back(std::move(issue));
    } else {
        // The text is lost, but `partial` still tells that the list is cut short.
        partial = true;
    }
}

void Totals::absorb(Totals&& other) {
    allocated += other.allocated;
    logical += other.logical;
    entries += other.entries;
    containsProtected = containsProtected || other.containsProtected;
    containsSecrets = containsSecrets || other.containsSecrets;
    partial = partial || other.partial;
    // The first obstacle absorbed wins, so the order of merging decides which one is reported.
    if (unremovable.obstacle == platform::RemovalObstacle::none) unremovable = std::move(other.unremovable);
    for (std::string& issue : other.issues) addIssue(std::move(issue));
    for (std::string& link : other.notedLinks) notedLinks.push_back(std::move(link));
    if (other.links.empty()) return;
    // Inserts the smaller map into the larger; the swap is harmless to namesHere, since adding the
    // names gives the same sum either way.
    if (links.size() < other.links.size()) links.swap(other.links);
    for (const auto& [key, sizes] : other.links) {
        const auto [known, added] = links.try_emplace(key, sizes);
        if (!added) known->second.namesHere += sizes.namesHere;
    }
    other.links.clear();
}

void Totals::addLinkedName(const LinkKey& key, const LinkSizes& sizes) {
    const auto [known, added] = links.try_emplace(key, sizes);
    known->second.namesHere = added ? 1 : known->second.namesHere + 1;
}

// With linkCount 3 and 4096 bytes allocated, two names here add 4096 to `allocated`, nothing to
// `freed` and one entry to `outside`; three names add 4096 to both sums.
LinkedTotals Totals::linkedSizes() const {
    LinkedTotals sum;
    for (const auto& [key, sizes] : links) {
        sum.allocated += sizes.allocated;
        sum.logical += sizes.logical;
        // More names than links: a link was added while the tree was walked.
        if (sizes.namesHere >= sizes.linkCount) {
            sum.freed += sizes.allocated;
        } else {
            sum.outside.push_back(LinkedFile{.device = key.device,
                                             .inode = key.inode,
                                             .allocated = sizes.allocated,
                                             .linkCount = sizes.linkCount,
                                             .namesHere = sizes.namesHere});
        }
    }
    return sum;
}

void Listing::clear() {
    totals = Totals{};
    files.clear();
}

Node::~Node() {
    releaseParentFolder();
    // Every user releases before a folder can be freed; this only guards
    // against a descriptor outliving its folder.
    if (folder >= 0) {
        ::close(folder);
        root->sharedFolders->fetch_sub(1, std::memory_order_relaxed);
    }
}

bool Node::shareFolder(int descriptor, std::int64_t limit) {
    if (!root || !root->sharedFolders) return false;
    // Takes a place first and gives it back if there was none: fetch_add returns the count before,
    // so with a limit of 2 the third caller sees 2 and fails. The descriptor then stays the
    // caller's.
    if (root->sharedFolders->fetch_add(1, std::memory_order_relaxed) >= limit) {
        root->sharedFolders->fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    folder = descriptor;
    folderUsers.store(1, std::memory_order_relaxed);
    return true;
}

// Hands the descriptor back still open, and only to the last user; otherwise returns -1.
int Node::unshareFolder() {
    if (folder < 0 || folderUsers.load(std::memory_order_acquire) != 1) return -1;
    const int descriptor = folder;
    folder = -1;
    folderUsers.store(0, std::memory_order_relaxed);
    root->sharedFolders->fetch_sub(1, std::memory_order_relaxed);
    return descriptor;
}

void Node::releaseFolder() {
    // Only the user that brings the count from 1 to 0 closes the folder, after the work of the
    // others.
    if (folderUsers.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ::close(folder);
    folder = -1;
    root->sharedFolders->fetch_sub(1, std::memory_order_relaxed);
}

void Node::releaseParentFolder() {
    if (!usesParentFolder) return;
    // Cleared first, so that the destructor does not release a second time.
    usesParentFolder = false;
    parent->releaseFolder();
}

std::string pathOf(const Node& node) {
    std::vector<const Node*> chain;
    std::size_t size = 0;
    for (const Node* at = &node; at; at = at->parent) {
        chain.push_back(at);
        size += at->name.size() + 1;
    }
    std::string path;
    path.reserve(size);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        // One "/" between folder and name; none after the root folder "/".
        if (at != chain.rbegin() && path != "/") path += '/';
        path += (*at)->name;
    }
    return path;
}

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

void releaseUpward(Node* node) {
    while (node) {
        // Read before the delete; the parent is freed in turn only when its last pending child is
        // gone.
        Node* parent = node->parent;
        delete node;
        if (!parent || --parent->pending > 0) return;
        node = parent;
    }
}

}  // namespace tidvane::summary
