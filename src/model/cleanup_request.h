#pragma once

// One review offered to the user: what the review sheet lists, and which of
// it starts selected. Kept in memory only; the executor removes nothing but
// what the user confirms from such a request.

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/docker_inventory.h"
#include "model/storage_finding.h"
#include "platform/uuid.h"

namespace tidvane {

struct CleanupRequest {
    // Files and folders, offered in this order.
    struct Files {
        std::vector<StorageFinding> findings;
    };
    // The inventory's Docker images.
    struct Images {
        DockerInventory inventory;
    };
    // The inventory's old build caches, offered as one item.
    struct BuildCache {
        DockerInventory inventory;
        // The old caches the review showed, as they were when it was made: a
        // prune is limited to them, so a cache that grows old between the
        // review and the prune is never added. Empty: nothing may be pruned.
        std::set<std::string> cacheIDs{};
    };
    using Target = std::variant<Files, Images, BuildCache>;

    platform::Uuid id{};  // a new random UUID for every request
    std::string title{};
    Target target{};
    // Selection identifiers: a finding's path as stored, a Docker image's
    // identifier, or "build-cache".
    std::set<std::string> initialSelection{};
    // Docker items recommended together with files; their identifiers may join the selection.
    std::optional<DockerRecommendation> docker{};
    // Apps and what they left (an uninstall, leftovers): each file is judged
    // again by the rule of its kind of app item right before it goes, after
    // the programs it depends on.
    bool appItems = false;
};

}  // namespace tidvane
