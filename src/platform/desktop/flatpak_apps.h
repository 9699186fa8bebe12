#pragma once

// The Flatpak applications of every installation: each deployment with its
// metadata, its exported desktop entry and its metainfo, and what is known of
// an app once it is gone. Every app is matched by its exact Flatpak id, never
// by a folder's name looking like one. Reads block on the disk; no state; any
// thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/app_roots.h"
#include "platform/desktop/desktop_entry.h"

namespace tidvane::platform {

struct FlatpakApp {
    std::string identifier{};  // org.example.App
    FlatpakInstallation installation{};
    std::string deployment{};  // <installation>/app/<id>, every branch and commit of it
    std::string ref{};         // app/<id>/<arch>/<branch>, the one `current` points at
    std::string commit{};      // the commit that branch's `active` link names: what is deployed now
    std::string name{};        // the exported desktop entry's name, else the identifier
    std::optional<std::string> icon{};  // the exported desktop entry's Icon
    std::string version{};              // the newest release of its metainfo; empty when none
    // The desktop entry the deployment exports, inside the deployment.
    std::optional<std::string> desktopEntry{};
    // What its metadata names as its runtime and its SDK (<id>/<arch>/<branch>); empty when not named.
    std::string runtime{};
    std::string sdk{};
};

// The applications deployed in one installation, in identifier order. A
// folder of `app/` without a current deployment whose metadata names it as
// that application is not one.
std::vector<FlatpakApp> readFlatpakApps(const FlatpakInstallation& installation);

// The application deployed at `deployment` (<installation>/app/<id>) of one
// of roots' installations, read afresh; nothing when the path is no such
// deployment (any other folder, a half-removed one).
std::optional<FlatpakApp> flatpakAppAt(const std::string& deployment, const LinuxAppRoots& roots);

// Whether any installation holds a folder for the application `identifier`,
// deployed or not: a half-removed app still counts as installed, so its
// ~/.var/app data is never taken for a leftover.
bool isFlatpakInstalled(const std::string& identifier, const LinuxAppRoots& roots);

// Whether uninstalling `app` (its ref alone) leaves its id installed: another
// installation holds the id, or its own holds another arch or branch. The
// ~/.var/app data of the id belongs to every copy and stays with them.
bool otherFlatpakCopyExists(const FlatpakApp& app, const LinuxAppRoots& roots);

// Whether `name` is a Flatpak application id: two or more dot-separated
// elements of ASCII letters, digits, '_' and '-', none empty or starting with
// a digit or '-'. Folders of other names are never read as apps.
bool isValidFlatpakName(std::string_view name);

// The Flatpak app a desktop entry starts, when its Exec runs flatpak: the id
// its X-Flatpak key names, else the one "flatpak run" runs (options before
// and after "run" skipped). Nothing for an entry that starts another program
// or names no valid Flatpak id.
std::optional<std::string> flatpakAppStarted(const DesktopEntryKeys& keys);

// The names of Flatpak apps that are no longer installed, from what their
// installations keep after them: a desktop entry of the id that is still
// there (an installation's exports, the user's applications folder), else
// the name the AppStream catalog of an installation's remote gives the id
// (<installation>/appstream/<remote>/<arch>/active/appstream.xml, each read
// once per call: it can be tens of megabytes). Portuguese where one is
// given; ids with no name are left out.
std::map<std::string, std::string> leftFlatpakNames(const std::vector<std::string>& identifiers,
                                                    const LinuxAppRoots& roots);

}  // namespace tidvane::platform
