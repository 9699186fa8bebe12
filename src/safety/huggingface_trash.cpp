/*
 * Groups trashed items back into detached revisions, using the original paths the Trash recorded
 * and the symbolic links still inside each trashed snapshot folder. A first pass over the items
 * picks out the snapshots and collects the blob paths each one links. A second pass hands every
 * linked item to a single revision, choosing by deletion time when several link it.
 */
#include "safety/huggingface_trash.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <set>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "safety/huggingface_cache.h"
#include "safety/store_reading.h"

namespace tidvane::HuggingFaceCache {
namespace {

constexpr std::size_t kShortCommit = 7;

// A hub repository's folder: repositoryName() reads a name out of no other.
bool isRepository(const std::string& folder) {
    return repositoryName(folder) != platform::lastPathComponent(folder);
}

// The original paths of the blobs a trashed snapshot's links name: each link
// is read where it lies in the Trash and resolved from where it was.
std::set<std::string> linkedBlobs(const platform::Trash::Item& snapshot, const std::string& blobs) {
    std::set<std::string> linked;
    StoreReading::walk(snapshot.trashedPath, [&](const std::string& relative, const struct stat& info) {
        if (!S_ISLNK(info.st_mode)) return;
        const auto target = platform::readLink(platform::appendPath(snapshot.trashedPath, relative));
        if (!target) return;
        const std::string wasAt = platform::appendPath(snapshot.originalPath, relative);
        // A relative target only makes sense from the link's old place: for a snapshot that was at
        // R/snapshots/c, its link config.json -> ../../blobs/h resolves to R/blobs/h, which can
        // then be compared with `blobs`.
        const std::string resolved = platform::standardizePath(
            target->starts_with('/') ? *target : platform::appendPath(platform::parentPath(wasAt), *target));
        if (platform::parentPath(resolved) == blobs) linked.insert(resolved);
    });
    return linked;
}

std::chrono::system_clock::duration apart(const platform::Trash::Item& a, const platform::Trash::Item& b) {
    // A missing date counts as the greatest distance, so a revision with a known time wins over
    // one without.
    if (!a.deletionDate || !b.deletionDate) return std::chrono::system_clock::duration::max();
    return *a.deletionDate > *b.deletionDate ? *a.deletionDate - *b.deletionDate : *b.deletionDate - *a.deletionDate;
}

}  // namespace

std::string revisionTitle(const std::string& repository, const std::string& commit) {
    return "Hugging Face · " + repositoryName(repository) + " · revisão " + commit.substr(0, kShortCommit) +
           " destacada";
}

std::vector<TrashedRevision> trashedRevisions(const std::vector<platform::Trash::Item>& items) {
    std::vector<TrashedRevision> revisions;
    std::vector<std::set<std::string>> linked;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const std::string snapshots = platform::parentPath(item.originalPath);
        const std::string repository = platform::parentPath(snapshots);
        if (!item.isDirectory || item.originalPath.empty() || platform::lastPathComponent(snapshots) != "snapshots" ||
            !isRepository(repository))
            continue;
        const std::string commit = platform::lastPathComponent(item.originalPath);
        revisions.push_back({.snapshot = index, .blobs = {}, .title = revisionTitle(repository, commit)});
        // Pushed in step with `revisions`: the second pass uses one index for both lists.
        linked.push_back(linkedBlobs(item, platform::appendPath(repository, "blobs")));
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        std::optional<std::size_t> nearest;
        for (std::size_t each = 0; each < revisions.size(); ++each) {
            if (!linked[each].contains(items[index].originalPath)) continue;
            // The comparison is strict, so on a tie, or when no dates are known, the revision
            // whose snapshot comes first in `items` keeps the blob.
            if (!nearest || apart(items[index], items[revisions[each].snapshot]) <
                                apart(items[index], items[revisions[*nearest].snapshot]))
                nearest = each;
        }
        // An item no snapshot links joins no revision.
        if (nearest) revisions[*nearest].blobs.push_back(index);
    }
    return revisions;
}

}  // namespace tidvane::HuggingFaceCache
