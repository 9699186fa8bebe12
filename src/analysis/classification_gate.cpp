// The classification gate and its helpers: where a location named by a
// catalog is probed, deduplicated, planned or measured, and judged.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "analysis/intelligent_storage_scanner.h"
#include "inspection/parallel.h"
#include "model/disposition_reasons.h"
#include "model/project_artifact_rules.h"
#include "platform/content_times.h"
#include "platform/date.h"
#include "platform/desktop/app_caches.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "safety/sensitive_places.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

constexpr std::int64_t kToolRemovalMinimumBytes = 52'428'800;     // 50 MiB

// What every start of the app writes outside its own folders: the font cache
// fontconfig keeps for each program that draws text, ours included. Shared by
// every such program and written again by our next start, it frees nothing
// lasting: no finding of ours.
std::vector<std::string> writtenAtOurStart(const std::string& home) {
    std::vector<std::string> folders{platform::standardizePath(platform::appendPath(home, ".cache/fontconfig"))};
    try {
        folders.push_back(platform::standardizePath(platform::appendPath(platform::cacheHome(), "fontconfig")));
    } catch (const platform::PlatformError&) {
        // No cache folder of the process's own: the one under `home` remains.
    }
    return folders;
}
constexpr double kStandaloneMeasureSeconds = 45;

constexpr const char* kReviewReason = disposition_reason::manualReview;
constexpr const char* kCandidateReason = "Recriável; sem uso detectado. Uso será conferido novamente ao limpar.";
constexpr const char* kLinkReason = disposition_reason::symbolicLink;
constexpr const char* kPartialReason = disposition_reason::partialRead;
constexpr const char* kProtectedContentReason = disposition_reason::sensitiveContent;
constexpr const char* kApplicationDataReason = disposition_reason::applicationData;
constexpr const char* kUsageUnverifiedReason = disposition_reason::usageUnverified;
constexpr const char* kRecentReason = disposition_reason::recentChange;
constexpr const char* kSharedReason =
    "Cópia temporária do Chrome. Blocos podem ser compartilhados; recuperação desconhecida.";
constexpr const char* kUnverifiableIssue = "Não foi possível verificar: ";

struct Verdict {
    StorageDisposition disposition;
    std::string reason;
    std::optional<std::string> blockedBy{};
};

// The size below which a project artifact is left out, by its rule.
std::int64_t artifactMinimumBytes(const std::string& url) {
    const auto* rule = ProjectArtifactPolicy::rule(url);
    return rule ? rule->minimumBytes : ProjectArtifactPolicy::Rule{}.minimumBytes;
}

// A file row's own words on its removal, when it has them and its size is known.
std::optional<std::string> fileConsequence(const CatalogRow& row, const StorageMeasurement& measurement) {
    if (!row.sizedConsequence || !measurement.complete) return std::nullopt;
    return row.sizedConsequence(measurement);
}

}  // namespace

IntelligentStorageScanner::IntelligentStorageScanner(std::string home_, FileUsageSnapshot usage_,
                                                     const ScanControl& control_,
                                                     std::shared_ptr<ReadInventory> inventory_)
    : home(std::move(home_)), usage(std::move(usage_)), inventory(std::move(inventory_)), control(&control_) {}

void IntelligentStorageScanner::append(const std::string& url, const CatalogRow& row) {
    if (!probe(url)) return;
    const std::string standardized = platform::standardizePath(url);
    // The app's own data and private cache are not the user's to clean, nor
    // what its own start writes elsewhere.
    auto own = SafetyGuard::ownDataFolders(home);
    const auto atStart = writtenAtOurStart(home);
    own.insert(own.end(), atStart.begin(), atStart.end());
    if (std::any_of(own.begin(), own.end(),
                    [&](const std::string& folder) { return StoragePaths::contains(folder, standardized); }))
        return;
    // The first row offered for a path wins, whatever a later one says.
    if (!seen.insert(standardized).second) return;
    if (planning) {
        planned.push_back({url, row});
        return;
    }

    // Before the measurement: what changed after it was not read as the row shows it.
    const platform::Date readAt = platform::now();
    StorageMeasurement measurement =
        row.measuredParts.empty() ? measure(url) : measureParts(row.measuredParts, row.sharedParts);
    // A tool that takes a deployment or an image also drops the objects its
    // files share names with (Flatpak's repository, Podman's layers): what it
    // frees is every file whole, not the share of names the folder holds.
    if (row.removal.decidedByTool()) measurement.freedBytes.reset();
    const std::int64_t bytes = measurement.allocatedBytes;
    recordLocation(url, !measurement.complete ? LocationState::unknown
                        : bytes == 0          ? LocationState::empty
                                              : LocationState::measured);
    // Before the drops: a location left out still reports what went wrong.
    report.issues.insert(report.issues.end(), measurement.issues.begin(), measurement.issues.end());

    const bool isArtifact = row.category == JunkCategory::projectArtifacts;
    if (measurement.complete && bytes <= 0) return;
    if (measurement.complete && isArtifact && bytes < artifactMinimumBytes(url)) return;

    // A device is handed to its tool for removal only when big enough to
    // matter; what a tool itself decides (unused runtimes, unused images) at
    // any size, as nothing else may remove it. Either is then offered for
    // review even where its row preserves it.
    const bool toolRemoved = row.removal.kind() != RemovalMethod::Kind::file && measurement.complete &&
                             (row.removal.decidedByTool() || bytes >= kToolRemovalMinimumBytes);
    const std::optional<std::string> preserve = toolRemoved ? std::nullopt : row.preserve;
    const bool review = row.review || toolRemoved;
    const std::string standardReason = row.note ? *row.note : review ? kReviewReason : kCandidateReason;

    // What a file removal takes with the finding's own path, each as it is now.
    std::vector<CompanionPath> companions;
    if (!toolRemoved) {
        for (const auto& companion : row.removal.companions())
            companions.push_back({companion.path, FileIdentity::read(companion.path),
                                  row.sharedParts.contains(companion.path)});
    }

    // The first rung that applies decides. The later rungs read the disk or
    // the usage snapshot, so they are asked only when reached.
    const auto ladder = [&]() -> Verdict {
        if (preserve) return {StorageDisposition::protected_, *preserve};
        // An application's profile or installation, and a Flatpak app's
        // data outside what it refills, which only the reviews of an app
        // being removed may offer.
        const std::string& homeFolder = homeForms().first;
        // Flatpak's own files are for Flatpak alone to take, as it does here.
        const bool byFlatpak = toolRemoved && row.removal.byFlatpak();
        if ((SensitivePlaces::touches(homeFolder, standardized) && !byFlatpak) ||
            platform::isFlatpakAppData(standardized, linuxRoots())) {
            return {StorageDisposition::protected_, kApplicationDataReason};
        }
        if (hasLinkComponent(standardized)) return {StorageDisposition::protected_, kLinkReason};
        // Its removal would stop partway after taking what it could. A tool
        // removes with its own rights and asks for more where it needs them.
        if (!toolRemoved && measurement.unremovable) {
            return {StorageDisposition::protected_,
                    disposition_reason::unremovable(*measurement.unremovable, home)};
        }
        if (!measurement.complete) return {StorageDisposition::unverified, kPartialReason};
        if (!toolRemoved && measurement.containsProtectedContent &&
            (measurement.containsSecrets || !StoragePaths::allowsNestedRepositories(url, home))) {
            return {StorageDisposition::protected_, kProtectedContentReason};
        }
        if (!toolRemoved && !isArtifact && repositories_.of(url)) {
            return {StorageDisposition::protected_, kProtectedContentReason};
        }
        // What the removal's gate refuses is never offered: a row either
        // goes when confirmed or is not offered at all.
        if (!toolRemoved && !row.removalGateAsked) {
            try {
                const auto& outsideLinks = row.removal.outsideLinks();
                SafetyGuard::validateCanMoveToTrash(url, {.home = home, .now = now, .outsideLinks = outsideLinks});
                for (const auto& companion : companions) {
                    // One other rows take too may stay when this one goes
                    // alone; the removal asks about it when it comes.
                    if (companion.shared) continue;
                    SafetyGuard::validateCanMoveToTrash(
                        companion.path, {.home = home, .now = now, .leaving = {url}, .outsideLinks = outsideLinks});
                }
            } catch (const SafetyViolationError& refusal) {
                return {StorageDisposition::protected_, refusal.what()};
            }
        }
        if (!usage.issues.empty()) return {StorageDisposition::unverified, kUsageUnverifiedReason};
        // No link below the home (rung 2): only the home's own way may resolve elsewhere.
        if (auto blocker = usage.blockerDetailOfCanonical(canonicalOf(standardized))) {
            return {StorageDisposition::inUse, std::move(blocker->reason), std::move(blocker->owner)};
        }
        for (const auto& companion : companions) {
            const std::string companionPath = platform::standardizePath(companion.path);
            if (auto blocker = usage.blockerDetailOfCanonical(canonicalOf(companionPath))) {
                return {StorageDisposition::inUse, std::move(blocker->reason), std::move(blocker->owner)};
            }
        }
        if (platform::changedRecently(url, now())) return {StorageDisposition::review, kRecentReason};
        return {review ? StorageDisposition::review : StorageDisposition::candidate, standardReason};
    };
    Verdict verdict = ladder();
    if (row.shared && allowsSelection(verdict.disposition)) {
        verdict = {StorageDisposition::review, kSharedReason};
    }

    report.findings.push_back(StorageFinding{
        .url = url,
        .title = row.title,
        .category = row.category,
        .measurement = measurement,
        .disposition = verdict.disposition,
        .reason = std::move(verdict.reason),
        .sharedBlocks = row.shared,
        .identity = FileIdentity::read(url),
        .explicitRemovalConsequence = toolRemoved ? row.consequence : fileConsequence(row, measurement),
        .duplicateProof = std::nullopt,
        .idleDays = row.idleDays,
        .blockedBy = verdict.disposition == StorageDisposition::inUse ? std::move(verdict.blockedBy) : std::nullopt,
        .removal = toolRemoved ? row.removal : RemovalMethod::files(std::move(companions), row.removal.outsideLinks()),
        .rebuildable = row.rebuildable,
        .readAt = readAt,
    });
}

const platform::LinuxAppRoots& IntelligentStorageScanner::linuxRoots() {
    if (!linuxRoots_) linuxRoots_ = platform::LinuxAppRoots::forHome(home);
    return *linuxRoots_;
}

StorageMeasurement IntelligentStorageScanner::measure(const std::string& url) {
    if (inventory) return inventory->measurement(url);
    return StorageMeter::measure(url, measureEntryLimit, kStandaloneMeasureSeconds);
}

StorageMeasurement IntelligentStorageScanner::measureParts(
    const std::vector<std::string>& parts, const std::map<std::string, std::uint32_t>& shared) {
    StorageMeasurement sum{.complete = true};
    bool freedKnown = false;
    std::int64_t freed = 0;
    std::vector<LinkedFile> linked;
    for (const auto& part : parts) {
        // A file other rows take too is counted as one with that many more
        // names: freed only together with them (measuredBytesTogether), as the
        // removals' link ledger counts it once when the last of them takes it.
        if (const auto holders = shared.find(part); holders != shared.end()) {
            struct stat info {};
            if (::lstat(part.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                sum.complete = false;
                continue;
            }
            const std::int64_t allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
            sum.allocatedBytes += allocated;
            sum.logicalBytes += info.st_size;
            freedKnown = true;
            linked.push_back({.device = static_cast<std::int64_t>(info.st_dev),
                              .inode = static_cast<std::uint64_t>(info.st_ino),
                              .allocated = allocated,
                              .linkCount = static_cast<std::uint32_t>(info.st_nlink - 1 + holders->second),
                              .namesHere = 1});
            continue;
        }
        StorageMeasurement each = measure(part);
        sum.allocatedBytes += each.allocatedBytes;
        sum.logicalBytes += each.logicalBytes;
        sum.complete = sum.complete && each.complete;
        sum.issues.insert(sum.issues.end(), each.issues.begin(), each.issues.end());
        sum.containsProtectedContent = sum.containsProtectedContent || each.containsProtectedContent;
        sum.containsSecrets = sum.containsSecrets || each.containsSecrets;
        if (!sum.unremovable) sum.unremovable = each.unremovable;
        freedKnown = freedKnown || each.freedBytes.has_value();
        freed += each.freeableBytes();
    }
    if (freedKnown) sum.freedBytes = freed;
    if (!linked.empty()) sum.linkedOutside = LinkedFiles(std::move(linked));
    return sum;
}

bool IntelligentStorageScanner::probe(const std::string& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) == 0) return true;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        recordLocation(url, LocationState::absent);
    } else {
        recordLocation(url, LocationState::unknown);
        report.issues.push_back(kUnverifiableIssue + url);
    }
    return false;
}

void IntelligentStorageScanner::recordLocation(const std::string& url, LocationState state) {
    auto& checks = report.locationChecks;
    // Someone may have replaced the report's checks since the index was made;
    // then it is made again from what is there.
    const auto stale = [&] {
        if (checkIndex_.size() != checks.size()) return true;
        const auto known = checkIndex_.find(url);
        return known != checkIndex_.end() && checks[known->second].path != url;
    };
    if (stale()) {
        checkIndex_.clear();
        for (std::size_t i = 0; i < checks.size(); ++i) checkIndex_.try_emplace(checks[i].path, i);
    }
    const auto [slot, added] = checkIndex_.try_emplace(url, checks.size());
    if (added) {
        checks.push_back({url, state});
    } else {
        checks[slot->second].state = state;
    }
}

std::vector<std::string> IntelligentStorageScanner::children(const std::string& folder) {
    if (control->stopped()) return {};
    if (!probe(folder)) return {};
    StorageDirectoryListing listing;
    if (auto ready = prefetched_.extract(folder)) {
        listing = std::move(ready.mapped());
    } else {
        listing = StorageDirectory::list(folder);
    }
    if (listing.issue) {
        report.issues.push_back(*listing.issue);
        recordLocation(folder, LocationState::unknown);
    } else {
        recordLocation(folder, listing.children.empty() ? LocationState::empty : LocationState::listed);
    }
    return std::move(listing.children);
}

void IntelligentStorageScanner::prefetchChildren(const std::vector<std::string>& folders) {
    if (control->stopped()) return;
    std::vector<std::string> present;
    for (const auto& folder : folders) {
        struct stat info {};
        if (!prefetched_.contains(folder) && ::lstat(folder.c_str(), &info) == 0) present.push_back(folder);
    }
    for (auto& [folder, listing] : StorageDirectory::listAll(present))
        prefetched_.emplace(folder, std::move(listing));
}

// Walks the path from the root down with lstat, so only links that are really
// on the way count: a path that merely resolves elsewhere through the system's
// own layout is not mistaken for one. The way to the home folder, the home
// included, is such a layout (/home -> /var/home on image-based systems): the
// walk of a path inside the home stops there, as the removal rules do
// (StoragePaths::reachedWithoutLinks). Each folder is walked once per scanner,
// which keeps thousands of rows in one cache folder at one lstat each.
bool IntelligentStorageScanner::hasLinkComponent(const std::string& standardizedPath) {
    if (standardizedPath.empty() || standardizedPath == "/") return false;
    struct stat info {};
    if (::lstat(standardizedPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return true;
    return folderHasLinkComponent(platform::parentPath(standardizedPath), homeForms().first);
}

bool IntelligentStorageScanner::folderHasLinkComponent(const std::string& folder,
                                                       const std::string& homeFolder) {
    if (folder.empty() || folder == "/" || folder == homeFolder) return false;
    if (const auto known = linkedFolders_.find(folder); known != linkedFolders_.end()) return known->second;
    struct stat info {};
    const bool linked = (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ||
                        folderHasLinkComponent(platform::parentPath(folder), homeFolder);
    linkedFolders_.emplace(folder, linked);
    return linked;
}

const std::pair<std::string, std::string>& IntelligentStorageScanner::homeForms() {
    const std::string standardized = home.empty() ? std::string() : platform::standardizePath(home);
    if (!homeForms_ || homeForms_->first != standardized) {
        // The folder walks were made against another home.
        linkedFolders_.clear();
        homeForms_.emplace(standardized,
                           standardized.empty() ? standardized : platform::resolveSymlinks(standardized));
    }
    return *homeForms_;
}

std::string IntelligentStorageScanner::canonicalOf(const std::string& standardizedPath) {
    const auto& [given, resolved] = homeForms();
    if (given.empty() || given == "/" || given == resolved ||
        !StoragePaths::contains(given, standardizedPath)) {
        return standardizedPath;
    }
    return resolved + standardizedPath.substr(given.size());
}

}  // namespace tidvane
