#pragma once

// The guardian's user-default keys: its settings and its low-space alert state.

#include <string_view>

namespace tidvane::guardian_keys {

inline constexpr std::string_view autoScanOnLaunch = "Tidvane.Guardian.autoScanOnLaunch";
inline constexpr std::string_view monitoring = "Tidvane.Guardian.monitoring";
inline constexpr std::string_view thresholdGB = "Tidvane.Guardian.thresholdGB";
inline constexpr std::string_view autoCleanSafe = "Tidvane.Guardian.autoCleanSafe";
inline constexpr std::string_view autoCleanIdleProjects = "Tidvane.Guardian.autoCleanIdleProjects";
inline constexpr std::string_view menuBarDisk = "Tidvane.Guardian.menuBarDisk";
// When the last low-space notification was posted; removed when space is not low.
inline constexpr std::string_view lastAlert = "Tidvane.Guardian.lastAlert";
// Free bytes at that notification; never removed.
inline constexpr std::string_view lastAlertFree = "Tidvane.Guardian.lastAlertFree";

}  // namespace tidvane::guardian_keys
