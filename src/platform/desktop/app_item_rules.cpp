/*
 * Judges whether a launcher, icon, Flatpak data folder, program or app folder is an app's own and
 * may go with it, and gives the reason as text for the user. appItemVerdict sorts a path by where
 * it lies and hands it to the matching judge; nothing from it means that no rule here covers the
 * path. The judges read the disk and the desktop entries, and refuse when something else still
 * uses the item. What the same request removes arrives as LeavingItems: it excuses the users it
 * takes along, and the leaving path that holds them is handed back in follows.
 */
#include "platform/desktop/app_item_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/desktop/app_caches.h"
#include "platform/desktop/desktop_files.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/paths.h"

namespace tidvane::platform {
namespace {

// ~/.local/share/icons/hicolor/<size>/<context>/<name>: deeper is no icon theme.
constexpr int hicolorFolderDepth = 3;
constexpr std::string_view iconExtensions[] = {"png", "svg", "xpm"};
// Programs that run some other file: a script, a jar, a command line. The
// file they run is not theirs, and they are not the app.
constexpr std::string_view interpreters[] = {
    "sh",      "bash",     "dash",    "zsh",      "fish",       "ksh",          "csh",   "tcsh",
    "env",     "nohup",    "python",  "pythonw",  "pypy",       "java",         "javaw", "node",
    "nodejs",  "deno",     "bun",     "ruby",     "perl",       "php",          "lua",   "luajit",
    "Rscript", "julia",    "mono",    "dotnet",   "wine",       "gjs",          "pwsh",  "tclsh",
    "wish",    "electron", "flatpak", "xdg-open", "gtk-launch", "appimage-run",
};
// The freedesktop user dirs where none is set otherwise.
constexpr std::string_view defaultPersonalFolders[] = {"Desktop",  "Documents", "Downloads", "Music",
                                                       "Pictures", "Public",    "Templates", "Videos"};
constexpr std::string_view personalFolderKeys[] = {
    "XDG_DESKTOP_DIR",  "XDG_DOCUMENTS_DIR",   "XDG_DOWNLOAD_DIR",  "XDG_MUSIC_DIR",
    "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR"};

// The icon files below `folder` named `icon` with one of the icon extensions.
void collectIcons(const std::string& folder, const std::string& icon, int depth, std::vector<std::string>& found) {
    // depth is how many levels of folders may still be entered. At 0 a folder falls through to the
    // file tests and fails the last one, so its contents are not looked at. Starting at hicolor
    // with 3, the files of 48x48/apps are read with 1 left.
    for (const auto& name : desktop_files::sortedVisibleNames(folder)) {
        const std::string path = appendPath(folder, name);
        if (depth > 0 && desktop_files::isFolder(path)) {
            collectIcons(path, icon, depth - 1, found);
            continue;
        }
        const std::string extension = pathExtension(name);
        if (desktop_files::fileStem(name) == icon &&
            std::find(std::begin(iconExtensions), std::end(iconExtensions), extension) != std::end(iconExtensions) &&
            desktop_files::isRegularFile(path)) {
            found.push_back(path);
        }
    }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The leaving path that holds `path`; empty when none does.
std::string leavingHolder(const std::string& path, const LeavingItems& leaving) {
    // A bare program name such as "flatpak" has no place on disk to compare, so nothing holds it.
    if (!path.starts_with('/')) return {};
    const std::string standardized = standardizePath(path);
    for (const auto& item : leaving.paths) {
        // Returned as the request spells it, not in its standardized form.
        if (pathContains(standardizePath(item), standardized)) return item;
    }
    return {};
}


// "python3.11" is python, "wine64" is wine: the name without its version.
bool isInterpreter(const std::string& program) {
    // Only trailing digits and dots go, and the rest must equal a whole entry of the list:
    // "nodejs18" is nodejs, while "python3-tool" keeps its tail and matches nothing.
    std::string name = lastPathComponent(program);
    while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.')) name.pop_back();
    return std::find(std::begin(interpreters), std::end(interpreters), name) != std::end(interpreters);
}

// Whether a folder between the home and `program` is a Python virtual
// environment or a conda one: its bin/ holds the interpreters it runs scripts with.
bool inVirtualEnvironment(const std::string& program, const std::string& home) {
    // Climbs from the program's folder towards the home. The home itself is left out, so a marker
    // lying there does not turn everything below it into an environment; a program outside the
    // home ends the loop at once.
    for (std::string folder = parentPath(program); folder != home && pathContains(home, folder);
         folder = parentPath(folder)) {
        // Either marker is enough: pyvenv.cfg for a virtual environment, conda-meta for conda.
        // Only its presence is asked, not its type.
        if (desktop_files::linkStatus(appendPath(folder, "pyvenv.cfg")) || desktop_files::linkStatus(appendPath(folder, "conda-meta")))
            return true;
    }
    return false;
}


// program or an argument (a script an interpreter runs).
std::set<std::string> programsReaching(const std::string& folder,
                                       const std::vector<DesktopEntryFile>& entries,
                                       const LinuxAppRoots& roots) {
    std::set<std::string> reaching;
    for (const auto& entry : entries) {
        // Each word of the command line counts, not only the program. With /usr/bin/python3
        // /home/u/.local/opt/foo/run.py the second word lies in foo, so the entry's program, the
        // interpreter, is recorded as reaching foo, and judgeAppFolder sees a program other than
        // the one it was asked about.
        for (const auto& word : execWords(entry.keys.value("Exec").value_or(""))) {
            if (word.starts_with('/') && app_items::appFolderOf(standardizePath(word), roots) == folder)
                reaching.insert(entry.program);
        }
    }
    return reaching;
}

// Where the Flatpak app `identifier` stands for what it leaves in the home:
// nothing of it may go while an installation that may hold it is out of
// reach or one holds it, unless this very request uninstalls it.
enum class FlatpakStanding { notAnApp, unreachable, leaving, installed, gone };
// `unreachable` is what roots.unreachableFlatpakInstallations() read.
FlatpakStanding flatpakStanding(const std::string& identifier, const LeavingItems& leaving,
                                const LinuxAppRoots& roots, const std::vector<FlatpakInstallation>& unreachable,
                                std::string& unreachablePath) {
    if (!isValidFlatpakName(identifier)) return FlatpakStanding::notAnApp;
    // This outranks the leaving test: uninstalling one copy says nothing about another that an
    // installation out of reach may hold. Only the first such path is kept for the message.
    if (!unreachable.empty()) {
        unreachablePath = unreachable.front().path;
        return FlatpakStanding::unreachable;
    }
    // Must be asked before isFlatpakInstalled: an app this request uninstalls may still be
    // installed at this moment, and would otherwise be kept.
    if (contains(leaving.flatpakIds, identifier)) return FlatpakStanding::leaving;
    return isFlatpakInstalled(identifier, roots) ? FlatpakStanding::installed : FlatpakStanding::gone;
}

// The deployment of `identifier` this request uninstalls: what the app
// leaves in the home is as new as it (the portal rewrites an autostart entry
// at every start, the app writes its data as it runs).
std::string leavingDeployment(const std::string& identifier, const LeavingItems& leaving,
                              const LinuxAppRoots& roots) {
    // Looks for app/ plus the identifier below each installation and returns the leaving path that
    // holds the first match. The result is empty when the request names the app by id but no
    // leaving path covers its deployment; the verdict is then own, with an empty follows.
    for (const auto& installation : roots.flatpakInstallations()) {
        if (std::string holder = leavingHolder(appendPath(installation.path, "app/" + identifier), leaving);
            !holder.empty())
            return holder;
    }
    return {};
}

// Turns the standing into a verdict on a launcher, as judgeFlatpakData does for the data folder
// with its own texts. Only leaving and gone give own. A new FlatpakStanding value needs a case in
// both, or it ends at the last return, which blames the name.
OwnVerdict flatpakLauncherVerdict(const std::string& identifier, const LeavingItems& leaving,
                                  const LinuxAppRoots& roots) {
    std::string unreachable;
    switch (flatpakStanding(identifier, leaving, roots, roots.unreachableFlatpakInstallations(), unreachable)) {
        case FlatpakStanding::notAnApp:
            break;
        case FlatpakStanding::unreachable:
            return {.own = false,
                    .reason = "A instalação Flatpak em " + unreachable +
                              " não está acessível agora e pode conter " + identifier +
                              "; o atalho fica até ela voltar."};
        case FlatpakStanding::leaving:
            return {.own = true,
                    .reason = "Atalho do aplicativo Flatpak que é desinstalado junto.",
                    .follows = leavingDeployment(identifier, leaving, roots)};
        case FlatpakStanding::installed:
            return {.own = false, .reason = "O aplicativo Flatpak que o atalho inicia continua instalado: " +
                                            identifier + "."};
        case FlatpakStanding::gone:
            return {.own = true, .reason = "O aplicativo Flatpak que o atalho inicia não está mais instalado."};
    }
    return {.own = false, .reason = "Não é o nome de um aplicativo Flatpak."};
}

}  // namespace

namespace app_items {

// Deleted entries (Hidden) start nothing; every other application entry may.
std::vector<DesktopEntryFile> startingEntries(const LinuxAppRoots& roots) {
    // Reads the applications folder only, not autostart. An entry without a Type is dropped as
    // well, because an absent value differs from "Application".
    std::vector<DesktopEntryFile> entries = readDesktopEntries(roots.userApplications());
    std::erase_if(entries, [](const DesktopEntryFile& entry) {
        return entry.keys.isTrue("Hidden") || entry.keys.value("Type") != "Application" || entry.program.empty();
    });
    return entries;
}

// The flag marks entries from the user's own folders. judgeIcon discounts such an entry when its
// program is gone or leaving, but lets a system or Flatpak-exported entry hold the icon as long as
// the entry's own file stays.
std::vector<IconUser> iconUsers(const LinuxAppRoots& roots) {
    std::vector<IconUser> users;
    const auto add = [&](const std::string& folder, bool user) {
        for (auto& entry : readDesktopEntries(folder)) {
            if (entry.keys.isTrue("Hidden")) continue;
            auto icon = entry.keys.value("Icon");
            if (!icon || icon->empty()) continue;
            users.push_back({entry.path, std::move(*icon), std::move(entry.program), user});
        }
    };
    add(roots.userApplications(), true);
    add(roots.autostart(), true);
    for (const auto& folder : roots.systemDataFolders) add(appendPath(folder, "applications"), false);
    for (const auto& folder : roots.flatpakExportedApplications()) add(folder, false);
    return users;
}

// Accepts an icon only when no entry outside the app still holds it. After the tests of place and
// file type, each entry naming the icon must be excused: as one of the owners, as leaving, or as a
// user entry whose program is leaving or gone. The first one without an excuse decides. users
// comes from the caller, so one reading of the entries can serve many icons.
OwnVerdict judgeIcon(const std::string& icon, const std::vector<std::string>& owners,
                     const LeavingItems& leaving, const LinuxAppRoots& roots,
                     const std::vector<IconUser>& users, const ProgramLookup& lookup) {
    const std::string path = standardizePath(icon);
    const std::string iconsFolder = standardizePath(roots.userIcons());
    if (!path.starts_with('/') || path == iconsFolder || !pathContains(iconsFolder, path))
        return {.own = false,
                .reason = "Fica fora de ~/.local/share/icons: não é um ícone que um atalho instalou."};
    const std::string rest = path.substr(iconsFolder.size() + 1);
    // A file directly in the icons folder passes, as does one under hicolor, the shared fallback
    // theme where apps install their icons. MyTheme/48x48/foo.png is refused as part of MyTheme.
    if (const auto slash = rest.find('/'); slash != std::string::npos && rest.substr(0, slash) != "hicolor")
        return {
            .own = false,
            .reason = "Faz parte do tema de ícones \"" + rest.substr(0, slash) + "\", não de um aplicativo."};
    const std::string extension = pathExtension(path);
    if (!desktop_files::isRegularFile(path) || std::find(std::begin(iconExtensions), std::end(iconExtensions), extension) ==
                                    std::end(iconExtensions))
        return {.own = false, .reason = "Não é um arquivo de ícone comum."};
    const std::string name = desktop_files::fileStem(path);
    // The app leaving with this request that its entries start: the icon is as new as it.
    std::string follows;
    const auto leavingWith = [&](const IconUser& user) {
        std::string holder = leavingHolder(user.program, leaving);
        // The program's holder is preferred to the launcher's, and the first entry that gives one
        // settles follows for the whole icon.
        if (holder.empty()) holder = leavingHolder(user.path, leaving);
        if (follows.empty()) follows = std::move(holder);
    };
    for (const auto& user : users) {
        // An Icon key is either an absolute path, which must be this file, or a name, matched
        // against the stem. So Icon=foo holds foo.png in one size folder and foo.svg in another
        // alike.
        const bool names =
            user.icon == name || (user.icon.starts_with('/') && standardizePath(user.icon) == path);
        if (!names || contains(owners, user.path)) continue;
        // An entry that is itself being removed is excused wherever it lies; the two tests below
        // are for user entries alone.
        if (!leavingHolder(user.path, leaving).empty()) {
            leavingWith(user);
            continue;
        }
        if (user.user && !leavingHolder(user.program, leaving).empty()) {
            leavingWith(user);
            continue;
        }
        if (user.user && lookup.gone(user.program)) continue;
        return {.own = false, .reason = "Outro atalho também usa este ícone: " + user.path + "."};
    }
    // Also reached when no entry names the icon at all; follows is then empty.
    return {.own = true, .reason = "Ícone usado só pelos atalhos do aplicativo.", .follows = std::move(follows)};
}

// The icon files `entry`'s Icon key names that judgeIcon finds the own of `owners`.
std::vector<std::string> iconsOf(const DesktopEntryKeys& keys, const std::vector<std::string>& owners,
                                 const LinuxAppRoots& roots, const std::vector<IconUser>& users,
                                 const ProgramLookup& lookup) {
    const auto icon = keys.value("Icon");
    if (!icon || icon->empty()) return {};
    std::vector<std::string> candidates;
    // An absolute path is its own candidate and a bare name is searched for; a relative path with
    // a slash yields nothing.
    if (icon->front() == '/') {
        candidates.push_back(standardizePath(*icon));
    } else if (icon->find('/') == std::string::npos) {
        const std::string iconsFolder = roots.userIcons();
        // Depth 0 takes only files lying directly in the icons folder, without entering its
        // themes; hicolor is then searched on its own.
        collectIcons(iconsFolder, *icon, 0, candidates);
        collectIcons(appendPath(iconsFolder, "hicolor"), *icon, hicolorFolderDepth, candidates);
    }
    // Judged with nothing leaving, so another entry naming the icon is excused only when it is
    // among owners or is a user entry whose program is gone.
    std::erase_if(candidates, [&](const std::string& path) {
        return !judgeIcon(path, owners, {}, roots, users, lookup).own;
    });
    return candidates;
}

OwnVerdict judgeLauncher(const DesktopEntryFile& entry, const LeavingItems& leaving,
                         const ProgramLookup& lookup) {
    if (entry.keys.isTrue("Hidden"))
        return {.own = false,
                .reason = "Atalho que oculta um do sistema: é uma escolha do usuário, não um resto."};
    if (entry.program.empty()) return {.own = false, .reason = "O atalho não inicia nenhum programa."};
    // Must come before the tests of the program: such an entry starts the app through the flatpak
    // command, which can stay on disk long after the app is gone and would keep the launcher in
    // place.
    if (const auto flatpak = flatpakAppStarted(entry.keys)) return flatpakLauncherVerdict(*flatpak, leaving, lookup.roots);
    // Asked before gone, since a program that leaves with this request can still be on disk now;
    // follows names the path it leaves with.
    if (std::string holder = leavingHolder(entry.program, leaving); !holder.empty())
        return {.own = true, .reason = "Atalho do aplicativo que sai junto.", .follows = std::move(holder)};
    if (lookup.gone(entry.program))
        return {.own = true, .reason = "O programa que o atalho inicia não existe mais."};
    return {.own = false,
            .reason = "O programa que o atalho inicia continua presente, ou não pôde ser conferido: " +
                      entry.program + "."};
}

// desktop names them, and their default names.
std::vector<std::string> personalFolders(const std::string& home) {
    std::vector<std::string> folders;
    // The default names count even where the desktop names others, so Documents in the home stays
    // personal after the setting has moved elsewhere. Duplicates do no harm, as the judges only
    // test containment.
    for (const auto name : defaultPersonalFolders) folders.push_back(appendPath(home, std::string(name)));
    for (auto& folder :
         xdgUserDirectories({std::begin(personalFolderKeys), std::end(personalFolderKeys)}, home)) {
        // A user dir set to the home itself is how the desktop says "none".
        if (folder && *folder != home) folders.push_back(std::move(*folder));
    }
    return folders;
}

// The app folder `path` lies in (<root>/<name> for a root of
// appFolderRoots()); nothing outside them.
std::optional<std::string> appFolderOf(const std::string& path, const LinuxAppRoots& roots) {
    // With the root ~/.local/opt, both ~/.local/opt/foo and ~/.local/opt/foo/bin/foo give
    // ~/.local/opt/foo. The root itself gives nothing. A file directly in a root comes back as its
    // own folder, which judgeProgram has to rule out.
    for (const auto& root : roots.appFolderRoots()) {
        if (path == root || !pathContains(root, path)) continue;
        const std::string rest = path.substr(root.size() + 1);
        return appendPath(root, rest.substr(0, rest.find('/')));
    }
    return std::nullopt;
}


OwnVerdict judgeProgram(const std::string& program, const LinuxAppRoots& roots,
                        const std::vector<std::string>& personal) {
    // The status is the entry's own, not a link target's; otherwise the link test below could not
    // succeed, and a link would be judged as the program it points to.
    const auto status = desktop_files::linkStatus(program);
    if (!status) return {.own = false, .reason = "O programa não pôde ser lido."};
    if (S_ISDIR(status->st_mode))
        return {.own = false, .reason = "O atalho aponta para uma pasta, não para um programa."};
    if (S_ISLNK(status->st_mode))
        return {.own = false, .reason = "O atalho aponta para um link, não para o próprio programa."};
    if (!S_ISREG(status->st_mode)) return {.own = false, .reason = "Não é um arquivo de programa comum."};
    if ((status->st_mode & 0111) == 0) return {.own = false, .reason = "O arquivo não é executável."};
    // With a second hard link the file would live on under its other name, and removing this one
    // would free no space.
    if (status->st_nlink != 1)
        return {.own = false,
                .reason = "O programa tem outro nome no disco (um link físico); é também de outro lugar."};
    const auto folder = appFolderOf(program, roots);
    // Equality means the program lies directly in a root, as ~/Applications/foo would: it has no
    // folder of its own.
    if (!folder || *folder == program)
        return {.own = false,
                .reason = "Não fica numa pasta própria em ~/.local/opt, ~/opt ou ~/Applications."};
    if (isInterpreter(program))
        return {.own = false, .reason = "É um interpretador, que roda outro arquivo; não é o aplicativo."};
    if (inVirtualEnvironment(program, roots.home))
        return {.own = false, .reason = "Faz parte de um ambiente Python ou conda."};
    for (const auto& place : personal) {
        if (pathContains(place, program))
            return {.own = false, .reason = "Fica numa pasta pessoal: " + place + "."};
    }
    return {.own = true, .reason = "Programa de uma pasta de aplicativos, iniciado por um atalho."};
}

// Accepts the folder only when program is all that ties it to a launcher and no second program
// lies beside it. It relies on judgeProgram having accepted the program first, as appItemVerdict
// does, and does not repeat those tests.
OwnVerdict judgeAppFolder(const std::string& folder, const std::string& program, const LinuxAppRoots& roots,
                          const std::vector<DesktopEntryFile>& entries,
                          const std::vector<std::string>& personal) {
    if (!desktop_files::isFolder(folder) || !pathContains(folder, program) || folder == program)
        return {.own = false, .reason = "A pasta do aplicativo não existe mais ou não guarda o programa."};
    for (const auto& place : personal) {
        // Both directions are refused: removing a folder that holds a personal place would take
        // that place along, and a folder inside one belongs to the user's own files.
        if (pathContains(folder, place) || pathContains(place, folder))
            return {.own = false,
                    .reason = "A pasta contém uma pasta pessoal (" + place + "); não é de um só aplicativo."};
    }
    for (const auto& other : programsReaching(folder, entries, roots)) {
        // The app's own program is normally among these, so only a different one speaks against
        // the folder.
        if (other != program)
            return {.own = false, .reason = "Outro atalho também usa esta pasta, com " + other + "."};
    }
    for (auto name : directoryNames(folder).value_or(std::vector<std::string>{})) {
        const std::string path = appendPath(folder, name);
        if (path == program) continue;
        const auto status = desktop_files::linkStatus(path);
        // Subfolders and links are passed over, so a helper below lib/ does not count as another
        // program. A file directly in the folder does when it is executable, or when it carries
        // the AppImage mark without the execute bit, as a fresh download may.
        if (!status || !S_ISREG(status->st_mode)) continue;
        const FileRead header = readRegularFilePrefix(path, 16, false);
        if ((status->st_mode & 0111) != 0 || (header && hasAppImageMagic(header.content)))
            return {.own = false, .reason = "A pasta guarda outro programa: " + name + "."};
    }
    return {.own = true, .reason = "Pasta que guarda só este programa."};
}

}  // namespace app_items

// Checks the ELF signature, then the letters AI and the AppImage type, 1 or 2, at offsets 8 to 10;
// hence at least 11 bytes. The literal is split because an E right after \x7f would be read as one
// more hex digit of the escape.
bool hasAppImageMagic(std::string_view header) {
    return header.size() >= 11 && header.substr(0, 4) == "\x7f" "ELF" && header[8] == 'A' && header[9] == 'I' &&
           (header[10] == 1 || header[10] == 2);
}

// Reads the desktop entries anew for this one icon; iconsOf works on a list its caller has read.
OwnVerdict iconVerdict(const std::string& icon, const std::vector<std::string>& owners,
                       const LeavingItems& leaving, const LinuxAppRoots& roots) {
    return app_items::judgeIcon(icon, owners, leaving, roots, app_items::iconUsers(roots), app_items::ProgramLookup(roots));
}

OwnVerdict launcherVerdict(const std::string& entry, const LeavingItems& leaving,
                           const LinuxAppRoots& roots) {
    const std::string path = standardizePath(entry);
    const std::string folder = parentPath(path);
    // The parent folder must equal one of the two, so an entry in a subfolder of either is refused
    // here.
    if (!desktopFileIdentifier(lastPathComponent(path)) ||
        (folder != standardizePath(roots.userApplications()) && folder != standardizePath(roots.autostart())))
        return {.own = false,
                .reason = "Não é um atalho de ~/.local/share/applications nem de ~/.config/autostart."};
    // The entry is looked up in what readDesktopEntries returns for its folder; one it does not
    // return is refused rather than judged from part of its content.
    for (const auto& read : readDesktopEntries(folder)) {
        if (read.path == path) return app_items::judgeLauncher(read, leaving, app_items::ProgramLookup(roots));
    }
    return {.own = false, .reason = "O atalho não pôde ser lido por inteiro; fica como está."};
}

OwnVerdict flatpakDataVerdict(const std::string& identifier, const LeavingItems& leaving,
                              const LinuxAppRoots& roots) {
    return app_items::judgeFlatpakData(identifier, leaving, roots, roots.unreachableFlatpakInstallations());
}

namespace app_items {

// Takes the unreachable installations as an argument, so a caller with many apps can read them
// once; flatpakDataVerdict reads them for a single one. As with launchers, only leaving and gone
// give own.
OwnVerdict judgeFlatpakData(const std::string& identifier, const LeavingItems& leaving, const LinuxAppRoots& roots,
                            const std::vector<FlatpakInstallation>& unreachableInstallations) {
    std::string unreachable;
    switch (flatpakStanding(identifier, leaving, roots, unreachableInstallations, unreachable)) {
        case FlatpakStanding::notAnApp:
            break;
        case FlatpakStanding::unreachable:
            return {.own = false,
                    .reason = "A instalação Flatpak em " + unreachable +
                              " não está acessível agora e pode conter este aplicativo; os dados ficam até ela "
                              "voltar."};
        case FlatpakStanding::leaving:
            return {.own = true,
                    .reason = "Dados do aplicativo Flatpak que é desinstalado junto.",
                    .follows = leavingDeployment(identifier, leaving, roots)};
        case FlatpakStanding::installed:
            return {.own = false,
                    .reason = "Dados de um aplicativo Flatpak que continua instalado; ficam enquanto alguma "
                              "instalação o mantiver."};
        case FlatpakStanding::gone:
            return {.own = true, .reason = "Nenhuma instalação Flatpak mantém este aplicativo."};
    }
    return {.own = false, .reason = "Não é o nome de um aplicativo Flatpak."};
}

}  // namespace app_items

// Tries the places in turn: Flatpak data, launchers, icons, AppImages, app folders. The first
// three answer for good once the path lies there, while a file in an AppImage folder that is no
// AppImage goes on to the app folder rule.
std::optional<OwnVerdict> appItemVerdict(const std::string& item, const LeavingItems& leaving,
                                         const LinuxAppRoots& roots) {
    if (!item.starts_with('/')) return std::nullopt;
    const std::string path = standardizePath(item);
    const std::string flatpakData = standardizePath(roots.flatpakData());
    if (path != flatpakData && pathContains(flatpakData, path)) {
        const std::string rest = path.substr(flatpakData.size() + 1);
        // The first component is the app id, so a path at any depth gets the verdict of its app:
        // org.x/data/f is judged as org.x.
        const std::string identifier = rest.substr(0, rest.find('/'));
        // What the app refills is taken by the cache rule it was offered
        // by, while the app stays.
        if (isFlatpakRefilled(path, roots)) return std::nullopt;
        return flatpakDataVerdict(identifier, leaving, roots);
    }
    const std::string folder = parentPath(path);
    if (desktopFileIdentifier(lastPathComponent(path)) &&
        (folder == standardizePath(roots.userApplications()) || folder == standardizePath(roots.autostart())))
        return launcherVerdict(path, leaving, roots);
    const std::string icons = standardizePath(roots.userIcons());
    // With no owners given, an entry naming the icon has to be excused by what is leaving or, for
    // a user entry, by a program that is gone.
    if (path != icons && pathContains(icons, path)) return iconVerdict(path, {}, leaving, roots);
    for (const auto& appImages : roots.appImageFolders()) {
        if (folder != standardizePath(appImages)) continue;
        const FileRead header = readRegularFilePrefix(path, 16, false);
        // The header alone decides; no launcher has to start the file.
        if (header && hasAppImageMagic(header.content))
            return OwnVerdict{.own = true, .reason = "AppImage do aplicativo."};
    }
    const auto appFolder = app_items::appFolderOf(path, roots);
    if (!appFolder) return std::nullopt;
    const std::vector<DesktopEntryFile> entries = app_items::startingEntries(roots);
    const std::vector<std::string> personal = app_items::personalFolders(roots.home);
    // Below an app folder only a program that some entry starts has a rule; the other files there
    // get no verdict of their own.
    if (path != *appFolder) {
        const bool started = std::any_of(entries.begin(), entries.end(), [&](const DesktopEntryFile& entry) {
            return entry.program == path;
        });
        if (!started) return std::nullopt;
        return app_items::judgeProgram(path, roots, personal);
    }
    // A set, so that several launchers of one program count once. A program equal to path is left
    // out: that is a file directly in the root, not something this folder holds.
    std::set<std::string> programs;
    for (const auto& entry : entries) {
        if (entry.program.starts_with('/') && pathContains(path, entry.program) && entry.program != path)
            programs.insert(entry.program);
    }
    if (programs.size() != 1)
        return OwnVerdict{.own = false,
                          .reason = programs.empty() ? "Nenhum atalho inicia mais um programa desta pasta."
                                                     : "Atalhos iniciam mais de um programa desta pasta."};
    // The program must pass first, because the folder takes it along: a link, an interpreter or a
    // hard-linked file refuses the folder too, with the program's own reason.
    OwnVerdict program = app_items::judgeProgram(*programs.begin(), roots, personal);
    if (!program.own) return program;
    return app_items::judgeAppFolder(path, *programs.begin(), roots, entries, personal);
}

}  // namespace tidvane::platform
