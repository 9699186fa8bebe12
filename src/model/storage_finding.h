#pragma once

// The records through which the system talks about a measured place on disk:
// what was found, how big it is, how it was judged and how it would be removed.
// Members without another default carry "{}" so that designated initializers
// may leave them out without a missing-initializer warning.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/linked_files.h"
#include "platform/file_ops.h"

namespace tidvane {

// Size and coverage of one path. A measurement that is not complete is never a
// reason to treat a place as empty or safe.
struct StorageMeasurement {
    std::int64_t allocatedBytes = 0;  // st_blocks * 512, hard links counted once
    std::int64_t logicalBytes = 0;    // sum of st_size
    bool complete = false;
    std::vector<std::string> issues{};  // in the order met
    bool containsProtectedContent = false;
    bool containsSecrets = false;
    // What removing the place frees, when it is less than allocatedBytes:
    // files with hard links outside it (a pnpm node_modules linked to its
    // store) keep their blocks. Nothing: all of allocatedBytes.
    std::optional<std::int64_t> freedBytes{};
    // Those files: removing the place together with the places holding
    // their other names frees them too.
    LinkedFiles linkedOutside{};
    // An entry in the place this user cannot delete (a folder of another
    // owner's, a file flagged immutable, a mount point, ...): a removal would
    // stop partway there, so the place is neither offered nor removed.
    std::optional<platform::UnremovableEntry> unremovable{};

    // The bytes removing the place frees.
    std::int64_t freeableBytes() const { return freedBytes.value_or(allocatedBytes); }

    bool operator==(const StorageMeasurement&) const = default;
};

// The verdict on a finding. `protected` is a C++ keyword, hence the underscore.
enum class StorageDisposition { candidate, review, inUse, protected_, unverified };

std::string_view title(StorageDisposition disposition);  // also its text value
// Whether a finding with this disposition may be ticked for removal.
bool allowsSelection(StorageDisposition disposition);
std::optional<StorageDisposition> storageDispositionFromTitle(std::string_view title);
std::span<const StorageDisposition> allStorageDispositions();

// The user's choice of how a reviewed cleanup removes things.
enum class RemovalMode { trash, permanent };

std::string_view rawValue(RemovalMode mode);  // "trash", "permanent"; also its id
std::string_view title(RemovalMode mode);
std::string_view subtitle(RemovalMode mode);
std::optional<RemovalMode> removalModeFromRawValue(std::string_view text);
std::span<const RemovalMode> allRemovalModes();

// The kind of reclaimable data. The text value of a case is its title and its id.
enum class JunkCategory {
    userCaches,
    userLogs,
    xcode,
    devCaches,
    dotCache,
    incompleteDownloads,
    browserClones,
    installers,
    aiTools,
    editorCaches,
    projectArtifacts,
};

std::string_view title(JunkCategory category);
std::string_view symbol(JunkCategory category);  // SF Symbols name, mapped to a glyph by the UI
std::string_view description(JunkCategory category);
bool selectedByDefault(JunkCategory category);
std::optional<JunkCategory> junkCategoryFromTitle(std::string_view title);
std::span<const JunkCategory> allJunkCategories();

// A path removed together with a finding's own, as a file, and the identity
// it had when the finding was made.
struct CompanionPath {
    std::string path;
    std::optional<platform::FileIdentity> identity{};
    // Other findings take it as well (a blob two model revisions link): it
    // goes with the last of them, so staying when this one goes is no failure.
    bool shared = false;
    bool operator==(const CompanionPath&) const = default;
};

// How a finding is removed: an iOS simulator device through the simulator
// tool, files through the guarded removal (the finding's path, then its
// companions: a model revision's files no other revision uses), an Android virtual device (its
// folder and its description file), a Flatpak app through Flatpak, or the
// runtimes no app of a Flatpak installation uses, through Flatpak as well, or
// the unused images of the user's Podman storage, through Podman.
class RemovalMethod {
public:
    enum class Kind { simulator, file, androidAVD, flatpakApp, flatpakUnusedRuntimes, podmanImages };

    static RemovalMethod simulator(std::string udid) { return {Kind::simulator, std::move(udid), false}; }
    static RemovalMethod file() { return {Kind::file, {}, false}; }
    // Files: the finding's path, then each of `companions`, each checked
    // again right before it goes.
    // `outsideLinks`: the links elsewhere in the home that an analysis'
    // walk of the whole home saw reaching a store's files, read again by the
    // checks; nothing when no such walk noted them
    // (SafetyGuard::Context::outsideLinks).
    static RemovalMethod files(std::vector<CompanionPath> companions,
                               std::optional<std::vector<std::string>> outsideLinks = std::nullopt) {
        RemovalMethod method{Kind::file, {}, false};
        method.companions_ = std::move(companions);
        method.outsideLinks_ = std::move(outsideLinks);
        return method;
    }
    static RemovalMethod androidAVD() { return {Kind::androidAVD, {}, false}; }
    // A Flatpak application, uninstalled by Flatpak itself from the user's
    // installation or the system's (`systemInstallation`).
    static RemovalMethod flatpakApp(std::string ref, bool systemInstallation) {
        return {Kind::flatpakApp, std::move(ref), systemInstallation};
    }
    // The runtimes `refs` of the installation at `installation`, found
    // unused, with the extensions that go with them: Flatpak uninstalls
    // those of them still unused, by name.
    static RemovalMethod flatpakUnusedRuntimes(std::string installation, std::vector<std::string> refs) {
        RemovalMethod method{Kind::flatpakUnusedRuntimes, std::move(installation), false};
        method.runtimeRefs_ = std::move(refs);
        return method;
    }

    // The images of Podman's storage no container uses, pruned by `podman image prune`.
    static RemovalMethod podmanImages() { return {Kind::podmanImages, {}, false}; }

    Kind kind() const { return kind_; }
    // The simulator's UDID; empty for the other kinds.
    const std::string& udid() const { return kind_ == Kind::simulator ? target_ : none(); }
    // The Flatpak ref (app/<id>/<arch>/<branch>); empty for the other kinds.
    const std::string& flatpakRef() const { return kind_ == Kind::flatpakApp ? target_ : none(); }
    bool systemInstallation() const { return systemInstallation_; }
    // The installation's folder and the runtimes found unused in it; empty for the other kinds.
    const std::string& flatpakInstallation() const {
        return kind_ == Kind::flatpakUnusedRuntimes ? target_ : none();
    }
    const std::vector<std::string>& runtimeRefs() const { return runtimeRefs_; }
    // The paths removed with the finding's own; empty for all but files().
    const std::vector<CompanionPath>& companions() const { return companions_; }
    const std::optional<std::vector<std::string>>& outsideLinks() const { return outsideLinks_; }
    // Removed by the tool that owns it, never through the Trash.
    bool bypassesTrash() const { return kind_ != Kind::file && kind_ != Kind::androidAVD; }
    // The tool decides what goes when it runs (the reviewed runtimes still
    // unused, every unused image), so the row's size is only the most it may free.
    bool decidedByTool() const { return kind_ == Kind::flatpakUnusedRuntimes || kind_ == Kind::podmanImages; }
    // Removed by Flatpak.
    bool byFlatpak() const { return kind_ == Kind::flatpakApp || kind_ == Kind::flatpakUnusedRuntimes; }

    // Same kind and, for simulators and Flatpak apps, the same target.
    bool operator==(const RemovalMethod&) const = default;

private:
    RemovalMethod(Kind kind, std::string target, bool systemInstallation)
        : kind_(kind), target_(std::move(target)), systemInstallation_(systemInstallation) {}
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    Kind kind_;
    std::string target_;
    bool systemInstallation_;
    std::vector<std::string> runtimeRefs_{};
    std::vector<CompanionPath> companions_{};
    std::optional<std::vector<std::string>> outsideLinks_{};
};

// The identity by which removals notice that an item was replaced between
// analysis and removal (device, inode and birth or change time).
using FileIdentity = platform::FileIdentity;

// What a duplicate copy offered for removal must still satisfy when it is removed.
struct DuplicateProof {
    std::string expectedHash{};                 // lower-case hexadecimal SHA-256
    std::vector<std::string> retainedCopies{};  // absolute paths of the copies that stay

    bool operator==(const DuplicateProof&) const = default;
};

// One measured location. Identified by its path exactly as stored: nothing
// here standardizes it.
struct StorageFinding {
    std::string url{};  // absolute path of the location
    std::string title{};
    std::optional<JunkCategory> category{};
    StorageMeasurement measurement{};
    StorageDisposition disposition = StorageDisposition::unverified;
    std::string reason{};
    bool sharedBlocks = false;
    std::optional<FileIdentity> identity{};
    std::optional<std::string> explicitRemovalConsequence{};
    std::optional<DuplicateProof> duplicateProof{};
    std::optional<std::int64_t> idleDays{};
    std::optional<std::string> blockedBy{};  // set together with disposition inUse
    RemovalMethod removal = RemovalMethod::file();
    // False for what its tool cannot rebuild from what the user keeps (a
    // virtual environment whose project lists no packages): offered for the
    // user's own choice, never preselected.
    bool rebuildable = true;
    // When the row was read, by the system clock: what changed after it was
    // not what the user was shown.
    std::optional<platform::Date> readAt{};

    const std::string& id() const { return url; }
};

}  // namespace tidvane

template <>
struct std::hash<tidvane::FileIdentity> {
    std::size_t operator()(const tidvane::FileIdentity& identity) const noexcept {
        std::size_t seed = std::hash<std::int64_t>{}(identity.device);
        seed ^=
            std::hash<std::uint64_t>{}(identity.inode) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= std::hash<std::int64_t>{}(identity.stamp) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
