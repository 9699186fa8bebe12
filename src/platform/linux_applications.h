#pragma once

// The applications a user can remove on their own on a Linux desktop, and
// what those apps leave behind, read from where they are installed:
//
// - Flatpak applications of the user's installation and of the system's
//   (the default one and those /etc/flatpak/installations.d adds), each
//   deployment with its metadata, its exported desktop entry and its metainfo;
// - AppImages in ~/Applications, ~/.local/bin and ~/Apps;
// - apps unpacked into a folder of their own (~/.local/opt/<name>,
//   ~/opt/<name>, ~/Applications/<name>) whose program a desktop entry of
//   ~/.local/share/applications starts.
//
// Apps of the distribution's package manager and snaps are not read: removing
// them takes the administrator's password, so they are nothing this user can
// uninstall.
//
// Every match between an app and a file is made by an exact identifier (a
// Flatpak id, a desktop file id, the path an Exec line starts), never by a
// folder's name looking like an app's. Reads block on the disk; the functions
// keep no state and are safe from any thread. A folder or file that cannot be
// read contributes nothing.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_entry.h"

namespace tidvane::platform {

enum class FlatpakScope { user, system };

// One Flatpak installation: where it lies and how the flatpak command names it.
struct FlatpakInstallation {
    std::string path{};
    FlatpakScope scope = FlatpakScope::user;
    // The id of a system installation that installations.d adds; empty for
    // the user's and the default system one.
    std::string id{};
    bool operator==(const FlatpakInstallation&) const = default;
};

// The option of the flatpak command that names the installation: "--user",
// "--system" or "--installation=<id>".
std::string installationOption(const FlatpakInstallation& installation);

// The system installations the .conf files directly inside `folder` add, in
// file name order: each `[Installation "<id>"]` group with an absolute `Path`.
// A group whose id is no plain name (letters, digits, '_', '-', '.', not
// starting with '-' or '.') is left out.
std::vector<FlatpakInstallation> readFlatpakInstallationsConfig(const std::string& folder);

// Where a user's apps and their data lie. Built from the home folder and the
// environment; the system installations are given apart so tests hand
// fixture trees.
struct LinuxAppRoots {
    std::string home{};
    // The default system Flatpak installation; empty when there is none to read.
    std::string systemFlatpak{};
    // The user's Flatpak installation; empty: ~/.local/share/flatpak.
    std::string userFlatpakFolder{};
    // The system installations installations.d adds.
    std::vector<FlatpakInstallation> extraFlatpaks{};

    static constexpr std::string_view standardSystemFlatpak = "/var/lib/flatpak";

    // The roots of `home`, with the user's installation where flatpak keeps
    // it ($FLATPAK_USER_DIR, else $XDG_DATA_HOME/flatpak, else
    // ~/.local/share/flatpak), the system's ($FLATPAK_SYSTEM_DIR, else the
    // tool table's) and those of the tool table's installations.d, and the
    // snap mounts from the tool table (SystemTools), where tests point them
    // at fixtures.
    static LinuxAppRoots forHome(std::string home);

    std::string userFlatpak() const;  // the user's installation
    // The user's installation, the default system one and the extra ones, an
    // installation listed twice only once.
    std::vector<FlatpakInstallation> flatpakInstallations() const;
    std::string userApplications() const;  // ~/.local/share/applications
    std::string userIcons() const;         // ~/.local/share/icons
    std::string flatpakData() const;       // ~/.var/app
    std::string autostart() const;         // ~/.config/autostart
    std::string snapData() const;          // ~/snap
    // Where installed snaps are mounted (/snap/<name>); empty or missing when
    // the system has no snaps.
    std::string snapMounts{};
    static constexpr std::string_view standardSnapMounts = "/snap";
    // ~/Applications, ~/.local/bin and ~/Apps, in this order.
    std::vector<std::string> appImageFolders() const;
    // ~/.local/opt, ~/opt and ~/Applications: each folder inside one is an
    // app unpacked from an archive.
    std::vector<std::string> appFolderRoots() const;
    // The folders of the session's $PATH, where the bare program name of a
    // desktop entry is looked for (before ~/.local/bin and ~/bin).
    std::vector<std::string> sessionPath{};
};

// A desktop entry file as it was read.
struct DesktopEntryFile {
    std::string path{};
    std::string identifier{};  // the desktop file id
    DesktopEntryKeys keys{};
    // The Exec line's program as written, standardized when absolute; empty without Exec.
    std::string program{};
};

// The desktop entries directly inside `folder`, in name order. Unreadable
// files and names without ".desktop" are skipped.
std::vector<DesktopEntryFile> readDesktopEntries(const std::string& folder);

struct FlatpakApp {
    std::string identifier{};  // org.example.App
    FlatpakInstallation installation{};
    std::string deployment{};  // <installation>/app/<id>, every branch and commit of it
    std::string ref{};         // app/<id>/<arch>/<branch>, the one `current` points at
    std::string commit{};      // the commit that branch's `active` link names: what is deployed now
    std::string name{};        // the exported desktop entry's name, else the identifier
    std::optional<std::string> icon{};  // the exported desktop entry's Icon
    std::string version{};              // the newest release of its metainfo; empty when none
    // The desktop entry the deployment exports, inside the deployment.
    std::optional<std::string> desktopEntry{};
};

// The applications deployed in one installation, in identifier order. A
// folder of `app/` without a current deployment whose metadata names it as
// that application is not one.
std::vector<FlatpakApp> readFlatpakApps(const FlatpakInstallation& installation);

// The application deployed at `deployment` (<installation>/app/<id>) of one
// of roots' installations, read afresh; nothing when the path is no such
// deployment (any other folder, a half-removed one).
std::optional<FlatpakApp> flatpakAppAt(const std::string& deployment, const LinuxAppRoots& roots);

// Whether any installation holds a folder for the application `identifier`,
// deployed or not: a half-removed app still counts as installed, so its
// ~/.var/app data is never taken for a leftover.
bool isFlatpakInstalled(const std::string& identifier, const LinuxAppRoots& roots);

// Whether uninstalling `app` (its ref alone) leaves its id installed: another
// installation holds the id, or its own holds another arch or branch. The
// ~/.var/app data of the id belongs to every copy and stays with them.
bool otherFlatpakCopyExists(const FlatpakApp& app, const LinuxAppRoots& roots);

// Whether `name` is a Flatpak application id: two or more dot-separated
// elements of ASCII letters, digits, '_' and '-', none empty or starting with
// a digit or '-'. Folders of other names are never read as apps.
bool isValidFlatpakName(std::string_view name);

// The version of the first <release> of a metainfo document (the newest, as
// the format orders them); nothing when it names none.
std::optional<std::string> metainfoReleaseVersion(std::string_view xml);

// The name an AppStream catalog gives the component whose <id> is
// `identifier` (or `identifier`.desktop, as older catalogs write it): its
// own <name> in pt_BR, then pt, then untranslated; a developer's name is no
// app's. Nothing when the catalog has no such component or it has no name.
std::optional<std::string> appstreamName(std::string_view xml, std::string_view identifier);

// The names of Flatpak apps that are no longer installed, from what their
// installations keep after them: a desktop entry of the id that is still
// there (an installation's exports, the user's applications folder), else
// the name the AppStream catalog of an installation's remote gives the id
// (<installation>/appstream/<remote>/<arch>/active/appstream.xml, each read
// once per call: it can be tens of megabytes). Portuguese where one is
// given; ids with no name are left out.
std::map<std::string, std::string> leftFlatpakNames(const std::vector<std::string>& identifiers,
                                                    const LinuxAppRoots& roots);

// True for the header of a type 1 or type 2 AppImage: an ELF file with "AI"
// and the type at offset 8.
bool hasAppImageMagic(std::string_view header);

struct AppImageApp {
    std::string path{};        // the AppImage file, never a link to one
    std::string identifier{};  // its desktop entry's id, else "appimage." and its file name
    std::string name{};        // its desktop entry's name, else its file name without extension
    std::optional<DesktopEntryFile> desktopEntry{};  // the first entry whose Exec starts it
    std::vector<std::string> otherEntries{};         // further entries that start it
    std::vector<std::string> icons{};                // icon files its entry names (see below)
};

// An app unpacked into a folder of its own, started by a desktop entry.
struct HomeProgramApp {
    std::string program{};  // absolute, standardized: an executable regular file inside `folder`
    std::string folder{};   // the app: <one of appFolderRoots()>/<name>
    DesktopEntryFile desktopEntry{};
    std::vector<std::string> otherEntries{};  // further entries that start it
};

struct LinuxApplications {
    std::vector<FlatpakApp> flatpaks{};  // in the order of roots.flatpakInstallations()
    std::vector<AppImageApp> appImages{};
    std::vector<HomeProgramApp> homePrograms{};
};

// Everything above, from one reading of the user's desktop entries.
//
// An AppImage's icons are the files in ~/.local/share/icons named exactly
// after its entry's Icon key (any size, any theme, .png/.svg/.xpm), or the
// file the key names by absolute path inside that folder, and only when no
// other user desktop entry names the same icon.
//
// A home program is listed only where it plainly is an app's own file, with
// its folder as the app: an executable regular file with no other hard link,
// lying in one folder of appFolderRoots() whose desktop entries all start
// this one program. Never a link or a folder, nothing of the user's personal
// folders (the XDG user dirs, Documents, Pictures, Desktop…), of Flatpak's
// folders or of a Python virtual or conda environment, and no interpreter or
// runtime (python3, java, sh, env…), which runs some other file.
LinuxApplications readLinuxApplications(const LinuxAppRoots& roots);

// The user's desktop entries that start `program` (absolute, standardized;
// deleted entries left out), and the icons the first one names (as an
// AppImage's icons are found).
struct ProgramEntries {
    std::vector<DesktopEntryFile> entries{};
    std::vector<std::string> icons{};
};
ProgramEntries entriesStarting(const std::string& program, const LinuxAppRoots& roots);

// What a desktop entry that is no longer among the user's put in place for
// itself alone: the icons its Icon key names (found as an AppImage's are)
// that no remaining entry names, and, for an entry that was at
// `originalPath` in ~/.local/share/applications, the autostart entry of the
// same file name that starts the same program. Never the program it started.
std::vector<std::string> launcherOwnFiles(const DesktopEntryKeys& keys, const std::string& originalPath,
                                          const LinuxAppRoots& roots);

// What apps no longer installed left in the home, each matched by an exact
// identifier:
struct LinuxLeftovers {
    // ~/.var/app/<id> whose id is installed nowhere (isFlatpakInstalled).
    std::vector<std::string> flatpakData{};
    // Entries of ~/.local/share/applications and of ~/.config/autostart whose
    // Exec program is gone (isProgramGone over roots.sessionPath, ~/.local/bin
    // and ~/bin): one on a volume not mounted now is not. Deleted (Hidden)
    // entries are a user's choice to hide one of the system's, not remains.
    std::vector<DesktopEntryFile> brokenEntries{};
    std::vector<DesktopEntryFile> brokenAutostartEntries{};
    // ~/snap/<name> with no /snap/<name>; read only when roots.snapMounts is a folder.
    std::vector<std::string> snapData{};
};

LinuxLeftovers readLinuxLeftovers(const LinuxAppRoots& roots);

}  // namespace tidvane::platform
