#pragma once

// The recommended cleanup derived from one storage report. The main window,
// the menu bar, the guardian's automatic cleanup and the review of the
// recommended items all build it, so every place recommends the same
// findings in the same groups with the same sizes.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/docker_inventory.h"
#include "model/storage_finding.h"
#include "model/storage_report.h"
#include "platform/date.h"

namespace tidvane {

// Large in-use locations held open by one process.
struct BlockedGroup {
    std::string owner{};  // the process name, or "Outros processos" when the findings name none
    std::int64_t bytes = 0;
    std::int64_t count = 0;

    const std::string& id() const { return owner; }
    bool operator==(const BlockedGroup&) const = default;
};

// The Docker images and build caches recommended for removal.
struct DockerRecommendation {
    DockerInventory inventory{};                 // the whole inventory it was computed from
    std::vector<DockerImageCandidate> images{};  // in the inventory's order
    std::int64_t cacheBytes = 0;
    std::int64_t cacheCount = 0;
    // The old build caches counted above, as they were when the recommendation
    // was made: a prune of the reviewed recommendation is limited to them, so a
    // cache that grows old between the review and the prune is never added.
    std::set<std::string> cacheIDs{};

    // Images used by no container that are untagged or were created at least
    // `idleDays` days before `now`, and the old build caches; nothing when
    // there is no inventory or nothing qualifies.
    static std::optional<DockerRecommendation> make(const std::optional<DockerInventory>& inventory,
                                                    int idleDays, platform::Date now);

    // What removing the images frees: the bytes they share with other images
    // are not counted, unless the engine's shared figure is out of range.
    std::int64_t imageBytes() const;
    // The ids of the recommended images, plus "build-cache" when there are old caches.
    std::set<std::string> ids() const;

    bool operator==(const DockerRecommendation&) const = default;
};

// The build caches not in use and last used more than 24 hours before `now`,
// in the inventory's order. A cache without a last-use time is never old.
std::vector<DockerCacheCandidate> oldCaches(const DockerInventory& inventory,
                                            platform::Date now = platform::now());

// What removing the finding frees (StorageMeasurement::freeableBytes), or
// nothing when its blocks are shared: the figure every plan total adds.
std::int64_t measuredBytesOf(const StorageFinding& finding);
// measuredBytesOf each finding, added up.
std::int64_t measuredBytes(std::span<const StorageFinding> findings);
// What removing the findings together frees: measuredBytesOf each, and the
// files with names in several of them, once, when those hold every name (a
// pnpm store chosen with the node_modules linked to it). None may lie inside
// another: give the outermost of a selection.
std::int64_t measuredBytesTogether(std::span<const StorageFinding* const> findings);

// The findings not at or inside another one of the list (paths as stored,
// canonically compared), largest allocated size first.
std::vector<StorageFinding> outermost(std::span<const StorageFinding> findings);

struct CleanupPlan {
    std::vector<StorageFinding> safe{};
    std::vector<StorageFinding> idle{};
    std::vector<StorageFinding> unused{};
    // What the user may choose, except what the three lists above already cover.
    std::vector<StorageFinding> choose{};
    std::optional<DockerRecommendation> docker{};
    std::vector<BlockedGroup> blocked{};  // largest first

    CleanupPlan() = default;
    // Tiers are read with the idle-day threshold and the never-clean folders
    // current at the call.
    explicit CleanupPlan(const StorageReport& report, platform::Date now = platform::now());

    // Something in `safe`, `idle` or `unused`, or a Docker recommendation.
    bool hasRecommendation() const;
    // The measured bytes of the four tiers, from every section of the
    // report: the figure of the developer section's sidebar badge.
    std::int64_t tierBytes() const;
};

}  // namespace tidvane
