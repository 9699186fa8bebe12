#pragma once

// The caches Linux applications keep outside ~/.cache, offered as the user's
// caches: Flatpak apps' (~/.var/app/<id>/cache), snaps' (~/snap/<name>/common/.cache
// and ~/snap/<name>/<revision>/.cache), the cache folders of Chromium-based
// browsers' profiles and of Electron apps under ~/.config; and the folders of
// JetBrains IDE versions older than the newest of the same product, offered
// for review as old tool versions are; and, per Flatpak installation, the
// runtimes no installed app uses, which only Flatpak itself removes. An
// application that is not installed leaves no trace in the report.

#include <array>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

namespace LinuxApplicationCaches {

struct ElectronApp {
    std::string_view folder;  // under ~/.config, the app's user-data folder
    std::string_view title;
};

inline constexpr std::array<ElectronApp, 6> electronApps{{
    {"discord", "Discord"},
    {"Slack", "Slack"},
    {"obsidian", "Obsidian"},
    {"Signal", "Signal"},
    {"Element", "Element"},
    {"Microsoft/Microsoft Teams", "Microsoft Teams"},
}};

// Where JetBrains IDEs keep one folder per product and version ("IntelliJIdea2024.1").
inline constexpr std::array<std::string_view, 2> jetBrainsRoots{".cache/JetBrains", ".local/share/JetBrains"};

// The folders the catalog lists, for the catalog's listing made ahead.
inline constexpr std::array<std::string_view, 4> listedFolders{".var/app", "snap", ".cache/JetBrains",
                                                               ".local/share/JetBrains"};

}  // namespace LinuxApplicationCaches

void scanLinuxApplicationCaches(IntelligentStorageScanner& scanner);

}  // namespace tidvane
