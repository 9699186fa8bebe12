/*
 * Resolves the places where a user's apps and Flatpak installations lie and tells which configured
 * installations cannot be read at the moment. The environment and the tool table are read once, in
 * forHome; the other members derive their paths from the stored fields, so a LinuxAppRoots filled
 * by hand gives the same kind of answers. flatpakInstallations joins the user, system and extra
 * installations into one list, and both the export folders and the reachability check start from
 * it. Only unreachableFlatpakInstallations looks at the disk and the mount table, afresh on each
 * call.
 */
#include "platform/desktop/app_roots.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/desktop/desktop_entry.h"
#include "platform/mounts.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "platform/system_tools.h"

namespace tidvane::platform {

LinuxAppRoots LinuxAppRoots::forHome(std::string home) {
    const SystemTools tools = SystemTools::current();
    std::string user;
    // Kept apart from the XDG_DATA_HOME case because only this variable marks the installation as
    // configured. With neither set, `user` stays empty and userFlatpak() falls back to the home.
    auto configuredUser = absoluteEnvironmentPath("FLATPAK_USER_DIR");
    if (configuredUser) {
        user = *configuredUser;
    } else if (auto data = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        user = appendPath(*data, "flatpak");
    }
    auto configuredSystem = absoluteEnvironmentPath("FLATPAK_SYSTEM_DIR");
    // The first data folder is the user's own, read as the home's.
    std::vector<std::string> systemData = dataDirectories();
    // The guard matters: erasing begin() of an empty vector is undefined.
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
        // The standardized path is only the key for duplicates; the stored path stays as given.
        // The first candidate wins with its scope and configured flag, so the order user, system,
        // extra decides.
        if (!candidate.path.empty() && seen.insert(standardizePath(candidate.path)).second)
            installations.push_back(std::move(candidate));
    }
    return installations;
}

bool flatpakVolumeMounted(const std::string& path, std::string_view storageType,
                          const std::vector<MountEntry>& mounts) {
    constexpr std::string_view removableStorage[] = {"sdcard", "mmc", "harddisk", "network"};
    constexpr std::string_view volumeRoots[] = {"/media", "/run/media", "/mnt"};
    if (isOnVolumeNotMounted(path, mounts)) return false;
    // Location alone makes an installation removable, even with an empty storage type.
    const auto root = std::find_if(std::begin(volumeRoots), std::end(volumeRoots),
                                   [&](std::string_view root) { return pathContains(root, path); });
    const bool removable = root != std::end(volumeRoots) ||
                           std::find(std::begin(removableStorage), std::end(removableStorage), storageType) !=
                               std::end(removableStorage);
    if (!removable) return true;
    const MountEntry* holder = mountHolding(mounts, path);
    // With /mnt/usb/flatpak, a holder of / means the disk is absent, while a mount at /mnt/usb
    // counts. Outside the volume folders, as with a network installation in /srv/flatpak, any
    // holder but / is enough.
    if (!holder || holder->mountPoint == "/") return false;
    // A folder of volumes mounted itself (a tmpfs on /media) is no volume.
    return root == std::end(volumeRoots) ||
           (holder->mountPoint != *root && pathContains(*root, holder->mountPoint));
}

std::vector<FlatpakInstallation> LinuxAppRoots::unreachableFlatpakInstallations() const {
    const auto mounts = currentMountTable();
    std::vector<FlatpakInstallation> unreachable;
    for (auto& installation : flatpakInstallations()) {
        // A default location that is missing just means no Flatpak is there, so it must not block
        // verdicts about leftovers.
        if (!installation.configured) continue;
        const std::string path = standardizePath(installation.path);
        struct stat status {};
        // A stat that fails for whatever reason, denied access included, counts as unreachable.
        bool reachable = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (reachable && mounts) {
            reachable = flatpakVolumeMounted(path, installation.storageType, *mounts);
        } else if (reachable) {
            // Without the mount table nothing says the disk is there.
            reachable = installation.storageType.empty();
        }
        if (!reachable) unreachable.push_back(std::move(installation));
    }
    return unreachable;
}

// The folders are named without checking that they exist.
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

// ~/Applications is also one of appImageFolders(), so it can hold both single AppImages and
// unpacked app folders.
std::vector<std::string> LinuxAppRoots::appFolderRoots() const {
    return {appendPath(home, ".local/opt"), appendPath(home, "opt"), appendPath(home, "Applications")};
}

}  // namespace tidvane::platform
