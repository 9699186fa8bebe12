/*
 * Turns a storage finding into what the screens show: a Portuguese title, a cleanup tier, a
 * sentence on the cost of removal, and its developer group and tool environment. Each display enum
 * has a constexpr title table that serves both ways, enum to text and text to enum. The tier and
 * the two classifiers are ordered chains where the first match decides, so moving a test changes
 * results. Folder tests compare NFC text, through HomeRelative below the home and path_nesting for
 * absolute paths; outermost uses the same nesting rule to drop nested findings. Preferences and
 * environment variables are read when needed, not cached here.
 */
#include "model/finding_presentation.h"

#include <algorithm>

#include "model/cleanup_preferences.h"
#include "model/enum_table.h"
#include "model/formatting.h"
#include "model/project_artifact_rules.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace tidvane {
namespace {

// A row of a title table. The views point at string literals, so a title handed out by the
// functions below stays valid for the whole run.
template <class Enum>
struct Row {
    Enum value;
    std::string_view title;
};

// parseTitle searches this same column, so rewording a title also changes which text turns back
// into the tier.
constexpr std::array<Row<CleanupTier>, 4> kCleanupTiers{{
    {CleanupTier::safe, "Seguro"},
    {CleanupTier::idle, "Projeto parado"},
    {CleanupTier::unused, "Sem uso"},
    {CleanupTier::choose, "Você escolhe"},
}};
// Rows must follow the order of the enum; the build stops when this check fails.
static_assert(enum_table::inDeclarationOrder(kCleanupTiers));
// Held at namespace scope because allCleanupTiers returns a span over it, which must not outlive
// the array.
constexpr auto kAllCleanupTiers = enum_table::casesOf(kCleanupTiers);

// Sized by the count in the header, which has to grow together with the enum. A tenth row without
// a larger count does not compile; a larger count without a row leaves an entry holding xcode and
// an empty title.
constexpr std::array<Row<DeveloperJunkGroup>, developerJunkGroupCount> kDeveloperJunkGroups{{
    {DeveloperJunkGroup::xcode, "Xcode e iOS"},
    {DeveloperJunkGroup::android, "Android e Gradle"},
    {DeveloperJunkGroup::claude, "Claude Code e Desktop"},
    {DeveloperJunkGroup::codex, "OpenAI Codex"},
    {DeveloperJunkGroup::otherAI, "Antigravity e Agentes IA"},
    {DeveloperJunkGroup::projects, "Artefatos de projetos (Node, Rust, Python, Gradle)"},
    {DeveloperJunkGroup::packages, "Pacotes, Runtimes e Versões (mise, Ruby, Node)"},
    {DeveloperJunkGroup::editors, "Editores e IDEs"},
    {DeveloperJunkGroup::models, "Modelos e datasets de IA (Hugging Face, Ollama, LM Studio)"},
}};
static_assert(enum_table::inDeclarationOrder(kDeveloperJunkGroups));
constexpr auto kAllDeveloperJunkGroups = enum_table::casesOf(kDeveloperJunkGroups);

// The last value has a title here but no folder list in kEnvironmentFolders: classifyEnvironment
// falls back to it after the named tools.
constexpr std::array<Row<StorageEnvironment>, 5> kStorageEnvironments{{
    {StorageEnvironment::chrome, "Chrome"},
    {StorageEnvironment::docker, "Docker"},
    {StorageEnvironment::xcode, "Xcode"},
    {StorageEnvironment::android, "Android"},
    {StorageEnvironment::other, "Outras ferramentas"},
}};
static_assert(enum_table::inDeclarationOrder(kStorageEnvironments));
constexpr auto kAllStorageEnvironments = enum_table::casesOf(kStorageEnvironments);

constexpr std::array<Row<ReviewGroup>, 4> kReviewGroups{{
    {ReviewGroup::recommended, "Recomendados para revisão"},
    {ReviewGroup::attention, "Exigem atenção"},
    {ReviewGroup::preserved, "Preservados"},
    {ReviewGroup::unknown, "Não verificados"},
}};
static_assert(enum_table::inDeclarationOrder(kReviewGroups));
constexpr auto kAllReviewGroups = enum_table::casesOf(kReviewGroups);

// These titles are also the encoded form of a state, so a change of wording changes the data
// format and not just the screen.
constexpr std::array<Row<LocationState>, 5> kLocationStates{{
    {LocationState::empty, "Verificado vazio"},
    {LocationState::absent, "Não encontrado neste local"},
    {LocationState::measured, "Analisado"},
    {LocationState::listed, "Locais internos identificados"},
    {LocationState::unknown, "Não foi possível verificar"},
}};
static_assert(enum_table::inDeclarationOrder(kLocationStates));
constexpr auto kAllLocationStates = enum_table::casesOf(kLocationStates);

// The member pointer tells the shared parser which column to compare, so one helper serves the
// title tables of all five enums.
template <class Enum, std::size_t N>
std::optional<Enum> parseTitle(const std::array<Row<Enum>, N>& rows, std::string_view text) {
    return enum_table::parse(rows, &Row<Enum>::title, text);
}

// Used by consequence for two cases: an incomplete measurement and an unverified disposition.
constexpr std::string_view kBlockedUntilVerified = "A remoção fica bloqueada até concluir a verificação.";

constexpr std::string_view kRecreatedByApp =
    "O aplicativo pode recriar estes arquivos. O próximo uso ou build pode demorar mais.";

// Same layout as Row, with the text column named for its use. The enum_table helpers accept either
// row type because both call their key `value`.
struct ConsequenceRow {
    JunkCategory value;
    std::string_view consequence;
};

// For project artifacts this is the fallback when no artifact rule recognises the folder.
constexpr std::array<ConsequenceRow, 11> kCategoryConsequences{{
    {JunkCategory::userCaches, kRecreatedByApp},
    {JunkCategory::userLogs, "Você perderá estes registros antigos de diagnóstico."},
    {JunkCategory::xcode, kRecreatedByApp},
    {JunkCategory::devCaches, kRecreatedByApp},
    {JunkCategory::dotCache, kRecreatedByApp},
    {JunkCategory::incompleteDownloads, "O download incompleto precisará ser reiniciado."},
    {JunkCategory::browserClones,
     "São cópias temporárias do aplicativo. Seu perfil, senhas e favoritos ficam preservados."},
    {JunkCategory::installers, "Para reinstalar, talvez seja necessário baixar o instalador novamente."},
    {JunkCategory::aiTools,
     "Temporários são recriados. Sessões antigas deixam de aparecer no histórico de retomada da ferramenta."},
    {JunkCategory::editorCaches, kRecreatedByApp},
    {JunkCategory::projectArtifacts, "O próximo install ou build recria esta pasta."},
}};
// categoryConsequence reads the row's text without a fallback, so each JunkCategory needs a row
// here, in enum order.
static_assert(enum_table::inDeclarationOrder(kCategoryConsequences));

// The home-relative test: whether a finding lies at or under home/<relative>.
// Both texts are held in canonical form; the relative paths are ASCII.
class HomeRelative {
public:
    // Both texts are normalized once here, so that underAny can try many folders without repeating
    // the work.
    HomeRelative(std::string_view path, std::string_view home)
        : path_(path_nesting::canonicalForm(path)), home_(path_nesting::canonicalForm(home)) {}

    // Strips the home, then the separator, then the relative folder, and looks at what is left.
    // With home "/home/u", the path "/home/u/.gradle/caches" becomes "/.gradle/caches",
    // ".gradle/caches" and "/caches", which is under ".gradle". The comparison is case-sensitive.
    bool under(std::string_view relative) const {
        std::string_view rest = path_;
        if (!rest.starts_with(home_)) return false;
        rest.remove_prefix(home_.size());
        // A home that is empty or ends in "/" leaves no separator to strip. Otherwise the "/" is
        // required: without that test "/home/u2/.gradle" would count as lying in the home
        // "/home/u".
        if (!home_.empty() && home_.back() != '/') {
            if (!rest.starts_with('/')) return false;
            rest.remove_prefix(1);
        }
        if (!rest.starts_with(relative)) return false;
        rest.remove_prefix(relative.size());
        // The match has to end at a whole path component. ".config/google-chrome" therefore does
        // not cover ".config/google-chrome-beta", and each channel needs its own entry in the
        // folder lists.
        return rest.empty() || rest.front() == '/';
    }

    bool underAny(std::span<const std::string_view> relatives) const {
        return std::any_of(relatives.begin(), relatives.end(),
                           [this](std::string_view relative) { return under(relative); });
    }

private:
    // Owned copies, because under() works on views into them and the canonical form may differ
    // from the caller's text.
    std::string path_;
    std::string home_;
};

// Plain substring search, blind to path components and sensitive to case. Callers pass text
// already in lower case, so the needles must be lower case too.
bool containsAny(std::string_view text, std::span<const std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [text](std::string_view needle) {
        return text.find(needle) != std::string_view::npos;
    });
}

constexpr std::array<std::string_view, 3> kClaudeFolders{".claude", ".local/share/claude",
                                                         "Library/Application Support/Claude"};
constexpr std::array<std::string_view, 3> kCodexFolders{".codex", ".codex/packages", ".cache/codex-runtimes"};
// Looked for anywhere in the lowered path, so they also catch bundle-named folders outside
// kCodexFolders, such as a cache folder whose name ends in "codexbar".
constexpr std::array<std::string_view, 2> kCodexFragments{"com.openai.codex", "codexbar"};
// Continue keeps its code index beside its settings, as the other agents do.
constexpr std::array<std::string_view, 4> kOtherAIFolders{".cursor", ".gemini", ".local/share/cursor-agent",
                                                          ".continue"};
// Where the model tools keep what they download, below the home; the
// variables the tools read move them elsewhere.
constexpr std::array<std::string_view, 5> kModelStoreFolders{".cache/huggingface", ".ollama", ".lmstudio",
                                                             ".cache/lm-studio", ".keras"};
// A folder a variable names, or a folder below it.
struct VariableFolder {
    const char* variable;
    std::string_view below;  // empty: the folder the variable names
};

// Each of these variables names the store itself, so nothing is appended.
constexpr std::array<VariableFolder, 4> kModelStoreVariables{
    {{"HF_HOME", ""}, {"HF_HUB_CACHE", ""}, {"HF_DATASETS_CACHE", ""}, {"OLLAMA_MODELS", ""}}};

// Where Jupyter keeps what its notebook servers and kernels write, below
// the home, and the variables that move it (its runtime folder, the data
// folder it lies in by default, the session's runtime folder).
constexpr std::array<std::string_view, 1> kJupyterFolders{".local/share/jupyter"};
// The two XDG variables name folders shared by many programs, so just their "jupyter" child
// counts. With XDG_DATA_HOME=/data the folder tested is /data/jupyter; testing /data would claim
// every program's data.
constexpr std::array<VariableFolder, 3> kJupyterVariables{
    {{"JUPYTER_RUNTIME_DIR", ""}, {"XDG_DATA_HOME", "jupyter"}, {"XDG_RUNTIME_DIR", "jupyter"}}};

// A folder moved by its tool's variable. One that holds the home itself is
// no tool's folder but a mistake, and decides nothing.
bool inMovedFolder(std::string_view path, std::string_view home, std::span<const VariableFolder> folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const VariableFolder& folder) {
        // Looked up again on each call. A variable that yields no path is passed over and the next
        // one is tried.
        auto moved = platform::absoluteEnvironmentPath(folder.variable);
        if (!moved) return false;
        if (!folder.below.empty()) moved = platform::appendPath(*moved, folder.below);
        // The first half rejects a folder that is the home or one of its parents. With
        // HF_HOME=/home and the home /home/u, every finding in the home would otherwise be filed
        // under the models group; HF_HOME=/home/u/hf passes and claims just what is at or below
        // it.
        return !path_nesting::isAtOrInside(home, *moved) && path_nesting::isAtOrInside(path, *moved);
    });
}

constexpr std::array<std::string_view, 3> kXcodeFolders{
    "Library/Developer", "Library/Caches/com.apple.dt.Xcode", "Library/Caches/org.swift.swiftpm"};
constexpr std::array<std::string_view, 4> kAndroidFolders{".android", ".gradle", "Library/Caches/Google",
                                                          "Library/Logs/Google"};
constexpr std::array<std::string_view, 5> kPackageFolders{".local/share/mise", ".bundle", ".gem", ".rbenv",
                                                          ".asdf"};
// Matched as substrings of the lowered folder name, so "Homebrew" and "ms-playwright-go" both
// count. New entries must be in lower case.
constexpr std::array<std::string_view, 14> kPackageCacheNames{
    "yarn",     "pnpm",          "homebrew", "cocoapods",  "go-build", "pip",         "deno",
    "node-gyp", "ms-playwright", "composer", "typescript", "bun",      "reactnative", "dotslash"};

// A span lets lists of different lengths share one table; it refers to the namespace-scope arrays,
// which live for the whole run.
struct EnvironmentFolders {
    StorageEnvironment environment;
    std::span<const std::string_view> folders;
};

// On Linux Chrome keeps its profiles under ~/.config and its caches under
// ~/.cache, one folder per channel (the rows name them "Google Chrome",
// "Google Chrome Beta" and "Google Chrome Dev"), or under ~/.var/app when it
// came from Flathub.
constexpr std::array<std::string_view, 9> kChromeFolders{
    "Library/Application Support/Google/Chrome", "Library/Caches/Google/Chrome",
    ".config/google-chrome",                     ".config/google-chrome-beta",
    ".config/google-chrome-unstable",            ".cache/google-chrome",
    ".cache/google-chrome-beta",                 ".cache/google-chrome-unstable",
    ".var/app/com.google.Chrome"};
constexpr std::array<std::string_view, 4> kDockerFolders{
    "Library/Containers/com.docker.docker", "Library/Group Containers/group.com.docker",
    "Library/Application Support/com.docker.install", "Library/Caches/com.docker.docker"};
// Narrower than kXcodeFolders: the developer group takes all of Library/Developer and the Swift
// package cache, while the environment takes these three folders.
constexpr std::array<std::string_view, 3> kXcodeEnvironmentFolders{
    "Library/Developer/Xcode", "Library/Developer/CoreSimulator", "Library/Caches/com.apple.dt.Xcode"};
// "Android/Sdk" is where Android Studio keeps the SDK on Linux.
constexpr std::array<std::string_view, 5> kAndroidEnvironmentFolders{
    ".android", ".gradle", "Library/Android", "Library/Caches/Google/AndroidStudio", "Android/Sdk"};
// Tried from top to bottom, and the first row with a matching folder decides.
constexpr std::array<EnvironmentFolders, 4> kEnvironmentFolders{{
    {StorageEnvironment::chrome, kChromeFolders},
    {StorageEnvironment::docker, kDockerFolders},
    {StorageEnvironment::xcode, kXcodeEnvironmentFolders},
    {StorageEnvironment::android, kAndroidEnvironmentFolders},
}};
constexpr std::array<std::string_view, 2> kOtherToolFolders{"Library/pnpm/store",
                                                            "Library/Application Support/Claude/vm_bundles"};
// An absolute path outside the home, so it cannot go in the home-relative lists and is tested with
// isAtOrInside.
constexpr std::string_view kAndroidCommandLineTools = "/opt/homebrew/share/android-commandlinetools";

// The cast matters where char is signed: a byte such as 0xC3 would be negative there, pass the "<
// 0x80" test and let text skip the normalizer.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view title(CleanupTier tier) { return enum_table::rowOf(kCleanupTiers, tier).title; }
std::optional<CleanupTier> cleanupTierFromTitle(std::string_view text) {
    return parseTitle(kCleanupTiers, text);
}
std::span<const CleanupTier> allCleanupTiers() { return kAllCleanupTiers; }

std::string_view title(DeveloperJunkGroup group) {
    return enum_table::rowOf(kDeveloperJunkGroups, group).title;
}
std::optional<DeveloperJunkGroup> developerJunkGroupFromTitle(std::string_view text) {
    return parseTitle(kDeveloperJunkGroups, text);
}
std::span<const DeveloperJunkGroup> allDeveloperJunkGroups() { return kAllDeveloperJunkGroups; }

std::string_view title(StorageEnvironment environment) {
    return enum_table::rowOf(kStorageEnvironments, environment).title;
}
std::optional<StorageEnvironment> storageEnvironmentFromTitle(std::string_view text) {
    return parseTitle(kStorageEnvironments, text);
}
std::span<const StorageEnvironment> allStorageEnvironments() { return kAllStorageEnvironments; }

std::string_view title(ReviewGroup group) { return enum_table::rowOf(kReviewGroups, group).title; }
std::optional<ReviewGroup> reviewGroupFromTitle(std::string_view text) {
    return parseTitle(kReviewGroups, text);
}
std::span<const ReviewGroup> allReviewGroups() { return kAllReviewGroups; }

std::string_view title(LocationState state) { return enum_table::rowOf(kLocationStates, state).title; }
std::optional<LocationState> locationStateFromTitle(std::string_view text) {
    return parseTitle(kLocationStates, text);
}
std::span<const LocationState> allLocationStates() { return kAllLocationStates; }

bool isReviewable(const StorageFinding& finding) {
    if (!finding.category && !finding.explicitRemovalConsequence) return false;
    if (!finding.measurement.complete) return false;
    if (!allowsSelection(finding.disposition)) return false;
    if (!finding.identity) return false;
    // The two calls look in opposite directions. If /home/u/work/keep must never be cleaned, the
    // second one also rules out the finding /home/u/work.
    return !CleanupPreferences::isExcluded(finding.url) && !CleanupPreferences::excludedFolderInside(finding.url);
}

// Runs from the strictest rule to the loosest. An empty result means "do not recommend", which
// differs from CleanupTier::choose, where the finding is offered and the decision left to the
// user.
std::optional<CleanupTier> tier(const StorageFinding& finding) {
    if (!isReviewable(finding)) return std::nullopt;
    // Stricter than isReviewable: such a finding can still be ticked by hand but is not
    // recommended.
    if (finding.sharedBlocks) return std::nullopt;

    const std::int64_t threshold = CleanupPreferences::idleDays();
    // An unknown idle time counts as zero days for the simulators and virtual devices below.
    const std::int64_t idleDays = finding.idleDays.value_or(0);
    // What a tool decides (unused runtimes, unused images) is the user's to
    // choose; simulators and virtual devices are recommended only for being
    // unused, whatever the analysis thought of them otherwise.
    if (finding.removal.decidedByTool()) return CleanupTier::choose;
    // With a threshold of 30 days, a simulator idle for 30 or 45 days is "unused", and one idle
    // for 10 gets no tier at all. From here on the finding is removed as a plain file.
    if (finding.removal.kind() != RemovalMethod::Kind::file) {
        return idleDays >= threshold ? std::optional(CleanupTier::unused) : std::nullopt;
    }
    // Comes before the candidate test, so data that cannot be rebuilt never reaches the safe tier,
    // whatever its disposition.
    if (!finding.rebuildable) return CleanupTier::choose;
    // The category is optional; when it is empty the comparison is simply false.
    const bool isArtifact = finding.category == JunkCategory::projectArtifacts;
    // A project's .local may hold SDKs and sandboxes that are costly to
    // rebuild, and a notebook's checkpoints are the user's backups.
    if (isArtifact && ProjectArtifactPolicy::chosenByUser(platform::lastPathComponent(finding.url)))
        return CleanupTier::choose;
    // A rebuildable candidate is safe however recently it was used; idle time matters just for the
    // project artifacts that get past this line.
    if (finding.disposition == StorageDisposition::candidate) return CleanupTier::safe;
    if (!isArtifact) return CleanupTier::choose;
    // Asks for a known idle time instead of the zero default above, so an artifact of unknown age
    // stays the user's choice. The threshold itself already counts as idle.
    if (!finding.idleDays || *finding.idleDays < threshold) return CleanupTier::choose;
    return CleanupTier::idle;
}

bool isExcludedByUser(const StorageFinding& finding) {
    // Other dispositions answer false even inside a never-clean folder, so that consequence can
    // give their own reason, such as data in use.
    if (finding.disposition != StorageDisposition::candidate &&
        finding.disposition != StorageDisposition::review) {
        return false;
    }
    return CleanupPreferences::isExcluded(finding.url) || CleanupPreferences::excludedFolderInside(finding.url);
}

// The first rule that applies supplies the text. Reasons why the finding cannot be removed come
// before the costs of removing it, so a blocked finding is not described as if it could go.
std::string consequence(const StorageFinding& finding) {
    if (!finding.measurement.complete) return std::string(kBlockedUntilVerified);
    if (finding.disposition == StorageDisposition::protected_)
        return "Estes dados não serão removidos pelo Tidvane.";
    if (finding.disposition == StorageDisposition::unverified) return std::string(kBlockedUntilVerified);
    if (isExcludedByUser(finding)) {
        // Tested first so that the message can name the folder held inside. When there is none,
        // the exclusion must come from a folder around the finding.
        if (const auto inside = CleanupPreferences::excludedFolderInside(finding.url)) {
            return "Contém " + *inside +
                   ", uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza.";
        }
        return "Fica em uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza.";
    }
    if (finding.disposition == StorageDisposition::inUse) {
        return "Feche o aplicativo responsável e analise novamente. Nada será encerrado automaticamente.";
    }
    // A finding's own words outrank those of its category, and they are also enough for a finding
    // that has no category.
    if (finding.explicitRemovalConsequence) return *finding.explicitRemovalConsequence;
    if (!finding.category) return "Revise a finalidade destes dados antes de decidir.";
    if (finding.category == JunkCategory::projectArtifacts) {
        if (const auto* rule = ProjectArtifactPolicy::rule(finding.url)) return rule->consequence;
    }
    return std::string(categoryConsequence(*finding.category));
}

std::string_view categoryConsequence(JunkCategory category) {
    return enum_table::rowOf(kCategoryConsequences, category).consequence;
}

// The text starts with its own separator, so it can be appended directly to a size. With 500 MB
// allocated and 200 MB freeable it gives " · libera " and the formatted 200 MB; with equal amounts
// it is empty.
std::string freedSizeNote(const StorageMeasurement& measurement) {
    if (!measurement.complete || measurement.freeableBytes() == measurement.allocatedBytes) return {};
    return " · libera " + ByteFormatter::string(measurement.freeableBytes());
}

// The whole title must match: "Firefox" is relabelled, while "Firefox Nightly" comes back
// unchanged.
std::string displayTitle(const StorageFinding& finding) {
    for (const auto& [key, label] : cacheDisplayNames) {
        if (finding.title == key) return std::string(label);
    }
    return finding.title;
}

// Goes from the most certain evidence to the weakest: the removal method, then categories that
// settle the group alone, then known folders, then folder names and remaining categories. An empty
// result means the finding belongs to no developer group.
std::optional<DeveloperJunkGroup> classifyDeveloperJunk(const StorageFinding& finding,
                                                        std::string_view home) {
    // Runs before the category check, so simulators and virtual devices get a group even without a
    // category. There is no default, which lets the compiler warn when a new kind is added.
    switch (finding.removal.kind()) {
        case RemovalMethod::Kind::simulator:
            return DeveloperJunkGroup::xcode;
        case RemovalMethod::Kind::androidAVD:
            return DeveloperJunkGroup::android;
        case RemovalMethod::Kind::flatpakUnusedRuntimes:
            return DeveloperJunkGroup::packages;
        case RemovalMethod::Kind::file:
        case RemovalMethod::Kind::flatpakApp:
        case RemovalMethod::Kind::podmanImages:
            break;
    }
    if (!finding.category) return std::nullopt;
    const JunkCategory category = *finding.category;
    // These two categories win over any folder: an artifact of a project kept below ~/.codex is
    // still filed under projects.
    if (category == JunkCategory::editorCaches) return DeveloperJunkGroup::editors;
    if (category == JunkCategory::projectArtifacts) return DeveloperJunkGroup::projects;

    const HomeRelative location(finding.url, home);
    // Ahead of the category rules because ~/.cache/huggingface, found as a dotCache, would
    // otherwise end among the packages.
    if (location.underAny(kModelStoreFolders) || inMovedFolder(finding.url, home, kModelStoreVariables))
        return DeveloperJunkGroup::models;
    // Lowered for the fragment searches alone; the folder tests keep the original case.
    const std::string lowerPath = platform::toLower(finding.url);
    // Folder lists are tried before the looser tests that follow, so a path below ~/.claude stays
    // here even if "codexbar" occurs in it.
    if (location.underAny(kClaudeFolders)) return DeveloperJunkGroup::claude;
    if (location.underAny(kCodexFolders) || containsAny(lowerPath, kCodexFragments)) {
        return DeveloperJunkGroup::codex;
    }
    if (location.underAny(kOtherAIFolders)) return DeveloperJunkGroup::otherAI;
    if (category == JunkCategory::xcode || location.underAny(kXcodeFolders) ||
        lowerPath.find("/c/clang") != std::string::npos) {
        return DeveloperJunkGroup::xcode;
    }
    if (location.underAny(kAndroidFolders)) return DeveloperJunkGroup::android;
    // A notebook server is where a Python developer edits code.
    if (location.underAny(kJupyterFolders) || inMovedFolder(finding.url, home, kJupyterVariables))
        return DeveloperJunkGroup::editors;
    // Must stay below the tool folders: a devCaches finding in ~/.gradle belongs to android, and
    // this category test would take it first.
    if (location.underAny(kPackageFolders) || category == JunkCategory::devCaches ||
        category == JunkCategory::aiTools) {
        return DeveloperJunkGroup::packages;
    }
    // General caches qualify by the name of their last component; a parent folder with a matching
    // name does not count.
    if (category == JunkCategory::userCaches &&
        containsAny(platform::toLower(platform::lastPathComponent(finding.url)), kPackageCacheNames)) {
        return DeveloperJunkGroup::packages;
    }
    // The catch-all for dotCache findings that no folder rule claimed.
    if (category == JunkCategory::dotCache) return DeveloperJunkGroup::packages;
    return std::nullopt;
}

std::optional<StorageEnvironment> classifyEnvironment(const StorageFinding& finding, std::string_view home) {
    // Applies just to items directly in /Applications, so "/Applications/Xcode-beta.app" matches
    // and one in a subfolder does not.
    if (platform::parentPath(finding.url) == "/Applications" &&
        platform::lastPathComponent(finding.url).starts_with("Xcode")) {
        return StorageEnvironment::xcode;
    }
    if (finding.category == JunkCategory::browserClones) return StorageEnvironment::chrome;
    const HomeRelative location(finding.url, home);
    for (const auto& [environment, folders] : kEnvironmentFolders) {
        if (location.underAny(folders)) return environment;
    }
    if (path_nesting::isAtOrInside(finding.url, kAndroidCommandLineTools)) return StorageEnvironment::android;
    // Placed after the named tools so that a devCaches finding in ~/.gradle is counted as android
    // and not as another tool.
    if (finding.category == JunkCategory::devCaches || finding.category == JunkCategory::dotCache) {
        return StorageEnvironment::other;
    }
    // Folders that count as another tool whatever their category is.
    if (location.underAny(kOtherToolFolders)) return StorageEnvironment::other;
    return std::nullopt;
}

namespace path_nesting {

// An "é" written as one code point and one written as "e" plus a combining accent give the same
// bytes here, so the byte comparisons elsewhere treat them as equal.
std::string canonicalForm(std::string_view path) {
    // ASCII text is its own canonical form; most paths are, and skip the normalizer.
    return isAscii(path) ? std::string(path) : platform::toNfc(path);
}

// Counts code points by skipping continuation bytes. "/é" takes three bytes, 0x2F 0xC3 0xA9, and
// counts as two because 0xA9 & 0xC0 is 0x80.
std::size_t characterCount(std::string_view canonical) {
    return static_cast<std::size_t>(std::count_if(canonical.begin(), canonical.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a UTF-8 continuation byte
    }));
}

bool isAtOrInside(std::string_view path, std::string_view folder) {
    const std::string canonicalPath = canonicalForm(path);
    const std::string canonicalFolder = canonicalForm(folder);
    // The root needs its own case: it already ends in "/", so the separator test below would look
    // for a second one.
    if (canonicalFolder == "/" || canonicalPath == canonicalFolder) return true;
    // The size test comes first and keeps the index in range. "/a/bc" begins with "/a/b", but the
    // next character is "c", so it is not inside.
    return canonicalPath.size() > canonicalFolder.size() && canonicalPath.starts_with(canonicalFolder) &&
           canonicalPath[canonicalFolder.size()] == '/';
}

// The root is kept as a flag because covers() cuts its prefixes before each "/" and would never
// look up "/" itself.
void FolderSet::insert(std::string_view canonical) {
    if (canonical == "/") {
        holdsRoot_ = true;
    } else {
        folders_.insert(canonical);
    }
}

// For "/a/b/c" it looks up the whole path, then "", "/a" and "/a/b". The argument must be in
// canonical form, like the folders inserted.
bool FolderSet::covers(std::string_view canonical) const {
    if (holdsRoot_ || folders_.contains(canonical)) return true;
    // Every prefix that ends just before a "/" is a folder the path lies inside.
    for (std::size_t slash = canonical.find('/'); slash != std::string_view::npos;
         slash = canonical.find('/', slash + 1)) {
        if (folders_.contains(canonical.substr(0, slash))) return true;
    }
    return false;
}

// Given /a/b (10 bytes), /a (5) and /c (20), the order by length is /a, /c, /a/b; the last is
// dropped as lying in /a, and the size order returns /c, /a. Of two findings with the same path,
// the earlier in the input stays. The pointers must not be null, and the result holds the same
// pointers, not copies.
std::vector<const StorageFinding*> outermost(std::span<const StorageFinding* const> findings) {
    struct Entry {
        const StorageFinding* finding;
        std::string canonical;
        std::size_t characters;
    };
    std::vector<Entry> entries;
    entries.reserve(findings.size());
    for (const StorageFinding* finding : findings) {
        std::string canonical = canonicalForm(finding->url);
        // Counted before the next line moves the string away.
        std::size_t characters = characterCount(canonical);
        entries.push_back({finding, std::move(canonical), characters});
    }
    // A folder is shorter than anything inside it, so it is met first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.characters < b.characters; });

    // Created after the sort because sorting moves the strings, and a short string keeps its
    // characters inside the object, so earlier views would dangle.
    FolderSet kept;  // views into `entries`, which no longer move
    std::vector<const StorageFinding*> result;
    for (const Entry& entry : entries) {
        // A dropped folder need not be inserted: whatever lies inside it also lies inside the kept
        // folder that covers it.
        if (kept.covers(entry.canonical)) continue;
        kept.insert(entry.canonical);
        result.push_back(entry.finding);
    }
    // Has to wait until nesting is settled, since the loop above relies on parents coming first.
    // Equal sizes keep the shortest-path order.
    std::stable_sort(result.begin(), result.end(), [](const StorageFinding* a, const StorageFinding* b) {
        return a->measurement.allocatedBytes > b->measurement.allocatedBytes;
    });
    return result;
}

}  // namespace path_nesting

}  // namespace tidvane
