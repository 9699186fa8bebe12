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

// A runtime as its deployment describes it.
struct DeployedRuntime {
    FlatpakRuntime runtime;
    std::string identifier;
    std::string name;  // <id>/<arch>/<branch>
    bool readable = false;
    std::string runtimeOf{};  // what its own metadata names as runtime and SDK
    std::string sdkOf{};
    std::string extensionOf{};  // the ExtensionOf ref; empty for no extension
};

std::vector<DeployedRuntime> deployedRuntimes(const FlatpakInstallation& installation) {
    std::vector<DeployedRuntime> runtimes;
    const std::string root = appendPath(installation.path, "runtime");
    for (const auto& identifier : desktop_files::sortedVisibleNames(root)) {
        if (!isValidFlatpakName(identifier)) continue;
        const std::string idFolder = appendPath(root, identifier);
        for (const auto& arch : desktop_files::sortedVisibleNames(idFolder)) {
            const std::string archFolder = appendPath(idFolder, arch);
            if (!desktop_files::isFolder(archFolder)) continue;
            for (const auto& branch : desktop_files::sortedVisibleNames(archFolder)) {
                const std::string deployment = appendPath(archFolder, branch);
                if (!desktop_files::isFolder(deployment)) continue;
                const std::string name = identifier + "/" + arch + "/" + branch;
                DeployedRuntime runtime{.runtime = {.ref = "runtime/" + name, .deployment = deployment},
                                        .identifier = identifier,
                                        .name = name};
                if (const auto metadata = desktop_files::readText(appendPath(deployment, "active/metadata"))) {
                    const auto keys = DesktopEntryKeys::parse(*metadata, "Runtime");
                    runtime.readable = keys.value("name") == identifier;
                    runtime.runtimeOf = keys.value("runtime").value_or("");
                    runtime.sdkOf = keys.value("sdk").value_or("");
                    runtime.extensionOf =
                        DesktopEntryKeys::parse(*metadata, "ExtensionOf").value("ref").value_or("");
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

bool below(std::string_view identifier, std::string_view parent) {
    return identifier.size() > parent.size() + 1 && identifier.starts_with(parent) &&
           identifier[parent.size()] == '.';
}

// What the apps of every installation use, from one walk of each.
struct RuntimeUse {
    std::set<std::string> used;  // <id>/<arch>/<branch>
    std::set<std::string> usedIdentifiers;
    std::set<std::string> appIdentifiers;
    std::vector<std::pair<FlatpakInstallation, std::vector<DeployedRuntime>>> installations;
};

RuntimeUse readRuntimeUse(const LinuxAppRoots& roots) {
    RuntimeUse use;
    std::vector<const DeployedRuntime*> everyRuntime;
    for (auto& each : roots.flatpakInstallations()) {
        for (const auto& app : readFlatpakApps(each)) {
            use.appIdentifiers.insert(app.identifier);
            use.used.insert(app.runtime);
            use.used.insert(app.sdk);
        }
        auto runtimes = deployedRuntimes(each);
        use.installations.emplace_back(std::move(each), std::move(runtimes));
    }
    // A used SDK names its platform, a used platform may name another: follow until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [installation, runtimes] : use.installations) {
            for (const auto& runtime : runtimes) {
                if (!use.used.contains(runtime.name)) continue;
                for (const auto& named : {runtime.runtimeOf, runtime.sdkOf})
                    grew = use.used.insert(named).second || grew;
            }
        }
    }
    for (const auto& name : use.used) use.usedIdentifiers.insert(name.substr(0, name.find('/')));
    return use;
}

std::vector<FlatpakRuntime> unusedIn(const FlatpakInstallation& installation,
                                     const std::vector<DeployedRuntime>& ownRuntimes, const RuntimeUse& use) {
    const auto pins = pinnedRefs(installation);
    const auto isUnusedRuntimeRef = [&](std::string_view ref) {
        if (!ref.starts_with("runtime/")) return false;
        const std::string name(ref.substr(std::string_view("runtime/").size()));
        return !use.used.contains(name) &&
               std::any_of(ownRuntimes.begin(), ownRuntimes.end(),
                           [&](const DeployedRuntime& own) { return own.name == name; });
    };
    std::vector<FlatpakRuntime> unused;
    for (const auto& runtime : ownRuntimes) {
        if (!runtime.readable || use.used.contains(runtime.name)) continue;
        const auto extends = [&](const std::set<std::string>& parents) {
            return std::any_of(parents.begin(), parents.end(),
                               [&](const std::string& parent) { return below(runtime.identifier, parent); });
        };
        if (extends(use.usedIdentifiers) || extends(use.appIdentifiers)) continue;
        if (!use.appIdentifiers.empty() && below(runtime.identifier, "org.freedesktop.Platform")) continue;
        if (!runtime.extensionOf.empty() && !isUnusedRuntimeRef(runtime.extensionOf)) continue;
        if (std::any_of(pins.begin(), pins.end(), [&](const std::string& pin) {
                return ::fnmatch(pin.c_str(), runtime.runtime.ref.c_str(), 0) == 0;
            }))
            continue;
        unused.push_back(runtime.runtime);
    }
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a.ref < b.ref; });
    return unused;
}

}  // namespace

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
    return unusedIn(installation, own != use.installations.end() ? own->second : deployedRuntimes(installation), use);
}

std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> unusedFlatpakRuntimesOfEach(
    const LinuxAppRoots& roots) {
    const RuntimeUse use = readRuntimeUse(roots);
    std::vector<std::pair<FlatpakInstallation, std::vector<FlatpakRuntime>>> found;
    for (const auto& [installation, runtimes] : use.installations) {
        found.emplace_back(installation, unusedIn(installation, runtimes, use));
    }
    return found;
}

}  // namespace tidvane::platform
