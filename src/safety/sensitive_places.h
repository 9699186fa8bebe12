#pragma once

// Places in the home where the desktop's applications keep what no program
// recreates: browser profiles (logins, cookies, history), Flatpak and snap
// installations, editors' own settings, KWallet. The gate refuses them, what
// lies in them and what holds them; a browser or a snap may only lose the
// cache folders its program refills. Text rules over standardized absolute
// paths, but for a snap's Electron caches, which read the snap's "current"
// link and its user-data folder's "Local State" (platform::isSnapRefilled).

#include <span>
#include <string>
#include <string_view>

namespace tidvane::SensitivePlaces {

// Which folders inside a place its program recreates on its own.
enum class CacheFolders {
    none,
    // A Chromium user-data folder: the cache folders at its top or in any of
    // its profiles ("Default/Cache", "Profile 1/Code Cache", "GrShaderCache").
    chromium,
    // ~/snap: "<name>/<revision>/.cache", "<name>/common/.cache" and an
    // Electron app's cache folders in the user-data folders of the revision
    // "current" names ("<name>/<revision>/.config/<app>/Cache", as in a
    // Flatpak's data).
    snap,
};

struct Place {
    std::string_view path;  // relative to the home folder
    std::string_view title;  // the application's name, as a row names it
    CacheFolders caches = CacheFolders::none;
    // The Chromium user-data folders inside `path`, relative to it; empty
    // means `path` itself is one (Brave keeps it one level down).
    std::span<const std::string_view> userDataFolders{};
};

std::span<const Place> places();

// The folders a Chromium-based browser or an Electron app refills on its own,
// relative to its user-data folder or to one of its profiles.
std::span<const std::string_view> chromiumCacheFolders();

// Whether `path` lies strictly inside `place` (both absolute, standardized)
// at or below one of the cache folders `caches` names there.
bool isCacheFolderInside(const Place& place, std::string_view placePath, std::string_view path);

// Whether `path` is one of the places of `home`, holds one, or lies inside one
// outside its cache folders.
bool touches(std::string_view home, std::string_view path);

}  // namespace tidvane::SensitivePlaces
