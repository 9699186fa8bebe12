#include "analysis/linux_app_caches.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "analysis/main_catalog.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/desktop/app_caches.h"
#include "platform/desktop/linux_applications.h"
#include "platform/unicode.h"
#include "safety/sensitive_places.h"

namespace tidvane {
namespace {

constexpr std::string_view kFlatpakCache = "cache";
constexpr std::string_view kFlatpakConfig = "config";
constexpr std::string_view kSnapCache = ".cache";
constexpr std::string_view kSnapShared = "common";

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

void offerFlatpakCaches(IntelligentStorageScanner& scanner) {
    const auto apps = childrenIfPresent(scanner, scanner.inHome(".var/app"));
    for (const auto& app : apps) {
        offerIfPresent(scanner, platform::appendPath(app, kFlatpakCache),
                       "Flatpak · " + platform::lastPathComponent(app));
    }
    // Inside an installed app's own data only the folders its program
    // refills: the caches of the Chromium user-data folders in its config/
    // and its known log folders. An app's leftovers are its uninstaller's.
    const auto roots = platform::LinuxAppRoots::forHome(scanner.home);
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
            if (!isFolder(userData)) continue;
            for (const auto cache : platform::electronCacheFolders()) {
                const std::string folder = platform::appendPath(userData, cache);
                if (platform::isElectronCache(folder))
                    offerIfPresent(scanner, folder, "Flatpak · " + identifier + " · " + std::string(cache));
            }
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
    for (const auto& snap : childrenIfPresent(scanner, scanner.inHome("snap"))) {
        if (!isFolder(snap)) continue;
        const std::string name = platform::lastPathComponent(snap);
        for (const auto& revision : scanner.children(snap)) {
            // "current" is a link to one of the revisions, offered under its own name.
            if (!isFolder(revision)) continue;
            const std::string folder = platform::lastPathComponent(revision);
            offerIfPresent(scanner, platform::appendPath(revision, kSnapCache),
                           folder == kSnapShared ? "Snap · " + name : "Snap · " + name + " (revisão " + folder + ")");
        }
    }
}

bool isChromiumProfile(std::string_view name) {
    return name == "Default" || name.starts_with("Profile ") || name == "Guest Profile" || name == "System Profile";
}

// The cache folders at the top of a Chromium or Electron user-data folder,
// then in each of its profiles.
void offerChromiumCaches(IntelligentStorageScanner& scanner, const std::string& userData, std::string_view title,
                         bool withProfiles) {
    if (!isFolder(userData)) return;
    for (const auto cache : SensitivePlaces::chromiumCacheFolders()) {
        offerIfPresent(scanner, platform::appendPath(userData, cache), std::string(title) + " · " + std::string(cache));
    }
    if (!withProfiles) return;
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
            offerChromiumCaches(scanner, root, place.title, true);
            continue;
        }
        for (const auto folder : place.userDataFolders) {
            offerChromiumCaches(scanner, platform::appendPath(root, folder), place.title, true);
        }
    }
    for (const auto& [folder, title] : LinuxApplicationCaches::electronApps) {
        offerChromiumCaches(scanner, scanner.inHome(".config/" + std::string(folder)), title, false);
    }
}

// "IntelliJIdea2024.1" is the product "IntelliJIdea" at version "2024.1";
// a name without both is no IDE version.
std::optional<std::pair<std::string, std::string>> productAndVersion(const std::string& name) {
    const auto digit = std::find_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit == name.begin() || digit == name.end()) return std::nullopt;
    return std::pair{std::string(name.begin(), digit), std::string(digit, name.end())};
}

void offerOldJetBrainsVersions(IntelligentStorageScanner& scanner) {
    for (const auto root : LinuxApplicationCaches::jetBrainsRoots) {
        std::map<std::string, std::string> newest;  // product -> its newest version here
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>> versions;
        for (const auto& child : childrenIfPresent(scanner, scanner.inHome(root))) {
            auto parsed = productAndVersion(platform::lastPathComponent(child));
            if (!parsed || !isFolder(child)) continue;
            auto [slot, added] = newest.try_emplace(parsed->first, parsed->second);
            if (!added && platform::compareNumeric(parsed->second, slot->second) > 0) slot->second = parsed->second;
            versions.emplace_back(child, std::move(*parsed));
        }
        for (const auto& [child, parsed] : versions) {
            const bool current = newest.at(parsed.first) == parsed.second;
            scanner.append(child, {.title = "JetBrains · " + platform::lastPathComponent(child),
                                   .category = JunkCategory::devCaches,
                                   .review = true,
                                   .preserve = current ? std::optional<std::string>(MainCatalog::currentVersionPreserve)
                                                       : std::nullopt});
        }
    }
}

std::string installationName(const platform::FlatpakInstallation& installation) {
    if (installation.scope == platform::FlatpakScope::user) return "instalação do usuário";
    return installation.id.empty() ? "instalação do sistema" : "instalação " + installation.id;
}

// Runtimes are taken out of an installation only by Flatpak, all unused ones
// at once, so each installation is one row measured as the sum of them.
void offerUnusedFlatpakRuntimes(IntelligentStorageScanner& scanner) {
    const auto roots = platform::LinuxAppRoots::forHome(scanner.home);
    for (const auto& installation : roots.flatpakInstallations()) {
        const auto unused = platform::unusedFlatpakRuntimes(installation, roots);
        if (unused.empty()) continue;
        std::vector<std::string> refs;
        std::vector<std::string> parts;
        std::string names;
        for (const auto& runtime : unused) {
            refs.push_back(runtime.ref);
            parts.push_back(runtime.deployment);
            names += (names.empty() ? "" : ", ") + runtime.displayName();
        }
        scanner.append(
            platform::appendPath(installation.path, "runtime"),
            {.title = "Runtimes do Flatpak sem uso · " + installationName(installation),
             .review = true,
             .preserve = "Runtimes do Flatpak que nenhum aplicativo instalado usa: " + names +
                         ". Libere espaço com flatpak uninstall --unused, nunca apagando os arquivos.",
             .note = "Nenhum aplicativo instalado usa: " + names +
                     ". Removidos pelo flatpak uninstall --unused desta instalação.",
             .rebuildable = false,
             .removal = RemovalMethod::flatpakUnusedRuntimes(installation.path, std::move(refs)),
             .consequence =
                 "O Flatpak desinstala os runtimes sem uso desta instalação; um aplicativo instalado "
                 "depois baixa de novo o runtime de que precisar.",
             .measuredParts = std::move(parts)});
    }
}

}  // namespace

void scanLinuxApplicationCaches(IntelligentStorageScanner& scanner) {
    offerUnusedFlatpakRuntimes(scanner);
    offerFlatpakCaches(scanner);
    offerSnapCaches(scanner);
    offerBrowserAndElectronCaches(scanner);
    offerOldJetBrainsVersions(scanner);
}

}  // namespace tidvane
