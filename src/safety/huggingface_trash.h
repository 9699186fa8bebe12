#pragma once

// A detached revision of the Hugging Face hub leaves the cache as several
// entries (its snapshot folder and the blobs only it linked, each named by a
// hash), and the Trash receives each as an item of its own. These tell which
// trashed items were one revision, from what the Trash itself keeps: each
// item's original path, and the snapshot's links, which still name the
// blobs beside it.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/trash.h"

namespace tidvane::HuggingFaceCache {

// The name a detached revision is offered under, and named by afterwards:
// "Hugging Face · acme/tiny-llm · revisão 45a954f destacada".
std::string revisionTitle(const std::string& repository, const std::string& commit);

// One revision in the Trash: the item of its snapshot and those of the blobs
// that went with it (positions in the items given), with its name.
struct TrashedRevision {
    std::size_t snapshot = 0;
    std::vector<std::size_t> blobs;
    std::string title;
    bool operator==(const TrashedRevision&) const = default;
};

// The revisions among `items`: each trashed snapshot folder of a hub
// repository, with every trashed blob of that repository its links name. A
// blob two trashed revisions link goes with the one trashed nearest to it in
// time (it left the cache with the last revision that linked it). Reads the
// snapshots' links; blocks on the file system; thread-safe.
std::vector<TrashedRevision> trashedRevisions(const std::vector<platform::Trash::Item>& items);

}  // namespace tidvane::HuggingFaceCache
