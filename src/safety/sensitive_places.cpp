/*
 * Decides by path text whether a removal would hurt an application's data that nothing recreates.
 * A fixed table names the places below a home, and touches() tests a path against every entry
 * until one objects. A path that equals or holds a place is refused at once; a path inside one is
 * split into components and matched against the cache folders that place may lose. The table and
 * the cache list are constants, so no state is kept between calls.
 */
#include "safety/sensitive_places.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/desktop/app_caches.h"
#include "safety/storage_paths.h"

namespace tidvane::SensitivePlaces {
namespace {

// Matched component by component, so a two-part entry needs both parts: "Service
// Worker/CacheStorage/x" matches, while "Service Worker" alone or "Service Worker/Database" does
// not.
constexpr std::array<std::string_view, 11> kChromiumCacheFolders{
    "Cache",        "Code Cache",     "GPUCache",          "DawnCache",
    "DawnGraphiteCache", "DawnWebGPUCache", "GraphiteDawnCache", "GrShaderCache",
    "ShaderCache",  "Service Worker/CacheStorage", "Service Worker/ScriptCache",
};

constexpr std::array<std::string_view, 3> kBraveUserData{"Brave-Browser", "Brave-Browser-Beta",
                                                         "Brave-Browser-Nightly"};

constexpr std::array<Place, 21> kPlaces{{
    // Browser profiles.
    {".mozilla", "Firefox"},
    {".librewolf", "LibreWolf"},
    {".config/google-chrome", "Google Chrome", CacheFolders::chromium},
    {".config/google-chrome-beta", "Google Chrome Beta", CacheFolders::chromium},
    {".config/google-chrome-unstable", "Google Chrome Dev", CacheFolders::chromium},
    {".config/chromium", "Chromium", CacheFolders::chromium},
    {".config/BraveSoftware", "Brave", CacheFolders::chromium, kBraveUserData},
    {".config/microsoft-edge", "Microsoft Edge", CacheFolders::chromium},
    {".config/microsoft-edge-beta", "Microsoft Edge Beta", CacheFolders::chromium},
    {".config/microsoft-edge-dev", "Microsoft Edge Dev", CacheFolders::chromium},
    {".config/vivaldi", "Vivaldi", CacheFolders::chromium},
    {".config/opera", "Opera", CacheFolders::chromium},
    // Installed applications.
    {".local/share/flatpak", "Flatpak"},
    {"snap", "Snap", CacheFolders::snap},
    // Editors' own settings, snippets and keybindings.
    {".config/Code/User", "VS Code"},
    {".config/Code - OSS/User", "Code - OSS"},
    {".config/Code - Insiders/User", "VS Code Insiders"},
    {".config/VSCodium/User", "VSCodium"},
    {".config/Cursor/User", "Cursor"},
    {".config/JetBrains", "JetBrains"},
    // Secrets.
    {".local/share/kwalletd", "KWallet"},
}};

// The "/"-separated components of `path` below `folder`; `path` lies strictly inside it.
std::vector<std::string_view> componentsBelow(std::string_view folder, std::string_view path) {
    // The views point into `path`, so its text must outlive the result. For "/home/a/snap" and
    // "/home/a/snap/x/common", `rest` starts as "/x/common" and yields "x" and "common".
    std::vector<std::string_view> components;
    std::string_view rest = path.substr(folder.size());
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the "/" before each component
        const std::size_t slash = rest.find('/');
        components.push_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    return components;
}

// Whether `components` begin with the components of the "/"-separated `relative`.
bool startsWithPath(std::span<const std::string_view> components, std::string_view relative) {
    // Compares whole components, so "Cache2" does not begin with "Cache". Running out of
    // components before `relative` ends is a mismatch, not a partial match.
    std::size_t index = 0;
    for (std::string_view rest = relative; !rest.empty(); ++index) {
        const std::size_t slash = rest.find('/');
        if (index >= components.size() || components[index] != rest.substr(0, slash)) return false;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return true;
}

bool startsWithCacheFolder(std::span<const std::string_view> components) {
    return std::any_of(kChromiumCacheFolders.begin(), kChromiumCacheFolders.end(),
                       [&](std::string_view folder) { return startsWithPath(components, folder); });
}

// The second test takes any first component as a profile name: "Default/Cache/f" fails at the top,
// then matches as "Cache/f". Nothing deeper is tried, so "Default/x/Cache" stays protected.
bool isChromiumCache(std::span<const std::string_view> belowUserData) {
    return startsWithCacheFolder(belowUserData) ||
           (belowUserData.size() > 1 && startsWithCacheFolder(belowUserData.subspan(1)));
}

// A home of "/" already ends in the separator; adding another would give "//snap", which the text
// comparison would not match.
std::string joined(std::string_view home, std::string_view relative) {
    std::string path(home);
    if (!path.ends_with('/')) path += '/';
    path += relative;
    return path;
}

}  // namespace

std::span<const Place> places() { return kPlaces; }

std::span<const std::string_view> chromiumCacheFolders() { return kChromiumCacheFolders; }

bool isCacheFolderInside(const Place& place, std::string_view placePath, std::string_view path) {
    // The place itself is never a cache folder. This line also establishes what componentsBelow()
    // relies on, that `path` lies strictly inside `placePath`.
    if (path == placePath || !StoragePaths::contains(placePath, path)) return false;
    const std::vector<std::string_view> components = componentsBelow(placePath, path);
    const std::span<const std::string_view> below(components);
    switch (place.caches) {
        case CacheFolders::none:
            return false;
        case CacheFolders::snap:
            // The one rule the analysis offers a snap's caches by.
            return platform::isSnapRefilled(std::string(path), std::string(placePath));
        case CacheFolders::chromium:
            // With listed user-data folders the first component must be one of them and is then
            // dropped: "Brave-Browser/Default/Cache" is judged as "Default/Cache", while a "Cache"
            // directly in the place is refused.
            if (place.userDataFolders.empty()) return isChromiumCache(below);
            return components.size() > 1 &&
                   std::find(place.userDataFolders.begin(), place.userDataFolders.end(), components[0]) !=
                       place.userDataFolders.end() &&
                   isChromiumCache(below.subspan(1));
    }
    return false;
}

bool touches(std::string_view home, std::string_view path) {
    return std::any_of(kPlaces.begin(), kPlaces.end(), [&](const Place& place) {
        const std::string placePath = joined(home, place.path);
        // Equality counts as containing, so this covers the place itself and its parents:
        // "/home/a/.config" is refused because it holds browser profiles. Only paths strictly
        // inside reach the cache test below.
        if (StoragePaths::contains(path, placePath)) return true;
        return StoragePaths::contains(placePath, path) && !isCacheFolderInside(place, placePath, path);
    });
}

}  // namespace tidvane::SensitivePlaces
