/*
 * Turns a storage report into a cleanup plan: three recommended tiers, a list to choose from, a
 * Docker recommendation and groups of space held by running processes. The CleanupPlan constructor
 * gives each finding its tier once, resolves nesting by path through pointers into the report, and
 * copies the survivors, so the plan doesn't depend on the report afterwards. Byte figures for
 * findings all start from measuredBytesOf, which counts a finding with shared blocks as zero.
 * Docker images and caches follow separate age rules of their own.
 */
#include "model/cleanup_plan.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "model/cleanup_preferences.h"
#include "model/finding_presentation.h"

namespace tidvane {
namespace {

constexpr std::chrono::seconds kSecondsPerDay{86'400};
constexpr std::int64_t kBlockedGroupMinimumBytes = 10 * 1024 * 1024;
constexpr std::string_view kOtherProcesses = "Outros processos";

// Anything but a container count of zero rules the image out, untagged or not. A named image
// without a creation date never qualifies. The limit is inclusive: with 30 idle days, one created
// exactly 2,592,000 seconds ago qualifies.
bool qualifies(const DockerImageCandidate& image, int idleDays, platform::Date now) {
    if (image.containers != 0) return false;
    if (image.names.empty()) return true;  // untagged: nothing refers to it by name
    return image.created && now - *image.created >= idleDays * kSecondsPerDay;
}

std::vector<StorageFinding> copied(const std::vector<const StorageFinding*>& findings) {
    std::vector<StorageFinding> copies;
    copies.reserve(findings.size());
    for (const StorageFinding* finding : findings) copies.push_back(*finding);
    return copies;
}

// The choose findings that lie neither at nor inside a finding of the base.
// One that holds a base finding stays: the user may still want the rest of it.
std::vector<StorageFinding> outsideOf(const std::vector<const StorageFinding*>& base,
                                      const std::vector<const StorageFinding*>& choose) {
    // The strings are complete before the set is filled and are declared ahead of it, so they
    // neither move nor go away while the set is in use.
    std::vector<std::string> basePaths;
    basePaths.reserve(base.size());
    for (const StorageFinding* finding : base) basePaths.push_back(path_nesting::canonicalForm(finding->url));
    path_nesting::FolderSet baseFolders;
    for (const std::string& path : basePaths) baseFolders.insert(path);

    std::vector<StorageFinding> kept;
    for (const StorageFinding* finding : choose) {
        if (!baseFolders.covers(path_nesting::canonicalForm(finding->url))) kept.push_back(*finding);
    }
    return kept;
}

// Only findings with a complete measurement and unshared blocks are counted, so a group never adds
// up partial figures. Reducing them to the outermost first keeps a folder and something inside it
// from being counted twice.
std::vector<BlockedGroup> blockedGroups(const std::vector<StorageFinding>& findings) {
    std::vector<const StorageFinding*> held;
    for (const auto& finding : findings) {
        if (finding.disposition == StorageDisposition::inUse && finding.category &&
            finding.measurement.complete && !finding.sharedBlocks) {
            held.push_back(&finding);
        }
    }

    std::vector<BlockedGroup> groups;
    // The keys view the findings' own strings or the constant, not the strings in groups, which
    // move when that vector grows. Positions are stored instead of pointers for the same reason.
    std::unordered_map<std::string_view, std::size_t> groupByOwner;
    for (const StorageFinding* finding : path_nesting::outermost(held)) {
        std::string_view owner = finding->blockedBy ? std::string_view(*finding->blockedBy) : kOtherProcesses;
        // groups.size() is the position a new owner is about to take; a known owner keeps its old
        // one. Owners A, B, A give 0, 1, 0.
        auto [it, added] = groupByOwner.try_emplace(owner, groups.size());
        if (added) groups.push_back({std::string(owner), 0, 0});
        // Taken after the push_back, which may reallocate the vector and would leave an earlier
        // reference dangling.
        BlockedGroup& group = groups[it->second];
        group.bytes += measuredBytesOf(*finding);
        group.count += 1;
    }
    // The minimum applies to the group's sum, not to each finding: two of 6 MiB under one owner
    // stay, as 12 MiB. Erasing shifts positions, so it has to wait until groupByOwner is no longer
    // used.
    std::erase_if(groups, [](const BlockedGroup& group) { return group.bytes < kBlockedGroupMinimumBytes; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BlockedGroup& a, const BlockedGroup& b) { return a.bytes > b.bytes; });
    return groups;
}

}  // namespace

std::optional<DockerRecommendation> DockerRecommendation::make(
    const std::optional<DockerInventory>& inventory, int idleDays, platform::Date now) {
    if (!inventory) return std::nullopt;
    DockerRecommendation recommendation;
    std::copy_if(inventory->images.begin(), inventory->images.end(),
                 std::back_inserter(recommendation.images),
                 [&](const DockerImageCandidate& image) { return qualifies(image, idleDays, now); });
    for (const auto& cache : oldCaches(*inventory, now)) {
        recommendation.cacheBytes += cache.size;
        recommendation.cacheCount += 1;
        recommendation.cacheIDs.insert(cache.id);
    }
    // An engaged result therefore holds at least one image or cache, which hasRecommendation
    // relies on.
    if (recommendation.images.empty() && recommendation.cacheCount == 0) return std::nullopt;
    recommendation.inventory = *inventory;
    return recommendation;
}

std::int64_t DockerRecommendation::imageBytes() const {
    std::int64_t bytes = 0;
    for (const auto& image : images) {
        // With a size of 500, a shared size of 200 counts 300, while one of 600 is out of range
        // and counts the full 500.
        const bool sharedInRange = image.sharedSize > 0 && image.sharedSize <= image.size;
        bytes += sharedInRange ? image.size - image.sharedSize : image.size;
    }
    return bytes;
}

std::set<std::string> DockerRecommendation::ids() const {
    std::set<std::string> ids;
    for (const auto& image : images) ids.insert(image.id);
    // One id stands for all the old caches together; their own ids are in cacheIDs.
    if (cacheCount > 0) ids.insert("build-cache");
    return ids;
}

std::vector<DockerCacheCandidate> oldCaches(const DockerInventory& inventory, platform::Date now) {
    std::vector<DockerCacheCandidate> old;
    std::copy_if(inventory.caches.begin(), inventory.caches.end(), std::back_inserter(old),
                 [now](const DockerCacheCandidate& cache) {
                     // Strictly more than a day, unlike the inclusive image limit: a cache used
                     // exactly 86,400 seconds ago is not old, nor is one whose last use lies after
                     // now.
                     return !cache.inUse && cache.lastUsed && now - *cache.lastUsed > kSecondsPerDay;
                 });
    return old;
}

std::int64_t measuredBytesOf(const StorageFinding& finding) {
    return finding.sharedBlocks ? 0 : finding.measurement.freeableBytes();
}

std::int64_t measuredBytes(std::span<const StorageFinding> findings) {
    std::int64_t bytes = 0;
    for (const auto& finding : findings) bytes += measuredBytesOf(finding);
    return bytes;
}

std::int64_t measuredBytesTogether(std::span<const StorageFinding* const> findings) {
    std::int64_t bytes = 0;
    std::vector<const LinkedFiles*> linked;
    for (const StorageFinding* finding : findings) {
        bytes += measuredBytesOf(*finding);
        // Shared blocks make what it frees uncertain, its linked files included.
        if (!finding->sharedBlocks && finding->measurement.complete) {
            // An incomplete finding still adds its own bytes above, but its linked files take no
            // part here. The pointers refer to the caller's findings, which must outlive the call
            // to freedOnlyTogether.
            linked.push_back(&finding->measurement.linkedOutside);
        }
    }
    return bytes + freedOnlyTogether(linked);
}

std::vector<StorageFinding> outermost(std::span<const StorageFinding> findings) {
    std::vector<const StorageFinding*> pointers;
    pointers.reserve(findings.size());
    for (const auto& finding : findings) pointers.push_back(&finding);
    return copied(path_nesting::outermost(pointers));
}

CleanupPlan::CleanupPlan(const StorageReport& report, platform::Date now) {
    const std::vector<StorageFinding>& findings = report.findings;
    std::vector<std::optional<CleanupTier>> tiers;  // one per finding of the report
    tiers.reserve(findings.size());
    std::vector<const StorageFinding*> tiered;  // safe, idle or unused
    std::vector<const StorageFinding*> chosen;
    for (const auto& finding : findings) {
        // A finding without a tier gets an entry too, before the continue, so that positions in
        // tiers match those in findings.
        const auto& findingTier = tiers.emplace_back(tier(finding));
        if (!findingTier) continue;
        (*findingTier == CleanupTier::choose ? chosen : tiered).push_back(&finding);
    }

    // Nesting is resolved across the three tiers before they are split, so a
    // safe cache inside an idle project goes with the project.
    const auto base = path_nesting::outermost(tiered);
    for (const StorageFinding* finding : base) {
        // The distance from the start of the report's vector is the finding's position: the fourth
        // one gives 3. This works only while base points into that vector, so the findings must
        // not be copied before this step. The tier is present because untiered findings never
        // reach base.
        switch (*tiers[static_cast<std::size_t>(finding - findings.data())]) {
            case CleanupTier::safe:
                safe.push_back(*finding);
                break;
            case CleanupTier::idle:
                idle.push_back(*finding);
                break;
            case CleanupTier::unused:
                unused.push_back(*finding);
                break;
            // Cannot happen, since base is built from tiered alone; the case keeps the switch
            // complete.
            case CleanupTier::choose:
                break;
        }
    }

    docker = DockerRecommendation::make(report.dockerInventory, CleanupPreferences::idleDays(), now);
    choose = outsideOf(base, path_nesting::outermost(chosen));
    // Works from the whole report, since in-use findings are grouped whatever tier they got.
    blocked = blockedGroups(report.findings);
}

bool CleanupPlan::hasRecommendation() const {
    return !safe.empty() || !idle.empty() || !unused.empty() || docker.has_value();
}

std::int64_t CleanupPlan::tierBytes() const {
    return measuredBytes(safe) + measuredBytes(idle) + measuredBytes(unused) + measuredBytes(choose);
}

}  // namespace tidvane
