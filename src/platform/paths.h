#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <string_view>

#include "platform/platform_error.h"

namespace tidvane::platform {

// The user's home folder: $HOME when set and absolute, else the password
// database entry. Throws PlatformError when neither gives one.
std::string homeDirectory();

// The user's login name from the password database; the numeric user id
// when the database has none.
std::string userName();
// The environment variable `name`, standardized, when it holds an absolute path.
std::optional<std::string> absoluteEnvironmentPath(const char* name);

// $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or ~/.local/share, $XDG_CACHE_HOME or ~/.cache.
std::string configHome();
std::string dataHome();
std::string cacheHome();
// The folders searched for shared data, most important first: dataHome(), then
// the absolute entries of $XDG_DATA_DIRS (/usr/local/share and /usr/share
// when it is unset or names none), without repeats.
std::vector<std::string> dataDirectories();
// The folders searched for shared configuration, most important first: the
// absolute entries of $XDG_CONFIG_DIRS, or /etc/xdg when it names none.
std::vector<std::string> configDirectories();

// The folder the desktop names in configHome()/user-dirs.dirs for `key` (such
// as "XDG_DOCUMENTS_DIR"), with "$HOME" replaced by `home`; standardized.
// Nothing when the file or the key is missing or the value is neither
// "$HOME/..." nor absolute.
std::optional<std::string> xdgUserDirectory(std::string_view key, const std::string& home);
// xdgUserDirectory of each key, in their order, from one reading of the file.
std::vector<std::optional<std::string>> xdgUserDirectories(const std::vector<std::string_view>& keys,
                                                           const std::string& home);
// A personal folder of the desktop: its key in user-dirs.dirs, and the folder
// under the home that freedesktop's defaults give it ("Downloads").
struct UserDirectoryDefault {
    std::string_view key;
    std::string_view fallback;
};
// For each of `folders`, in their order, from one reading of the file: the
// folder user-dirs.dirs names (as xdgUserDirectories reads it), else its
// fallback under `home` (no readable file, no such line, or a value that is
// no folder); standardized. A value of "$HOME" itself stays the home: the
// desktop's way of saying it has no such folder.
std::vector<std::string> xdgUserDirectoriesOrDefaults(std::span<const UserDirectoryDefault> folders,
                                                      const std::string& home);
// "Application Support" of the app: dataHome()/Tidvane (not created here).
std::string applicationSupportDirectory();

// Where this user's private temporary root lies, and the per-user folder it
// sits in when there is one.
struct PrivateRootChoice {
    std::string root;
    std::optional<std::string> parent;
};

// Chooses the private temporary root from the environment as it is now:
// $XDG_RUNTIME_DIR/tidvane (parent $XDG_RUNTIME_DIR) when XDG_RUNTIME_DIR is an
// absolute folder owned by us with mode 0700, else cacheHome()/tidvane/tmp (no
// parent). Never taken from TMPDIR. Creates nothing and remembers nothing.
PrivateRootChoice choosePrivateTemporaryRoot();

// Makes `root` (and its missing parents) with mode 0700 and checks it is a real
// folder of ours, tightening its mode when needed. Throws PlatformError when
// it cannot be made safe.
void preparePrivateFolder(const std::string& root);

// The one private temporary root of this process: choosePrivateTemporaryRoot()
// at first use, prepared with preparePrivateFolder, then fixed for the life of
// the process. Throws PlatformError when it cannot be made safe.
const std::string& privateTemporaryRoot();

// The parent of the private root when that parent is a per-user folder
// ($XDG_RUNTIME_DIR owned by us, mode 0700); nothing otherwise. The safety
// gate's temporary exemption covers only this.
const std::optional<std::string>& privateTemporaryParent();

// Makes "<root>/<prefix>XXXXXX" with mkdtemp (mode 0700) and returns its path;
// `root` must exist (it is not made here). Throws PlatformError with the
// system's description on failure.
std::string makePrivateFolder(const std::string& root, const std::string& prefix);
// Makes "<root>/<name>" with mode 0700; fails when it exists or `root` does not.
std::string makePrivateFolderNamed(const std::string& root, const std::string& name);
// The same in privateTemporaryRoot().
std::string makePrivateFolder(const std::string& prefix);
std::string makePrivateFolderNamed(const std::string& name);

// Makes an absolute folder and every missing parent with mode 0700; folders
// that exist are left as they are. Throws PlatformError on failure.
void createFolderTree(const std::string& absolutePath);

// Text of errno, as the platform's description of a failed call.
std::string errnoDescription(int error);

}  // namespace tidvane::platform
