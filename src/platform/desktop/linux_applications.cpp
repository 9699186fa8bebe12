/*
 * Finds the Flatpak apps, AppImages and programs unpacked in the home that a user can remove, the
 * files that go with each, and what removed apps left behind. The readers take the roots, read the
 * disk afresh and return a value, with nothing kept between calls. Desktop entries tie the parts
 * together: grouped by the program they start, they give an app its name, further launchers,
 * autostart entries and icons. Icons, programs, folders, launchers and Flatpak data are judged by
 * the app_items rules; the functions here gather the candidates and keep what those rules accept.
 */
#include "platform/desktop/linux_applications.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/desktop/app_item_rules.h"
#include "platform/desktop/desktop_files.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/paths.h"

namespace tidvane::platform {
namespace {

std::vector<std::string> pathsOf(const std::vector<DesktopEntryFile>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.path);
    return paths;
}

// The paths of the autostart entries among `autostart` that start `program`.
std::vector<std::string> autostartStarting(const std::string& program,
                                           const std::vector<DesktopEntryFile>& autostart) {
    std::vector<std::string> found;
    for (const auto& entry : autostart) {
        if (entry.program == program) found.push_back(entry.path);
    }
    return found;
}

}  // namespace

// Compares the whole program path as text, so `program` has to be spelled just as the entries' own
// parsed program is. The icons come last because they need the full list of owners, menu and
// autostart entries alike. With no menu entry there is no Icon key to follow and `icons` stays
// empty, even when autostart entries were found.
ProgramEntries entriesStarting(const std::string& program, const LinuxAppRoots& roots) {
    std::vector<DesktopEntryFile> entries = app_items::startingEntries(roots);
    ProgramEntries found;
    for (auto& entry : entries) {
        if (entry.program == program) found.entries.push_back(std::move(entry));
    }
    found.autostartEntries = autostartStarting(program, readDesktopEntries(roots.autostart()));
    if (!found.entries.empty()) {
        // An icon counts as the app's when only its own entries name it, so each entry that starts
        // the program is handed over as an owner; one left out would look like a foreign user of
        // the icon.
        std::vector<std::string> owners = pathsOf(found.entries);
        owners.insert(owners.end(), found.autostartEntries.begin(), found.autostartEntries.end());
        found.icons =
            app_items::iconsOf(found.entries.front().keys, owners, roots, app_items::iconUsers(roots), app_items::ProgramLookup(roots));
    }
    return found;
}

std::vector<std::string> launcherOwnFiles(const DesktopEntryKeys& keys, const std::string& originalPath,
                                          const LinuxAppRoots& roots) {
    // Without the place it was, nothing proves that place empty.
    if (!originalPath.starts_with('/')) return {};
    const std::string original = standardizePath(originalPath);
    // One lookup answers for both the old place and the program, and is passed on to the icon and
    // launcher rules, so they all judge by the same roots.
    const app_items::ProgramLookup lookup(roots);
    const std::string program = entryProgram(keys);
    // Something is there again (the launcher restored, another put there),
    // or its program is still found: what it put in place is still in use.
    if (!lookup.gone(original) || program.empty() || !lookup.gone(program)) return {};
    // No owners are passed: the launcher has already left the user's entries, so an entry that
    // still names the icon is another user of it.
    std::vector<std::string> own = app_items::iconsOf(keys, {}, roots, app_items::iconUsers(roots), lookup);
    // Only a launcher of the menu has a copy in autostart by the same name;
    // one from the desktop or elsewhere shares a name with it by chance.
    if (parentPath(original) != standardizePath(roots.userApplications())) return own;
    const std::string copy = appendPath(roots.autostart(), lastPathComponent(original));
    // Going through the parsed entries instead of testing the path means that a file of that name
    // which does not read as a desktop entry is never listed. At most one entry can match, as the
    // full path is compared.
    for (const auto& entry : readDesktopEntries(roots.autostart())) {
        if (entry.path == copy && app_items::judgeLauncher(entry, {}, lookup).own) own.push_back(copy);
    }
    return own;
}

// Reads the Flatpak apps first, then the desktop entries, icon users and autostart entries once,
// and matches every AppImage and home program against those same lists. AppImages come before home
// programs because the second loop skips each program the first one has claimed.
LinuxApplications readLinuxApplications(const LinuxAppRoots& roots) {
    LinuxApplications found;
    for (const auto& installation : roots.flatpakInstallations()) {
        auto apps = readFlatpakApps(installation);
        found.flatpaks.insert(found.flatpaks.end(), std::make_move_iterator(apps.begin()),
                              std::make_move_iterator(apps.end()));
    }
    if (!found.flatpaks.empty()) found.unreachableFlatpaks = roots.unreachableFlatpakInstallations();

    const std::vector<DesktopEntryFile> entries = app_items::startingEntries(roots);
    const std::vector<app_items::IconUser> users = app_items::iconUsers(roots);
    const app_items::ProgramLookup lookup(roots);
    // The pointers lead into `entries`, which is const and must stay alive and unchanged until the
    // last loop is done. Entries whose program is not an absolute path are left out, since they
    // cannot be matched to a file. Within one program the entries keep their reading order, so
    // front() is the first that starts it.
    std::map<std::string, std::vector<const DesktopEntryFile*>> entriesByProgram;
    for (const auto& entry : entries) {
        if (entry.program.starts_with('/')) entriesByProgram[entry.program].push_back(&entry);
    }
    const std::vector<DesktopEntryFile> autostart = readDesktopEntries(roots.autostart());
    for (const auto* folder : {&entries, &autostart}) {
        for (const auto& entry : *folder) {
            const auto flatpak = entry.keys.isTrue("Hidden") ? std::nullopt : flatpakAppStarted(entry.keys);
            if (!flatpak) continue;
            // The slot is made only once an entry is known to start a Flatpak app, so an id in the
            // map has at least one starter. The id need not be among `flatpaks`.
            auto& starters = found.flatpakStarters[*flatpak];
            (folder == &entries ? starters.entries : starters.autostartEntries).push_back(entry.path);
        }
    }
    // An app's footprint: every entry that starts it and the icons they alone name.
    const auto footprint = [&](const std::vector<const DesktopEntryFile*>& starting,
                               std::vector<std::string>& others, std::vector<std::string>& icons,
                               std::vector<std::string>& autostarts) {
        const std::string& program = starting.front()->program;
        // Starts at the second entry, as the first is stored in the app's desktopEntry. `starting`
        // is never empty here, because a key enters the map together with its first entry.
        for (auto other = starting.begin() + 1; other != starting.end(); ++other)
            others.push_back((*other)->path);
        autostarts = autostartStarting(program, autostart);
        std::vector<std::string> owners = others;
        owners.push_back(starting.front()->path);
        owners.insert(owners.end(), autostarts.begin(), autostarts.end());
        icons = app_items::iconsOf(starting.front()->keys, owners, roots, users, lookup);
    };

    // Serves twice: it keeps a file from being listed again when folders repeat, and it keeps an
    // AppImage out of the home programs below.
    std::set<std::string> appImagePaths;
    for (const auto& folder : roots.appImageFolders()) {
        for (const auto& name : desktop_files::sortedVisibleNames(folder)) {
            const std::string path = appendPath(folder, name);
            // A link is someone's shortcut to a file listed where it lies.
            const FileRead header = readRegularFilePrefix(path, 16, false);
            // The insertion stands last so that only files proven to be AppImages enter the set.
            // Were it first, an ordinary program in one of these folders would be skipped as a
            // home program.
            if (!header || !hasAppImageMagic(header.content) || !appImagePaths.insert(path).second) continue;
            AppImageApp app{.path = path, .identifier = "appimage." + name, .name = desktop_files::fileStem(path)};
            if (const auto starting = entriesByProgram.find(path); starting != entriesByProgram.end()) {
                const DesktopEntryFile& first = *starting->second.front();
                app.identifier = first.identifier;
                // A missing or empty Name leaves the name taken from the file, so the app is never
                // shown with an empty one on the entry's account.
                if (auto entryName = first.keys.localized("Name"); entryName && !entryName->empty())
                    app.name = std::move(*entryName);
                app.desktopEntry = first;
                footprint(starting->second, app.otherEntries, app.icons, app.autostartEntries);
            } else {
                // Without a menu entry there is no Icon key, so only autostart entries can be
                // matched.
                app.autostartEntries = autostartStarting(path, autostart);
            }
            found.appImages.push_back(std::move(app));
        }
    }

    const std::vector<std::string> personal = app_items::personalFolders(roots.home);
    for (const auto& [program, starting] : entriesByProgram) {
        if (appImagePaths.contains(program) || !app_items::judgeProgram(program, roots, personal).own) continue;
        // The dereference relies on each program judgeProgram accepts having an app folder; the
        // two rules must stay in step.
        HomeProgramApp app{
            .program = program, .folder = *app_items::appFolderOf(program, roots), .desktopEntry = *starting.front()};
        const OwnVerdict folder = app_items::judgeAppFolder(app.folder, program, roots, entries, personal);
        app.ownsFolder = folder.own;
        app.folderReason = folder.reason;
        footprint(starting, app.otherEntries, app.icons, app.autostartEntries);
        found.homePrograms.push_back(std::move(app));
    }
    return found;
}

// Passes no owners to judgeLauncher, so an entry is judged by itself. Entries are moved out of a
// temporary list that is not used again.
static std::vector<DesktopEntryFile> brokenEntriesIn(const std::string& folder, const app_items::ProgramLookup& lookup) {
    std::vector<DesktopEntryFile> broken;
    for (auto& entry : readDesktopEntries(folder)) {
        if (app_items::judgeLauncher(entry, {}, lookup).own) broken.push_back(std::move(entry));
    }
    return broken;
}

LinuxLeftovers readLinuxLeftovers(const LinuxAppRoots& roots) {
    LinuxLeftovers found;
    // Read once before the loop, so each data folder is judged against the same set of
    // installations that could not be read.
    const std::vector<FlatpakInstallation> unreachable = roots.unreachableFlatpakInstallations();
    for (const auto& name : desktop_files::sortedVisibleNames(roots.flatpakData())) {
        const std::string path = appendPath(roots.flatpakData(), name);
        if (desktop_files::isFolder(path) && app_items::judgeFlatpakData(name, {}, roots, unreachable).own)
            found.flatpakData.push_back(path);
    }
    const app_items::ProgramLookup lookup(roots);
    found.brokenEntries = brokenEntriesIn(roots.userApplications(), lookup);
    found.brokenAutostartEntries = brokenEntriesIn(roots.autostart(), lookup);
    // Without the mount folder no snap could be found under it, and the data of every one would
    // pass for a leftover.
    if (!roots.snapMounts.empty() && desktop_files::isFolder(roots.snapMounts)) {
        for (const auto& name : desktop_files::sortedVisibleNames(roots.snapData())) {
            const std::string path = appendPath(roots.snapData(), name);
            if (desktop_files::isFolder(path) && !desktop_files::linkStatus(appendPath(roots.snapMounts, name))) found.snapData.push_back(path);
        }
    }
    return found;
}

}  // namespace tidvane::platform
