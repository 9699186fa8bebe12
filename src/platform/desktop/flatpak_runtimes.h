#pragma once

// The Flatpak runtimes an installation holds that no installed app needs.
// Reads block on the disk; no state; any thread.

#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/app_roots.h"

namespace tidvane::platform {

// A runtime deployed in one installation (runtime/<id>/<arch>/<branch>).
struct FlatpakRuntime {
    std::string ref{};         // runtime/<id>/<arch>/<branch>
    std::string deployment{};  // <installation>/runtime/<id>/<arch>/<branch>
    // "<id> <branch>", as the user reads it.
    std::string displayName() const;
    bool operator==(const FlatpakRuntime&) const = default;
};

// The runtimes of `installation` that `flatpak uninstall --unused` may take,
// judged as narrowly as can be: a runtime stays used when an app of any of
// roots' installations names it as its runtime or SDK, when a used runtime's
// own metadata names it, when it extends a used runtime or an installed app
// (an id below theirs, such as .Locale or .Debug, or its ExtensionOf names
// anything but an unused runtime), when it is a freedesktop extension (GL
// drivers, codecs) while any app is installed, when the installation pins it,
// and whenever its metadata cannot be read. In ref order.
std::vector<FlatpakRuntime> unusedFlatpakRuntimes(const FlatpakInstallation& installation,
                                                  const LinuxAppRoots& roots);
// The same for each of roots' installations, from one read of them all.
std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> unusedFlatpakRuntimesOfEach(
    const LinuxAppRoots& roots);

}  // namespace tidvane::platform
