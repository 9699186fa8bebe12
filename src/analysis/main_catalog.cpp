/*
 * Walks a fixed set of places, most of them under the scanner's home, and hands them to the
 * scanner's append as rows with a title and, as the case may be, a category, a review mark or a
 * text that says why the place stays. scanFiles is the entry: it gathers the folders to list and
 * has them prefetched, then runs the offer functions and the location tables in turn, and then the
 * sub-catalogs, each through timed. The steps share no state but the scanner, which carries the
 * home, the clone root and the report. Their order has to hold, since it settles which row wins a
 * path.
 */
#include "analysis/main_catalog.h"

#include <algorithm>

#include "analysis/ai_agent_locations.h"
#include "analysis/developer_catalog.h"
#include "analysis/jdk_archives.h"
#include "analysis/launcher_caches.h"
#include "analysis/linux_app_caches.h"
#include "analysis/mobile_development_scan.h"
#include "analysis/repository_discovery.h"
#include "devtools/podman_tool.h"
#include "platform/file_url.h"
#include "platform/unicode.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"
#include "safety/tool_version_store.h"

namespace tidvane {
namespace {

constexpr const char* kCodexRuntimesTitle = "Codex · runtimes em cache (~/.cache/codex-runtimes)";
constexpr const char* kCodexRuntimesNote =
    "Ambiente isolado do Codex (~1,6 GB). Será baixado novamente na próxima execução de sandbox se removido.";
constexpr const char* kModelRuntimePreserve = "Runtime ou modelos instalados; preservar funcionalidades e downloads.";
constexpr const char* kUnknownCloneIssue = "Cópia Chrome não reconhecida, preservada: ";
constexpr const char* kHomebrewAndroidTools = "/opt/homebrew/share/android-commandlinetools";
constexpr const char* kHomebrewAndroidPreserve = "Componentes instalados; não são todos caches.";

// The sub-catalogs of the main catalog, each timed under its key, in order.
struct SubCatalog {
    std::string_view key;
    void (*run)(IntelligentStorageScanner&);
};
constexpr std::array<SubCatalog, 4> subCatalogs{{
    {"cat.dev", scanDeveloperJunk},
    {"cat.agentes", scanAgentLocations},
    {"cat.mobile", scanMobileDevelopment},
    {"cat.repositorios", scanRepositories},
}};

// Compares whole strings, case included, so a caller lowers the text first where case must not
// count. offerDownloads does so for extensions; offerDotCache does not, so a folder "HuggingFace"
// is not taken for "huggingface".
template <typename Names>
bool isOneOf(std::string_view text, const Names& names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// The row of one child of the user's cache folder, or none for a cache the
// system keeps for itself.
std::optional<CatalogRow> userCacheRow(const std::string& name) {
    const std::string lower = platform::toLower(name);
    // The closing dot is part of the test: "com.apple.Safari" gets no row, "com.applesauce" goes
    // on. "com.apple.dt.Xcode" is dropped here too and comes back as a row of its own through
    // developerCacheLocations.
    if (lower.starts_with("com.apple.")) return std::nullopt;
    const auto& system = SafetyGuard::protectedCacheIdentifiers();
    // An identifier found anywhere in the name is enough to leave it out. The name has been
    // lowered, so an identifier must be in lower case to match.
    if (std::any_of(system.begin(), system.end(),
                    [&](const std::string& identifier) { return lower.find(identifier) != std::string::npos; })) {
        return std::nullopt;
    }
    // Judged on the lowered name, while the title keeps the spelling on disk: "Homebrew" is marked
    // for review and still shown as "Homebrew".
    const bool review = lower.find("homebrew") != std::string::npos || lower.find("dotslash") != std::string::npos;
    return CatalogRow{.title = name, .category = JunkCategory::userCaches, .review = review};
}

void offerUserCaches(IntelligentStorageScanner& scanner) {
    for (const auto& child : scanner.children(scanner.inHome("Library/Caches"))) {
        if (auto row = userCacheRow(platform::lastPathComponent(child))) scanner.append(child, *row);
    }
}

// The exact names are tried before userCacheRow, which knows nothing of them: "huggingface" would
// otherwise come out as an ordinary user cache, with neither a review mark nor a preserve text.
void offerDotCache(IntelligentStorageScanner& scanner) {
    for (const auto& child : scanner.children(scanner.inHome(".cache"))) {
        const std::string name = platform::lastPathComponent(child);
        if (name == "codex-runtimes") {
            scanner.append(child, {.title = kCodexRuntimesTitle,
                                   .category = JunkCategory::aiTools,
                                   .review = true,
                                   .note = kCodexRuntimesNote});
        } else if (isOneOf(name, MainCatalog::modelRuntimeFolderNames)) {
            scanner.append(child, {.title = "~/.cache/" + name,
                                   .category = JunkCategory::dotCache,
                                   .review = true,
                                   .preserve = kModelRuntimePreserve});
        } else if (!isOneOf(name, MainCatalog::dotCacheNamedElsewhere)) {
            if (auto row = userCacheRow(name)) scanner.append(child, *row);
        }
    }
}

void offerChromeClones(IntelligentStorageScanner& scanner) {
    if (!scanner.cloneRoot) return;
    const std::string root = *scanner.cloneRoot;
    for (const auto& child : scanner.children(root)) {
        // A child the policy does not recognise becomes an issue in the report and gets no row, so
        // nothing unknown under the clone root is offered.
        if (!ChromeClonePolicy::isValid(child, root)) {
            scanner.report.issues.push_back(kUnknownCloneIssue + child);
            continue;
        }
        scanner.append(child, {.title = "Chrome · " + platform::lastPathComponent(child),
                               .category = JunkCategory::browserClones,
                               .review = true,
                               .shared = true});
    }
}

void offerDownloads(IntelligentStorageScanner& scanner) {
    for (const auto& child : scanner.children(scanner.inHome("Downloads"))) {
        const std::string name = platform::lastPathComponent(child);
        const std::string extension = platform::toLower(platform::pathExtension(child));
        // Partial downloads are tested before installers, so a file ending in ".crdownload" is
        // listed as incomplete whatever JdkArchives would say of it. The extension is lowered
        // first: "Setup.DMG" counts as a dmg.
        if (isOneOf(extension, MainCatalog::partialDownloadExtensions)) {
            scanner.append(child, {.title = name, .category = JunkCategory::incompleteDownloads, .review = true});
        } else if (isOneOf(extension, MainCatalog::installerExtensions) || JdkArchives::isInstaller(child)) {
            scanner.append(child, {.title = "Instalador · " + name, .category = JunkCategory::installers, .review = true});
        }
    }
}

void offerToolVersions(IntelligentStorageScanner& scanner) {
    for (const auto& store : ToolVersionStore::stores(scanner.home)) {
        for (const auto& child : scanner.children(store.root)) {
            const std::string name = platform::lastPathComponent(child);
            // A child that fails this test gets no row at all, not even a preserved one.
            if (!platform::beginsWithNumeric(name)) continue;
            // Every version of a store is shown and marked for review. Only one that isOldEntry
            // confirms goes without a preserve text; when that answer is no, for whatever reason,
            // the version is kept.
            scanner.append(child, {.title = store.title + " · " + name,
                                   .category = JunkCategory::devCaches,
                                   .review = true,
                                   .preserve = store.isOldEntry(child)
                                                   ? std::nullopt
                                                   : std::optional<std::string>(MainCatalog::currentVersionPreserve)});
        }
    }
}

// Each path through here appends one row for the storage, and only the last one carries a removal.
// The two early returns leave a row that merely explains why the store stays.
void offerPodmanStorage(IntelligentStorageScanner& scanner) {
    // Where Podman keeps it now: a store moved elsewhere leaves an old folder
    // that Podman no longer prunes.
    const std::string storage = PodmanTool::storagePath(scanner.home);
    if (!PodmanTool::isAvailable()) {
        scanner.append(storage, {.title = std::string(MainCatalog::podmanTitle),
                                 .preserve = std::string(MainCatalog::podmanMissingPreserve)});
        return;
    }
    // The prune takes only the dangling images: offered is what they and
    // their own layers hold, by the store's listing; the rest of the store stays.
    auto prunable = PodmanTool::prunableParts(storage);
    // No value and an empty list are told apart in the text: an empty list means there is nothing
    // to prune, while no value gives no ground for saying so and falls back to the general text.
    if (!prunable || prunable->empty()) {
        scanner.append(storage, {.title = std::string(MainCatalog::podmanTitle),
                                 .preserve = std::string(prunable ? MainCatalog::podmanNothingToPrunePreserve
                                                                  : MainCatalog::podmanPreserve)});
        return;
    }
    // The preserve text stays beside the removal because the row's path is the whole store, while
    // the prune takes only part of it. measuredParts carries that part, and prunable is moved
    // from, so it must not be read after this.
    scanner.append(storage, {.title = std::string(MainCatalog::podmanTitle),
                             .review = true,
                             .preserve = std::string(MainCatalog::podmanPreserve),
                             .note = std::string(MainCatalog::podmanNote),
                             .rebuildable = false,
                             .removal = RemovalMethod::podmanImages(),
                             .consequence = std::string(MainCatalog::podmanConsequence),
                             .measuredParts = std::move(*prunable)});
}

}  // namespace

void scanFiles(IntelligentStorageScanner& scanner) {
    // Every folder this catalog lists is known up front: list them side by
    // side now rather than one after the other below.
    std::vector<std::string> listed;
    // These names repeat the ones the steps below pass to children. A folder renamed in one place
    // must be renamed in the other, or the prefetch lists a folder that no step reads.
    for (const auto folder : {"Library/Caches", "Library/Logs", "Library/Developer/Xcode/DerivedData", ".cache",
                              "Downloads"}) {
        listed.push_back(scanner.inHome(folder));
    }
    for (const auto folder : LinuxApplicationCaches::listedFolders) listed.push_back(scanner.inHome(folder));
    if (scanner.cloneRoot) listed.push_back(*scanner.cloneRoot);
    for (const auto& store : ToolVersionStore::stores(scanner.home)) listed.push_back(store.root);
    for (const auto folder : MainCatalog::accessProbeFolders) listed.push_back(scanner.inHome(folder));
    scanner.prefetchChildren(listed);

    offerUserCaches(scanner);
    for (const auto& child : scanner.children(scanner.inHome("Library/Logs"))) {
        scanner.append(child, {.title = platform::lastPathComponent(child), .category = JunkCategory::userLogs});
    }
    for (const auto& child : scanner.children(scanner.inHome("Library/Developer/Xcode/DerivedData"))) {
        scanner.append(child, {.title = "Xcode · " + platform::lastPathComponent(child), .category = JunkCategory::xcode});
    }
    for (const auto& [path, title] : MainCatalog::developerCacheLocations) {
        scanner.append(scanner.inHome(path), {.title = std::string(title), .category = JunkCategory::devCaches});
    }
    for (const auto& [path, title] : MainCatalog::developerLeftoverLocations) {
        // A case-sensitive search in the path, not the title. Of the current rows it marks
        // ".keras/datasets", ".gradle/wrapper" and "com.docker.install"; ".npm/_npx" and the Expo
        // and Claude folders go without review.
        const bool review = path.find("docker") != std::string_view::npos ||
                            path.find("gradle/wrapper") != std::string_view::npos ||
                            path.find("datasets") != std::string_view::npos;
        scanner.append(scanner.inHome(path),
                       {.title = std::string(title), .category = JunkCategory::devCaches, .review = review});
    }
    offerDotCache(scanner);
    scanLinuxApplicationCaches(scanner);
    scanLauncherCaches(scanner);
    offerChromeClones(scanner);
    offerDownloads(scanner);
    for (const auto& [path, title, preserve] : MainCatalog::preservedLocations) {
        scanner.append(scanner.inHome(path), {.title = std::string(title), .preserve = std::string(preserve)});
    }
    offerPodmanStorage(scanner);
    scanner.append(kHomebrewAndroidTools,
                   {.title = "SDK Android (Homebrew)", .preserve = kHomebrewAndroidPreserve});
    // Gives a path only while neither SDK variable holds an absolute one. An SDK named by a
    // variable gets no row here; the mobile sub-catalog looks into it for leftovers and system
    // images.
    if (auto androidSdk = defaultLinuxAndroidSdk(scanner.home)) {
        scanner.append(*androidSdk,
                       {.title = "SDK Android", .preserve = std::string(MainCatalog::androidSdkPreserve)});
    }
    offerToolVersions(scanner);
    for (const auto& [key, run] : subCatalogs) scanner.timed(std::string(key), run);
    // The listings are dropped: no row comes from these folders.
    for (const auto folder : MainCatalog::accessProbeFolders) scanner.children(scanner.inHome(folder));
}

}  // namespace tidvane
