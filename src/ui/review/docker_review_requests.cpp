/*
 * Builds the cleanup requests for Docker images and for build cache from an inventory; both start
 * with an empty selection, and the cache request also carries the ids of the caches counted as
 * old.
 */
#include "docker_review_requests.h"

#include <set>
#include <string>

#include "model/cleanup_plan.h"

namespace tidvane::ui {

CleanupRequest dockerImagesRequest(const DockerInventory& inventory) {
    return {.id = platform::Uuid(),
            .title = "Imagens Docker",
            .target = CleanupRequest::Images{inventory},
            .initialSelection = {},
            .docker = std::nullopt};
}

CleanupRequest dockerBuildCacheRequest(const DockerInventory& inventory, platform::Date now) {
    // Age is judged against `now`; the set stays empty when no cache qualifies.
    std::set<std::string> cacheIDs;
    for (const DockerCacheCandidate& cache : oldCaches(inventory, now)) cacheIDs.insert(cache.id);
    return {.id = platform::Uuid(),
            .title = "Cache de builds Docker",
            .target = CleanupRequest::BuildCache{inventory, std::move(cacheIDs)},
            .initialSelection = {},
            .docker = std::nullopt};
}

}  // namespace tidvane::ui
