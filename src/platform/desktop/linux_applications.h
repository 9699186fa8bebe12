#pragma once

// The applications a user can remove on their own on a Linux desktop, and
// what those apps leave behind, read from where they are installed:
//
// - Flatpak applications of the user's installation and of the system's
//   (the default one and those /etc/flatpak/installations.d adds), each
//   deployment with its metadata, its exported desktop entry and its metainfo;
// - AppImages in ~/Applications, ~/.local/bin and ~/Apps;
// - apps unpacked into a folder (~/.local/opt/<name>, ~/opt/<name>,
//   ~/Applications/<name>) whose program a desktop entry of
//   ~/.local/share/applications starts.
//
// Whether an item is an app's own is said by one verdict per kind of item (an
// icon, a launcher, a home program, its folder, ~/.var/app/<id>): the lists
// below offer by it, and a removal asks it again (appItemVerdict) right
// before the item goes.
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

#include "platform/desktop/desktop_entry.h"

namespace tidvane::platform {

enum class FlatpakScope { user, system };

// One Flatpak installation: where it lies and how the flatpak command names it.
struct FlatpakInstallation {
    std::string path{};
    FlatpakScope scope = FlatpakScope::user;
    // The id of a system installation that installations.d adds; empty for
    // the user's and the default system one.
    std::string id{};
    // Its StorageType (network, mmc, sdcard, harddisk); empty when not given.
    std::string storageType{};
    // Named by installations.d or $FLATPAK_*: it is meant to be there, and
    // may hold any app while it is not.
    bool configured = false;
    bool operator==(const FlatpakInstallation&) const = default;
};

// The option of the flatpak command that names the installation: "--user",
// "--system" or "--installation=<id>".
std::string installationOption(const FlatpakInstallation& installation);

// The system installations the .conf files directly inside `folder` add, in
// file name order: each `[Installation "<id>"]` group with an absolute `Path`,
// with its StorageType, all of them configured.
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
    // Whether userFlatpakFolder and systemFlatpak came from $FLATPAK_USER_DIR
    // and $FLATPAK_SYSTEM_DIR: then they are configured installations.
    bool userFlatpakConfigured = false;
    bool systemFlatpakConfigured = false;
    // The system's data folders ($XDG_DATA_DIRS, else /usr/local/share and
    // /usr/share), whose applications/ entries may name an icon too.
    std::vector<std::string> systemDataFolders{};

    static constexpr std::string_view standardSystemFlatpak = "/var/lib/flatpak";

    // The roots of `home`, with the user's installation where flatpak keeps
    // it ($FLATPAK_USER_DIR, else $XDG_DATA_HOME/flatpak, else
    // ~/.local/share/flatpak), the system's ($FLATPAK_SYSTEM_DIR, else the
    // tool table's) and those of the tool table's installations.d, the
    // system's data folders of $XDG_DATA_DIRS, and the snap mounts from the
    // tool table (SystemTools), where tests point them at fixtures.
    static LinuxAppRoots forHome(std::string home);

    std::string userFlatpak() const;  // the user's installation
    // The user's installation, the default system one and the extra ones, an
    // installation listed twice only once.
    std::vector<FlatpakInstallation> flatpakInstallations() const;
    // The configured installations that cannot be read now: their Path is
    // missing or no folder, lies on a volume not mounted now, or (for the
    // storage types of removable disks: sdcard, mmc, harddisk, network) is
    // no mount of its own but the folder the volume would be mounted on.
    // While one is, any Flatpak id may be installed there.
    std::vector<FlatpakInstallation> unreachableFlatpakInstallations() const;
    std::string userApplications() const;  // ~/.local/share/applications
    std::string userIcons() const;         // ~/.local/share/icons
    // The Flatpak desktop entries every installation exports.
    std::vector<std::string> flatpakExportedApplications() const;
    std::string flatpakData() const;  // ~/.var/app
    std::string autostart() const;    // ~/.config/autostart
    std::string snapData() const;     // ~/snap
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
    // What its metadata names as its runtime and its SDK (<id>/<arch>/<branch>); empty when not named.
    std::string runtime{};
    std::string sdk{};
};

// The applications deployed in one installation, in identifier order. A
// folder of `app/` without a current deployment whose metadata names it as
// that application is not one.
std::vector<FlatpakApp> readFlatpakApps(const FlatpakInstallation& installation);

// The application deployed at `deployment` (<installation>/app/<id>) of one
// of roots' installations, read afresh; nothing when the path is no such
// deployment (any other folder, a half-removed one).
std::optional<FlatpakApp> flatpakAppAt(const std::string& deployment, const LinuxAppRoots& roots);

// A runtime deployed in one installation (runtime/<id>/<arch>/<branch>).
struct FlatpakRuntime {
    std::string ref{};         // runtime/<id>/<arch>/<branch>
    std::string deployment{};  // <installation>/runtime/<id>/<arch>/<branch>
    // "<id> <branch>", as the user reads it.
    std::string displayName() const;
    bool operator==(const FlatpakRuntime&) const = default;
};

// The runtimes of `installation` that `flatpak uninstall --unused` may take,
// judged as narrowly as can be: a runtime stays used when an app of any of
// roots' installations names it as its runtime or SDK, when a used runtime's
// own metadata names it, when it extends a used runtime or an installed app
// (an id below theirs, such as .Locale or .Debug, or its ExtensionOf names
// anything but an unused runtime), when it is a freedesktop extension (GL
// drivers, codecs) while any app is installed, when the installation pins it,
// and whenever its metadata cannot be read. In ref order.
std::vector<FlatpakRuntime> unusedFlatpakRuntimes(const FlatpakInstallation& installation,
                                                  const LinuxAppRoots& roots);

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

struct LinuxApplications {
    std::vector<FlatpakApp> flatpaks{};  // in the order of roots.flatpakInstallations()
    std::vector<AppImageApp> appImages{};
    std::vector<HomeProgramApp> homePrograms{};
};

// Everything above, from one reading of the user's desktop entries. An app's
// icons are those iconVerdict finds its own among the files named after its
// entry's Icon key; a home program is one the program rule below accepts,
// with its folder as the app where the folder rule says so.
LinuxApplications readLinuxApplications(const LinuxAppRoots& roots);

// Whether an item is an app's own, and why, in words for the user.
struct OwnVerdict {
    bool own = false;
    std::string reason{};
    // The item being removed in the same request that makes this one the
    // app's (the program a launcher starts); empty when none does.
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
// leaving.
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
// is now: ~/.var/app/<id> and what lies in it (its cache/ excepted, which the
// app makes again), a desktop entry of ~/.local/share/applications or
// ~/.config/autostart, a file of ~/.local/share/icons, an AppImage of
// appImageFolders(), a folder <one of appFolderRoots()>/<name> (the one
// program desktop entries start in it, judged by the folder rule) or a
// program file a desktop entry starts there. Nothing for a path of no such
// kind.
std::optional<OwnVerdict> appItemVerdict(const std::string& path, const LeavingItems& leaving,
                                         const LinuxAppRoots& roots);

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
