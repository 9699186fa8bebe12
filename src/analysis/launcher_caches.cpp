#include "analysis/launcher_caches.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/file_url.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

using LauncherCaches::CacheFolder;

void offer(IntelligentStorageScanner& scanner, const std::string& path, const CacheFolder& folder) {
    scanner.append(path, {.title = std::string(folder.title),
                          .category = folder.category,
                          .review = folder.review,
                          .note = folder.note ? std::optional<std::string>(*folder.note) : std::nullopt});
}

// Each Steam install once: ~/.steam/steam is usually a link to
// ~/.local/share/Steam (or to ~/.steam/debian-installation). A link that
// leads into the home is offered at the place it leads to, so its rows are
// reached without a link; one that leads out of it stays as it is, and the
// gate keeps what lies behind the link.
std::vector<std::string> steamInstalls(const IntelligentStorageScanner& scanner) {
    std::vector<std::string> installs;
    std::set<std::string> canonical;
    const std::string home = platform::standardizePath(scanner.home);
    const std::string resolvedHome = platform::resolveSymlinks(home);
    for (const auto root : LauncherCaches::steamRoots) {
        std::string install = scanner.inHome(root);
        struct stat info {};
        if (::lstat(install.c_str(), &info) != 0) continue;
        const std::string resolved = platform::resolveSymlinks(install);
        if (S_ISLNK(info.st_mode) && resolved != resolvedHome &&
            StoragePaths::contains(resolvedHome, resolved)) {
            install = home + resolved.substr(resolvedHome.size());
        }
        struct stat folder {};
        if (::stat(install.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) continue;
        if (canonical.insert(resolved).second) installs.push_back(install);
    }
    return installs;
}

// Steam runs from its install (ubuntu12_32/steam, steamwebhelper); a
// launcher script elsewhere still runs a program named steam.
bool steamIsRunning(const FileUsageSnapshot& usage, const std::string& install) {
    const std::string canonical = platform::resolveSymlinks(install);
    return std::any_of(usage.resolvedExecutablePaths.begin(), usage.resolvedExecutablePaths.end(),
                       [&](const std::string& program) {
                           return StoragePaths::contains(canonical, program) ||
                                  platform::lastPathComponent(program) == "steam";
                       });
}

void offerSteam(IntelligentStorageScanner& scanner, const std::string& install) {
    for (const auto& cache : LauncherCaches::steamCaches) {
        offer(scanner, platform::appendPath(install, cache.path), cache);
    }
    const bool running = steamIsRunning(scanner.usage, install);
    scanner.append(platform::appendPath(install, LauncherCaches::steamDownloads),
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
    for (const auto& folder : LauncherCaches::launcherFolders)
        offer(scanner, scanner.inHome(folder.path), folder);
}

}  // namespace tidvane
