#pragma once

// The uninstaller's and leftovers' rows for the apps of a Linux desktop
// (platform/desktop/linux_applications.h): what to measure, and the records built
// from the measurements. Pure apart from the access dates it reads; blocks on
// the disk only for those. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/application_items.h"
#include "model/storage_finding.h"
#include "platform/desktop/linux_applications.h"

namespace tidvane::linux_app_scan {

using Measure = std::function<StorageMeasurement(const std::string& path)>;

// Every path the rows below measure, for one read of them all.
std::vector<std::string> measurementTargets(const platform::LinuxApplications& apps,
                                            const platform::LinuxAppRoots& roots);

// One row per app, in the order found (Flatpak, AppImages, home programs).
// Related files: a Flatpak's ~/.var/app/<id> (data) and its cache/ (caches);
// an AppImage's or a program's whole footprint: every desktop entry and
// autostart entry that starts it and the icons only they name. A home
// program's row is its app folder, measured whole, where the folder holds
// this one program, else the program file alone.
// Files known to be empty are left out; everything starts selected, but for
// a Flatpak's data while a configured installation cannot be read: shown
// with that caution, never selected.
std::vector<InstalledApp> installedApps(const platform::LinuxApplications& apps,
                                        const platform::LinuxAppRoots& roots, const Measure& measure);

// Every path the leftover groups below measure.
std::vector<std::string> measurementTargets(const platform::LinuxLeftovers& leftovers);

// One group per leftover, none selected: a Flatpak app's data folder, a
// snap's data folder (each only above 256 KiB when measured whole, as the
// other leftovers), a desktop entry or an autostart entry of a program that
// is gone. A Flatpak app's group is titled with the name left of it
// (platform::leftFlatpakNames), else with its whole id.
std::vector<OrphanedLeftoverGroup> leftoverGroups(const platform::LinuxLeftovers& leftovers,
                                                  const platform::LinuxAppRoots& roots,
                                                  const Measure& measure);

// The one listed app a dropped file stands for: an AppImage, a Flatpak
// deployment, a home program's app folder, or a desktop entry that names a
// Flatpak app (X-Flatpak, as the entries Flatpak exports do) or starts a
// listed AppImage or home program.
// Nothing for any other file.
std::optional<platform::LinuxApplications> droppedApp(const std::string& path, const platform::LinuxApplications& all);

// What an app whose AppImage or desktop entry lies in the Trash left: for an
// AppImage that was at `originalPath`, while nothing is there again, the
// entries and autostart entries that start it and their icons; for a
// desktop entry, what that launcher alone put in place
// (platform::launcherOwnFiles), never the program it starts, or, for a
// Flatpak app no longer installed, its ~/.var/app folder
// (platform::flatpakDataVerdict). Nothing when nothing remains.
struct TrashedApp {
    std::string name{};
    std::string identifier{};
    std::vector<std::string> remains{};
};
std::optional<TrashedApp> trashedApp(const std::string& trashedPath, const std::string& originalPath,
                                     const platform::LinuxAppRoots& roots);

// Whether a file of the Trash may be one: an AppImage or a desktop entry.
bool mayBeTrashedApp(const std::string& path);

// The label a related file shows for where it lies.
inline constexpr std::string_view flatpakDataLocation = "Dados (~/.var/app)";
inline constexpr std::string_view flatpakCacheLocation = "Cache (~/.var/app)";
inline constexpr std::string_view desktopEntryLocation = "Atalho do menu";
inline constexpr std::string_view iconLocation = "Ícone";
inline constexpr std::string_view autostartLocation = "Início automático";
inline constexpr std::string_view snapDataLocation = "Dados (~/snap)";
inline constexpr std::string_view trashedRemainLocation = "Restos do aplicativo";

}  // namespace tidvane::linux_app_scan
