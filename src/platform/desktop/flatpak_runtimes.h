#pragma once

// The Flatpak runtimes an installation holds that no installed app needs.
// Reads block on the disk; no state; any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/app_roots.h"

namespace tidvane::platform {

// A runtime deployed in one installation (runtime/<id>/<arch>/<branch>).
struct FlatpakRuntime {
    std::string ref{};         // runtime/<id>/<arch>/<branch>
    std::string deployment{};  // <installation>/runtime/<id>/<arch>/<branch>
    // Of an unused runtime: the extensions of its own installation (GL
    // drivers, codecs, .Locale, .Debug) that only it can load, in ref order.
    // They go with it, or Flatpak would leave them behind or take them unnamed.
    std::vector<FlatpakRuntime> extensions{};
    // "<id> <branch>", as the user reads it.
    std::string displayName() const;
    bool operator==(const FlatpakRuntime&) const = default;
};

// The runtimes of `installation` no installed app can need, judged as
// narrowly as can be: a runtime stays used when an app of any of
// roots' installations names it as its runtime or SDK, when a used runtime's
// own metadata names it, when it extends a used runtime or an installed app
// (an id below theirs, such as .Locale or .Debug, or its ExtensionOf names
// anything but an unused runtime), when an extension point of a used runtime
// or an installed app loads it, when it is a freedesktop extension (GL
// drivers, codecs) while any app is installed, when the installation pins it,
// and whenever its metadata cannot be read. In ref order.
//
// Beside each such runtime, its extensions: the runtimes of the installation
// its metadata's [Extension] points load (by id, or below the id where the
// point takes subdirectories, in the point's versions, by default its own
// branch) or whose ExtensionOf names it, unless a used runtime or an
// installed app loads them as well, the installation pins them, or an app
// whose metadata cannot be read might. An extension listed beside a runtime
// is not listed again by itself.
std::vector<FlatpakRuntime> unusedFlatpakRuntimes(const FlatpakInstallation& installation,
                                                  const LinuxAppRoots& roots);
// The same for each of roots' installations, from one read of them all.
std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> unusedFlatpakRuntimesOfEach(
    const LinuxAppRoots& roots);

// Whether `ref` is runtime/<id>/<arch>/<branch> with a Flatpak name as id
// and plain arch and branch (letters, digits, '_', '-', '.', not starting
// with '-' or '.'): no word the flatpak command could take for an option.
bool isFlatpakRuntimeRef(std::string_view ref);

}  // namespace tidvane::platform
