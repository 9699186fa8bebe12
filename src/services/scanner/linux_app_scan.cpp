/*
 * Turns what the platform layer found out about installed Linux programs and their leftovers into
 * the rows of the cleaning screens, and matches a dropped or trashed path to the program it
 * belongs to. Sizes come through the Measure callback: each measurementTargets overload lists the
 * paths that its row builder, installedApps or leftoverGroups, asks for, so a condition changed in
 * one must change in the other. Rows for installed apps offer their remains already ticked unless
 * a Flatpak installation is unreachable, while leftover rows start unticked. droppedApp narrows a
 * full inventory to one program, and trashedApp works out what a trashed launcher or AppImage
 * leaves behind.
 */
#include "services/scanner/linux_app_scan.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/desktop/app_item_rules.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/large_file_walk.h"

namespace tidvane::linux_app_scan {
namespace {

using platform::appendPath;

constexpr std::string_view unknownVersion = "desconhecida";
// A leftover folder of this size or less, measured whole, is not worth a row.
constexpr std::int64_t smallLeftoverBytes = 262'144;

// Uses lstat, so a link to a folder is not a folder here. A Flatpak data or cache folder that is a
// link therefore gets no row of its own.
bool isFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string flatpakDataFolder(const platform::LinuxAppRoots& roots, const std::string& identifier) {
    return appendPath(roots.flatpakData(), identifier);
}

// Every file starts out ticked and without a caution. A caller that must not choose for the user
// has to clear isSelected itself, as leftoverGroups does, and installedApps when an installation
// is unreachable.
AppRelatedFile related(std::string path, std::string_view location, LeftoverKind kind,
                       const StorageMeasurement& size) {
    return AppRelatedFile{
        .id = platform::Uuid(),
        .url = std::move(path),
        .locationType = std::string(location),
        .kind = kind,
        .caution = std::nullopt,
        .sizeBytes = size.allocatedBytes,
        .sizeIsComplete = size.complete,
        .sizeIssues = size.issues,
        .isSelected = true,
    };
}

// Known to be empty: nothing to offer.
bool worthListing(const StorageMeasurement& size) { return !size.complete || size.allocatedBytes > 0; }

void addFile(std::vector<AppRelatedFile>& files, std::string path, std::string_view location, LeftoverKind kind,
             const Measure& measure) {
    const StorageMeasurement size = measure(path);
    // A path whose measurement is incomplete is listed even at 0 bytes, because the real size may
    // be larger.
    if (worthListing(size)) files.push_back(related(std::move(path), location, kind, size));
}

// The data folder and its cache, measured apart. The data row is the whole
// folder (removing it takes the cache too), shown with the bytes only it
// frees, so the two rows never count the cache twice.
void addFlatpakData(std::vector<AppRelatedFile>& files, const std::string& folder, const Measure& measure) {
    if (!isFolder(folder)) return;
    const std::string cacheFolder = appendPath(folder, "cache");
    StorageMeasurement whole = measure(folder);
    if (isFolder(cacheFolder)) {
        const StorageMeasurement cache = measure(cacheFolder);
        // A folder of 900 MB with a 600 MB cache shows 300 MB for data and 600 MB for the cache.
        // The two are measured one after the other, so a cache that grew in between could exceed
        // the whole; the floor keeps the result from going negative.
        whole.allocatedBytes = std::max<std::int64_t>(0, whole.allocatedBytes - cache.allocatedBytes);
        // The difference is only as exact as both of its parts, so an incomplete cache measurement
        // makes the data size incomplete too.
        if (whole.complete && !cache.complete) whole.complete = false;
        if (worthListing(cache)) files.push_back(related(cacheFolder, flatpakCacheLocation, LeftoverKind::caches, cache));
    }
    // When the cache was listed, the data row is added even if nothing but the cache takes space,
    // so removing the whole folder stays on offer. This reads files as "the cache row was added",
    // which holds only because the list is still empty when installedApps calls this function
    // first.
    if (worthListing(whole) || !files.empty()) {
        files.insert(files.begin(), related(folder, flatpakDataLocation, LeftoverKind::data, whole));
    }
}

InstalledApp appRow(std::string path, std::string name, std::string identifier, std::string version,
                    const StorageMeasurement& size, std::optional<platform::Date> lastUsed,
                    std::vector<AppRelatedFile> files) {
    // Largest remains first; those of equal size keep the order in which the caller added them.
    // This also overrides the data-before-cache order of addFlatpakData when the cache is larger.
    std::stable_sort(files.begin(), files.end(),
                     [](const AppRelatedFile& a, const AppRelatedFile& b) { return a.sizeBytes > b.sizeBytes; });
    return InstalledApp{
        .id = platform::Uuid(),
        .bundleURL = std::move(path),
        .name = std::move(name),
        .bundleIdentifier = std::move(identifier),
        .version = std::move(version),
        .appSizeBytes = size.allocatedBytes,
        .sizeIsComplete = size.complete,
        .sizeIssues = size.issues,
        .lastUsedDate = lastUsed,
        .relatedFiles = std::move(files),
        .isSelected = false,
    };
}

std::string versionOf(const platform::DesktopEntryFile& entry) {
    const auto version = entry.keys.value("X-AppImage-Version");
    return version && !version->empty() ? *version : std::string(unknownVersion);
}

}  // namespace

// Lists the paths installedApps will measure, under the same conditions and without measuring
// anything. An app's starters, data and cache are included only where that function would offer
// them.
std::vector<std::string> measurementTargets(const platform::LinuxApplications& apps,
                                            const platform::LinuxAppRoots& roots) {
    std::vector<std::string> targets;
    const bool unreachable = !apps.unreachableFlatpaks.empty();
    for (const auto& app : apps.flatpaks) {
        targets.push_back(app.deployment);
        // While some installation is unreachable, the remains are shown whether or not another
        // copy is known, so the check for copies applies only when all of them can be reached.
        if (!unreachable && platform::otherFlatpakCopyExists(app, roots)) continue;
        if (const auto starters = apps.flatpakStarters.find(app.identifier); starters != apps.flatpakStarters.end()) {
            for (const auto* paths : {&starters->second.entries, &starters->second.autostartEntries})
                targets.insert(targets.end(), paths->begin(), paths->end());
        }
        const std::string data = flatpakDataFolder(roots, app.identifier);
        // The starter entries are already in the list at this point, so an app without a data
        // folder loses only the data and cache targets.
        if (!isFolder(data)) continue;
        targets.push_back(data);
        // The cache is measured on its own as well as within the data folder, because
        // addFlatpakData subtracts one from the other.
        if (const std::string cache = appendPath(data, "cache"); isFolder(cache)) targets.push_back(cache);
    }
    const auto addFootprint = [&](const std::vector<std::string>& others,
                                  const std::vector<std::string>& icons,
                                  const std::vector<std::string>& autostart) {
        for (const auto* paths : {&others, &icons, &autostart})
            targets.insert(targets.end(), paths->begin(), paths->end());
    };
    for (const auto& app : apps.appImages) {
        targets.push_back(app.path);
        if (app.desktopEntry) targets.push_back(app.desktopEntry->path);
        addFootprint(app.otherEntries, app.icons, app.autostartEntries);
    }
    for (const auto& app : apps.homePrograms) {
        targets.push_back(app.app());
        targets.push_back(app.desktopEntry.path);
        addFootprint(app.otherEntries, app.icons, app.autostartEntries);
    }
    return targets;
}

// Builds the rows in a fixed order: Flatpaks, AppImages, then programs kept in the home folder.
// The app's own size and the sizes of its remains are separate figures; the remains are not added
// to appSizeBytes.
std::vector<InstalledApp> installedApps(const platform::LinuxApplications& apps,
                                        const platform::LinuxAppRoots& roots, const Measure& measure) {
    std::vector<InstalledApp> rows;
    const bool unreachable = !apps.unreachableFlatpaks.empty();
    for (const auto& app : apps.flatpaks) {
        const std::string data = flatpakDataFolder(roots, app.identifier);
        std::vector<AppRelatedFile> files;
        // What the id leaves in the home: its data and the user's entries
        // that start it, which start nothing once it is gone.
        const auto addRemains = [&] {
            // Has to come before the starter entries are added, since addFlatpakData expects an
            // empty list.
            addFlatpakData(files, data, measure);
            if (const auto starters = apps.flatpakStarters.find(app.identifier);
                starters != apps.flatpakStarters.end()) {
                for (const auto& entry : starters->second.entries)
                    addFile(files, entry, desktopEntryLocation, LeftoverKind::app, measure);
                for (const auto& entry : starters->second.autostartEntries)
                    addFile(files, entry, autostartLocation, LeftoverKind::startup, measure);
            }
        };
        if (unreachable) {
            // An installation that is not there now may hold another copy:
            // what the id leaves is shown, never chosen for the user.
            addRemains();
            // Clears the ticks that related() sets by default and gives the reason on each row.
            // The remains of every Flatpak are treated this way as soon as one installation is
            // unreachable, because any of them might have a copy there.
            for (auto& file : files) {
                file.isSelected = false;
                file.caution = LeftoverCaution::installationUnreachable;
            }
        } else if (!platform::otherFlatpakCopyExists(app, roots)) {
            // What the id leaves stays with a copy or a branch that stays installed.
            addRemains();
        }
        std::string version = app.version;
        if (version.empty()) version = platform::lastPathComponent(app.ref);  // the branch
        // The date of last use is the access time of the app's data folder, not of its deployment.
        // An app that has no such folder gets no date.
        rows.push_back(appRow(app.deployment, app.name, app.identifier, std::move(version),
                              measure(app.deployment), LargeFileWalk::lastAccessDate(data),
                              std::move(files)));
    }
    // Everything that starts the app goes with it, ticked as the app is:
    // a launcher or autostart entry left behind starts nothing.
    const auto addFootprint = [&](std::vector<AppRelatedFile>& files, const std::vector<std::string>& others,
                                  const std::vector<std::string>& icons,
                                  const std::vector<std::string>& autostart) {
        for (const auto& entry : others)
            addFile(files, entry, desktopEntryLocation, LeftoverKind::app, measure);
        for (const auto& icon : icons) addFile(files, icon, iconLocation, LeftoverKind::app, measure);
        for (const auto& entry : autostart)
            addFile(files, entry, autostartLocation, LeftoverKind::startup, measure);
    };
    // An AppImage need not have a launcher. Without one, the version reads "desconhecida" and only
    // the other entries, icons and autostart entries can appear as remains.
    for (const auto& app : apps.appImages) {
        std::vector<AppRelatedFile> files;
        if (app.desktopEntry)
            addFile(files, app.desktopEntry->path, desktopEntryLocation, LeftoverKind::app, measure);
        addFootprint(files, app.otherEntries, app.icons, app.autostartEntries);
        rows.push_back(appRow(app.path, app.name, app.identifier,
                              app.desktopEntry ? versionOf(*app.desktopEntry) : std::string(unknownVersion),
                              measure(app.path), LargeFileWalk::lastAccessDate(app.path), std::move(files)));
    }
    for (const auto& app : apps.homePrograms) {
        std::vector<AppRelatedFile> files;
        addFile(files, app.desktopEntry.path, desktopEntryLocation, LeftoverKind::app, measure);
        addFootprint(files, app.otherEntries, app.icons, app.autostartEntries);
        auto name = app.desktopEntry.keys.localized("Name");
        // The row stands for app.app(), which is what gets measured, while the date of last use
        // comes from app.program, the file that is run. The two must not be swapped, since
        // droppedApp also tells them apart.
        rows.push_back(appRow(app.app(),
                              name && !name->empty() ? *name : platform::lastPathComponent(app.app()),
                              app.desktopEntry.identifier, std::string(unknownVersion), measure(app.app()),
                              LargeFileWalk::lastAccessDate(app.program), std::move(files)));
    }
    return rows;
}

// Covers every path that leftoverGroups measures. Small folders cannot be left out here, because
// whether one is small is known only after it has been measured.
std::vector<std::string> measurementTargets(const platform::LinuxLeftovers& leftovers) {
    std::vector<std::string> targets = leftovers.flatpakData;
    targets.insert(targets.end(), leftovers.snapData.begin(), leftovers.snapData.end());
    for (const auto* entries : {&leftovers.brokenEntries, &leftovers.brokenAutostartEntries}) {
        for (const auto& entry : *entries) targets.push_back(entry.path);
    }
    return targets;
}

// Makes one group for each leftover path, so every group holds exactly one file. Both the group
// and its file start unticked: the program is no longer there to confirm whose they are, and the
// choice is left to the user.
std::vector<OrphanedLeftoverGroup> leftoverGroups(const platform::LinuxLeftovers& leftovers,
                                                  const platform::LinuxAppRoots& roots,
                                                  const Measure& measure) {
    std::vector<OrphanedLeftoverGroup> groups;
    const auto add = [&](const std::string& hint, std::string name, std::string path, std::string_view location,
                         LeftoverKind kind, bool dropSmall) {
        const StorageMeasurement size = measure(path);
        // Data folders need more than 262,144 bytes to get a row: exactly that size is dropped and
        // one byte more is kept. Broken entries are small by nature, so for them only 0 bytes is
        // dropped. An incomplete measurement is kept in both cases, since its size is only what
        // could be read.
        if (size.complete && size.allocatedBytes <= (dropSmall ? smallLeftoverBytes : 0)) return;
        AppRelatedFile file = related(std::move(path), location, kind, size);
        file.isSelected = false;
        groups.push_back(OrphanedLeftoverGroup{.id = platform::Uuid(),
                                               .inferredAppName = std::move(name),
                                               .identifierHint = hint,
                                               .files = {std::move(file)},
                                               .isSelected = false});
    };
    // A Flatpak id's last piece is no name ("hgl" of com.heroicgameslauncher.hgl):
    // the name it was known by where one is left, else the whole id.
    std::vector<std::string> flatpakIds;
    for (const auto& folder : leftovers.flatpakData)
        flatpakIds.push_back(platform::lastPathComponent(folder));
    // Looks up the names of all the ids in one call before any row is made; an id missing from the
    // result is shown as it is.
    const auto flatpakNames = platform::leftFlatpakNames(flatpakIds, roots);
    for (const auto& folder : leftovers.flatpakData) {
        const std::string id = platform::lastPathComponent(folder);
        const auto named = flatpakNames.find(id);
        add(id, named == flatpakNames.end() ? id : named->second, folder, flatpakDataLocation,
            LeftoverKind::data, true);
    }
    for (const auto& folder : leftovers.snapData) {
        const std::string name = platform::lastPathComponent(folder);
        // The folder's name serves as both the title and the identifier hint, as no other name is
        // looked up for Snap data.
        add(name, name, folder, snapDataLocation, LeftoverKind::data, true);
    }
    const auto addEntries = [&](const std::vector<platform::DesktopEntryFile>& entries, std::string_view location,
                                LeftoverKind kind) {
        for (const auto& entry : entries) {
            auto name = entry.keys.localized("Name");
            // An entry without a usable Name falls back to a readable form of its identifier,
            // while the hint keeps the identifier unchanged.
            add(entry.identifier,
                name && !name->empty() ? *name : DiskScannerService::prettifyIdentifier(entry.identifier),
                entry.path, location, kind, false);
        }
    };
    addEntries(leftovers.brokenEntries, desktopEntryLocation, LeftoverKind::app);
    addEntries(leftovers.brokenAutostartEntries, autostartLocation, LeftoverKind::startup);
    return groups;
}

namespace {

// Gives nothing for a file whose name is not that of a desktop entry, before reading it, or that
// cannot be read within the 1 MiB limit. A result therefore also means that desktopFileIdentifier
// has a value for this path, which trashedApp relies on when it dereferences it.
std::optional<platform::DesktopEntryKeys> readEntry(const std::string& path) {
    if (!platform::desktopFileIdentifier(platform::lastPathComponent(path))) return std::nullopt;
    const auto content = platform::readRegularFile(path, 1 << 20);
    if (!content) return std::nullopt;
    return platform::DesktopEntryKeys::parse(*content);
}

// Decides by the first 16 bytes and not by the file's extension, so a renamed AppImage is still
// recognised.
bool isAppImage(const std::string& path) {
    const platform::FileRead header = platform::readRegularFilePrefix(path, 16, false);
    return header && platform::hasAppImageMagic(header.content);
}

std::string entryName(const platform::DesktopEntryKeys& keys, const std::string& fallback) {
    const auto name = keys.localized("Name");
    return name && !name->empty() ? *name : fallback;
}

}  // namespace

// Accepts the program itself or a launcher that starts it, and returns an inventory holding just
// that one program, so it can go through the same functions as the full one. Nothing is returned
// when the path matches no known program.
std::optional<platform::LinuxApplications> droppedApp(const std::string& path, const platform::LinuxApplications& all) {
    const std::string dropped = platform::standardizePath(path);
    std::optional<std::string> flatpakId;
    std::string program = dropped;
    if (const auto keys = readEntry(dropped)) {
        flatpakId = keys->value("X-Flatpak");
        const auto exec = keys->value("Exec");
        // For a launcher, the program to look for is the one its Exec line starts. Without an Exec
        // line it becomes empty, and then only a Flatpak can still match.
        program = exec ? platform::standardizePath(platform::execProgram(*exec)) : std::string();
    }
    platform::LinuxApplications one;
    for (const auto& app : all.flatpaks) {
        if (app.deployment == dropped || (flatpakId && app.identifier == *flatpakId)) {
            one.flatpaks.push_back(app);
            // Carried over so that installedApps still shows the remains unticked for this single
            // app. Without it, a copy in an unreachable installation would be forgotten.
            one.unreachableFlatpaks = all.unreachableFlatpaks;
            return one;
        }
    }
    if (program.empty()) return std::nullopt;
    for (const auto& app : all.appImages) {
        if (app.path == program) {
            one.appImages.push_back(app);
            return one;
        }
    }
    for (const auto& app : all.homePrograms) {
        // Matches the program a launcher starts, or the app's own path when that was dropped
        // directly; the second test uses the dropped path because the two can differ.
        if (app.program == program || app.app() == dropped) {
            one.homePrograms.push_back(app);
            return one;
        }
    }
    return std::nullopt;
}

// A quick test by name or header that does not look for remains, so a path accepted here can still
// give nothing in trashedApp.
bool mayBeTrashedApp(const std::string& path) {
    return platform::desktopFileIdentifier(platform::lastPathComponent(path)).has_value() || isAppImage(path);
}

// Reads the content from the Trash but reasons about the place the item came from. A launcher and
// an AppImage take separate branches, and either yields a result only if something is left to
// remove.
std::optional<TrashedApp> trashedApp(const std::string& trashedPath, const std::string& originalPath,
                                     const platform::LinuxAppRoots& roots) {
    std::optional<TrashedApp> found;
    if (const auto keys = readEntry(trashedPath)) {
        // The id it had where it was; the Trash may have renamed it.
        const std::string identifier =
            platform::desktopFileIdentifier(platform::lastPathComponent(originalPath))
                .value_or(*platform::desktopFileIdentifier(platform::lastPathComponent(trashedPath)));
        TrashedApp app{.name = entryName(*keys, identifier), .identifier = identifier};
        // Only a value that passes isValidFlatpakName is joined into a path. A launcher with any
        // other value is handled as an ordinary one.
        if (const auto flatpakId = keys->value("X-Flatpak");
            flatpakId && platform::isValidFlatpakName(*flatpakId)) {
            const std::string data = appendPath(roots.flatpakData(), *flatpakId);
            // The folder is offered only when it exists and the verdict says it is the app's own,
            // so trashing a launcher alone does not put forward data that is not.
            if (isFolder(data) && platform::flatpakDataVerdict(*flatpakId, {}, roots).own)
                app.remains.push_back(data);
        } else {
            // A launcher going is no uninstall: the program it started stays
            // where it is, and only what the launcher put in place may go.
            app.remains = platform::launcherOwnFiles(*keys, originalPath, roots);
        }
        if (!app.remains.empty()) found = std::move(app);
    } else if (!originalPath.empty() && isAppImage(trashedPath)) {
        const std::string original = platform::standardizePath(originalPath);
        TrashedApp app{.name = platform::lastPathComponent(original), .identifier = {}};
        // Something at its place again (restored, replaced, a volume not
        // mounted now) is still the program its launchers start.
        const auto mounts = platform::currentMountTable();
        // Needs the current mount table so that a program on a volume that is not mounted is not
        // mistaken for a deleted one. When the program is not gone, the whole result is empty and
        // its launchers are left alone.
        if (!platform::isProgramGone(original, {}, mounts.get())) return std::nullopt;
        const auto starting = platform::entriesStarting(original, roots);
        // Launchers go in first, then icons, then autostart entries. The order matters because the
        // first element is used below to find a name.
        for (const auto& entry : starting.entries) app.remains.push_back(entry.path);
        app.remains.insert(app.remains.end(), starting.icons.begin(), starting.icons.end());
        app.remains.insert(app.remains.end(), starting.autostartEntries.begin(),
                           starting.autostartEntries.end());
        if (!app.remains.empty()) {
            // With a launcher in front, its Name and identifier replace the bare file name. If an
            // icon comes first, readEntry gives nothing, and the app keeps its file name and an
            // empty identifier.
            if (const auto entry = readEntry(app.remains.front())) {
                app.name = entryName(*entry, app.name);
                app.identifier = *platform::desktopFileIdentifier(platform::lastPathComponent(app.remains.front()));
            }
            found = std::move(app);
        }
    }
    return found;
}

}  // namespace tidvane::linux_app_scan
