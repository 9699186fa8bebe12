#include "analysis/linux_app_caches.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "analysis/catalog_support.h"
#include "analysis/main_catalog.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/desktop/flatpak_runtimes.h"
#include "platform/desktop/app_caches.h"
#include "platform/unicode.h"
#include "safety/sensitive_places.h"

namespace tidvane {
namespace {

constexpr std::string_view kFlatpakCache = "cache";
constexpr std::string_view kFlatpakConfig = "config";

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An application that is not installed leaves no trace: only folders that
// exist are listed, and only cache folders that exist are offered.
std::vector<std::string> childrenIfPresent(IntelligentStorageScanner& scanner, const std::string& folder) {
    return platform::entryExists(folder) ? scanner.children(folder) : std::vector<std::string>{};
}

void offerIfPresent(IntelligentStorageScanner& scanner, const std::string& path, std::string title) {
    if (platform::entryExists(path)) scanner.append(path, {.title = std::move(title), .category = JunkCategory::userCaches});
}

// The Electron caches of a Chromium user-data folder, each only when the
// folder beside it says it is one (its "Local State"): a folder called Cache
// elsewhere may hold anything.
void offerElectronCaches(IntelligentStorageScanner& scanner, const std::string& userData, const std::string& title) {
    for (const auto cache : platform::electronCacheFolders()) {
        const std::string folder = platform::appendPath(userData, cache);
        if (platform::isElectronCache(folder)) offerIfPresent(scanner, folder, title + " · " + std::string(cache));
    }
}

void offerFlatpakCaches(IntelligentStorageScanner& scanner, const platform::LinuxAppRoots& roots) {
    const auto apps = childrenIfPresent(scanner, scanner.inHome(".var/app"));
    for (const auto& app : apps) {
        offerIfPresent(scanner, platform::appendPath(app, kFlatpakCache),
                       "Flatpak · " + platform::lastPathComponent(app));
    }
    // Inside an installed app's own data only the folders its program
    // refills: the caches of the Chromium user-data folders in its config/
    // and its known log folders. An app's leftovers are its uninstaller's.
    std::vector<std::string> configs;
    for (const auto& app : apps) {
        const std::string config = platform::appendPath(app, kFlatpakConfig);
        if (platform::isFlatpakInstalled(platform::lastPathComponent(app), roots) && isFolder(config)) {
            configs.push_back(config);
        }
    }
    scanner.prefetchChildren(configs);
    for (const auto& config : configs) {
        const std::string identifier = platform::lastPathComponent(platform::parentPath(config));
        for (const auto& userData : scanner.children(config)) {
            if (isFolder(userData)) offerElectronCaches(scanner, userData, "Flatpak · " + identifier);
        }
        for (const auto& logs : platform::flatpakLogFolders()) {
            if (logs.identifier != identifier) continue;
            const std::string folder = platform::appendPath(config, logs.path);
            if (platform::entryExists(folder)) {
                scanner.append(folder,
                               {.title = std::string(logs.title), .category = JunkCategory::userLogs});
            }
        }
    }
}

void offerSnapCaches(IntelligentStorageScanner& scanner) {
    std::vector<std::pair<std::string, std::string>> configs;  // snap name, its current revision's .config
    for (const auto& snap : childrenIfPresent(scanner, scanner.inHome("snap"))) {
        if (!isFolder(snap)) continue;
        const std::string name = platform::lastPathComponent(snap);
        for (const auto& revision : scanner.children(snap)) {
            // "current" is a link to one of the revisions, offered under its own name.
            if (!isFolder(revision)) continue;
            const std::string folder = platform::lastPathComponent(revision);
            offerIfPresent(scanner, platform::appendPath(revision, platform::snapCacheFolder),
                           folder == platform::snapSharedFolder ? "Snap · " + name
                                                                : "Snap · " + name + " (revisão " + folder + ")");
        }
        // An Electron app's caches only in the revision in use: the others are
        // its copies kept for a rollback, which snapd removes with them.
        if (const auto current = platform::currentSnapRevision(snap)) {
            const std::string config = platform::appendPath(*current, platform::snapConfigFolder);
            if (isFolder(config)) configs.emplace_back(name, config);
        }
    }
    std::vector<std::string> listed;
    for (const auto& [name, config] : configs) listed.push_back(config);
    scanner.prefetchChildren(listed);
    for (const auto& [name, config] : configs) {
        for (const auto& userData : scanner.children(config)) {
            offerElectronCaches(scanner, userData, "Snap · " + name + " · " + platform::lastPathComponent(userData));
        }
    }
}

void offerAppLogs(IntelligentStorageScanner& scanner) {
    for (const auto& [path, title] : LinuxApplicationCaches::logFolders) {
        const std::string folder = scanner.inHome(path);
        if (platform::entryExists(folder)) {
            scanner.append(folder, {.title = std::string(title), .category = JunkCategory::userLogs});
        }
    }
}

bool isChromiumProfile(std::string_view name) {
    return name == "Default" || name.starts_with("Profile ") || name == "Guest Profile" || name == "System Profile";
}

// The cache folders at the top of a browser's Chromium user-data folder,
// then in each of its profiles.
void offerChromiumCaches(IntelligentStorageScanner& scanner, const std::string& userData, std::string_view title) {
    if (!isFolder(userData)) return;
    for (const auto cache : SensitivePlaces::chromiumCacheFolders()) {
        offerIfPresent(scanner, platform::appendPath(userData, cache), std::string(title) + " · " + std::string(cache));
    }
    for (const auto& profile : scanner.children(userData)) {
        const std::string name = platform::lastPathComponent(profile);
        if (!isChromiumProfile(name) || !isFolder(profile)) continue;
        for (const auto cache : SensitivePlaces::chromiumCacheFolders()) {
            offerIfPresent(scanner, platform::appendPath(profile, cache),
                           std::string(title) + " · " + name + " · " + std::string(cache));
        }
    }
}

void offerBrowserAndElectronCaches(IntelligentStorageScanner& scanner) {
    for (const auto& place : SensitivePlaces::places()) {
        if (place.caches != SensitivePlaces::CacheFolders::chromium) continue;
        const std::string root = scanner.inHome(place.path);
        if (place.userDataFolders.empty()) {
            offerChromiumCaches(scanner, root, place.title);
            continue;
        }
        for (const auto folder : place.userDataFolders) {
            offerChromiumCaches(scanner, platform::appendPath(root, folder), place.title);
        }
    }
    for (const auto& [folder, title] : LinuxApplicationCaches::electronApps) {
        offerElectronCaches(scanner, scanner.inHome(".config/" + std::string(folder)), std::string(title));
    }
}

// "IntelliJIdea2024.1" is the product "IntelliJIdea" at version "2024.1";
// a name without both is no IDE version.
std::optional<std::pair<std::string, std::string>> productAndVersion(const std::string& name) {
    const auto digit = std::find_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit == name.begin() || digit == name.end()) return std::nullopt;
    return std::pair{std::string(name.begin(), digit), std::string(digit, name.end())};
}

// The IDE a product belongs to: its editions are one IDE.
std::string jetBrainsIde(const std::string& product) {
    for (const auto& [edition, ide] : LinuxApplicationCaches::jetBrainsEditions) {
        if (product == edition) return std::string(ide);
    }
    return product;
}

// The latest change among several folders: unknown once one of them cannot
// be read, for that one may hold the latest.
struct LastUse {
    std::optional<platform::Date> latest;
    bool unknown = false;

    void add(const LastUse& other) {
        unknown = unknown || other.unknown;
        if (other.latest && (!latest || *other.latest > *latest)) latest = other.latest;
    }
    std::optional<platform::Date> date() const { return unknown ? std::nullopt : latest; }
};

// Per IDE, across its editions and both roots, the newest version stays, and
// so does an older one in use lately: a version's use is the latest change in
// any of its folders. Two editions at the newest version are not both
// current: the one used last is. The others are offered for review, and so
// is the newest of an IDE no version of which was used lately: the user has
// moved on from it. A use that cannot be read is no proof of idleness: the
// version (and the IDE, for its "no version used lately") stays.
void offerOldJetBrainsVersions(IntelligentStorageScanner& scanner) {
    struct Folder {
        std::string path;
        std::string_view holds;
        std::string name;  // product and version
        std::string ide;
        std::string version;
    };
    std::vector<Folder> folders;
    std::map<std::string, LastUse> used;  // product and version -> its latest change
    for (const auto& [root, holds] : LinuxApplicationCaches::jetBrainsRoots) {
        for (const auto& child : childrenIfPresent(scanner, scanner.inHome(root))) {
            std::string name = platform::lastPathComponent(child);
            auto parsed = productAndVersion(name);
            if (!parsed || !isFolder(child)) continue;
            const auto changed = lastChangeInside(child);
            used[name].add({.latest = changed, .unknown = !changed});
            folders.push_back({child, holds, std::move(name), jetBrainsIde(parsed->first), std::move(parsed->second)});
        }
    }
    std::map<std::string, const Folder*> current;  // IDE -> a folder of its current version and edition
    std::map<std::string, LastUse> ideUsed;        // IDE -> the latest change of any version
    for (const auto& folder : folders) {
        ideUsed[folder.ide].add(used.at(folder.name));
        auto [slot, added] = current.try_emplace(folder.ide, &folder);
        if (added) continue;
        const int order = platform::compareNumeric(folder.version, slot->second->version);
        if (order > 0 || (order == 0 && used.at(folder.name).latest > used.at(slot->second->name).latest)) {
            slot->second = &folder;
        }
    }
    const auto idleLong = [](const std::optional<std::int64_t>& days) {
        return days && *days >= LinuxApplicationCaches::jetBrainsIdleDays;
    };
    for (const auto& folder : folders) {
        const std::string& currentName = current.at(folder.ide)->name;
        const auto idle = daysSince(used.at(folder.name).date());
        const auto ideIdle = daysSince(ideUsed.at(folder.ide).date());
        const bool old = folder.name != currentName && idleLong(idle);
        CatalogRow row{.title = "JetBrains · " + folder.name + " · " + std::string(folder.holds),
                       .category = JunkCategory::devCaches,
                       .review = true};
        if (old) {
            row.note = "Versão antiga do IDE, sem uso há " + std::to_string(*idle) + " dias; a mais recente é a " +
                       currentName + ".";
        } else if (idleLong(ideIdle)) {
            row.note = "Nenhuma versão deste IDE foi usada nos últimos " + std::to_string(*ideIdle) + " dias.";
        } else {
            row.preserve = MainCatalog::currentVersionPreserve;
        }
        scanner.append(folder.path, row);
    }
}

std::string installationName(const platform::FlatpakInstallation& installation) {
    if (installation.scope == platform::FlatpakScope::user) return "instalação do usuário";
    return installation.id.empty() ? "instalação do sistema" : "instalação " + installation.id;
}

// Runtimes are taken out of an installation only by Flatpak, so each
// installation is one row measured as the sum of them. Each runtime is listed
// with the extensions that go with it: the review shows every ref Flatpak is
// then told to uninstall, and nothing else goes.
void offerUnusedFlatpakRuntimes(IntelligentStorageScanner& scanner, const platform::LinuxAppRoots& roots) {
    for (const auto& [installation, unused] : platform::unusedFlatpakRuntimesOfEach(roots)) {
        if (unused.empty()) continue;
        std::vector<std::string> refs;
        std::vector<std::string> parts;
        std::string names;
        for (const auto& runtime : unused) {
            refs.push_back(runtime.ref);
            parts.push_back(runtime.deployment);
            names += (names.empty() ? "" : "; ") + runtime.displayName();
            std::string extensions;
            for (const auto& extension : runtime.extensions) {
                refs.push_back(extension.ref);
                parts.push_back(extension.deployment);
                extensions += (extensions.empty() ? "" : ", ") + extension.displayName();
            }
            if (runtime.extensions.size() == 1) names += " (com a extensão " + extensions + ")";
            if (runtime.extensions.size() > 1) names += " (com as extensões " + extensions + ")";
        }
        scanner.append(
            platform::appendPath(installation.path, "runtime"),
            {.title = "Runtimes do Flatpak sem uso · " + installationName(installation),
             .review = true,
             .preserve = "Runtimes do Flatpak que nenhum aplicativo instalado usa: " + names +
                         ". Libere espaço desinstalando-os pelo Flatpak, nunca apagando os arquivos.",
             .note = "Nenhum aplicativo instalado usa: " + names +
                     ". O Flatpak desinstala destes os que ainda estiverem sem uso, e nada além deles.",
             .rebuildable = false,
             .removal = RemovalMethod::flatpakUnusedRuntimes(installation.path, std::move(refs)),
             .consequence =
                 "O Flatpak desinstala estes runtimes sem uso e suas extensões; um aplicativo instalado "
                 "depois baixa de novo o runtime de que precisar.",
             .measuredParts = std::move(parts)});
    }
}

}  // namespace

void scanLinuxApplicationCaches(IntelligentStorageScanner& scanner) {
    const auto roots = platform::LinuxAppRoots::forHome(scanner.home);
    offerUnusedFlatpakRuntimes(scanner, roots);
    offerFlatpakCaches(scanner, roots);
    offerSnapCaches(scanner);
    offerBrowserAndElectronCaches(scanner);
    offerAppLogs(scanner);
    offerOldJetBrainsVersions(scanner);
}

}  // namespace tidvane
