/*
 * Reads Flatpak installations straight from their folders, without running the flatpak command. An
 * app is accepted only after its name, its "current" link and its own metadata agree; optional
 * details such as name, icon and version are then filled in from the files of the active
 * deployment. Other functions work from outside in: from a deployment path, from a desktop entry's
 * command line, or from bare identifiers whose app may be gone. Names are validated before they
 * become part of a path, and the installations come from the roots passed in.
 */
#include "platform/desktop/flatpak_apps.h"

#include <algorithm>

#include "platform/desktop/appstream.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_files.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/paths.h"

namespace tidvane::platform {
namespace {

// An AppStream catalog of a whole remote; anything larger is not one.
constexpr std::size_t maxCatalogBytes = std::size_t{256} << 20;

// "x86_64/stable" from the `current` link of a deployed app; nothing for any
// other target (an absolute one, one that climbs out, a missing link).
std::optional<std::string> currentArchAndBranch(const std::string& appFolder) {
    // The link's text is examined, not what it points at. "x86_64/stable" passes with its single
    // slash at position 6; "x86_64", "/stable" and "a/b/c" do not.
    const auto target = readLink(appendPath(appFolder, "current"));
    if (!target) return std::nullopt;
    const auto slash = target->find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == target->size() ||
        target->find('/', slash + 1) != std::string::npos || target->find("..") != std::string::npos) {
        return std::nullopt;
    }
    // Arch and branch become part of an argument of the flatpak command.
    for (const char c : *target) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.' || c == '/';
        if (!allowed) return std::nullopt;
    }
    // A leading '-' in either part could be taken for an option.
    if (target->front() == '-' || (*target)[slash + 1] == '-') return std::nullopt;
    return target;
}

std::optional<std::string> metainfoVersion(const std::string& files, const std::string& identifier) {
    // The metainfo folder goes before appdata, and both suffixes are tried in each. A file that is
    // there but names no release does not end the search.
    for (const char* folder : {"share/metainfo", "share/appdata"}) {
        for (const char* suffix : {".metainfo.xml", ".appdata.xml"}) {
            const auto xml = desktop_files::readText(appendPath(appendPath(files, folder), identifier + suffix));
            if (!xml) continue;
            if (auto version = metainfoReleaseVersion(*xml)) return version;
        }
    }
    return std::nullopt;
}

// The desktop entry named after `identifier` directly inside `folder`, when
// one can be read whole and names something.
std::optional<std::string> entryName(const std::string& folder, const std::string& identifier) {
    const auto content = desktop_files::readText(appendPath(folder, identifier + ".desktop"));
    if (!content) return std::nullopt;
    auto name = DesktopEntryKeys::parse(*content).localized("Name");
    if (!name || name->empty()) return std::nullopt;
    return name;
}


// Gives nothing as soon as one required piece is missing or contradicts another. The pieces that
// only describe the app fall back to its identifier or to an empty text.
std::optional<FlatpakApp> readFlatpakApp(const FlatpakInstallation& installation,
                                         const std::string& identifier) {
    // Comes first because the identifier is joined into paths below; a valid one holds no slash
    // and no "..".
    if (!isValidFlatpakName(identifier)) return std::nullopt;
    const std::string deployment = appendPath(appendPath(installation.path, "app"), identifier);
    if (!desktop_files::isFolder(deployment)) return std::nullopt;
    const auto archAndBranch = currentArchAndBranch(deployment);
    if (!archAndBranch) return std::nullopt;
    const std::string active = appendPath(deployment, "current/active");
    const auto metadata = desktop_files::readText(appendPath(active, "metadata"));
    // The metadata has to name the same app as the folder. A missing name differs from the
    // identifier too, so it is refused by the same comparison.
    if (!metadata || DesktopEntryKeys::parse(*metadata, "Application").value("name") != identifier) return std::nullopt;

    const auto application = DesktopEntryKeys::parse(*metadata, "Application");
    // The name starts as the identifier and is replaced only by a usable one from the entry. A
    // commit that cannot be read becomes empty and does not reject the app.
    FlatpakApp app{.identifier = identifier,
                   .installation = installation,
                   .deployment = deployment,
                   .ref = "app/" + identifier + "/" + *archAndBranch,
                   .commit = readLink(appendPath(deployment, *archAndBranch + "/active")).value_or(""),
                   .name = identifier};
    const std::string entryPath = appendPath(active, "export/share/applications/" + identifier + ".desktop");
    if (const auto entry = desktop_files::readText(entryPath)) {
        const auto keys = DesktopEntryKeys::parse(*entry);
        if (auto name = keys.localized("Name"); name && !name->empty()) app.name = std::move(*name);
        if (auto icon = keys.value("Icon"); icon && !icon->empty()) app.icon = std::move(icon);
        // Set only when the entry could be read, so a path here stands for a file that was there,
        // even if it gave no name or icon.
        app.desktopEntry = entryPath;
    }
    app.version = metainfoVersion(appendPath(active, "files"), identifier).value_or("");
    app.runtime = application.value("runtime").value_or("");
    app.sdk = application.value("sdk").value_or("");
    return app;
}

}  // namespace

std::vector<FlatpakApp> readFlatpakApps(const FlatpakInstallation& installation) {
    std::vector<FlatpakApp> apps;
    // The names come sorted, so the apps are in identifier order. A folder that holds no valid app
    // is passed over without stopping the rest.
    for (const auto& identifier : desktop_files::sortedVisibleNames(appendPath(installation.path, "app"))) {
        if (auto app = readFlatpakApp(installation, identifier)) apps.push_back(std::move(*app));
    }
    return apps;
}

// Goes backwards from ".../app/<id>" to the installation: the parent must be called "app", and its
// own parent must be one of the known installations. A path with that shape elsewhere gives
// nothing.
std::optional<FlatpakApp> flatpakAppAt(const std::string& deployment, const LinuxAppRoots& roots) {
    const std::string path = standardizePath(deployment);
    const std::string appsFolder = parentPath(path);
    if (lastPathComponent(appsFolder) != "app") return std::nullopt;
    const std::string installationPath = parentPath(appsFolder);
    for (const auto& installation : roots.flatpakInstallations()) {
        // Both sides are standardized, so that two spellings of the same folder compare equal.
        if (standardizePath(installation.path) == installationPath)
            return readFlatpakApp(installation, lastPathComponent(path));
    }
    return std::nullopt;
}

std::optional<std::string> flatpakAppStarted(const DesktopEntryKeys& keys) {
    const auto exec = keys.value("Exec");
    if (!exec) return std::nullopt;
    const std::vector<std::string> words = execWords(*exec);
    const std::string program = execProgram(*exec);
    // execProgram hands back one of these words unchanged, so the search finds the place from
    // which the arguments follow. An empty program normally matches no word and ends below.
    auto word = std::find(words.begin(), words.end(), program);
    // An entry that starts some other program is judged by that program,
    // whatever its X-Flatpak says.
    if (word == words.end() || lastPathComponent(*word) != "flatpak") return std::nullopt;
    if (auto named = keys.value("X-Flatpak")) {
        // A name that is not valid is ignored, and the command line decides instead.
        if (isValidFlatpakName(*named)) return named;
    }
    // The options of flatpak run that take their value as the next word.
    constexpr std::string_view valued[] = {"--arch", "--branch", "--command", "--cwd", "--runtime",
                                           "--runtime-version", "--commit", "--runtime-commit"};
    // The first word that is no option must be "run", the next one is the app. "flatpak run
    // --branch stable org.example.App %U" skips "--branch" with its value and gives
    // "org.example.App".
    bool afterRun = false;
    for (++word; word != words.end(); ++word) {
        if (word->starts_with('-')) {
            // Without this step "stable" in "--branch stable" would be taken for the app. The form
            // "--branch=stable" is a single word, is not in the list and needs no extra step.
            if (std::find(std::begin(valued), std::end(valued), *word) != std::end(valued) && word + 1 != words.end())
                ++word;
            continue;
        }
        if (!afterRun) {
            // Other commands of flatpak, such as "install", start no app.
            if (*word != "run") return std::nullopt;
            afterRun = true;
            continue;
        }
        // "org.example.App//stable" names a branch of the id.
        const std::string identifier = word->substr(0, word->find('/'));
        // Only this word is judged: if it is no valid name, later words are arguments and are not
        // tried.
        return isValidFlatpakName(identifier) ? std::optional<std::string>(identifier) : std::nullopt;
    }
    return std::nullopt;
}

bool isFlatpakInstalled(const std::string& identifier, const LinuxAppRoots& roots) {
    if (!isValidFlatpakName(identifier)) return false;
    const auto installations = roots.flatpakInstallations();
    // Looks only for the app's folder. Unlike readFlatpakApp it does not check the link or the
    // metadata, so a damaged deployment counts as installed.
    return std::any_of(installations.begin(), installations.end(), [&](const FlatpakInstallation& installation) {
        return desktop_files::isFolder(appendPath(installation.path, "app/" + identifier));
    });
}

bool otherFlatpakCopyExists(const FlatpakApp& app, const LinuxAppRoots& roots) {
    // The app's own installation is left out of the first loop, since its folder would match
    // itself; its other branches are looked at separately below.
    const std::string own = standardizePath(app.installation.path);
    for (const auto& installation : roots.flatpakInstallations()) {
        if (standardizePath(installation.path) != own &&
            desktop_files::isFolder(appendPath(installation.path, "app/" + app.identifier)))
            return true;
    }
    // app/<id>/<arch>/<branch>: any branch folder but the one being removed.
    const std::string archAndBranch = app.ref.substr(std::min(app.ref.size(), ("app/" + app.identifier + "/").size()));
    // For the ref "app/org.example.App/x86_64/stable" the prefix is 20 characters long, which
    // leaves "x86_64/stable" to compare with. The min keeps substr within range when a ref is
    // shorter than its prefix.
    for (const auto& arch : desktop_files::sortedVisibleNames(app.deployment)) {
        const std::string archFolder = appendPath(app.deployment, arch);
        // Also leaves out the "current" link beside the architectures: followed, it would show the
        // contents of a branch as if they were branches.
        if (!desktop_files::isFolder(archFolder)) continue;
        for (const auto& branch : desktop_files::sortedVisibleNames(archFolder)) {
            if (arch + "/" + branch != archAndBranch && desktop_files::isFolder(appendPath(archFolder, branch))) return true;
        }
    }
    return false;
}

bool isValidFlatpakName(std::string_view name) {
    // Dot-separated elements of letters, digits, '_' and '-', none starting
    // with a digit or '-': so a name can never be read as an option.
    if (name.empty() || name.size() > 255) return false;
    std::size_t elements = 0;
    // The "<=" gives a trailing dot its turn: for "org." the last round starts at 4, finds an
    // empty element and refuses the name. Without a further dot, start ends up past the size and
    // the loop stops.
    for (std::size_t start = 0; start <= name.size();) {
        const auto dot = std::min(name.find('.', start), name.size());
        const std::string_view element = name.substr(start, dot - start);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9') || element.front() == '-')
            return false;
        for (const char c : element) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-';
            if (!allowed) return false;
        }
        ++elements;
        start = dot + 1;
    }
    // A single word such as "flatpak" is no app name; it takes at least one dot.
    return elements >= 2;
}

// Works in two rounds, the cheap one first: small desktop entries by file name, then the catalogs
// for the identifiers still without a name. Invalid identifiers, and those found nowhere, are
// simply absent from the result.
std::map<std::string, std::string> leftFlatpakNames(const std::vector<std::string>& identifiers,
                                                    const LinuxAppRoots& roots) {
    std::map<std::string, std::string> names;
    std::vector<std::string> unnamed;
    const auto installations = roots.flatpakInstallations();
    for (const auto& identifier : identifiers) {
        if (!isValidFlatpakName(identifier)) continue;
        std::optional<std::string> name;
        for (const auto& installation : installations) {
            // The assignment is intended: the first installation that has a name ends the loop,
            // and name stays empty if none does.
            if ((name = entryName(appendPath(installation.path, "exports/share/applications"), identifier)))
                break;
        }
        if (!name) name = entryName(roots.userApplications(), identifier);
        if (name) {
            names.emplace(identifier, std::move(*name));
        } else {
            unnamed.push_back(identifier);
        }
    }
    for (const auto& installation : installations) {
        // Catalogs can be large, so the next installation is not touched once everything has a
        // name.
        if (unnamed.empty()) break;
        const std::string appstream = appendPath(installation.path, "appstream");
        for (const auto& remote : desktop_files::sortedVisibleNames(appstream)) {
            for (const auto& arch : desktop_files::sortedVisibleNames(appendPath(appstream, remote))) {
                const auto xml = readRegularFile(
                    appendPath(appendPath(appendPath(appstream, remote), arch), "active/appstream.xml"),
                    maxCatalogBytes);
                if (!xml) continue;
                // Each catalog is read once and asked for all the names still open. Those it
                // answers leave the list, so a later catalog cannot replace them.
                std::erase_if(unnamed, [&](const std::string& identifier) {
                    auto name = appstreamName(*xml, identifier);
                    if (name) names.emplace(identifier, std::move(*name));
                    // Still true after the move above: moving the string out leaves the optional
                    // itself engaged.
                    return name.has_value();
                });
            }
        }
    }
    return names;
}

}  // namespace tidvane::platform
