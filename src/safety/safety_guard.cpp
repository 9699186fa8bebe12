#include "safety/safety_guard.h"

#include <unistd.h>

#include <array>
#include <mutex>
#include <string_view>
#include <utility>

#include "model/project_artifact_rules.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "readclient/protected_file_names.h"
#include "safety/file_checks.h"
#include "safety/project_artifact_removal.h"
#include "safety/storage_paths.h"
#include "safety/temporary_parent.h"
#include "safety/tool_version_store.h"

namespace tidvane::SafetyGuard {
namespace {

constexpr std::string_view kEnvironmentFilePrefix = ".env.";
constexpr std::string_view kOwnBundleName = "tidvane.app";

// Exact paths only: what lies below them is judged by the other rules.
constexpr std::array<std::string_view, 5> kProtectedRoots = {"/", "/Applications", "/Users", "/Library",
                                                             "/home"};

// Refused at and below. The Linux system roots stand beside the macOS ones so
// that a refusal names the system rather than another user's folder.
constexpr std::array<std::string_view, 20> kForbiddenSystemPrefixes = {
    "/System",
    "/usr",
    "/bin",
    "/sbin",
    "/etc",
    "/private/etc",
    "/private/var/db",
    "/Library/Apple",
    "/Library/CoreServices",
    "/Library/Keychains",
    "/Library/Extensions",
    "/Users/Shared",
    "/proc",
    "/sys",
    "/dev",
    "/boot",
    "/lib",
    "/lib64",
    "/var/lib",
    "/snap",
};

constexpr std::array<std::string_view, 27> kProtectedHomeSuffixes = {
    "/Documents",
    "/Desktop",
    "/Library/Keychains",
    "/Library/Mail",
    "/Library/Messages",
    "/Library/Mobile Documents",
    "/Library/CloudStorage",
    "/Pictures/Photos Library.photoslibrary",
    "/.ssh",
    "/.gnupg",
    "/.aws",
    "/.azure",
    "/.config/gcloud",
    "/.kube",
    "/.password-store",
    "/.local/share/keyrings",
    "/Library/Containers/com.docker.docker",
    "/Library/Developer/CoreSimulator/Devices",
    "/Library/Developer/Xcode/Archives",
    "/Library/Application Support/Claude/vm_bundles",
    "/.android/avd",
    "/.codex/worktrees",
    "/dev",
    "/Developer",
    "/Projects",
    "/Code",
    "/Workspace",
};

constexpr std::string_view kApplicationsFolder = "/Applications/";
constexpr std::string_view kApplicationSuffix = ".app";
constexpr std::string_view kPreservedRepository = "Projeto/worktree preservado: ";
// Programs of a build tree sit at most this many folders below its top.
constexpr int kBuildTreeSearchDepth = 3;

// ---- state fixed at first use, replaceable by tests ----

struct Settings {
    std::mutex mutex;
    std::optional<std::string> home;
    std::optional<OwnBundle> bundle;
    std::function<bool()> fullDiskAccessProbe;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

std::string executablePath() {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// ---- the rules ----

bool isCredentialName(const std::string& lowerCasedName) {
    return protectedFileNames().contains(lowerCasedName) ||
           lowerCasedName.starts_with(kEnvironmentFilePrefix);
}

// Steps that look only at names: a credential as the item, or a credential or a
// version-control folder anywhere on its way.
void refuseCredentials(const std::string& path, const std::string& standardized) {
    if (isCredentialName(platform::toLower(platform::lastPathComponent(path)))) {
        throw SafetyViolationError::protectedSecurityCredentials(standardized);
    }
    std::string_view rest = standardized;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty()) continue;
        const std::string lowered = platform::toLower(component);
        if (isCredentialName(lowered) || isVersionControlFolderName(lowered)) {
            throw SafetyViolationError::protectedSecurityCredentials(standardized);
        }
    }
}

// Everything one call works out once and shares between the two forms of the path.
struct Judgement {
    std::string standardized;
    std::string home;
    OwnBundle bundle;
    bool recognisedArtifact = false;
    std::vector<std::string> protectedPlaces;
    std::vector<std::string> projectRoots;
    std::optional<std::string> temporaryParent;
    std::optional<std::string> cloneRoot;
    std::optional<std::string> vouchedPlace;  // a protected place whose inside a caller recognised
    bool blockerAsked = false;

    // Asks git at most once per call; a text means the folder must stay.
    std::optional<std::string> askBlockerOnce() {
        if (blockerAsked) return std::nullopt;
        blockerAsked = true;
        return ProjectArtifactRemoval::removalBlocker(standardized, nullptr);
    }
};

bool isProjectRoot(const Judgement& judgement, const std::string& path) {
    for (const auto& root : judgement.projectRoots) {
        if (root == path) return true;
    }
    return false;
}

void refuseOwnBundle(const std::string& path, const Judgement& judgement) {
    const auto& bundle = judgement.bundle;
    bool own = (!bundle.path.empty() && path == bundle.path) ||
               platform::toLower(path).find(kOwnBundleName) != std::string::npos;
    for (const auto& folder : bundle.folders) own = own || StoragePaths::contains(folder, path);
    if (own) throw SafetyViolationError::selfApplicationProtected(path);
}

void refuseSystemPath(const std::string& path) {
    for (auto root : kProtectedRoots) {
        if (path == root) throw SafetyViolationError::protectedSystemPath(path);
    }
    for (auto prefix : kForbiddenSystemPrefixes) {
        if (StoragePaths::contains(prefix, path)) throw SafetyViolationError::protectedSystemPath(path);
    }
}

bool isExemptFromHomeRule(const std::string& path, const Judgement& judgement) {
    if (path.starts_with(kApplicationsFolder) && path.ends_with(kApplicationSuffix)) return true;
    const auto& parent = judgement.temporaryParent;
    if (parent && path != *parent && StoragePaths::contains(*parent, path)) return true;
    return judgement.cloneRoot && ChromeClonePolicy::isValid(judgement.standardized, *judgement.cloneRoot);
}

void refuseOutsideHome(const std::string& path, const Judgement& judgement) {
    if (isExemptFromHomeRule(path, judgement)) return;
    if (path == judgement.home || !StoragePaths::contains(judgement.home, path)) {
        throw SafetyViolationError::outsideCurrentUserHome(path);
    }
}

void refuseProtectedHomePaths(const std::string& path, Judgement& judgement) {
    for (const auto& place : judgement.protectedPlaces) {
        if (!StoragePaths::contains(place, path) && !StoragePaths::contains(path, place)) continue;
        if (place == judgement.vouchedPlace && path != place && StoragePaths::contains(place, path)) continue;
        // Only a recognised artifact strictly inside or above a project root may
        // pass, and only when git confirms that nothing versioned would be lost.
        if (!judgement.recognisedArtifact || path == place || !isProjectRoot(judgement, place)) {
            throw SafetyViolationError::protectedUserDataPath(path);
        }
        if (auto blocker = judgement.askBlockerOnce()) {
            throw SafetyViolationError::unsafeRemoval(*blocker + " " + path);
        }
    }
}

void judgeOneForm(const std::string& path, Judgement& judgement) {
    refuseOwnBundle(path, judgement);
    refuseSystemPath(path);
    refuseOutsideHome(path, judgement);
    refuseProtectedHomePaths(path, judgement);
}

}  // namespace

std::string homeDirectory() {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    if (!state.home) state.home = platform::standardizePath(platform::homeDirectory());
    return *state.home;
}

const std::set<std::string>& protectedFileNames() { return tidvane::protectedFileNames(); }

const std::set<std::string>& protectedCacheIdentifiers() {
    static const std::set<std::string> identifiers = {
        "com.apple.homekit",
        "com.apple.ap.adprivacyd",
        "com.apple.containermanagerd",
        "com.apple.nsurlsessiond",
        "com.apple.bird",
        "com.apple.akd",
        "cloudkit",
    };
    return identifiers;
}

std::vector<std::string> protectedUserPaths() {
    const std::string home = homeDirectory();
    std::vector<std::string> paths;
    paths.reserve(kProtectedHomeSuffixes.size());
    for (auto suffix : kProtectedHomeSuffixes) paths.push_back(home + std::string(suffix));
    return paths;
}

namespace {

void validate(const std::string& path, std::optional<std::string> vouchedPlace) {
    Judgement judgement;
    judgement.standardized = platform::standardizePath(path);
    judgement.vouchedPlace = std::move(vouchedPlace);
    refuseCredentials(path, judgement.standardized);

    judgement.home = homeDirectory();
    judgement.bundle = ownBundle();
    judgement.recognisedArtifact = ProjectArtifactPolicy::rule(judgement.standardized) != nullptr;
    judgement.protectedPlaces = protectedUserPaths();
    judgement.projectRoots = ProjectArtifactRemoval::projectRoots(judgement.home);
    judgement.temporaryParent = resolvedTemporaryParent();
    judgement.cloneRoot = ChromeClonePolicy::root();

    const std::string resolved = platform::resolveSymlinks(judgement.standardized);
    judgeOneForm(judgement.standardized, judgement);
    judgeOneForm(resolved, judgement);

    if (auto blocker = ToolVersionStore::blocker(judgement.standardized)) {
        throw SafetyViolationError::unsafeRemoval(*blocker);
    }

    auto repository = StoragePaths::repositoryAncestor(judgement.standardized);
    if (!repository) return;
    if (!judgement.recognisedArtifact) {
        throw SafetyViolationError::unsafeRemoval(std::string(kPreservedRepository) + *repository);
    }
    if (auto blocker = judgement.askBlockerOnce()) {
        throw SafetyViolationError::unsafeRemoval(*blocker + " " + judgement.standardized);
    }
}

}  // namespace

void validateCanMoveToTrash(const std::string& path) { validate(path, std::nullopt); }

void validateCanRemoveInside(const std::string& path, const std::string& place) {
    validate(path, platform::standardizePath(place));
}

bool hasFullDiskAccess() {
    std::function<bool()> probe;
    {
        auto& state = settings();
        std::lock_guard lock(state.mutex);
        probe = state.fullDiskAccessProbe;
    }
    return probe ? probe() : true;
}

OwnBundle detectOwnBundle(const std::string& executablePath) {
    const std::string executable = platform::standardizePath(executablePath);
    if (!executable.starts_with('/')) return {};
    const std::string folder = platform::parentPath(executable);
    if (platform::lastPathComponent(folder) == "bin") {
        const std::string prefix = platform::parentPath(folder);
        const std::string libexec = platform::appendPath(prefix, "libexec/tidvane");
        if (fileExists(libexec)) {
            return {prefix, {executable, libexec, platform::appendPath(prefix, "share/tidvane")}};
        }
    }
    std::string candidate = folder;
    for (int level = 0; level < kBuildTreeSearchDepth && candidate != "/"; ++level) {
        if (fileExists(platform::appendPath(candidate, "CMakeCache.txt"))) return {candidate, {candidate}};
        candidate = platform::parentPath(candidate);
    }
    return {folder, {folder}};
}

OwnBundle ownBundle() {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    if (!state.bundle) state.bundle = detectOwnBundle(executablePath());
    return *state.bundle;
}

void overrideHomeDirectoryForTesting(std::optional<std::string> home) {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    state.home = home ? std::optional(platform::standardizePath(*home)) : std::nullopt;
}

void overrideOwnBundleForTesting(std::optional<OwnBundle> bundle) {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    state.bundle = std::move(bundle);
}

void overrideFullDiskAccessProbeForTesting(std::function<bool()> probe) {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    state.fullDiskAccessProbe = std::move(probe);
}

}  // namespace tidvane::SafetyGuard
