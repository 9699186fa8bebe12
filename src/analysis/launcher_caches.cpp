#include "analysis/launcher_caches.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "analysis/catalog_support.h"
#include "platform/file_url.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

// A Steam install as it is offered, and the folder it really is, where its
// programs run from.
struct SteamInstall {
    std::string path;
    std::string resolved;
};

// Each Steam install once: ~/.steam/steam is usually a link to
// ~/.local/share/Steam (or to ~/.steam/debian-installation). A link that
// leads into the home is offered at the place it leads to, so its rows are
// reached without a link; one that leads out of it stays as it is, and the
// gate keeps what lies behind the link.
std::vector<SteamInstall> steamInstalls(const IntelligentStorageScanner& scanner) {
    std::vector<SteamInstall> installs;
    std::set<std::string> canonical;
    const std::string home = platform::standardizePath(scanner.home);
    const std::string resolvedHome = platform::resolveSymlinks(home);
    for (const auto root : LauncherCaches::steamRoots) {
        std::string install = scanner.inHome(root);
        struct stat info {};
        if (::lstat(install.c_str(), &info) != 0) continue;
        std::string resolved = platform::resolveSymlinks(install);
        if (S_ISLNK(info.st_mode) && resolved != resolvedHome &&
            StoragePaths::contains(resolvedHome, resolved)) {
            install = home + resolved.substr(resolvedHome.size());
        }
        struct stat folder {};
        if (::stat(install.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) continue;
        if (canonical.insert(resolved).second) installs.push_back({std::move(install), std::move(resolved)});
    }
    return installs;
}

// Steam runs from its install (ubuntu12_32/steam, steamwebhelper); a
// launcher script elsewhere still runs a program named steam.
bool steamIsRunning(const FileUsageSnapshot& usage, const SteamInstall& install) {
    return std::any_of(usage.resolvedExecutablePaths.begin(), usage.resolvedExecutablePaths.end(),
                       [&](const std::string& program) {
                           return StoragePaths::contains(install.resolved, program) ||
                                  platform::lastPathComponent(program) == "steam";
                       });
}

void offerSteam(IntelligentStorageScanner& scanner, const SteamInstall& install) {
    for (const auto& cache : LauncherCaches::steamCaches) offerCache(scanner, install.path, cache);
    const bool running = steamIsRunning(scanner.usage, install);
    scanner.append(platform::appendPath(install.path, LauncherCaches::steamDownloads),
                   {.title = std::string(LauncherCaches::steamDownloadsTitle),
                    .category = JunkCategory::userCaches,
                    .review = true,
                    .preserve = running ? std::optional<std::string>(LauncherCaches::steamRunningPreserve)
                                        : std::nullopt,
                    .note = std::string(LauncherCaches::steamDownloadsNote)});
}

}  // namespace

void scanLauncherCaches(IntelligentStorageScanner& scanner) {
    for (const auto& install : steamInstalls(scanner)) offerSteam(scanner, install);
    for (const auto& folder : LauncherCaches::launcherFolders) offerCache(scanner, scanner.home, folder);
}

}  // namespace tidvane
