#pragma once

// Where a user's apps and their remains lie on a Linux desktop: the home's
// folders for launchers, icons, autostart entries, AppImages and unpacked
// apps, the Flatpak installations and ~/.var/app, the snaps.

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/flatpak_installations.h"

namespace tidvane::platform {

struct MountEntry;

// Whether the volume an installation at `path` (absolute, standardized) lies
// on is mounted now, by the mount table alone. An installation on removable
// storage (a StorageType of sdcard, mmc, harddisk or network, or a folder
// under /media, /run/media or /mnt) counts only on a mount of its own: the
// folder a disk would be mounted on, left on the system's disk or on a
// folder of volumes, holds no installation but an empty place.
bool flatpakVolumeMounted(const std::string& path, std::string_view storageType,
                          const std::vector<MountEntry>& mounts);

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

}  // namespace tidvane::platform
