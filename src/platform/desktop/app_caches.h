#pragma once

// What an app refills on its own inside its data: the cache rule of an
// Electron (Chromium) app's user-data folder, of a Flatpak app's
// ~/.var/app/<id> and of a snap's ~/snap/<name>. The analysis offers by these
// rules and the removal of an app's data lets through what they take, so a
// cache offered inside an installed app's data is the cache that goes. Reads
// block on the disk and keep no state; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop/app_roots.h"

namespace tidvane::platform {

// The cache folders an Electron app refills in its user-data folder.
std::span<const std::string_view> electronCacheFolders();

// Whether `path` (absolute, standardized) is one of electronCacheFolders()
// directly in a Chromium user-data folder: one holding a "Local State" file
// (never through a link). A folder that only bears such a name is not a
// cache: an app may keep anything under it.
bool isElectronCache(const std::string& path);

// A log folder an app keeps inside its Flatpak's data, below config/.
struct FlatpakLogFolder {
    std::string_view identifier;  // the Flatpak app id
    std::string_view path;        // relative to ~/.var/app/<id>/config
    std::string_view title;
};
std::span<const FlatpakLogFolder> flatpakLogFolders();

// Whether `path` (absolute) lies inside ~/.var/app/<id> in what the app
// refills: its cache/ folder or what it holds, an Electron cache of a
// user-data folder in its config/ (isElectronCache) or what it holds, or one
// of its known log folders or what it holds.
bool isFlatpakRefilled(const std::string& path, const LinuxAppRoots& roots);

// Whether `path` (absolute) is a Flatpak app's own data: ~/.var/app/<id> and
// what it holds outside isFlatpakRefilled, and every folder holding
// ~/.var/app. Only the reviews of an app being removed or gone offer it.
bool isFlatpakAppData(const std::string& path, const LinuxAppRoots& roots);

// The folders of a snap's ~/snap/<name>: each revision's and common/'s
// refilled cache, a revision's configuration, and the link to the revision in use.
inline constexpr std::string_view snapCacheFolder = ".cache";
inline constexpr std::string_view snapConfigFolder = ".config";
inline constexpr std::string_view snapSharedFolder = "common";
inline constexpr std::string_view snapCurrentLink = "current";

// The revision folder of the snap folder `snap` (~/snap/<name>) that its
// "current" link names: a folder beside the link, never "common" nor a place
// reached through another folder. None when the link is missing or leads
// anywhere else.
std::optional<std::string> currentSnapRevision(const std::string& snap);

// Whether `path` (absolute) lies inside the snaps folder `snaps` (~/snap) in
// what a snap refills: the .cache folder of one of its revisions or of
// common/, or an Electron cache of a user-data folder in the .config of its
// current revision (isElectronCache), or what either holds. The Electron
// caches of the other revisions are the rollback copies snapd keeps, and go
// with them.
bool isSnapRefilled(const std::string& path, const std::string& snaps);

}  // namespace tidvane::platform
