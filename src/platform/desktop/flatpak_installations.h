#pragma once

// Where Flatpak keeps apps: the user's installation, the default system one
// and those /etc/flatpak/installations.d adds, each as the flatpak command
// names it. Reads block on the disk; no state; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

enum class FlatpakScope { user, system };

// One Flatpak installation: where it lies and how the flatpak command names it.
struct FlatpakInstallation {
    std::string path{};
    FlatpakScope scope = FlatpakScope::user;
    // The id of a system installation that installations.d adds; empty for
    // the user's and the default system one.
    std::string id{};
    // Its StorageType (network, mmc, sdcard, harddisk); empty when not given.
    std::string storageType{};
    // Named by installations.d or $FLATPAK_*: it is meant to be there, and
    // may hold any app while it is not.
    bool configured = false;
    bool operator==(const FlatpakInstallation&) const = default;
};

// The option of the flatpak command that names the installation: "--user",
// "--system" or "--installation=<id>".
std::string installationOption(const FlatpakInstallation& installation);

// The system installations the .conf files directly inside `folder` add, in
// file name order: each `[Installation "<id>"]` group with an absolute `Path`,
// with its StorageType, all of them configured.
// A group whose id is no plain name (letters, digits, '_', '-', '.', not
// starting with '-' or '.') is left out.
std::vector<FlatpakInstallation> readFlatpakInstallationsConfig(const std::string& folder);

}  // namespace tidvane::platform
