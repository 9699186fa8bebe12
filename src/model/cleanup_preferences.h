#pragma once

// The two user settings that decide what may be recommended for cleaning: the
// idle days after which a project, simulator or emulator counts as unused, and
// the folders the user asked never to clean, kept in UserDefaults::standard().
// Read from any thread; cached after the first access, so changes made to the
// store by anything else are seen only after a restart. When another store
// takes the standard one's place, the next access reads that store afresh.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane {

class CleanupPreferences {
public:
    CleanupPreferences() = delete;

    // The only idle-day values kept; anything else becomes 30.
    static constexpr std::array<int, 5> idleDayOptions{7, 14, 30, 60, 90};

    static constexpr std::string_view idleDaysKey = "Tidvane.Cleanup.idleDays";
    static constexpr std::string_view excludedPathsKey = "Tidvane.Cleanup.excludedPaths";

    static int idleDays();
    static void setIdleDays(int days);

    // Absolute, standardized folder paths, in stored order.
    static std::vector<std::string> excludedPaths();
    // Keeps absolute entries, standardizes them, drops "/" and every entry
    // inside another, and stores the rest in ascending order.
    static void setExcludedPaths(const std::vector<std::string>& paths);

    // Whether the standardized path is an excluded folder or lies inside one.
    static bool isExcluded(std::string_view path);
    // The first excluded folder that lies strictly inside the standardized
    // path: removing the path whole would take that folder with it.
    static std::optional<std::string> excludedFolderInside(std::string_view path);
};

}  // namespace tidvane
