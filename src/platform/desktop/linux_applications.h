#pragma once

// The applications a user can remove on their own on a Linux desktop, and
// what those apps leave behind, read from where they are installed:
//
// - Flatpak applications of the user's installation and of the system's
//   (flatpak_apps.h);
// - AppImages in ~/Applications, ~/.local/bin and ~/Apps;
// - apps unpacked into a folder (~/.local/opt/<name>, ~/opt/<name>,
//   ~/Applications/<name>) whose program a desktop entry of
//   ~/.local/share/applications starts.
//
// Whether an item is an app's own is said by the rules of app_item_rules.h:
// the lists below offer by them, and a removal asks them again right before
// the item goes.
//
// Apps of the distribution's package manager and snaps are not read: removing
// them takes the administrator's password, so they are nothing this user can
// uninstall.
//
// Reads block on the disk; the functions keep no state and are safe from any
// thread. A folder or file that cannot be read contributes nothing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/app_roots.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/desktop/flatpak_installations.h"

namespace tidvane::platform {

struct AppImageApp {
    std::string path{};        // the AppImage file, never a link to one
    std::string identifier{};  // its desktop entry's id, else "appimage." and its file name
    std::string name{};        // its desktop entry's name, else its file name without extension
    std::optional<DesktopEntryFile> desktopEntry{};  // the first entry whose Exec starts it
    std::vector<std::string> otherEntries{};         // further entries that start it
    std::vector<std::string> icons{};                // icon files its entry names (see below)
    std::vector<std::string> autostartEntries{};     // entries of ~/.config/autostart that start it
};

// An app unpacked into a folder, started by a desktop entry.
struct HomeProgramApp {
    std::string program{};  // absolute, standardized: an executable regular file inside `folder`
    std::string folder{};   // <one of appFolderRoots()>/<name>, where the program lies
    // Whether the folder holds this one program and is the app; otherwise the
    // program file alone is.
    bool ownsFolder = false;
    std::string folderReason{};  // why the folder is, or is not, the app
    DesktopEntryFile desktopEntry{};
    std::vector<std::string> otherEntries{};      // further entries that start it
    std::vector<std::string> icons{};             // icon files its entry names
    std::vector<std::string> autostartEntries{};  // entries of ~/.config/autostart that start it

    // What the uninstall removes as the app.
    const std::string& app() const { return ownsFolder ? folder : program; }
};

// The user's own entries that start a Flatpak app (flatpakAppStarted), which
// go with it: its copies in ~/.local/share/applications and its autostart
// entries. Deleted entries (Hidden) are the user's choice and never listed.
struct FlatpakStarters {
    std::vector<std::string> entries{};
    std::vector<std::string> autostartEntries{};
};

struct LinuxApplications {
    std::vector<FlatpakApp> flatpaks{};  // in the order of roots.flatpakInstallations()
    std::map<std::string, FlatpakStarters> flatpakStarters{};  // by Flatpak id
    std::vector<AppImageApp> appImages{};
    std::vector<HomeProgramApp> homePrograms{};
    // The configured Flatpak installations that could not be read when the
    // apps were (roots.unreachableFlatpakInstallations), read only when there
    // are Flatpak apps: while one is, any of them may have another copy there.
    std::vector<FlatpakInstallation> unreachableFlatpaks{};
};

// Everything above, from one reading of the user's desktop entries. An app's
// icons are those iconVerdict finds its own among the files named after its
// entry's Icon key; a home program is one the program rule below accepts,
// with its folder as the app where the folder rule says so.
LinuxApplications readLinuxApplications(const LinuxAppRoots& roots);

// The user's desktop entries that start `program` (absolute, standardized;
// deleted entries left out), the icons the first one names (as an
// AppImage's icons are found) and the autostart entries that start it.
struct ProgramEntries {
    std::vector<DesktopEntryFile> entries{};
    std::vector<std::string> icons{};
    std::vector<std::string> autostartEntries{};
};
ProgramEntries entriesStarting(const std::string& program, const LinuxAppRoots& roots);

// What a desktop entry that is no longer among the user's put in place for
// itself alone, once its program is gone: the icons its Icon key names that
// iconVerdict finds its own, and, for an entry that was at `originalPath` in
// ~/.local/share/applications, the autostart entry of the same file name
// that launcherVerdict finds a leftover. Nothing while its program is found
// (or may be), nor while something is at `originalPath` again. Never the
// program it started.
std::vector<std::string> launcherOwnFiles(const DesktopEntryKeys& keys, const std::string& originalPath,
                                          const LinuxAppRoots& roots);

// What apps no longer installed left in the home, each matched by an exact
// identifier:
struct LinuxLeftovers {
    // ~/.var/app/<id> that flatpakDataVerdict finds a leftover.
    std::vector<std::string> flatpakData{};
    // Entries of ~/.local/share/applications and of ~/.config/autostart that
    // launcherVerdict finds leftovers (their program is gone as
    // isProgramGone says over roots.sessionPath, ~/.local/bin and ~/bin).
    std::vector<DesktopEntryFile> brokenEntries{};
    std::vector<DesktopEntryFile> brokenAutostartEntries{};
    // ~/snap/<name> with no /snap/<name>; read only when roots.snapMounts is a folder.
    std::vector<std::string> snapData{};
};

LinuxLeftovers readLinuxLeftovers(const LinuxAppRoots& roots);

}  // namespace tidvane::platform
