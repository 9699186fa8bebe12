#pragma once

// How one finding is shown and grouped: its cleanup tier, what removing it
// costs, its display title, whether the user excluded it, and the developer
// group and tool environment it belongs to. The main window, the menu bar,
// the guardian and the review sheet all use these rules, so a finding is
// tiered and described the same way everywhere.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/storage_finding.h"

namespace tidvane {

// The group of the plan a recommendable finding falls in. Title = id = text value.
enum class CleanupTier { safe, idle, unused, choose };

std::string_view title(CleanupTier tier);
std::optional<CleanupTier> cleanupTierFromTitle(std::string_view title);
std::span<const CleanupTier> allCleanupTiers();

// The groups of the developer-junk screen. `models` gathers the stores of
// machine-learning models and data sets the tools download (Hugging Face,
// Ollama, LM Studio, Keras): what goes there comes back only by downloading
// it again, which sets them apart from the package managers' caches.
enum class DeveloperJunkGroup { xcode, android, claude, codex, otherAI, projects, packages, editors, models };
inline constexpr std::size_t developerJunkGroupCount = 9;

std::string_view title(DeveloperJunkGroup group);
std::optional<DeveloperJunkGroup> developerJunkGroupFromTitle(std::string_view title);
std::span<const DeveloperJunkGroup> allDeveloperJunkGroups();

// The tool a finding's space belongs to on the full-inventory screen.
enum class StorageEnvironment { chrome, docker, xcode, android, other };

std::string_view title(StorageEnvironment environment);
std::optional<StorageEnvironment> storageEnvironmentFromTitle(std::string_view title);
std::span<const StorageEnvironment> allStorageEnvironments();

// The groups of the full-inventory screen; that screen decides the membership.
enum class ReviewGroup { recommended, attention, preserved, unknown };

std::string_view title(ReviewGroup group);
std::optional<ReviewGroup> reviewGroupFromTitle(std::string_view title);
std::span<const ReviewGroup> allReviewGroups();

// The result of probing one known location. Encoded as its title.
enum class LocationState { empty, absent, measured, listed, unknown };

std::string_view title(LocationState state);
std::optional<LocationState> locationStateFromTitle(std::string_view title);
std::span<const LocationState> allLocationStates();

// The cache folder name of the CodexBar menu-bar app, and this app's own.
inline constexpr std::string_view kCodexBarBundleIdentifier = "com.steipete.codexbar";
inline constexpr std::string_view kTidvaneBundleIdentifier = "com.tidvane.Tidvane";

// Friendlier labels for findings whose title is a bare cache folder name,
// matched by exact equality of the title.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> cacheDisplayNames{{
    {"com.openai.codex", "Cache do Codex"},
    {"Firefox", "Cache do Firefox"},
    {kCodexBarBundleIdentifier, "Cache do CodexBar"},
    {"com.raycast.macos", "Cache do Raycast"},
    {"com.anthropic.claudefordesktop", "Cache do Claude"},
    {kTidvaneBundleIdentifier, "Cache do Tidvane"},
    {"org.swift.swiftpm", "Cache do Swift"},
}};

// A finding the user may tick for removal: it has a category or an explicit
// consequence, a complete measurement, a selectable disposition, a known
// identity, and neither lies in a never-clean folder nor holds one (removing
// it whole would take the folder with it). Shared blocks do not matter.
// The review sheet's selectable set, the dimming of finding rows and the
// dashboard's offers all follow this one rule. Reads the never-clean folders.
bool isReviewable(const StorageFinding& finding);

// The tier, or nothing when the finding may not be recommended at all.
// Reads the idle-day threshold and the never-clean folders at each call.
std::optional<CleanupTier> tier(const StorageFinding& finding);

// What removing the finding costs, or why it cannot be removed.
std::string consequence(const StorageFinding& finding);

// What removing a finding of `category` costs when nothing more precise is
// known of it. A catalog row whose category's words would not hold for it
// says its own (a log lost, a file nothing needs any more), taking these
// words where they do.
std::string_view categoryConsequence(JunkCategory category);

std::string displayTitle(const StorageFinding& finding);

// " · libera <bytes>" after the size a row shows, when removing the place
// frees less than that size (files with hard links outside it); empty
// otherwise, and for a measurement that is not complete.
std::string freedSizeNote(const StorageMeasurement& measurement);

// A selectable finding inside a folder the user asked never to clean, or
// holding one.
bool isExcludedByUser(const StorageFinding& finding);

// `home` is the user's home folder. The model stores' group also reads the
// variables by which the tools move their stores (HF_HOME, HF_HUB_CACHE,
// HF_DATASETS_CACHE, OLLAMA_MODELS), as their catalog does, and the editors'
// group those that move Jupyter's runtime files (JUPYTER_RUNTIME_DIR,
// XDG_DATA_HOME, XDG_RUNTIME_DIR).
std::optional<DeveloperJunkGroup> classifyDeveloperJunk(const StorageFinding& finding, std::string_view home);
std::optional<StorageEnvironment> classifyEnvironment(const StorageFinding& finding, std::string_view home);

// Stored paths (never standardized) compared by Unicode canonical
// equivalence, case-sensitively. A path lies inside a folder when it begins
// with the folder followed by "/"; the folder "/" holds every path.
namespace path_nesting {

// The canonical (NFC) form: equal forms mean canonically equivalent paths,
// and the form of a path inside a folder begins with the folder's form and "/".
std::string canonicalForm(std::string_view path);

// The number of characters of a canonical form; a folder's is always smaller
// than that of anything inside it.
std::size_t characterCount(std::string_view canonical);

// `path` equals `folder` or lies inside it (both taken as written).
bool isAtOrInside(std::string_view path, std::string_view folder);

// A set of folders that answers whether a path equals one of them or lies
// inside one, in time proportional to the length of the path. It keeps views:
// the canonical texts must outlive it.
class FolderSet {
public:
    void insert(std::string_view canonical);
    bool covers(std::string_view canonical) const;

private:
    std::unordered_set<std::string_view> folders_;
    bool holdsRoot_ = false;
};

// The findings not at or inside another one, in the order the cleanup plan
// and the largest locations need: shortest path first decides which of two
// nested findings stays, then largest allocated size first (both stable).
std::vector<const StorageFinding*> outermost(std::span<const StorageFinding* const> findings);

}  // namespace path_nesting

}  // namespace tidvane
