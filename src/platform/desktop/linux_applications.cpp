#include "platform/desktop/linux_applications.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "platform/system_tools.h"

namespace tidvane::platform {
namespace {

// Text files of an installation are small; anything larger is not what we look for.
constexpr std::size_t maxTextBytes = 1 << 20;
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

std::vector<std::string> sortedVisibleNames(const std::string& folder) {
    auto names = directoryNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<struct stat> linkStatus(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

bool isRegularFile(const std::string& path) {
    const auto status = linkStatus(path);
    return status && S_ISREG(status->st_mode);
}

bool isFolder(const std::string& path) {
    const auto status = linkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

std::optional<std::string> readText(const std::string& path) { return readRegularFile(path, maxTextBytes); }

// The Exec line's program as written, standardized when absolute; empty without Exec.
std::string programOf(const DesktopEntryKeys& keys) {
    const auto exec = keys.value("Exec");
    if (!exec) return {};
    std::string program = execProgram(*exec);
    return program.starts_with('/') ? standardizePath(program) : program;
}

std::string fileStem(const std::string& path) {
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "x86_64/stable" from the `current` link of a deployed app; nothing for any
// other target (an absolute one, one that climbs out, a missing link).
std::optional<std::string> currentArchAndBranch(const std::string& appFolder) {
    const auto target = readLink(appendPath(appFolder, "current"));
    if (!target) return std::nullopt;
    const auto slash = target->find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == target->size() ||
        target->find('/', slash + 1) != std::string::npos || target->find("..") != std::string::npos) {
        return std::nullopt;
    }
    // Arch and branch become part of an argument of the flatpak command.
    for (const char c : *target) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.' || c == '/';
        if (!allowed) return std::nullopt;
    }
    if (target->front() == '-' || (*target)[slash + 1] == '-') return std::nullopt;
    return target;
}

std::optional<std::string> metainfoVersion(const std::string& files, const std::string& identifier) {
    for (const char* folder : {"share/metainfo", "share/appdata"}) {
        for (const char* suffix : {".metainfo.xml", ".appdata.xml"}) {
            const auto xml = readText(appendPath(appendPath(files, folder), identifier + suffix));
            if (!xml) continue;
            if (auto version = metainfoReleaseVersion(*xml)) return version;
        }
    }
    return std::nullopt;
}

std::optional<std::string> attributeValue(std::string_view tag, std::string_view attribute) {
    for (std::size_t at = tag.find(attribute); at != std::string_view::npos; at = tag.find(attribute, at + 1)) {
        // A whole attribute name: preceded by a blank, followed by '='.
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n')) continue;
        std::size_t rest = at + attribute.size();
        while (rest < tag.size() && tag[rest] == ' ') ++rest;
        if (rest >= tag.size() || tag[rest] != '=') continue;
        ++rest;
        while (rest < tag.size() && tag[rest] == ' ') ++rest;
        if (rest >= tag.size() || (tag[rest] != '"' && tag[rest] != '\'')) continue;
        const char quote = tag[rest];
        const auto end = tag.find(quote, rest + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(rest + 1, end - rest - 1));
    }
    return std::nullopt;
}

// The icon files below `folder` named `icon` with one of the icon extensions.
void collectIcons(const std::string& folder, const std::string& icon, int depth, std::vector<std::string>& found) {
    for (const auto& name : sortedVisibleNames(folder)) {
        const std::string path = appendPath(folder, name);
        if (depth > 0 && isFolder(path)) {
            collectIcons(path, icon, depth - 1, found);
            continue;
        }
        const std::string extension = pathExtension(name);
        if (fileStem(name) == icon &&
            std::find(std::begin(iconExtensions), std::end(iconExtensions), extension) != std::end(iconExtensions) &&
            isRegularFile(path)) {
            found.push_back(path);
        }
    }
}

// Where a program an entry starts is looked for, and the mounts that say
// whether a volume is there.
struct ProgramLookup {
    std::vector<std::string> folders;
    std::shared_ptr<const std::vector<MountEntry>> mounts;

    explicit ProgramLookup(const LinuxAppRoots& roots)
        : folders(programSearchFolders(roots.sessionPath, roots.home)), mounts(currentMountTable()) {}

    bool gone(const std::string& program) const { return isProgramGone(program, folders, mounts.get()); }
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The leaving path that holds `path`; empty when none does.
std::string leavingHolder(const std::string& path, const LeavingItems& leaving) {
    if (!path.starts_with('/')) return {};
    const std::string standardized = standardizePath(path);
    for (const auto& item : leaving.paths) {
        if (pathContains(standardizePath(item), standardized)) return item;
    }
    return {};
}

// Deleted entries (Hidden) start nothing; every other application entry may.
std::vector<DesktopEntryFile> startingEntries(const LinuxAppRoots& roots) {
    std::vector<DesktopEntryFile> entries = readDesktopEntries(roots.userApplications());
    std::erase_if(entries, [](const DesktopEntryFile& entry) {
        return entry.keys.isTrue("Hidden") || entry.keys.value("Type") != "Application" || entry.program.empty();
    });
    return entries;
}

// A desktop entry that names an icon: the user's (which may be a leftover
// itself), the system's or one a Flatpak installation exports.
struct IconUser {
    std::string path;
    std::string icon;
    std::string program;
    bool user = false;
};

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

OwnVerdict judgeIcon(const std::string& icon, const std::vector<std::string>& owners,
                     const LeavingItems& leaving, const LinuxAppRoots& roots,
                     const std::vector<IconUser>& users, const ProgramLookup& lookup) {
    const std::string path = standardizePath(icon);
    const std::string iconsFolder = standardizePath(roots.userIcons());
    if (!path.starts_with('/') || path == iconsFolder || !pathContains(iconsFolder, path))
        return {.own = false,
                .reason = "Fica fora de ~/.local/share/icons: não é um ícone que um atalho instalou."};
    const std::string rest = path.substr(iconsFolder.size() + 1);
    if (const auto slash = rest.find('/'); slash != std::string::npos && rest.substr(0, slash) != "hicolor")
        return {
            .own = false,
            .reason = "Faz parte do tema de ícones \"" + rest.substr(0, slash) + "\", não de um aplicativo."};
    const std::string extension = pathExtension(path);
    if (!isRegularFile(path) || std::find(std::begin(iconExtensions), std::end(iconExtensions), extension) ==
                                    std::end(iconExtensions))
        return {.own = false, .reason = "Não é um arquivo de ícone comum."};
    const std::string name = fileStem(path);
    for (const auto& user : users) {
        const bool names =
            user.icon == name || (user.icon.starts_with('/') && standardizePath(user.icon) == path);
        if (!names || contains(owners, user.path) || !leavingHolder(user.path, leaving).empty()) continue;
        if (user.user && (!leavingHolder(user.program, leaving).empty() || lookup.gone(user.program)))
            continue;
        return {.own = false, .reason = "Outro atalho também usa este ícone: " + user.path + "."};
    }
    return {.own = true, .reason = "Ícone usado só pelos atalhos do aplicativo."};
}

// The icon files `entry`'s Icon key names that judgeIcon finds the own of `owners`.
std::vector<std::string> iconsOf(const DesktopEntryKeys& keys, const std::vector<std::string>& owners,
                                 const LinuxAppRoots& roots, const std::vector<IconUser>& users,
                                 const ProgramLookup& lookup) {
    const auto icon = keys.value("Icon");
    if (!icon || icon->empty()) return {};
    std::vector<std::string> candidates;
    if (icon->front() == '/') {
        candidates.push_back(standardizePath(*icon));
    } else if (icon->find('/') == std::string::npos) {
        const std::string iconsFolder = roots.userIcons();
        collectIcons(iconsFolder, *icon, 0, candidates);
        collectIcons(appendPath(iconsFolder, "hicolor"), *icon, hicolorFolderDepth, candidates);
    }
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
    if (std::string holder = leavingHolder(entry.program, leaving); !holder.empty())
        return {.own = true, .reason = "Atalho do aplicativo que sai junto.", .follows = std::move(holder)};
    if (lookup.gone(entry.program))
        return {.own = true, .reason = "O programa que o atalho inicia não existe mais."};
    return {.own = false,
            .reason = "O programa que o atalho inicia continua presente, ou não pôde ser conferido: " +
                      entry.program + "."};
}

// "python3.11" is python, "wine64" is wine: the name without its version.
bool isInterpreter(const std::string& program) {
    std::string name = lastPathComponent(program);
    while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.')) name.pop_back();
    return std::find(std::begin(interpreters), std::end(interpreters), name) != std::end(interpreters);
}

// Whether a folder between the home and `program` is a Python virtual
// environment or a conda one: its bin/ holds the interpreters it runs scripts with.
bool inVirtualEnvironment(const std::string& program, const std::string& home) {
    for (std::string folder = parentPath(program); folder != home && pathContains(home, folder);
         folder = parentPath(folder)) {
        if (linkStatus(appendPath(folder, "pyvenv.cfg")) || linkStatus(appendPath(folder, "conda-meta")))
            return true;
    }
    return false;
}

// The user's personal folders inside the home: the XDG user dirs as the
// desktop names them, and their default names.
std::vector<std::string> personalFolders(const std::string& home) {
    std::vector<std::string> folders;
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
    for (const auto& root : roots.appFolderRoots()) {
        if (path == root || !pathContains(root, path)) continue;
        const std::string rest = path.substr(root.size() + 1);
        return appendPath(root, rest.substr(0, rest.find('/')));
    }
    return std::nullopt;
}

// The programs of desktop entries that reach into `folder`, through their
// program or an argument (a script an interpreter runs).
std::set<std::string> programsReaching(const std::string& folder,
                                       const std::vector<DesktopEntryFile>& entries,
                                       const LinuxAppRoots& roots) {
    std::set<std::string> reaching;
    for (const auto& entry : entries) {
        for (const auto& word : execWords(entry.keys.value("Exec").value_or(""))) {
            if (word.starts_with('/') && appFolderOf(standardizePath(word), roots) == folder)
                reaching.insert(entry.program);
        }
    }
    return reaching;
}

OwnVerdict judgeProgram(const std::string& program, const LinuxAppRoots& roots,
                        const std::vector<std::string>& personal) {
    const auto status = linkStatus(program);
    if (!status) return {.own = false, .reason = "O programa não pôde ser lido."};
    if (S_ISDIR(status->st_mode))
        return {.own = false, .reason = "O atalho aponta para uma pasta, não para um programa."};
    if (S_ISLNK(status->st_mode))
        return {.own = false, .reason = "O atalho aponta para um link, não para o próprio programa."};
    if (!S_ISREG(status->st_mode)) return {.own = false, .reason = "Não é um arquivo de programa comum."};
    if ((status->st_mode & 0111) == 0) return {.own = false, .reason = "O arquivo não é executável."};
    if (status->st_nlink != 1)
        return {.own = false,
                .reason = "O programa tem outro nome no disco (um link físico); é também de outro lugar."};
    const auto folder = appFolderOf(program, roots);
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

OwnVerdict judgeAppFolder(const std::string& folder, const std::string& program, const LinuxAppRoots& roots,
                          const std::vector<DesktopEntryFile>& entries,
                          const std::vector<std::string>& personal) {
    if (!isFolder(folder) || !pathContains(folder, program) || folder == program)
        return {.own = false, .reason = "A pasta do aplicativo não existe mais ou não guarda o programa."};
    for (const auto& place : personal) {
        if (pathContains(folder, place) || pathContains(place, folder))
            return {.own = false,
                    .reason = "A pasta contém uma pasta pessoal (" + place + "); não é de um só aplicativo."};
    }
    for (const auto& other : programsReaching(folder, entries, roots)) {
        if (other != program)
            return {.own = false, .reason = "Outro atalho também usa esta pasta, com " + other + "."};
    }
    for (auto name : directoryNames(folder).value_or(std::vector<std::string>{})) {
        const std::string path = appendPath(folder, name);
        if (path == program) continue;
        const auto status = linkStatus(path);
        if (!status || !S_ISREG(status->st_mode)) continue;
        const FileRead header = readRegularFilePrefix(path, 16, false);
        if ((status->st_mode & 0111) != 0 || (header && hasAppImageMagic(header.content)))
            return {.own = false, .reason = "A pasta guarda outro programa: " + name + "."};
    }
    return {.own = true, .reason = "Pasta que guarda só este programa."};
}

std::vector<std::string> pathsOf(const std::vector<DesktopEntryFile>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.path);
    return paths;
}

// The autostart entries that start `program`.
std::vector<std::string> autostartStarting(const std::string& program, const LinuxAppRoots& roots) {
    std::vector<std::string> found;
    for (const auto& entry : readDesktopEntries(roots.autostart())) {
        if (entry.program == program) found.push_back(entry.path);
    }
    return found;
}

}  // namespace

ProgramEntries entriesStarting(const std::string& program, const LinuxAppRoots& roots) {
    std::vector<DesktopEntryFile> entries = startingEntries(roots);
    ProgramEntries found;
    for (auto& entry : entries) {
        if (entry.program == program) found.entries.push_back(std::move(entry));
    }
    found.autostartEntries = autostartStarting(program, roots);
    if (!found.entries.empty()) {
        std::vector<std::string> owners = pathsOf(found.entries);
        owners.insert(owners.end(), found.autostartEntries.begin(), found.autostartEntries.end());
        found.icons =
            iconsOf(found.entries.front().keys, owners, roots, iconUsers(roots), ProgramLookup(roots));
    }
    return found;
}

std::vector<std::string> launcherOwnFiles(const DesktopEntryKeys& keys, const std::string& originalPath,
                                          const LinuxAppRoots& roots) {
    // Without the place it was, nothing proves that place empty.
    if (!originalPath.starts_with('/')) return {};
    const std::string original = standardizePath(originalPath);
    const ProgramLookup lookup(roots);
    const std::string program = programOf(keys);
    // Something is there again (the launcher restored, another put there),
    // or its program is still found: what it put in place is still in use.
    if (!lookup.gone(original) || program.empty() || !lookup.gone(program)) return {};
    std::vector<std::string> own = iconsOf(keys, {}, roots, iconUsers(roots), lookup);
    // Only a launcher of the menu has a copy in autostart by the same name;
    // one from the desktop or elsewhere shares a name with it by chance.
    if (parentPath(original) != standardizePath(roots.userApplications())) return own;
    const std::string copy = appendPath(roots.autostart(), lastPathComponent(original));
    for (const auto& entry : readDesktopEntries(roots.autostart())) {
        if (entry.path == copy && judgeLauncher(entry, {}, lookup).own) own.push_back(copy);
    }
    return own;
}

OwnVerdict iconVerdict(const std::string& icon, const std::vector<std::string>& owners,
                       const LeavingItems& leaving, const LinuxAppRoots& roots) {
    return judgeIcon(icon, owners, leaving, roots, iconUsers(roots), ProgramLookup(roots));
}

OwnVerdict launcherVerdict(const std::string& entry, const LeavingItems& leaving,
                           const LinuxAppRoots& roots) {
    const std::string path = standardizePath(entry);
    const std::string folder = parentPath(path);
    if (!desktopFileIdentifier(lastPathComponent(path)) ||
        (folder != standardizePath(roots.userApplications()) && folder != standardizePath(roots.autostart())))
        return {.own = false,
                .reason = "Não é um atalho de ~/.local/share/applications nem de ~/.config/autostart."};
    for (const auto& read : readDesktopEntries(folder)) {
        if (read.path == path) return judgeLauncher(read, leaving, ProgramLookup(roots));
    }
    return {.own = false, .reason = "O atalho não pôde ser lido por inteiro; fica como está."};
}

OwnVerdict flatpakDataVerdict(const std::string& identifier, const LeavingItems& leaving,
                              const LinuxAppRoots& roots) {
    if (!isValidFlatpakName(identifier))
        return {.own = false, .reason = "Não é o nome de um aplicativo Flatpak."};
    if (const auto unreachable = roots.unreachableFlatpakInstallations(); !unreachable.empty())
        return {
            .own = false,
            .reason =
                "A instalação Flatpak em " + unreachable.front().path +
                " não está acessível agora e pode conter este aplicativo; os dados ficam até ela voltar."};
    if (contains(leaving.flatpakIds, identifier))
        return {.own = true, .reason = "Dados do aplicativo Flatpak que é desinstalado junto."};
    if (isFlatpakInstalled(identifier, roots))
        return {.own = false,
                .reason =
                    "Dados de um aplicativo Flatpak que continua instalado; ficam enquanto alguma instalação "
                    "o mantiver."};
    return {.own = true, .reason = "Nenhuma instalação Flatpak mantém este aplicativo."};
}

std::optional<OwnVerdict> appItemVerdict(const std::string& item, const LeavingItems& leaving,
                                         const LinuxAppRoots& roots) {
    if (!item.starts_with('/')) return std::nullopt;
    const std::string path = standardizePath(item);
    const std::string flatpakData = standardizePath(roots.flatpakData());
    if (path != flatpakData && pathContains(flatpakData, path)) {
        const std::string rest = path.substr(flatpakData.size() + 1);
        const std::string identifier = rest.substr(0, rest.find('/'));
        // The cache is the app's to make again, offered while the app stays.
        if (pathContains(appendPath(appendPath(flatpakData, identifier), "cache"), path)) return std::nullopt;
        return flatpakDataVerdict(identifier, leaving, roots);
    }
    const std::string folder = parentPath(path);
    if (desktopFileIdentifier(lastPathComponent(path)) &&
        (folder == standardizePath(roots.userApplications()) || folder == standardizePath(roots.autostart())))
        return launcherVerdict(path, leaving, roots);
    const std::string icons = standardizePath(roots.userIcons());
    if (path != icons && pathContains(icons, path)) return iconVerdict(path, {}, leaving, roots);
    for (const auto& appImages : roots.appImageFolders()) {
        const FileRead header = readRegularFilePrefix(path, 16, false);
        if (folder == standardizePath(appImages) && header && hasAppImageMagic(header.content))
            return OwnVerdict{.own = true, .reason = "AppImage do aplicativo."};
    }
    const auto appFolder = appFolderOf(path, roots);
    if (!appFolder) return std::nullopt;
    const std::vector<DesktopEntryFile> entries = startingEntries(roots);
    const std::vector<std::string> personal = personalFolders(roots.home);
    if (path != *appFolder) {
        const bool started = std::any_of(entries.begin(), entries.end(), [&](const DesktopEntryFile& entry) {
            return entry.program == path;
        });
        if (!started) return std::nullopt;
        return judgeProgram(path, roots, personal);
    }
    std::set<std::string> programs;
    for (const auto& entry : entries) {
        if (entry.program.starts_with('/') && pathContains(path, entry.program) && entry.program != path)
            programs.insert(entry.program);
    }
    if (programs.size() != 1)
        return OwnVerdict{.own = false,
                          .reason = programs.empty() ? "Nenhum atalho inicia mais um programa desta pasta."
                                                     : "Atalhos iniciam mais de um programa desta pasta."};
    OwnVerdict program = judgeProgram(*programs.begin(), roots, personal);
    if (!program.own) return program;
    return judgeAppFolder(path, *programs.begin(), roots, entries, personal);
}

std::string installationOption(const FlatpakInstallation& installation) {
    if (!installation.id.empty()) return "--installation=" + installation.id;
    return installation.scope == FlatpakScope::user ? "--user" : "--system";
}

// The id becomes part of an argument of the flatpak command.
static bool isPlainInstallationId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '-' || id.front() == '.') return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

std::vector<FlatpakInstallation> readFlatpakInstallationsConfig(const std::string& folder) {
    constexpr std::string_view prefix = "[Installation \"";
    constexpr std::string_view suffix = "\"]";
    std::vector<FlatpakInstallation> found;
    for (const auto& name : sortedVisibleNames(folder)) {
        if (pathExtension(name) != "conf") continue;
        const auto content = readText(appendPath(folder, name));
        if (!content) continue;
        forEachLine(*content, [&](std::string_view line) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!line.starts_with(prefix) || !line.ends_with(suffix) ||
                line.size() < prefix.size() + suffix.size())
                return;
            const std::string_view id =
                line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
            if (!isPlainInstallationId(id)) return;
            const auto group = DesktopEntryKeys::parse(*content, line.substr(1, line.size() - 2));
            const auto path = group.value("Path");
            if (!path || !path->starts_with('/')) return;
            found.push_back({.path = standardizePath(*path),
                             .scope = FlatpakScope::system,
                             .id = std::string(id),
                             .storageType = group.value("StorageType").value_or(""),
                             .configured = true});
        });
    }
    return found;
}

LinuxAppRoots LinuxAppRoots::forHome(std::string home) {
    const SystemTools tools = SystemTools::current();
    std::string user;
    auto configuredUser = absoluteEnvironmentPath("FLATPAK_USER_DIR");
    if (configuredUser) {
        user = *configuredUser;
    } else if (auto data = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        user = appendPath(*data, "flatpak");
    }
    auto configuredSystem = absoluteEnvironmentPath("FLATPAK_SYSTEM_DIR");
    // The first data folder is the user's own, read as the home's.
    std::vector<std::string> systemData = dataDirectories();
    if (!systemData.empty()) systemData.erase(systemData.begin());
    return {.home = std::move(home),
            .systemFlatpak = configuredSystem.value_or(tools.flatpakSystemInstallation),
            .userFlatpakFolder = std::move(user),
            .extraFlatpaks = readFlatpakInstallationsConfig(tools.flatpakInstallationsConfig),
            .userFlatpakConfigured = configuredUser.has_value(),
            .systemFlatpakConfigured = configuredSystem.has_value(),
            .systemDataFolders = std::move(systemData),
            .snapMounts = tools.snapMounts,
            .sessionPath = AutostartSession::current().programFolders};
}

std::string LinuxAppRoots::userFlatpak() const {
    return userFlatpakFolder.empty() ? appendPath(home, ".local/share/flatpak") : userFlatpakFolder;
}

std::vector<FlatpakInstallation> LinuxAppRoots::flatpakInstallations() const {
    std::vector<FlatpakInstallation> candidates{
        {.path = userFlatpak(), .scope = FlatpakScope::user, .configured = userFlatpakConfigured},
        {.path = systemFlatpak, .scope = FlatpakScope::system, .configured = systemFlatpakConfigured}};
    candidates.insert(candidates.end(), extraFlatpaks.begin(), extraFlatpaks.end());
    std::vector<FlatpakInstallation> installations;
    std::set<std::string> seen;
    for (auto& candidate : candidates) {
        if (!candidate.path.empty() && seen.insert(standardizePath(candidate.path)).second)
            installations.push_back(std::move(candidate));
    }
    return installations;
}

std::vector<FlatpakInstallation> LinuxAppRoots::unreachableFlatpakInstallations() const {
    constexpr std::string_view removableStorage[] = {"sdcard", "mmc", "harddisk", "network"};
    const auto mounts = currentMountTable();
    std::vector<FlatpakInstallation> unreachable;
    for (auto& installation : flatpakInstallations()) {
        if (!installation.configured) continue;
        const std::string path = standardizePath(installation.path);
        struct stat status {};
        bool reachable = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (reachable && mounts) {
            // The folder a disk is mounted on is there with nothing in it.
            const bool removable = std::find(std::begin(removableStorage), std::end(removableStorage),
                                             installation.storageType) != std::end(removableStorage);
            const MountEntry* holder = mountHolding(*mounts, path);
            reachable =
                !isOnVolumeNotMounted(path, *mounts) && (!removable || (holder && holder->mountPoint != "/"));
        } else if (reachable) {
            // Without the mount table nothing says the disk is there.
            reachable = installation.storageType.empty();
        }
        if (!reachable) unreachable.push_back(std::move(installation));
    }
    return unreachable;
}

std::vector<std::string> LinuxAppRoots::flatpakExportedApplications() const {
    std::vector<std::string> folders;
    for (const auto& installation : flatpakInstallations())
        folders.push_back(appendPath(installation.path, "exports/share/applications"));
    return folders;
}

std::string LinuxAppRoots::userApplications() const { return appendPath(home, ".local/share/applications"); }
std::string LinuxAppRoots::userIcons() const { return appendPath(home, ".local/share/icons"); }
std::string LinuxAppRoots::flatpakData() const { return appendPath(home, ".var/app"); }
std::string LinuxAppRoots::autostart() const { return appendPath(home, ".config/autostart"); }
std::string LinuxAppRoots::snapData() const { return appendPath(home, "snap"); }

std::vector<std::string> LinuxAppRoots::appImageFolders() const {
    return {appendPath(home, "Applications"), appendPath(home, ".local/bin"), appendPath(home, "Apps")};
}

std::vector<std::string> LinuxAppRoots::appFolderRoots() const {
    return {appendPath(home, ".local/opt"), appendPath(home, "opt"), appendPath(home, "Applications")};
}

std::vector<DesktopEntryFile> readDesktopEntries(const std::string& folder) {
    std::vector<DesktopEntryFile> entries;
    for (const auto& name : sortedVisibleNames(folder)) {
        auto identifier = desktopFileIdentifier(name);
        if (!identifier) continue;
        const std::string path = appendPath(folder, name);
        const auto content = readText(path);
        if (!content) continue;
        auto keys = DesktopEntryKeys::parse(*content);
        std::string program = programOf(keys);
        entries.push_back({.path = path,
                           .identifier = std::move(*identifier),
                           .keys = std::move(keys),
                           .program = std::move(program)});
    }
    return entries;
}

std::optional<std::string> metainfoReleaseVersion(std::string_view xml) {
    const auto releases = xml.find("<releases");
    if (releases == std::string_view::npos) return std::nullopt;
    for (std::size_t at = xml.find("<release", releases + 1); at != std::string_view::npos;
         at = xml.find("<release", at + 1)) {
        const std::size_t nameEnd = at + std::string_view("<release").size();
        // "<releases" again, or another tag that merely begins alike.
        if (nameEnd >= xml.size() || (xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\n')) continue;
        const auto end = xml.find('>', nameEnd);
        if (end == std::string_view::npos) return std::nullopt;
        auto version = attributeValue(xml.substr(nameEnd, end - nameEnd), "version");
        if (version && version->empty()) version.reset();
        return version;
    }
    return std::nullopt;
}

bool hasAppImageMagic(std::string_view header) {
    return header.size() >= 11 && header.substr(0, 4) == "\x7f" "ELF" && header[8] == 'A' && header[9] == 'I' &&
           (header[10] == 1 || header[10] == 2);
}

static std::optional<FlatpakApp> readFlatpakApp(const FlatpakInstallation& installation,
                                                const std::string& identifier) {
    if (!isValidFlatpakName(identifier)) return std::nullopt;
    const std::string deployment = appendPath(appendPath(installation.path, "app"), identifier);
    if (!isFolder(deployment)) return std::nullopt;
    const auto archAndBranch = currentArchAndBranch(deployment);
    if (!archAndBranch) return std::nullopt;
    const std::string active = appendPath(deployment, "current/active");
    const auto metadata = readText(appendPath(active, "metadata"));
    if (!metadata || DesktopEntryKeys::parse(*metadata, "Application").value("name") != identifier) return std::nullopt;

    const auto application = DesktopEntryKeys::parse(*metadata, "Application");
    FlatpakApp app{.identifier = identifier,
                   .installation = installation,
                   .deployment = deployment,
                   .ref = "app/" + identifier + "/" + *archAndBranch,
                   .commit = readLink(appendPath(deployment, *archAndBranch + "/active")).value_or(""),
                   .name = identifier};
    const std::string entryPath = appendPath(active, "export/share/applications/" + identifier + ".desktop");
    if (const auto entry = readText(entryPath)) {
        const auto keys = DesktopEntryKeys::parse(*entry);
        if (auto name = keys.localized("Name"); name && !name->empty()) app.name = std::move(*name);
        if (auto icon = keys.value("Icon"); icon && !icon->empty()) app.icon = std::move(icon);
        app.desktopEntry = entryPath;
    }
    app.version = metainfoVersion(appendPath(active, "files"), identifier).value_or("");
    app.runtime = application.value("runtime").value_or("");
    app.sdk = application.value("sdk").value_or("");
    return app;
}

namespace {

// A runtime as its deployment describes it.
struct DeployedRuntime {
    FlatpakRuntime runtime;
    std::string identifier;
    std::string name;  // <id>/<arch>/<branch>
    bool readable = false;
    std::string runtimeOf{};  // what its own metadata names as runtime and SDK
    std::string sdkOf{};
    std::string extensionOf{};  // the ExtensionOf ref; empty for no extension
};

std::vector<DeployedRuntime> deployedRuntimes(const FlatpakInstallation& installation) {
    std::vector<DeployedRuntime> runtimes;
    const std::string root = appendPath(installation.path, "runtime");
    for (const auto& identifier : sortedVisibleNames(root)) {
        if (!isValidFlatpakName(identifier)) continue;
        const std::string idFolder = appendPath(root, identifier);
        for (const auto& arch : sortedVisibleNames(idFolder)) {
            const std::string archFolder = appendPath(idFolder, arch);
            if (!isFolder(archFolder)) continue;
            for (const auto& branch : sortedVisibleNames(archFolder)) {
                const std::string deployment = appendPath(archFolder, branch);
                if (!isFolder(deployment)) continue;
                const std::string name = identifier + "/" + arch + "/" + branch;
                DeployedRuntime runtime{.runtime = {.ref = "runtime/" + name, .deployment = deployment},
                                        .identifier = identifier,
                                        .name = name};
                if (const auto metadata = readText(appendPath(deployment, "active/metadata"))) {
                    const auto keys = DesktopEntryKeys::parse(*metadata, "Runtime");
                    runtime.readable = keys.value("name") == identifier;
                    runtime.runtimeOf = keys.value("runtime").value_or("");
                    runtime.sdkOf = keys.value("sdk").value_or("");
                    runtime.extensionOf =
                        DesktopEntryKeys::parse(*metadata, "ExtensionOf").value("ref").value_or("");
                }
                runtimes.push_back(std::move(runtime));
            }
        }
    }
    return runtimes;
}

// The ref patterns the installation pins (its repo config's xa.pinned):
// flatpak never takes those as unused.
std::vector<std::string> pinnedRefs(const FlatpakInstallation& installation) {
    std::vector<std::string> pins;
    const auto config = readText(appendPath(installation.path, "repo/config"));
    if (!config) return pins;
    const std::string list = DesktopEntryKeys::parse(*config, "core").value("xa.pinned").value_or("");
    for (std::size_t start = 0; start < list.size();) {
        const auto end = std::min(list.find(';', start), list.size());
        if (end > start) pins.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pins;
}

bool below(std::string_view identifier, std::string_view parent) {
    return identifier.size() > parent.size() + 1 && identifier.starts_with(parent) &&
           identifier[parent.size()] == '.';
}

}  // namespace

std::string FlatpakRuntime::displayName() const {
    const auto start = ref.find('/') + 1;
    return ref.substr(start, ref.find('/', start) - start) + " " + ref.substr(ref.rfind('/') + 1);
}

std::vector<FlatpakRuntime> unusedFlatpakRuntimes(const FlatpakInstallation& installation,
                                                  const LinuxAppRoots& roots) {
    std::set<std::string> used;  // <id>/<arch>/<branch>
    std::set<std::string> appIdentifiers;
    std::vector<DeployedRuntime> everyRuntime;
    for (const auto& each : roots.flatpakInstallations()) {
        for (const auto& app : readFlatpakApps(each)) {
            appIdentifiers.insert(app.identifier);
            used.insert(app.runtime);
            used.insert(app.sdk);
        }
        for (auto& runtime : deployedRuntimes(each)) everyRuntime.push_back(std::move(runtime));
    }
    // A used SDK names its platform, a used platform may name another: follow until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& runtime : everyRuntime) {
            if (!used.contains(runtime.name)) continue;
            for (const auto& named : {runtime.runtimeOf, runtime.sdkOf})
                grew = used.insert(named).second || grew;
        }
    }
    std::set<std::string> usedIdentifiers;
    for (const auto& name : used) usedIdentifiers.insert(name.substr(0, name.find('/')));
    const auto pins = pinnedRefs(installation);
    const auto ownRuntimes = deployedRuntimes(installation);
    const auto isUnusedRuntimeRef = [&](std::string_view ref) {
        if (!ref.starts_with("runtime/")) return false;
        const std::string name(ref.substr(std::string_view("runtime/").size()));
        return !used.contains(name) &&
               std::any_of(ownRuntimes.begin(), ownRuntimes.end(),
                           [&](const DeployedRuntime& own) { return own.name == name; });
    };
    std::vector<FlatpakRuntime> unused;
    for (const auto& runtime : ownRuntimes) {
        if (!runtime.readable || used.contains(runtime.name)) continue;
        const auto extends = [&](const std::set<std::string>& parents) {
            return std::any_of(parents.begin(), parents.end(),
                               [&](const std::string& parent) { return below(runtime.identifier, parent); });
        };
        if (extends(usedIdentifiers) || extends(appIdentifiers)) continue;
        if (!appIdentifiers.empty() && below(runtime.identifier, "org.freedesktop.Platform")) continue;
        if (!runtime.extensionOf.empty() && !isUnusedRuntimeRef(runtime.extensionOf)) continue;
        if (std::any_of(pins.begin(), pins.end(), [&](const std::string& pin) {
                return ::fnmatch(pin.c_str(), runtime.runtime.ref.c_str(), 0) == 0;
            }))
            continue;
        unused.push_back(runtime.runtime);
    }
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a.ref < b.ref; });
    return unused;
}

std::vector<FlatpakApp> readFlatpakApps(const FlatpakInstallation& installation) {
    std::vector<FlatpakApp> apps;
    for (const auto& identifier : sortedVisibleNames(appendPath(installation.path, "app"))) {
        if (auto app = readFlatpakApp(installation, identifier)) apps.push_back(std::move(*app));
    }
    return apps;
}

std::optional<FlatpakApp> flatpakAppAt(const std::string& deployment, const LinuxAppRoots& roots) {
    const std::string path = standardizePath(deployment);
    const std::string appsFolder = parentPath(path);
    if (lastPathComponent(appsFolder) != "app") return std::nullopt;
    const std::string installationPath = parentPath(appsFolder);
    for (const auto& installation : roots.flatpakInstallations()) {
        if (standardizePath(installation.path) == installationPath)
            return readFlatpakApp(installation, lastPathComponent(path));
    }
    return std::nullopt;
}

bool isFlatpakInstalled(const std::string& identifier, const LinuxAppRoots& roots) {
    if (!isValidFlatpakName(identifier)) return false;
    const auto installations = roots.flatpakInstallations();
    return std::any_of(installations.begin(), installations.end(), [&](const FlatpakInstallation& installation) {
        return isFolder(appendPath(installation.path, "app/" + identifier));
    });
}

bool otherFlatpakCopyExists(const FlatpakApp& app, const LinuxAppRoots& roots) {
    const std::string own = standardizePath(app.installation.path);
    for (const auto& installation : roots.flatpakInstallations()) {
        if (standardizePath(installation.path) != own &&
            isFolder(appendPath(installation.path, "app/" + app.identifier)))
            return true;
    }
    // app/<id>/<arch>/<branch>: any branch folder but the one being removed.
    const std::string archAndBranch = app.ref.substr(std::min(app.ref.size(), ("app/" + app.identifier + "/").size()));
    for (const auto& arch : sortedVisibleNames(app.deployment)) {
        const std::string archFolder = appendPath(app.deployment, arch);
        if (!isFolder(archFolder)) continue;
        for (const auto& branch : sortedVisibleNames(archFolder)) {
            if (arch + "/" + branch != archAndBranch && isFolder(appendPath(archFolder, branch))) return true;
        }
    }
    return false;
}

bool isValidFlatpakName(std::string_view name) {
    // Dot-separated elements of letters, digits, '_' and '-', none starting
    // with a digit or '-': so a name can never be read as an option.
    if (name.empty() || name.size() > 255) return false;
    std::size_t elements = 0;
    for (std::size_t start = 0; start <= name.size();) {
        const auto dot = std::min(name.find('.', start), name.size());
        const std::string_view element = name.substr(start, dot - start);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9') || element.front() == '-')
            return false;
        for (const char c : element) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-';
            if (!allowed) return false;
        }
        ++elements;
        start = dot + 1;
    }
    return elements >= 2;
}

LinuxApplications readLinuxApplications(const LinuxAppRoots& roots) {
    LinuxApplications found;
    for (const auto& installation : roots.flatpakInstallations()) {
        auto apps = readFlatpakApps(installation);
        found.flatpaks.insert(found.flatpaks.end(), std::make_move_iterator(apps.begin()),
                              std::make_move_iterator(apps.end()));
    }

    const std::vector<DesktopEntryFile> entries = startingEntries(roots);
    const std::vector<IconUser> users = iconUsers(roots);
    const ProgramLookup lookup(roots);
    std::map<std::string, std::vector<const DesktopEntryFile*>> entriesByProgram;
    for (const auto& entry : entries) {
        if (entry.program.starts_with('/')) entriesByProgram[entry.program].push_back(&entry);
    }
    const std::vector<DesktopEntryFile> autostart = readDesktopEntries(roots.autostart());
    // An app's footprint: every entry that starts it and the icons they alone name.
    const auto footprint = [&](const std::vector<const DesktopEntryFile*>& starting,
                               std::vector<std::string>& others, std::vector<std::string>& icons,
                               std::vector<std::string>& autostarts) {
        const std::string& program = starting.front()->program;
        for (auto other = starting.begin() + 1; other != starting.end(); ++other)
            others.push_back((*other)->path);
        for (const auto& entry : autostart) {
            if (entry.program == program) autostarts.push_back(entry.path);
        }
        std::vector<std::string> owners = others;
        owners.push_back(starting.front()->path);
        owners.insert(owners.end(), autostarts.begin(), autostarts.end());
        icons = iconsOf(starting.front()->keys, owners, roots, users, lookup);
    };

    std::set<std::string> appImagePaths;
    for (const auto& folder : roots.appImageFolders()) {
        for (const auto& name : sortedVisibleNames(folder)) {
            const std::string path = appendPath(folder, name);
            // A link is someone's shortcut to a file listed where it lies.
            const FileRead header = readRegularFilePrefix(path, 16, false);
            if (!header || !hasAppImageMagic(header.content) || !appImagePaths.insert(path).second) continue;
            AppImageApp app{.path = path, .identifier = "appimage." + name, .name = fileStem(path)};
            if (const auto starting = entriesByProgram.find(path); starting != entriesByProgram.end()) {
                const DesktopEntryFile& first = *starting->second.front();
                app.identifier = first.identifier;
                if (auto entryName = first.keys.localized("Name"); entryName && !entryName->empty())
                    app.name = std::move(*entryName);
                app.desktopEntry = first;
                footprint(starting->second, app.otherEntries, app.icons, app.autostartEntries);
            } else {
                for (const auto& entry : autostart) {
                    if (entry.program == path) app.autostartEntries.push_back(entry.path);
                }
            }
            found.appImages.push_back(std::move(app));
        }
    }

    const std::vector<std::string> personal = personalFolders(roots.home);
    for (const auto& [program, starting] : entriesByProgram) {
        if (appImagePaths.contains(program) || !judgeProgram(program, roots, personal).own) continue;
        HomeProgramApp app{
            .program = program, .folder = *appFolderOf(program, roots), .desktopEntry = *starting.front()};
        const OwnVerdict folder = judgeAppFolder(app.folder, program, roots, entries, personal);
        app.ownsFolder = folder.own;
        app.folderReason = folder.reason;
        footprint(starting, app.otherEntries, app.icons, app.autostartEntries);
        found.homePrograms.push_back(std::move(app));
    }
    return found;
}

static std::vector<DesktopEntryFile> brokenEntriesIn(const std::string& folder, const ProgramLookup& lookup) {
    std::vector<DesktopEntryFile> broken;
    for (auto& entry : readDesktopEntries(folder)) {
        if (judgeLauncher(entry, {}, lookup).own) broken.push_back(std::move(entry));
    }
    return broken;
}

LinuxLeftovers readLinuxLeftovers(const LinuxAppRoots& roots) {
    LinuxLeftovers found;
    for (const auto& name : sortedVisibleNames(roots.flatpakData())) {
        const std::string path = appendPath(roots.flatpakData(), name);
        if (isFolder(path) && flatpakDataVerdict(name, {}, roots).own) found.flatpakData.push_back(path);
    }
    const ProgramLookup lookup(roots);
    found.brokenEntries = brokenEntriesIn(roots.userApplications(), lookup);
    found.brokenAutostartEntries = brokenEntriesIn(roots.autostart(), lookup);
    if (!roots.snapMounts.empty() && isFolder(roots.snapMounts)) {
        for (const auto& name : sortedVisibleNames(roots.snapData())) {
            const std::string path = appendPath(roots.snapData(), name);
            if (isFolder(path) && !linkStatus(appendPath(roots.snapMounts, name))) found.snapData.push_back(path);
        }
    }
    return found;
}

namespace {

// An AppStream catalog of a whole remote; anything larger is not one.
constexpr std::size_t maxCatalogBytes = std::size_t{256} << 20;

// XML text with its five named entities undone and its outer blanks trimmed.
std::string xmlText(std::string_view text) {
    constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    for (std::size_t at = 0; at < text.size();) {
        const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                         [&](const auto& e) { return text.substr(at).starts_with(e.first); });
        if (entity != std::end(entities)) {
            decoded += entity->second;
            at += entity->first.size();
        } else {
            decoded += text[at++];
        }
    }
    const auto start = decoded.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return decoded.substr(start, decoded.find_last_not_of(" \t\r\n") - start + 1);
}

// The <name> elements of one <component>, by language ("" untranslated),
// leaving out those of its <developer>.
std::map<std::string, std::string> componentNames(std::string_view component) {
    std::map<std::string, std::string> names;
    for (std::size_t at = component.find("<name"); at != std::string_view::npos;
         at = component.find("<name", at + 1)) {
        const std::size_t nameEnd = at + std::string_view("<name").size();
        if (nameEnd >= component.size() || (component[nameEnd] != '>' && component[nameEnd] != ' ' &&
                                            component[nameEnd] != '\t' && component[nameEnd] != '\n'))
            continue;  // <name_variant_suffix> and the like
        const auto developer = component.rfind("<developer", at);
        if (developer != std::string_view::npos) {
            const auto closed = component.rfind("</developer>", at);
            if (closed == std::string_view::npos || closed < developer) continue;
        }
        const auto tagEnd = component.find('>', nameEnd);
        if (tagEnd == std::string_view::npos || component[tagEnd - 1] == '/') continue;
        const auto close = component.find("</name>", tagEnd);
        if (close == std::string_view::npos) break;
        const std::string language =
            attributeValue(" " + std::string(component.substr(nameEnd, tagEnd - nameEnd)), "xml:lang")
                .value_or("");
        std::string name = xmlText(component.substr(tagEnd + 1, close - tagEnd - 1));
        if (!name.empty()) names.try_emplace(language, std::move(name));
    }
    return names;
}

// The desktop entry named after `identifier` directly inside `folder`, when
// one can be read whole and names something.
std::optional<std::string> entryName(const std::string& folder, const std::string& identifier) {
    const auto content = readText(appendPath(folder, identifier + ".desktop"));
    if (!content) return std::nullopt;
    auto name = DesktopEntryKeys::parse(*content).localized("Name");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> appstreamName(std::string_view xml, std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    for (const std::string& id : {std::string(identifier), std::string(identifier) + ".desktop"}) {
        const std::string element = "<id>" + id + "</id>";
        for (auto at = xml.find(element); at != std::string_view::npos; at = xml.find(element, at + 1)) {
            // Its own component: the last one opened before it, not closed since.
            const auto start = xml.rfind("<component", at);
            if (start == std::string_view::npos) continue;
            const auto closedBefore = xml.rfind("</component>", at);
            if (closedBefore != std::string_view::npos && closedBefore > start) continue;
            const auto end = std::min(xml.find("</component>", at), xml.size());
            auto names = componentNames(xml.substr(start, end - start));
            for (const char* language : {"pt_BR", "pt", ""}) {
                if (auto found = names.find(language); found != names.end()) return std::move(found->second);
            }
        }
    }
    return std::nullopt;
}

std::map<std::string, std::string> leftFlatpakNames(const std::vector<std::string>& identifiers,
                                                    const LinuxAppRoots& roots) {
    std::map<std::string, std::string> names;
    std::vector<std::string> unnamed;
    const auto installations = roots.flatpakInstallations();
    for (const auto& identifier : identifiers) {
        if (!isValidFlatpakName(identifier)) continue;
        std::optional<std::string> name;
        for (const auto& installation : installations) {
            if ((name = entryName(appendPath(installation.path, "exports/share/applications"), identifier)))
                break;
        }
        if (!name) name = entryName(roots.userApplications(), identifier);
        if (name) {
            names.emplace(identifier, std::move(*name));
        } else {
            unnamed.push_back(identifier);
        }
    }
    for (const auto& installation : installations) {
        if (unnamed.empty()) break;
        const std::string appstream = appendPath(installation.path, "appstream");
        for (const auto& remote : sortedVisibleNames(appstream)) {
            for (const auto& arch : sortedVisibleNames(appendPath(appstream, remote))) {
                const auto xml = readRegularFile(
                    appendPath(appendPath(appendPath(appstream, remote), arch), "active/appstream.xml"),
                    maxCatalogBytes);
                if (!xml) continue;
                std::erase_if(unnamed, [&](const std::string& identifier) {
                    auto name = appstreamName(*xml, identifier);
                    if (name) names.emplace(identifier, std::move(*name));
                    return name.has_value();
                });
            }
        }
    }
    return names;
}

}  // namespace tidvane::platform
