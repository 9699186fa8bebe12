#pragma once

// Whether an item is an app's own: one rule per kind of item (an icon, a
// launcher or autostart entry, a home program, its folder, ~/.var/app/<id>,
// an AppImage). The lists of apps and leftovers offer by these rules, and a
// removal asks appItemVerdict again right before the item goes, so what is
// offered is what the removal takes.
//
// Every match between an app and a file is made by an exact identifier (a
// Flatpak id, a desktop file id, the path an Exec line starts), never by a
// folder's name looking like an app's. Reads block on the disk; the
// functions keep no state and are safe from any thread. A folder or file that
// cannot be read contributes nothing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/app_roots.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/mounts.h"

namespace tidvane::platform {

// Whether an item is an app's own, and why, in words for the user.
struct OwnVerdict {
    bool own = false;
    std::string reason{};
    // The item being removed in the same request that makes this one the
    // app's (the program a launcher starts, the Flatpak deployment whose
    // entries and data these are); empty when none does.
    std::string follows{};
};

// What is being removed together, by paths (absolute, standardized) and by
// the Flatpak ids whose last copy is uninstalled.
struct LeavingItems {
    std::vector<std::string> paths{};
    std::vector<std::string> flatpakIds{};
};

// An icon file is an app's own only in ~/.local/share/icons, directly in it
// or in its hicolor theme (never in another theme: a folder with its own
// index.theme), as a regular .png, .svg or .xpm file, and only when every
// desktop entry that names it (by name or by absolute path) is one of
// `owners` or a user's launcher whose program is gone or leaving: no other
// user entry, no entry of the system's data folders, no entry a Flatpak
// installation exports.
OwnVerdict iconVerdict(const std::string& icon, const std::vector<std::string>& owners,
                       const LeavingItems& leaving, const LinuxAppRoots& roots);

// A desktop entry of ~/.local/share/applications or ~/.config/autostart is a
// leftover only when it is read whole, is not a deleted one (Hidden), starts
// a program, and that program is gone (isProgramGone) or lies in what is
// leaving. An entry that starts a Flatpak app (flatpakAppStarted) is that
// app's: it goes with the app's data, by the rule of flatpakDataVerdict.
OwnVerdict launcherVerdict(const std::string& entry, const LeavingItems& leaving, const LinuxAppRoots& roots);

// The program rule (appItemVerdict applies it): a program a desktop entry
// starts is a home app's own file only when it is
// an executable regular file with no other hard link (never a link or a
// folder) inside a folder of appFolderRoots(), outside the user's personal
// folders (the XDG user dirs and their default names), Flatpak's folders and
// Python virtual or conda environments, and no interpreter or runtime
// (python3, java, sh, env…), which runs some other file.
//
// The folder rule: the folder (<one of appFolderRoots()>/<name>) is the app
// of a program only
// when it holds this one program: no other AppImage or executable file at its
// top level, no program another desktop entry starts (nor a file it runs), no
// personal folder inside it or around it.

// ~/.var/app/<id> is a leftover only when `identifier` is a Flatpak name, no
// configured installation is unreachable now (it may hold the id), and no
// installation holds a folder for the id (a half-removed or half-installed
// one counts), unless the id is uninstalled in the same request.
OwnVerdict flatpakDataVerdict(const std::string& identifier, const LeavingItems& leaving,
                              const LinuxAppRoots& roots);

// An item of an app or of its remains, judged by the rule of its kind as it
// is now: ~/.var/app/<id> and what lies in it (what the app refills
// excepted, isFlatpakRefilled), a desktop entry of ~/.local/share/applications or
// ~/.config/autostart, a file of ~/.local/share/icons, an AppImage of
// appImageFolders(), a folder <one of appFolderRoots()>/<name> (the one
// program desktop entries start in it, judged by the folder rule) or a
// program file a desktop entry starts there. Nothing for a path of no such
// kind.
std::optional<OwnVerdict> appItemVerdict(const std::string& path, const LeavingItems& leaving,
                                         const LinuxAppRoots& roots);

// True for the header of a type 1 or type 2 AppImage: an ELF file with "AI"
// and the type at offset 8.
bool hasAppImageMagic(std::string_view header);

// The same rules over facts read once, for a caller that judges many items
// in one reading of the desktop (the listing of apps and leftovers).
namespace app_items {

// Where a program an entry starts is looked for, and the mounts that say
// whether a volume is there.
struct ProgramLookup {
    std::vector<std::string> folders;
    std::shared_ptr<const std::vector<MountEntry>> mounts;
    // Where a Flatpak app an entry starts is installed.
    LinuxAppRoots roots;

    explicit ProgramLookup(const LinuxAppRoots& roots)
        : folders(programSearchFolders(roots.sessionPath, roots.home)), mounts(currentMountTable()), roots(roots) {}

    bool gone(const std::string& program) const { return isProgramGone(program, folders, mounts.get()); }
};

// The user's desktop entries that may start a program: deleted ones (Hidden)
// and entries of no application left out.
std::vector<DesktopEntryFile> startingEntries(const LinuxAppRoots& roots);

// A desktop entry that names an icon: the user's (which may be a leftover
// itself), the system's or one a Flatpak installation exports.
struct IconUser {
    std::string path;
    std::string icon;
    std::string program;
    bool user = false;
};
std::vector<IconUser> iconUsers(const LinuxAppRoots& roots);

// The icon rule (iconVerdict) over the icon users and program lookup given.
OwnVerdict judgeIcon(const std::string& icon, const std::vector<std::string>& owners,
                     const LeavingItems& leaving, const LinuxAppRoots& roots,
                     const std::vector<IconUser>& users, const ProgramLookup& lookup);
// The icon files `keys`' Icon key names that judgeIcon finds the own of `owners`.
std::vector<std::string> iconsOf(const DesktopEntryKeys& keys, const std::vector<std::string>& owners,
                                 const LinuxAppRoots& roots, const std::vector<IconUser>& users,
                                 const ProgramLookup& lookup);
// The Flatpak data rule (flatpakDataVerdict) with the unreachable
// installations already read (roots.unreachableFlatpakInstallations()).
OwnVerdict judgeFlatpakData(const std::string& identifier, const LeavingItems& leaving, const LinuxAppRoots& roots,
                            const std::vector<FlatpakInstallation>& unreachableInstallations);
// The launcher rule (launcherVerdict) over an entry already read.
OwnVerdict judgeLauncher(const DesktopEntryFile& entry, const LeavingItems& leaving,
                         const ProgramLookup& lookup);

// The user's personal folders inside the home: the XDG user dirs as the
// desktop names them, and their default names.
std::vector<std::string> personalFolders(const std::string& home);
// The app folder `path` lies in (<root>/<name> for a root of
// appFolderRoots()); nothing outside them.
std::optional<std::string> appFolderOf(const std::string& path, const LinuxAppRoots& roots);
// The program rule and the folder rule, over the entries and personal folders given.
OwnVerdict judgeProgram(const std::string& program, const LinuxAppRoots& roots,
                        const std::vector<std::string>& personal);
OwnVerdict judgeAppFolder(const std::string& folder, const std::string& program, const LinuxAppRoots& roots,
                          const std::vector<DesktopEntryFile>& entries,
                          const std::vector<std::string>& personal);

}  // namespace app_items
}  // namespace tidvane::platform
