/*
 * Works out which deployed runtimes and extensions of an installation are no longer needed, and
 * which extensions go along with each. One walk over the installations gathers what the apps name
 * as runtime and SDK, follows what those runtimes name in turn, and collects the extension points
 * of apps and used runtimes. An installation's own runtimes are then filtered against that shared
 * result, since an app in one installation may run on a runtime of another. The filter holds
 * pointers into the walked lists, so these must stay unchanged until it has returned its copies.
 */
#include "platform/desktop/flatpak_runtimes.h"

#include <fnmatch.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_files.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

// Letters, digits, '_', '-' and '.', not starting with '-' or '.': an arch
// or a branch as Flatpak names them.
bool isPlainRefPart(std::string_view part) {
    if (part.empty() || part.front() == '-' || part.front() == '.') return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

// Compares whole dot-separated elements: org.example.App.Locale is below org.example.App, but
// org.example.Apple is not, and neither is org.example.App itself. At least one character must
// follow the dot.
bool below(std::string_view identifier, std::string_view parent) {
    return identifier.size() > parent.size() + 1 && identifier.starts_with(parent) &&
           identifier[parent.size()] == '.';
}

// An [Extension <name>] group of a runtime's or an app's metadata: the
// extensions Flatpak loads into it.
struct ExtensionPoint {
    std::string name;
    std::vector<std::string> versions;
    bool subdirectories = false;
};

// Scans the text for group headers itself, because the names of the extension groups are not known
// beforehand, then reads the keys of each group found through DesktopEntryKeys. ownBranch is the
// branch of the app or runtime that the metadata belongs to.
std::vector<ExtensionPoint> extensionPoints(std::string_view metadata, const std::string& ownBranch) {
    std::vector<ExtensionPoint> points;
    constexpr std::string_view opening = "[Extension ";
    for (std::size_t start = 0; start < metadata.size();) {
        // A last line without a newline ends at the end of the text; start then passes the size
        // and the loop stops.
        const auto end = std::min(metadata.find('\n', start), metadata.size());
        std::string_view line = metadata.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.starts_with(opening) || !line.ends_with(']')) continue;
        ExtensionPoint point{
            .name = std::string(line.substr(opening.size(), line.size() - opening.size() - 1)),
            .versions = {},
            .subdirectories = false};
        const auto keys = DesktopEntryKeys::parse(metadata, line.substr(1, line.size() - 2));
        point.subdirectories = keys.isTrue("subdirectories");
        // Without versions or version, Flatpak looks for the branch of what declares the point.
        const std::string versions =
            keys.value("versions").value_or(keys.value("version").value_or(ownBranch));
        // Empty pieces are dropped, so 1.0;;2.0; gives 1.0 and 2.0. A point left with no version
        // at all matches no extension in loads().
        for (std::size_t at = 0; at < versions.size();) {
            const auto stop = std::min(versions.find(';', at), versions.size());
            if (stop > at) point.versions.push_back(versions.substr(at, stop - at));
            at = stop + 1;
        }
        points.push_back(std::move(point));
    }
    return points;
}

// A used runtime or an installed app, by what it loads.
struct Loader {
    std::string arch;
    std::vector<ExtensionPoint> points;
};

// A runtime as its deployment describes it.
struct DeployedRuntime {
    FlatpakRuntime runtime;
    std::string identifier;
    std::string name;  // <id>/<arch>/<branch>
    std::string arch{};
    std::string branch{};
    // True only when the metadata could be read and its Runtime group names the same id as the
    // folder. Runtimes without it are still walked, so that their use is noticed, but are never
    // offered as unused.
    bool readable = false;
    std::string runtimeOf{};  // what its own metadata names as runtime and SDK
    std::string sdkOf{};
    std::string extensionOf{};  // the ExtensionOf ref; empty for no extension
    std::vector<ExtensionPoint> points{};
};

// Arch, id and branch must all fit. A point org.example.Platform.Locale with version 1.0 takes
// that id at branch 1.0; with subdirectories it also takes org.example.Platform.Locale.de at 1.0.
bool loads(const std::string& arch, const std::vector<ExtensionPoint>& points,
           const DeployedRuntime& extension) {
    if (arch != extension.arch) return false;
    return std::any_of(points.begin(), points.end(), [&](const ExtensionPoint& point) {
        const bool named = extension.identifier == point.name ||
                           (point.subdirectories && below(extension.identifier, point.name));
        return named && std::find(point.versions.begin(), point.versions.end(), extension.branch) !=
                            point.versions.end();
    });
}

// Walks runtime/<id>/<arch>/<branch> and yields one entry per branch folder. Runtimes and
// extensions lie side by side there, so both come back in the same list.
std::vector<DeployedRuntime> deployedRuntimes(const FlatpakInstallation& installation) {
    std::vector<DeployedRuntime> runtimes;
    const std::string root = appendPath(installation.path, "runtime");
    for (const auto& identifier : desktop_files::sortedVisibleNames(root)) {
        if (!isValidFlatpakName(identifier)) continue;
        const std::string idFolder = appendPath(root, identifier);
        for (const auto& arch : desktop_files::sortedVisibleNames(idFolder)) {
            const std::string archFolder = appendPath(idFolder, arch);
            if (!isPlainRefPart(arch) || !desktop_files::isFolder(archFolder)) continue;
            for (const auto& branch : desktop_files::sortedVisibleNames(archFolder)) {
                const std::string deployment = appendPath(archFolder, branch);
                if (!isPlainRefPart(branch) || !desktop_files::isFolder(deployment)) continue;
                const std::string name = identifier + "/" + arch + "/" + branch;
                DeployedRuntime runtime{.runtime = {.ref = "runtime/" + name, .deployment = deployment},
                                        .identifier = identifier,
                                        .name = name,
                                        .arch = arch,
                                        .branch = branch};
                if (const auto metadata = desktop_files::readText(appendPath(deployment, "active/metadata"))) {
                    const auto keys = DesktopEntryKeys::parse(*metadata, "Runtime");
                    // A missing name compares unequal to the folder's id as well, so it also
                    // leaves the runtime unreadable.
                    runtime.readable = keys.value("name") == identifier;
                    runtime.runtimeOf = keys.value("runtime").value_or("");
                    runtime.sdkOf = keys.value("sdk").value_or("");
                    runtime.extensionOf =
                        DesktopEntryKeys::parse(*metadata, "ExtensionOf").value("ref").value_or("");
                    runtime.points = extensionPoints(*metadata, branch);
                }
                runtimes.push_back(std::move(runtime));
            }
        }
    }
    return runtimes;
}

// The ref patterns the installation pins (its repo config's xa.pinned):
// flatpak never takes those as unused.
std::vector<std::string> pinnedRefs(const FlatpakInstallation& installation) {
    // The patterns are returned as written, without empty pieces; unusedIn() matches them against
    // full refs. Without a readable config nothing counts as pinned.
    std::vector<std::string> pins;
    const auto config = desktop_files::readText(appendPath(installation.path, "repo/config"));
    if (!config) return pins;
    const std::string list = DesktopEntryKeys::parse(*config, "core").value("xa.pinned").value_or("");
    for (std::size_t start = 0; start < list.size();) {
        const auto end = std::min(list.find(';', start), list.size());
        if (end > start) pins.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pins;
}

// What the apps of every installation use, from one walk of each.
struct RuntimeUse {
    std::set<std::string> used;  // <id>/<arch>/<branch>
    // The ids of used without arch and branch, for rules that hold whatever the branch.
    std::set<std::string> usedIdentifiers;
    std::set<std::string> appIdentifiers;
    std::vector<std::pair<FlatpakInstallation, std::vector<DeployedRuntime>>> installations;
    // What the used runtimes and the apps load; unknown when the metadata of
    // any of them could not be read, and then no extension is offered.
    std::vector<Loader> loaders;
    // Once false it stays false, and unusedIn() then puts no extension beside any runtime.
    bool loadersKnown = true;
};

// The order matters: apps first, then the chain of runtimes they lead to, and only then the ids
// and loaders, which are derived from the finished set.
RuntimeUse readRuntimeUse(const LinuxAppRoots& roots) {
    RuntimeUse use;
    std::vector<const DeployedRuntime*> everyRuntime;
    for (auto& each : roots.flatpakInstallations()) {
        for (const auto& app : readFlatpakApps(each)) {
            use.appIdentifiers.insert(app.identifier);
            // An app that names no runtime or SDK adds an empty string here. It matches no
            // deployed runtime, and below() rejects it as a parent because no valid id starts with
            // a dot.
            use.used.insert(app.runtime);
            use.used.insert(app.sdk);
            // app/<id>/<arch>/<branch>
            const auto archStart = app.ref.find('/', std::string_view("app/").size()) + 1;
            const auto branchStart = app.ref.find('/', archStart) + 1;
            const auto metadata =
                desktop_files::readText(appendPath(app.deployment, "current/active/metadata"));
            if (!metadata) {
                use.loadersKnown = false;
                continue;
            }
            // For app/org.example.App/x86_64/stable archStart is 20 and branchStart is 27, so the
            // arch is the 6 characters from 20 and the branch is the rest from 27.
            use.loaders.push_back({.arch = app.ref.substr(archStart, branchStart - 1 - archStart),
                                   .points = extensionPoints(*metadata, app.ref.substr(branchStart))});
        }
        auto runtimes = deployedRuntimes(each);
        // The installation is moved away here, so its apps and runtimes must have been read before
        // this point.
        use.installations.emplace_back(std::move(each), std::move(runtimes));
    }
    // A used SDK names its platform, a used platform may name another: follow until nothing is added.
    for (bool grew = true; grew;) {
        // Each pass goes over all installations again, because a name added late may belong to a
        // runtime already passed. It ends because the set only grows, and only by names found in
        // the finite lists walked.
        grew = false;
        for (const auto& [installation, runtimes] : use.installations) {
            for (const auto& runtime : runtimes) {
                if (!use.used.contains(runtime.name)) continue;
                // The insertion stands before the || so that it runs even when grew is already
                // true; the other way round, names would be skipped.
                for (const auto& named : {runtime.runtimeOf, runtime.sdkOf})
                    grew = use.used.insert(named).second || grew;
            }
        }
    }
    for (const auto& name : use.used) use.usedIdentifiers.insert(name.substr(0, name.find('/')));
    for (const auto& [installation, runtimes] : use.installations) {
        for (const auto& runtime : runtimes) {
            if (!use.used.contains(runtime.name)) continue;
            // Its extension points are unknown, so an extension it loads could look as if nobody
            // needed it.
            if (!runtime.readable) use.loadersKnown = false;
            use.loaders.push_back({.arch = runtime.arch, .points = runtime.points});
        }
    }
    return use;
}

// Works in three steps: collect the runtimes that may be listed by themselves, find the extensions
// that belong only to one of those, then build the entries with each such extension beside a
// runtime. Use is judged across all walked installations, but only ownRuntimes can be listed.
std::vector<FlatpakRuntime> unusedIn(const FlatpakInstallation& installation,
                                     const std::vector<DeployedRuntime>& ownRuntimes, const RuntimeUse& use) {
    const auto pins = pinnedRefs(installation);
    const auto pinned = [&](const DeployedRuntime& runtime) {
        return std::any_of(pins.begin(), pins.end(), [&](const std::string& pin) {
            // The pattern must match the whole ref, including runtime/. Without flags a * also
            // crosses slashes, so runtime/org.example.* matches
            // runtime/org.example.Platform/x86_64/1.0.
            return ::fnmatch(pin.c_str(), runtime.runtime.ref.c_str(), 0) == 0;
        });
    };
    const auto isUnusedRuntimeRef = [&](std::string_view ref) {
        // An app ref gives false, and so does a runtime not deployed in this installation; an
        // extension of either is therefore not listed by itself.
        if (!ref.starts_with("runtime/")) return false;
        const std::string name(ref.substr(std::string_view("runtime/").size()));
        return !use.used.contains(name) &&
               std::any_of(ownRuntimes.begin(), ownRuntimes.end(),
                           [&](const DeployedRuntime& own) { return own.name == name; });
    };
    const auto extendsApp = [&](const DeployedRuntime& runtime) {
        // Goes by id alone, across all installations: org.example.App.Locale is kept while
        // org.example.App is installed anywhere, whatever the arch or branch.
        return std::any_of(use.appIdentifiers.begin(), use.appIdentifiers.end(),
                           [&](const std::string& app) { return below(runtime.identifier, app); });
    };
    const auto loadedByUsed = [&](const DeployedRuntime& runtime) {
        return std::any_of(use.loaders.begin(), use.loaders.end(),
                           [&](const Loader& loader) { return loads(loader.arch, loader.points, runtime); });
    };
    std::vector<const DeployedRuntime*> unused;
    for (const auto& runtime : ownRuntimes) {
        if (!runtime.readable || use.used.contains(runtime.name) || loadedByUsed(runtime)) continue;
        // The branch plays no part here: while org.example.Platform is used at 2.0,
        // org.example.Platform.Locale at 1.0 is not listed by itself. It can still appear beside
        // an unused org.example.Platform at 1.0, since onlyFor() does not apply this rule.
        if (extendsApp(runtime) ||
            std::any_of(use.usedIdentifiers.begin(), use.usedIdentifiers.end(),
                        [&](const std::string& used) { return below(runtime.identifier, used); }))
            continue;
        // Extensions below this id stay as long as any app is installed, even one on another
        // runtime. The platform itself is not below its own id, so its unused branches can still
        // be listed.
        if (!use.appIdentifiers.empty() && below(runtime.identifier, "org.freedesktop.Platform")) continue;
        if (!runtime.extensionOf.empty() && !isUnusedRuntimeRef(runtime.extensionOf)) continue;
        if (pinned(runtime)) continue;
        unused.push_back(&runtime);
    }

    // What Flatpak takes with an unused runtime: what only it loads. Anything
    // a used runtime or an app loads as well stays, whatever its id.
    const auto onlyFor = [&](const DeployedRuntime& parent, const DeployedRuntime& extension) {
        if (&parent == &extension || !extension.readable || use.used.contains(extension.name)) return false;
        // A named ExtensionOf decides alone; the parent's extension points count only for an
        // extension that names none.
        const bool related = extension.extensionOf == parent.runtime.ref ||
                             (extension.extensionOf.empty() && loads(parent.arch, parent.points, extension));
        return related && !extendsApp(extension) && !pinned(extension) && !loadedByUsed(extension);
    };
    // Runs parallel to unused: extensionsOf[i] holds the extensions of unused[i].
    std::vector<std::vector<const DeployedRuntime*>> extensionsOf(unused.size());
    std::set<const DeployedRuntime*> besideOne;
    if (use.loadersKnown) {
        for (std::size_t index = 0; index < unused.size(); ++index) {
            for (const auto& candidate : ownRuntimes) {
                if (onlyFor(*unused[index], candidate)) extensionsOf[index].push_back(&candidate);
            }
        }
        // An extension listed by itself moves beside its runtime, unless it
        // has extensions of its own: then it keeps them, as a runtime of its own.
        for (std::size_t index = 0; index < unused.size(); ++index) {
            // Needs the complete extensionsOf, hence a second pass. A runtime that has extensions
            // never enters besideOne, so the entry each moved extension belongs to is sure to be
            // built below.
            for (const auto* extension : extensionsOf[index]) {
                const auto own = std::find(unused.begin(), unused.end(), extension);
                if (own == unused.end() || extensionsOf[own - unused.begin()].empty())
                    besideOne.insert(extension);
            }
        }
    }
    std::vector<FlatpakRuntime> found;
    std::set<const DeployedRuntime*> listed;
    for (std::size_t index = 0; index < unused.size(); ++index) {
        if (besideOne.contains(unused[index])) continue;
        FlatpakRuntime runtime = unused[index]->runtime;
        for (const auto* extension : extensionsOf[index]) {
            // Listed once, beside the first runtime that loads it.
            if (besideOne.contains(extension) && listed.insert(extension).second)
                runtime.extensions.push_back(extension->runtime);
        }
        std::sort(runtime.extensions.begin(), runtime.extensions.end(),
                  [](const auto& a, const auto& b) { return a.ref < b.ref; });
        found.push_back(std::move(runtime));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.ref < b.ref; });
    return found;
}

}  // namespace

// Leaves out the kind and the arch: runtime/org.example.Platform/x86_64/1.0 becomes
// org.example.Platform 1.0, so two arches of one branch read the same.
std::string FlatpakRuntime::displayName() const {
    const auto start = ref.find('/') + 1;
    return ref.substr(start, ref.find('/', start) - start) + " " + ref.substr(ref.rfind('/') + 1);
}

std::vector<FlatpakRuntime> unusedFlatpakRuntimes(const FlatpakInstallation& installation,
                                                  const LinuxAppRoots& roots) {
    const RuntimeUse use = readRuntimeUse(roots);
    // Its own runtimes, from the walk of every installation when it is one of them.
    const auto own = std::find_if(use.installations.begin(), use.installations.end(), [&](const auto& each) {
        return standardizePath(each.first.path) == standardizePath(installation.path);
    });
    // The fallback walk is a temporary that lives only for this statement, which is enough because
    // unusedIn() returns copies.
    return unusedIn(installation, own != use.installations.end() ? own->second : deployedRuntimes(installation), use);
}

std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> unusedFlatpakRuntimesOfEach(
    const LinuxAppRoots& roots) {
    // One walk serves all installations, where calling unusedFlatpakRuntimes() for each would
    // repeat it every time. Installations with nothing unused stay in the result with an empty
    // list.
    const RuntimeUse use = readRuntimeUse(roots);
    std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> found;
    for (const auto& [installation, runtimes] : use.installations) {
        found.emplace_back(installation, unusedIn(installation, runtimes, use));
    }
    return found;
}

bool isFlatpakRuntimeRef(std::string_view ref) {
    constexpr std::string_view kind = "runtime/";
    if (!ref.starts_with(kind)) return false;
    ref.remove_prefix(kind.size());
    const auto archStart = ref.find('/');
    if (archStart == std::string_view::npos) return false;
    const auto branchStart = ref.find('/', archStart + 1);
    if (branchStart == std::string_view::npos) return false;
    // The branch is everything after the third slash of the full ref, and isPlainRefPart() refuses
    // slashes, so a ref with a further part, such as runtime/org.example.Platform/x86_64/1.0/x, is
    // rejected.
    return isValidFlatpakName(ref.substr(0, archStart)) &&
           isPlainRefPart(ref.substr(archStart + 1, branchStart - archStart - 1)) &&
           isPlainRefPart(ref.substr(branchStart + 1));
}

}  // namespace tidvane::platform
