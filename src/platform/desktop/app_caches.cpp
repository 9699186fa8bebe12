/*
 * Decides from a path's place which parts of an app's data refill on their own while the app
 * stays. The Flatpak and snap questions standardize the path, require it to lie strictly below the
 * apps' folder, split the rest into components and test them by position. Electron caches have one
 * shared test, which also looks on disk for the file that marks a user-data folder. What
 * isFlatpakRefilled accepts is what isFlatpakAppData leaves out, so the two must be changed
 * together.
 */
#include "platform/desktop/app_caches.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/desktop/desktop_files.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

// Service workers' response caches and V8's code cache (VS Code's CachedData)
// come back as the app runs, as the others do.
constexpr std::array<std::string_view, 6> kElectronCaches{"Cache",     "Code Cache",
                                                          "GPUCache",  "DawnCache",
                                                          "CachedData", "Service Worker/CacheStorage"};
// Chromium writes it at the top of every user-data folder, and nothing else does.
constexpr std::string_view kLocalState = "Local State";
constexpr std::string_view kFlatpakCache = "cache";
constexpr std::string_view kFlatpakConfig = "config";
constexpr std::array<FlatpakLogFolder, 1> kFlatpakLogFolders{{
    {"com.obsproject.Studio", "obs-studio/logs", "OBS Studio (Flatpak) · logs"},
}};

// The "/"-separated components of `path` below `folder`, which holds it strictly.
std::vector<std::string> componentsBelow(const std::string& folder, const std::string& path) {
    std::vector<std::string> components;
    // The + 1 skips the slash after the folder, hence the need for a path strictly below it. Below
    // /h/.var/app, the path /h/.var/app/org.x/cache/a gives org.x, cache and a.
    std::string_view rest = std::string_view(path).substr(folder.size() + 1);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        components.emplace_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return components;
}

// `components` from `first` on joined as a path.
std::string joinedFrom(const std::vector<std::string>& components, std::size_t first, std::size_t count) {
    std::string path;
    // Stops early when the components run out. From org.x, config, App, Cache, f, a first of 2 and
    // a count of 2 give App/Cache.
    for (std::size_t index = first; index < first + count && index < components.size(); ++index) {
        path += (path.empty() ? "" : "/") + components[index];
    }
    return path;
}

}  // namespace

std::span<const std::string_view> electronCacheFolders() { return kElectronCaches; }

std::span<const FlatpakLogFolder> flatpakLogFolders() { return kFlatpakLogFolders; }

bool isElectronCache(const std::string& path) {
    return std::any_of(kElectronCaches.begin(), kElectronCaches.end(), [&](std::string_view cache) {
        // The slash test makes the name match whole components: a path ending in /Code Cache also
        // ends with "Cache", but has a space before it, so it matches as "Code Cache" alone. The
        // length test comes first so that the index cannot wrap.
        if (path.size() <= cache.size() + 1 || !path.ends_with(cache) || path[path.size() - cache.size() - 1] != '/')
            return false;
        const std::string userData = path.substr(0, path.size() - cache.size() - 1);
        return desktop_files::isRegularFile(appendPath(userData, kLocalState));
    });
}

namespace {

// Whether `components` from `first` on begin with an Electron cache of the
// user-data folder `components[first]` under `base`: the cache itself or
// what it holds.
bool holdsElectronCache(const std::string& base, const std::vector<std::string>& components, std::size_t first) {
    return std::any_of(kElectronCaches.begin(), kElectronCaches.end(), [&](std::string_view cache) {
        // Components to join: the user-data folder plus the cache's own, so 2 for "Cache" and 3
        // for "Service Worker/CacheStorage". Deeper components are left off, so a file inside a
        // cache is judged by the cache that holds it.
        const std::size_t depth = 1 + static_cast<std::size_t>(std::count(cache.begin(), cache.end(), '/')) + 1;
        return components.size() >= first + depth &&
               isElectronCache(appendPath(base, joinedFrom(components, first, depth)));
    });
}

}  // namespace

bool isFlatpakRefilled(const std::string& item, const LinuxAppRoots& roots) {
    const std::string apps = standardizePath(roots.flatpakData());
    const std::string path = standardizePath(item);
    if (path == apps || !pathContains(apps, path)) return false;
    const std::vector<std::string> components = componentsBelow(apps, path);
    // The app's own folder is not refilled as a whole; only something below it can be.
    if (components.size() < 2) return false;
    if (components[1] == kFlatpakCache) return true;
    if (components[1] != kFlatpakConfig) return false;
    const std::string config = appendPath(appendPath(apps, components[0]), kFlatpakConfig);
    // config/<user-data folder>/<cache>, or what such a cache holds.
    if (holdsElectronCache(config, components, 2)) return true;
    // Log folders are bound to one app id: the same relative path in another app's config/ does
    // not count.
    return std::any_of(kFlatpakLogFolders.begin(), kFlatpakLogFolders.end(), [&](const FlatpakLogFolder& logs) {
        return logs.identifier == components[0] && pathContains(appendPath(config, logs.path), path);
    });
}

std::optional<std::string> currentSnapRevision(const std::string& snap) {
    const auto target = readLink(appendPath(snap, snapCurrentLink));
    // The target has to be a bare name beside the link. A slash would lead elsewhere, and "common"
    // or "current" names no revision.
    if (!target || target->empty() || target->find('/') != std::string::npos || *target == "." ||
        *target == ".." || *target == snapSharedFolder || *target == snapCurrentLink) {
        return std::nullopt;
    }
    const std::string revision = appendPath(snap, *target);
    return desktop_files::isFolder(revision) ? std::optional(revision) : std::nullopt;
}

bool isSnapRefilled(const std::string& item, const std::string& snapsFolder) {
    const std::string snaps = standardizePath(snapsFolder);
    const std::string path = standardizePath(item);
    if (path == snaps || !pathContains(snaps, path)) return false;
    const std::vector<std::string> components = componentsBelow(snaps, path);
    // Index 0 is the snap's name, 1 a revision or common, 2 the folder within. This rule does not
    // ask which revision is current; the configuration rule below does.
    if (components.size() >= 3 && components[2] == snapCacheFolder) return true;
    // Five components are the shortest path to a cache there: name, revision, .config, user-data
    // folder, cache.
    if (components.size() < 5 || components[2] != snapConfigFolder) return false;
    // <name>/<current revision>/.config/<user-data folder>/<cache>, or what such a cache holds.
    const std::string snap = appendPath(snaps, components[0]);
    const auto current = currentSnapRevision(snap);
    // The current revision is given by its folder's real name, so other revisions, common, and a
    // path whose second component is "current" itself fail this comparison.
    return current && *current == appendPath(snap, components[1]) &&
           holdsElectronCache(appendPath(*current, components[2]), components, 3);
}

bool isFlatpakAppData(const std::string& item, const LinuxAppRoots& roots) {
    const std::string apps = standardizePath(roots.flatpakData());
    const std::string path = standardizePath(item);
    // A folder above the Flatpak data counts as such data, since removing it would take every
    // app's along.
    if (pathContains(path, apps)) return true;
    return path != apps && pathContains(apps, path) && !isFlatpakRefilled(path, roots);
}

}  // namespace tidvane::platform
