#include "safety/safety_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "model/project_artifact_rules.h"
#include "model/protected_file_names.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/running_program.h"
#include "platform/trash.h"
#include "platform/unicode.h"
#include "safety/file_checks.h"
#include "safety/jupyter_runtime.h"
#include "safety/project_artifact_removal.h"
#include "safety/sensitive_places.h"
#include "safety/storage_paths.h"
#include "safety/conda_packages.h"
#include "safety/huggingface_cache.h"
#include "safety/huggingface_datasets.h"
#include "safety/ollama_models.h"
#include "safety/temporary_parent.h"
#include "safety/tool_version_store.h"

namespace tidvane::SafetyGuard {
namespace {

constexpr std::string_view kEnvironmentFilePrefix = ".env.";
constexpr std::string_view kOwnBundleName = "tidvane.app";
// Where the app's own folders lie (platform::applicationSupportDirectory(),
// and the cache folder that holds the fallback private temporary root).
constexpr std::string_view kOwnCacheFolder = "tidvane";
constexpr std::string_view kDefaultApplicationSupport = ".local/share/Tidvane";
constexpr std::string_view kDefaultOwnCache = ".cache/tidvane";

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

// The project roots (ProjectArtifactRemoval::projectRoots) are protected beside these.
constexpr std::array<std::string_view, 25> kProtectedHomeSuffixes = {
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
    "/.thunderbird",
    "/.local/share/evolution",
    "/Maildir",
    "/Library/Containers/com.docker.docker",
    "/Library/Developer/CoreSimulator/Devices",
    "/Library/Developer/Xcode/Archives",
    "/Library/Application Support/Claude/vm_bundles",
    "/.android/avd",
    "/.codex/worktrees",
};

// The desktop's personal folders, wherever its language put them (a
// Portuguese desktop has ~/Documentos, ~/Imagens, ~/Área de trabalho), or by
// their English names when user-dirs.dirs names none. Documents and Desktop
// are kept with all they hold. Of the others only the folder itself and what
// holds it are kept: what lies in them may go when a finding names it (an
// installer in Downloads, a duplicate photo, an old video).
constexpr std::array<platform::UserDirectoryDefault, 8> kPersonalFolders = {{
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_DESKTOP_DIR", "Desktop"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_VIDEOS_DIR", "Videos"},
    {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
}};
// The first ones above, kept whole.
constexpr std::size_t kWholePersonalFolders = 2;

constexpr std::string_view kApplicationsFolder = "/Applications/";
constexpr std::string_view kApplicationSuffix = ".app";
constexpr std::string_view kPreservedRepository = "Projeto/worktree preservado: ";
// Nested mounts are followed this many times at most before giving up.
constexpr int kMountFollowLimit = 8;
// Programs of a build tree sit at most this many folders below its top.
constexpr int kBuildTreeSearchDepth = 3;

// ---- the real system's, fixed at first use ----

struct Settings {
    std::mutex mutex;
    std::optional<std::string> home;
    std::optional<OwnBundle> bundle;
};

Settings& settings() {
    static Settings instance;
    return instance;
}


// The desktop's personal folders that lie strictly inside the home (a value
// of "$HOME" itself means the desktop has none), each with whether it is kept
// whole. One reading of user-dirs.dirs.
std::vector<std::pair<std::string, bool>> personalFolders(const std::string& home) {
    std::vector<std::pair<std::string, bool>> folders;
    auto paths = platform::xdgUserDirectoriesOrDefaults(kPersonalFolders, home);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] != home && StoragePaths::contains(home, paths[i]))
            folders.emplace_back(std::move(paths[i]), i < kWholePersonalFolders);
    }
    return folders;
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

bool isDotComponent(std::string_view component) { return component == "." || component == ".."; }

// A path must name the place the system reaches. "link/.." climbs out of the
// link's target when the system walks it, while the text reads as the folder
// holding the link; a trailing "/" after a link names the link's target while
// the removal would act on the link.
void refuseAmbiguousPath(const std::string& path, const std::string& standardized) {
    bool ambiguous = false;
    for (std::string_view rest = path; !ambiguous && !rest.empty();) {
        const std::size_t slash = rest.find('/');
        ambiguous = isDotComponent(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    if (!ambiguous && path.size() > 1 && path.ends_with('/')) {
        struct stat info {};
        ambiguous = ::lstat(standardized.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
    if (ambiguous) throw SafetyViolationError::unsafeRemoval(std::string(ambiguousPathText) + path);
}

// A protected place and, for a place of an application, the folders in it
// its program refills (the only parts of it that may go).
struct ProtectedPlace {
    std::string path;
    const SensitivePlaces::Place* application = nullptr;
    // Only the place itself and what holds it are kept (a personal folder
    // such as Downloads), not what lies in it.
    bool folderOnly = false;
};

// Everything one call works out once and shares between the two forms of the path.
struct Judgement {
    std::string standardized;
    // The home as the system names it and, when it is reached through a link
    // (/home -> /var/home), as the place it leads to: a path may use either.
    std::vector<std::string> homes;
    OwnBundle bundle;
    bool recognisedArtifact = false;
    // The home's own (homePlacesOf), then the desktop's personal folders.
    std::shared_ptr<const std::vector<ProtectedPlace>> homePlaces;
    std::vector<ProtectedPlace> personalPlaces;
    std::vector<std::string> projectRoots;
    std::vector<std::string> trashRoots;
    std::optional<std::string> temporaryRoot;
    std::optional<std::string> cloneRoot;
    std::vector<std::string> ownData;
    std::optional<std::string> vouchedPlace;  // a protected place whose inside a caller recognised
    const ProjectArtifactRemoval::GitAnswers* gitAnswers = nullptr;
    bool blockerAsked = false;

    // Asks git at most once per call; a text means the folder must stay.
    std::optional<std::string> askBlockerOnce() {
        if (blockerAsked) return std::nullopt;
        blockerAsked = true;
        return ProjectArtifactRemoval::removalBlocker(standardized, homes.front(), nullptr, gitAnswers);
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

// Only our own temporary folders and Chrome's code-sign clones: the rest of the
// per-user runtime folder holds the session bus, the keyring's and GnuPG's sockets.
bool isExemptFromHomeRule(const std::string& path, const Judgement& judgement) {
    if (path.starts_with(kApplicationsFolder) && path.ends_with(kApplicationSuffix)) return true;
    const auto& temporary = judgement.temporaryRoot;
    if (temporary && path != *temporary && StoragePaths::contains(*temporary, path)) return true;
    return judgement.cloneRoot && ChromeClonePolicy::isValid(judgement.standardized, *judgement.cloneRoot);
}

bool isStrictlyInside(const std::string& folder, const std::string& path) {
    return path != folder && StoragePaths::contains(folder, path);
}

void refuseOutsideHome(const std::string& path, const Judgement& judgement) {
    if (isExemptFromHomeRule(path, judgement)) return;
    for (const auto& home : judgement.homes) {
        if (isStrictlyInside(home, path)) return;
    }
    throw SafetyViolationError::outsideCurrentUserHome(path);
}

// A protected place as the user knows it: "~/Documentos", or an
// application's with its name first ("Snap, ~/snap").
std::string placeName(const std::string& place, const SensitivePlaces::Place* application,
                      const Judgement& judgement) {
    std::string shown = place;
    for (const auto& home : judgement.homes) {
        if (isStrictlyInside(home, place)) {
            shown = platform::homeRelativePath(place, home);
            break;
        }
    }
    return application ? std::string(application->title) + ", " + shown : shown;
}

void refuseProtectedHomePaths(const std::string& path, Judgement& judgement) {
    const auto judge = [&](const ProtectedPlace& protectedPlace) {
        const auto& [place, application, folderOnly] = protectedPlace;
        if (!StoragePaths::contains(place, path) && !StoragePaths::contains(path, place)) return;
        if (folderOnly && isStrictlyInside(place, path)) return;
        if (place == judgement.vouchedPlace && path != place && StoragePaths::contains(place, path)) return;
        if (application && SensitivePlaces::isCacheFolderInside(*application, place, path)) return;
        // Only a recognised artifact strictly inside or above a project root may
        // pass, and only when git confirms that nothing versioned would be lost.
        if (!judgement.recognisedArtifact || path == place || !isProjectRoot(judgement, place)) {
            throw SafetyViolationError::protectedUserDataPath(path, placeName(place, application, judgement));
        }
        if (auto blocker = judgement.askBlockerOnce()) {
            throw SafetyViolationError::unsafeRemoval(*blocker + " " + path);
        }
    };
    for (const auto& place : *judgement.homePlaces) judge(place);
    for (const auto& place : judgement.personalPlaces) judge(place);
}

// The app's data and its own cache folder, what lies in them and what holds
// them; only the private temporary root's contents may go (stale sessions).
void refuseOwnData(const std::string& path, const Judgement& judgement) {
    const auto& temporary = judgement.temporaryRoot;
    if (temporary && isStrictlyInside(*temporary, path)) return;
    for (const auto& folder : judgement.ownData) {
        if (StoragePaths::contains(folder, path) || StoragePaths::contains(path, folder)) {
            throw SafetyViolationError::selfApplicationProtected(path);
        }
    }
}

bool isTrashFolderName(std::string_view name) {
    static const std::string otherVolumeTrash = ".Trash-" + std::to_string(::getuid());
    return name == otherVolumeTrash;
}

// The Trash, what is in it and what holds it: only emptying the Trash deletes there.
void refuseTrash(const std::string& path, const Judgement& judgement) {
    bool trash = false;
    for (const auto& root : judgement.trashRoots) {
        trash = trash || StoragePaths::contains(root, path) || StoragePaths::contains(path, root);
    }
    for (std::string_view rest = path; !trash && !rest.empty();) {
        const std::size_t slash = rest.find('/');
        trash = isTrashFolderName(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    if (trash) throw SafetyViolationError::unsafeRemoval(std::string(trashContentsText) + path);
}

void judgeOneForm(const std::string& path, Judgement& judgement) {
    refuseOwnBundle(path, judgement);
    refuseSystemPath(path);
    refuseOutsideHome(path, judgement);
    refuseProtectedHomePaths(path, judgement);
    refuseOwnData(path, judgement);
    refuseTrash(path, judgement);
}

std::vector<std::string> withResolvedForms(const std::vector<std::string>& paths,
                                           platform::PathResolver& pass) {
    std::vector<std::string> forms = paths;
    for (const auto& path : paths) {
        std::string resolved = pass.resolve(path);
        if (std::find(forms.begin(), forms.end(), resolved) == forms.end())
            forms.push_back(std::move(resolved));
    }
    return forms;
}

std::vector<ProtectedPlace> homePlaces(const std::vector<std::string>& homes) {
    std::vector<ProtectedPlace> places;
    for (const auto& home : homes) {
        for (auto suffix : kProtectedHomeSuffixes) places.push_back({home + std::string(suffix)});
        for (auto& root : ProjectArtifactRemoval::projectRoots(home)) places.push_back({std::move(root)});
        for (const auto& application : SensitivePlaces::places()) {
            places.push_back({platform::appendPath(home, application.path), &application});
        }
    }
    return places;
}

// The home's places are worked out from its path alone; each thread keeps its
// last answer, shared with the judgements that still hold it.
std::shared_ptr<const std::vector<ProtectedPlace>> homePlacesOf(const std::vector<std::string>& homes) {
    thread_local std::vector<std::string> lastHomes;
    thread_local std::shared_ptr<const std::vector<ProtectedPlace>> lastPlaces;
    if (!lastPlaces || lastHomes != homes) {
        lastPlaces = std::make_shared<const std::vector<ProtectedPlace>>(homePlaces(homes));
        lastHomes = homes;
    }
    return lastPlaces;
}

void validate(const std::string& path, const std::optional<std::string>& vouchedPlace, const Context& context,
              platform::PathResolver& pass, int mountsFollowed);

// A path reached through a mount below the home (a bind mount of ~/Documents
// under ~/Downloads) is judged where the mounted folder really lies as well.
void judgeBehindMounts(const std::string& resolved, const Judgement& judgement, const Context& context,
                       platform::PathResolver& pass, int mountsFollowed) {
    const auto home =
        std::find_if(judgement.homes.begin(), judgement.homes.end(),
                     [&](const std::string& candidate) { return isStrictlyInside(candidate, resolved); });
    if (home == judgement.homes.end() || !platform::crossesMountBelow(*home, resolved, pass)) return;
    const auto table = platform::currentMountTable();
    if (!table || mountsFollowed >= kMountFollowLimit) {
        throw SafetyViolationError::unsafeRemoval(std::string(mountUnverifiedText) + resolved);
    }
    if (auto place = platform::placeBehindMount(*table, resolved)) {
        validate(*place, std::nullopt, context, pass, mountsFollowed + 1);
    }
}

// Every path of one call is resolved through `pass`: the item, the home and
// the protected places share most of their way, which is read once.
void validate(const std::string& path, const std::optional<std::string>& vouchedPlace, const Context& context,
              platform::PathResolver& pass, int mountsFollowed) {
    Judgement judgement;
    judgement.standardized = platform::standardizePath(path);
    judgement.vouchedPlace = vouchedPlace;
    judgement.gitAnswers = context.gitAnswers;
    refuseCredentials(path, judgement.standardized);
    refuseAmbiguousPath(path, judgement.standardized);

    judgement.homes = withResolvedForms({homeDirectory(context)}, pass);
    judgement.bundle = context.bundle ? *context.bundle : ownBundle();
    judgement.recognisedArtifact = ProjectArtifactPolicy::rule(judgement.standardized) != nullptr;
    judgement.homePlaces = homePlacesOf(judgement.homes);
    for (auto& [folder, whole] : personalFolders(judgement.homes.front())) {
        for (auto& place : withResolvedForms({folder}, pass)) {
            judgement.personalPlaces.push_back({std::move(place), nullptr, !whole});
        }
    }
    for (const auto& home : judgement.homes) {
        for (auto& root : ProjectArtifactRemoval::projectRoots(home))
            judgement.projectRoots.push_back(std::move(root));
    }
    judgement.trashRoots = withResolvedForms({platform::Trash().root()}, pass);
    judgement.temporaryRoot = context.temporaryRoot
                                  ? resolvedPrivateTemporaryRoot(*context.temporaryRoot, pass)
                                  : resolvedPrivateTemporaryRoot(pass);
    judgement.cloneRoot = ChromeClonePolicy::root(platform::privateTemporaryParent(), pass);
    judgement.ownData = withResolvedForms(ownDataFolders(judgement.homes.front()), pass);

    const std::string resolved = pass.resolve(judgement.standardized);
    judgeOneForm(judgement.standardized, judgement);
    judgeOneForm(resolved, judgement);
    judgeBehindMounts(resolved, judgement, context, pass, mountsFollowed);

    if (auto blocker = ToolVersionStore::blocker(judgement.standardized, pass)) {
        throw SafetyViolationError::unsafeRemoval(*blocker);
    }
    // A piece of a model store or a package cache goes only while nothing kept uses it.
    const platform::Date now = context.now ? context.now() : platform::now();
    for (auto blocker : {HuggingFaceCache::blocker(judgement.standardized, context.leaving, context.outsideLinks),
                         OllamaModels::blocker(judgement.standardized, now),
                         HuggingFaceDatasets::blocker(judgement.standardized, judgement.homes.front()),
                         CondaPackages::blocker(judgement.standardized, judgement.homes.front(), now,
                                                context.systemRoot.value_or("/"))}) {
        if (blocker) throw SafetyViolationError::unsafeRemoval(*blocker + " " + judgement.standardized);
    }
    // A runtime file of Jupyter goes only while no kernel or server it belongs to runs.
    if (auto blocker = JupyterRuntime::blocker(judgement.standardized, judgement.homes.front(), now,
                                                   context.systemRoot.value_or("/"))) {
        throw SafetyViolationError::unsafeRemoval(*blocker + " " + judgement.standardized);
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

std::string homeDirectory() {
    auto& state = settings();
    std::lock_guard lock(state.mutex);
    if (!state.home) state.home = platform::standardizePath(platform::homeDirectory());
    return *state.home;
}

std::string homeDirectory(const Context& context) {
    return context.home ? platform::standardizePath(*context.home) : homeDirectory();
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

std::vector<std::string> protectedUserPaths(const Context& context) {
    const std::string home = homeDirectory(context);
    std::vector<std::string> paths;
    for (auto& place : homePlaces({home})) paths.push_back(std::move(place.path));
    for (auto& folder : personalFolders(home)) paths.push_back(std::move(folder.first));
    return paths;
}

std::vector<std::string> ownDataFolders(const std::string& home) {
    std::vector<std::string> folders;
    const auto addOnce = [&folders](const std::string& folder) {
        std::string standardized = platform::standardizePath(folder);
        if (std::find(folders.begin(), folders.end(), standardized) == folders.end())
            folders.push_back(std::move(standardized));
    };
    try {
        addOnce(platform::applicationSupportDirectory());
        addOnce(platform::appendPath(platform::cacheHome(), kOwnCacheFolder));
    } catch (const platform::PlatformError&) {
        // No home of the process's own: the defaults under `home` remain.
    }
    addOnce(platform::appendPath(home, kDefaultApplicationSupport));
    addOnce(platform::appendPath(home, kDefaultOwnCache));
    return folders;
}

void validateCanMoveToTrash(const std::string& path, const Context& context) {
    platform::PathResolver pass;
    validate(path, std::nullopt, context, pass, 0);
}

void validateCanMoveToTrash(const std::string& path, const Context& context, platform::PathResolver& pass) {
    validate(path, std::nullopt, context, pass, 0);
}

void validateCanRemoveInside(const std::string& path, const std::string& place, const Context& context) {
    platform::PathResolver pass;
    validate(path, platform::standardizePath(place), context, pass, 0);
}

bool hasFullDiskAccess() { return true; }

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
    if (!state.bundle) state.bundle = detectOwnBundle(platform::runningExecutablePath());
    return *state.bundle;
}

}  // namespace tidvane::SafetyGuard
