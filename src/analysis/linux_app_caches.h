#pragma once

// The caches Linux applications keep outside ~/.cache, offered as the user's
// caches: Flatpak apps' (~/.var/app/<id>/cache), snaps' (~/snap/<name>/common/.cache,
// ~/snap/<name>/<revision>/.cache and the Electron caches of the current
// revision's Chromium user-data folders), the cache folders of Chromium-based
// browsers' profiles and of Electron apps under ~/.config, and the log folders
// of a few apps; the folders of JetBrains IDE versions that are neither the
// newest of their IDE (whatever its edition) nor used lately, offered for
// review as old tool versions are; and, per Flatpak installation, the
// runtimes no installed app uses, which only Flatpak itself removes. An
// application that is not installed leaves no trace in the report.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "analysis/main_catalog.h"

namespace tidvane {

namespace LinuxApplicationCaches {

struct ElectronApp {
    std::string_view folder;  // under ~/.config, the app's user-data folder
    std::string_view title;
};

inline constexpr std::array<ElectronApp, 7> electronApps{{
    {"discord", "Discord"},
    {"Slack", "Slack"},
    {"obsidian", "Obsidian"},
    {"Signal", "Signal"},
    {"Element", "Element"},
    {"Microsoft/Microsoft Teams", "Microsoft Teams"},
    {"LM Studio", "LM Studio"},
}};

// Log folders apps keep in the home, rewritten as the app runs.
inline constexpr std::array<CatalogLocation, 3> logFolders{{
    {".zoom/logs", "Zoom · logs"},
    {".config/LM Studio/logs", "LM Studio · logs"},
    {".lmstudio/server-logs", "LM Studio · logs do servidor"},
}};

// Where JetBrains IDEs keep one folder per product and version
// ("IntelliJIdea2024.1"), and what each root holds, so that a version's two
// folders are told apart by their titles.
struct JetBrainsRoot {
    std::string_view path;
    std::string_view holds;
};
inline constexpr std::array<JetBrainsRoot, 2> jetBrainsRoots{{
    {".cache/JetBrains", "cache"},
    {".local/share/JetBrains", "plugins e dados"},
}};

// Products that are editions of one IDE: the first is judged as the second,
// so the newest version of either is the IDE's current one (of two editions
// at that version, the one used last).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> jetBrainsEditions{{
    {"IdeaIC", "IntelliJIdea"},
    {"PyCharmCE", "PyCharm"},
    {"PyCharmEdu", "PyCharm"},
}};

// An older version of an IDE still used lately stays: only one untouched
// for this many days is offered.
inline constexpr std::int64_t jetBrainsIdleDays = 90;

// The folders the catalog lists, for the catalog's listing made ahead.
inline constexpr std::array<std::string_view, 4> listedFolders{".var/app", "snap", ".cache/JetBrains",
                                                               ".local/share/JetBrains"};

}  // namespace LinuxApplicationCaches

void scanLinuxApplicationCaches(IntelligentStorageScanner& scanner);

}  // namespace tidvane
