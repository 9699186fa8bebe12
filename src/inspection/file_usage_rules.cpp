/*
 * Answers whether a path is in use and, when it is, why and by whom. A query is made canonical,
 * refused outright if the snapshot has an issue, then compared as text with the open files, mounts
 * and running executables. If none of these holds it, rules match the lower-cased path against
 * known cache and data folders and look for a running program that goes with them. A rule that
 * does not apply returns nothing, which passes the path to the next one. The tables are constant,
 * and the one thing computed lazily, the lower-cased executable list, lives for a single query.
 */
#include "inspection/file_usage_snapshot.h"

#include <algorithm>
#include <array>
#include <functional>

#include "model/finding_presentation.h"
#include "platform/file_url.h"
#include "platform/unicode.h"

// The rules that judge a path against a snapshot: pure functions of the
// snapshot's facts and the path, tried in a fixed order, the first that holds
// naming the reason and the owner.

namespace tidvane {
namespace {

// Both fields are searched for in lower-cased text, so they must be written in lower case. The
// process word may occur anywhere in an executable's path, not only in its file name.
struct ToolCacheOwner {
    std::string_view pathFragment;
    std::string_view process;
};

// The fragments have no closing slash, so they match the folder itself as well as what lies in it,
// and also longer names: "/.codex/log" matches "/.codex/logs".
constexpr std::array<ToolCacheOwner, 11> toolCacheOwners{{
    {"/.claude/debug", "claude"},
    {"/.claude/shell-snapshots", "claude"},
    {"/.claude/paste-cache", "claude"},
    {"/.claude/statsig", "claude"},
    {"/.claude/telemetry", "claude"},
    {"/.codex/log", "codex"},
    {"/.codex/.tmp", "codex"},
    {"/.codex/cache", "codex"},
    {"/.codex/shell_snapshots", "codex"},
    {"/androidstudio", "android studio"},
    {"/.android/cache", "qemu"},
}};

// toolOwnerNames compares the key for equality, processDisplayNames as the beginning of a command
// name.
struct NamedPrefix {
    std::string_view key;
    std::string_view name;
};

// Every process word in toolCacheOwners needs an equal key here, because toolCacheRule uses the
// row it finds without testing that there is one.
constexpr std::array<NamedPrefix, 4> toolOwnerNames{{
    {"claude", "Claude Code"},
    {"codex", "Codex"},
    {"android studio", "Android Studio"},
    {"qemu", "Emulador Android"},
}};

// The path fragment is lower case, while the executable fragment keeps its capitals and is
// searched for in the raw paths. It must have the form "/Name.app/": applicationSupportRule cuts
// off the first slash and the last five characters to get the name it shows.
struct ApplicationSupportOwner {
    std::string_view pathFragment;
    std::string_view executableFragment;
};

// The closing slash keeps similar names apart: "/code/" does not match a path in "/code -
// insiders/".
constexpr std::array<ApplicationSupportOwner, 9> applicationSupportOwners{{
    {"/library/application support/claude/", "/Claude.app/"},
    {"/library/application support/cursor/", "/Cursor.app/"},
    {"/library/application support/google/chrome/", "/Google Chrome.app/"},
    {"/library/application support/code/", "/Visual Studio Code.app/"},
    {"/library/application support/code - insiders/", "/Visual Studio Code - Insiders.app/"},
    {"/library/application support/windsurf/", "/Windsurf.app/"},
    {"/library/application support/antigravity/", "/Antigravity.app/"},
    {"/library/application support/vscodium/", "/VSCodium.app/"},
    {"/library/application support/kiro/", "/Kiro.app/"},
}};

// Matched in order, with case, against the start of a command name. A short key such as
// "swift-fron" covers both the full name and one that was cut off.
constexpr std::array<NamedPrefix, 14> processDisplayNames{{
    {"com.docker", "Docker Desktop"},
    {"Docker", "Docker Desktop"},
    {"node", "Node.js"},
    {"java", "Java / Gradle"},
    {"qemu-system", "Emulador Android"},
    {"Electron", "App Electron"},
    {"swift-fron", "Compilação Swift"},
    {"SourceKit", "Xcode"},
    {"Xcode", "Xcode"},
    {"codex", "Codex"},
    {"claude", "Claude Code"},
    {"ShipIt", "Atualizador de apps"},
    {"mds", "Spotlight"},
    {"mdworker", "Spotlight"},
}};

// Whole file names, compared exactly and with case.
constexpr std::array<std::string_view, 18> xcodeActivityNames{
    "Xcode",         "SWBBuildService", "XCBBuildService",  "xcodebuild",     "swift-frontend", "swift-build",
    "swift-driver",  "swift-test",      "swiftc",           "clang",          "sourcekit-lsp",  "SourceKitService",
    "launchd_sim",   "lldb",            "debugserver",      "ibtoold",        "XCPreviewAgent", "xctest",
};

// The menu-bar companion of the Codex tool keeps its own updater cache.
const std::string codexBarFragment = "/" + std::string(kCodexBarBundleIdentifier);

bool contains(std::string_view text, std::string_view fragment) { return text.find(fragment) != std::string_view::npos; }

// An entry of the sorted set at or below `path`, found by a prefix lookup:
// `path` itself, else the first entry that begins with `path` + "/".
const std::string* firstEntryAtOrBelow(const std::set<std::string>& entries, const std::string& path) {
    if (entries.empty()) return nullptr;
    // The root needs its own answer: adding a slash would search for "//", which no canonical
    // entry begins with, although every absolute entry lies below it.
    if (path == "/") return &*entries.begin();
    if (auto exact = entries.find(path); exact != entries.end()) return &*exact;
    // The slash must be part of the search key. With entries "/a b" and "/a/c", searching from
    // "/a" stops at "/a b", since a space sorts before a slash; searching from "/a/" lands on
    // "/a/c".
    const std::string folder = path + "/";
    auto below = entries.lower_bound(folder);
    // Entries that share a prefix are neighbours in the sorted set, so if the first one not before
    // the folder is outside it, none is inside.
    if (below != entries.end() && below->starts_with(folder)) return &*below;
    return nullptr;
}

// Looks up the path, then each parent: "/a/b", "/a", "/". An entry for the root therefore holds
// every absolute path.
bool hasEntryAtOrAbove(const std::set<std::string>& entries, std::string_view path) {
    for (;;) {
        if (entries.find(std::string(path)) != entries.end()) return true;
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos || path == "/") return false;
        // A slash at position 0 is kept, so that the root is tried before the loop ends.
        path = path.substr(0, slash == 0 ? 1 : slash);
    }
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Copies both texts, so the result stays valid after the views it was made from are gone.
BlockerDetail detail(std::string_view reason, std::optional<std::string_view> owner = std::nullopt) {
    return {.reason = std::string(reason), .owner = owner ? std::optional<std::string>(*owner) : std::nullopt};
}

// The questions rules 5 to 13 ask of the raw executable paths, with the
// lower-cased forms made once per query and only when a rule needs them.
class RunningExecutables {
public:
    explicit RunningExecutables(const std::vector<std::string>& paths) : paths_(paths) {}

    bool any(const std::function<bool(std::string_view)>& test) const {
        return std::any_of(paths_.begin(), paths_.end(), [&](const std::string& path) { return test(path); });
    }
    bool anyLowered(const std::function<bool(std::string_view)>& test) const {
        if (!lowered_) {
            lowered_.emplace();
            lowered_->reserve(paths_.size());
            for (const auto& path : paths_) lowered_->push_back(platform::toLower(path));
        }
        return std::any_of(lowered_->begin(), lowered_->end(), [&](const std::string& path) { return test(path); });
    }
    // The earliest match in process order, or null. The pointer refers to the caller's list.
    const std::string* first(const std::function<bool(std::string_view)>& test) const {
        auto found = std::find_if(paths_.begin(), paths_.end(), [&](const std::string& path) { return test(path); });
        return found == paths_.end() ? nullptr : &*found;
    }

private:
    // A reference, not a copy: the list must outlive this object, which blockerDetailOfCanonical
    // ensures by keeping it local to one call.
    const std::vector<std::string>& paths_;
    // Empty until anyLowered is first called, then reused by later rules. It is filled without a
    // lock, so one object must not be shared between threads.
    mutable std::optional<std::vector<std::string>> lowered_;
};

std::optional<BlockerDetail> toolCacheRule(std::string_view lower, const RunningExecutables& executables) {
    for (const auto& row : toolCacheOwners) {
        if (!contains(lower, row.pathFragment)) continue;
        // A matching folder whose tool is not running does not end the search, since a later row
        // may still apply.
        if (!executables.anyLowered([&](std::string_view e) { return contains(e, row.process); })) continue;
        const auto owner = std::find_if(toolOwnerNames.begin(), toolOwnerNames.end(),
                                        [&](const NamedPrefix& name) { return name.key == row.process; });
        return detail("Ferramenta responsável está aberta; diagnóstico ou cache preservado.", owner->name);
    }
    return std::nullopt;
}

std::optional<BlockerDetail> applicationSupportRule(std::string_view lower, const RunningExecutables& executables) {
    for (const auto& row : applicationSupportOwners) {
        if (!contains(lower, row.pathFragment)) continue;
        if (!executables.any([&](std::string_view e) { return contains(e, row.executableFragment); })) continue;
        // "/Google Chrome.app/" names Google Chrome.
        const auto owner = row.executableFragment.substr(1, row.executableFragment.size() - 6);
        return detail("Aplicativo responsável está aberto. Feche-o e analise novamente.", owner);
    }
    return std::nullopt;
}

std::optional<BlockerDetail> packageRunnerRule(std::string_view lower, const RunningExecutables& executables) {
    if (!contains(lower, "/.npm/_npx") && !contains(lower, "/.expo/")) return std::nullopt;
    // Node must be the exact file name, while the emulator's name continues with an architecture,
    // as in "/qemu-system-x86_64". Either one blocks, and the owner shown is Node.js in both
    // cases.
    if (!executables.any([](std::string_view e) { return e.ends_with("/node") || contains(e, "/qemu-system"); })) {
        return std::nullopt;
    }
    return detail("Ferramenta de desenvolvimento ativa; cache preservado até nova verificação.", "Node.js");
}

// Takes the folder directly below the caches folder and looks for a running app with that
// identifier. Identifiers were lower-cased by addApplications, so they compare directly with the
// lower-cased path.
std::optional<BlockerDetail> applicationCacheRule(std::string_view lower, const FileUsageSnapshot& snapshot) {
    constexpr std::string_view caches = "/library/caches/";
    const auto start = lower.find(caches);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = lower.substr(start + caches.size());
    // The search gives npos when nothing but slashes is left; the minimum limits the cut to the
    // text's length, as removing more is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    const std::string_view candidate = rest.substr(0, rest.find('/'));
    for (const auto& identifier : snapshot.applicationIdentifiers) {
        // The identifier itself or a dotted extension of it counts: "com.example.app" owns
        // "com.example.app.shipit" but not "com.example.apple". The length test comes before the
        // index it protects.
        const bool owns = candidate == identifier ||
                          (candidate.starts_with(identifier) && candidate.size() > identifier.size() &&
                           candidate[identifier.size()] == '.');
        if (!owns) continue;
        const auto name = snapshot.applicationNames.find(identifier);
        return detail("Aplicativo proprietário do cache está aberto.",
                      name == snapshot.applicationNames.end() ? std::nullopt : std::optional<std::string_view>(name->second));
    }
    return std::nullopt;
}

std::optional<BlockerDetail> xcodeRule(std::string_view lower, const RunningExecutables& executables) {
    // "swiftpm" has no slashes around it, so it matches inside any folder or file name on the
    // path.
    if (!contains(lower, "/developer/xcode/") && !contains(lower, "/developer/xcpgdevices") &&
        !contains(lower, "swiftpm") && !contains(lower, "/coresimulator/caches")) {
        return std::nullopt;
    }
    const std::string* running = executables.first([](std::string_view e) {
        return contains(e, ".app/Contents/MacOS/Xcode") || contains(e, "/Simulator.app/") ||
               FileUsageSnapshot::isXcodeActivity(lastComponent(e));
    });
    if (running == nullptr) return std::nullopt;
    // The owner comes from the first matching executable only, so with several running, process
    // order decides which is named. Leaving out the first letter of "imulator" accepts either
    // capitalisation.
    const std::string_view owner = contains(*running, ".app/Contents/MacOS/Xcode") ? "Xcode"
                                   : contains(*running, "imulator")                ? "Simulador iOS"
                                                                                   : "Compilação Swift";
    return detail("Xcode, simulador iOS ou compilação Swift em execução.", owner);
}

std::optional<BlockerDetail> androidRule(std::string_view lower, const RunningExecutables& executables) {
    // toolCacheRule knows this folder too and runs earlier, so a running emulator is reported
    // there; this rule adds Java, the SDK manager and Android Studio.
    if (!contains(lower, "/.android/cache")) return std::nullopt;
    if (!executables.any([](std::string_view e) {
            return e.ends_with("/java") || contains(e, "sdkmanager") || contains(e, "/Android Studio.app/");
        })) {
        return std::nullopt;
    }
    return detail("Ferramenta Android/Java em execução; cache preservado.", "Android Studio");
}

std::optional<BlockerDetail> gradleRule(std::string_view lower, const RunningExecutables& executables) {
    if (!contains(lower, "/.gradle/")) return std::nullopt;
    // Gradle runs on Java, so any program named java counts, whichever project it serves. The
    // lower-cased list is only needed when no java is found.
    const bool running = executables.any([](std::string_view e) { return e.ends_with("/java"); }) ||
                         executables.anyLowered([](std::string_view e) { return contains(e, "gradle"); });
    if (!running) return std::nullopt;
    return detail("Java/Gradle em execução.", "Java / Gradle");
}

std::optional<BlockerDetail> updaterRule(std::string_view lower, const RunningExecutables& executables) {
    if (!contains(lower, "sparkle") && !contains(lower, "shipit") && !contains(lower, "/com.openai.codex") &&
        !contains(lower, codexBarFragment)) {
        return std::nullopt;
    }
    if (!executables.any([](std::string_view e) {
            return contains(e, "Autoupdate") || contains(e, "/Updater.app/") || e.ends_with("/ShipIt");
        })) {
        return std::nullopt;
    }
    // No owner is given, because the match shows that some updater is running but not for which
    // app.
    return detail("Atualizador de aplicativos ativo; cache preservado.");
}

std::optional<BlockerDetail> dockerInstallerRule(std::string_view lower, const RunningExecutables& executables) {
    if (!contains(lower, "com.docker.install") && !contains(lower, "dockerdesktopupdates")) return std::nullopt;
    if (!executables.anyLowered([](std::string_view e) { return contains(e, "docker"); })) return std::nullopt;
    return detail("Docker Desktop está aberto; instalador temporário preservado.", "Docker Desktop");
}

}  // namespace

std::optional<BlockerDetail> FileUsageSnapshot::blockerDetail(const std::string& queried) const {
    // Tested before the path is resolved, which spares the file system work when the answer is
    // already fixed.
    if (!issues.empty()) return detail(issues.front());
    return blockerDetailOfCanonical(canonicalPath(queried));
}

std::optional<BlockerDetail> FileUsageSnapshot::blockerDetailOfCanonical(const std::string& path) const {
    // Repeated here because callers may enter with a canonical path directly.
    if (!issues.empty()) return detail(issues.front());
    // Looks downwards only: an open file blocks the folders above it, but an open folder does not
    // block what lies inside it.
    if (const std::string* open = firstEntryAtOrBelow(openPaths, path)) {
        const auto owner = openOwners.find(*open);
        // assemble records no owner for a process with an empty command name. Where several
        // processes hold one path, the last one read is named.
        if (owner == openOwners.end()) return detail("Arquivos abertos por um processo.");
        return detail("Arquivos abertos por um processo.", ownerName(owner->second));
    }
    // Mounts count in both directions. With "/media/disk" mounted, "/media" is blocked because it
    // contains the mount and "/media/disk/x" because it is on it, while "/media/other" is not.
    if (firstEntryAtOrBelow(mountedPaths, path) != nullptr || hasEntryAtOrAbove(mountedPaths, path)) {
        return detail("Imagem de disco ou volume montado.");
    }

    // Both sides are canonical, so absolute: the text comparison is the whole test.
    const auto executableBelow = [&](const std::string& executable) {
        return platform::pathContains(path, executable);
    };
    // assemble fills the resolved list whenever there are executables; a snapshot built by hand
    // may carry only the raw paths, which are then resolved on each query.
    const bool runsBelow =
        resolvedExecutablePaths.empty()
            ? std::any_of(executablePaths.begin(), executablePaths.end(),
                          [&](const std::string& executable) { return executableBelow(canonicalPath(executable)); })
            : std::any_of(resolvedExecutablePaths.begin(), resolvedExecutablePaths.end(), executableBelow);
    if (runsBelow) return detail("Executável em uso.");

    // Lower-cased only from here on: the comparisons above need the exact case, since two names
    // that differ only in case can be different files.
    const std::string lower = platform::toLower(path);
    const RunningExecutables executables(executablePaths);
    for (const auto& rule : {toolCacheRule, applicationSupportRule, packageRunnerRule}) {
        if (auto found = rule(lower, executables)) return found;
    }
    // Called on its own because it needs the snapshot's identifiers rather than the executables.
    // Its place between the two lists settles which reason is shown when several rules hold.
    if (auto found = applicationCacheRule(lower, *this)) return found;
    for (const auto& rule : {xcodeRule, androidRule, gradleRule, updaterRule, dockerInstallerRule}) {
        if (auto found = rule(lower, executables)) return found;
    }
    return std::nullopt;
}

std::string FileUsageSnapshot::ownerName(std::string_view command) {
    std::string name;
    name.reserve(command.size());
    constexpr std::string_view escapedSpace = "\\x20";
    for (std::size_t i = 0; i < command.size();) {
        // Turns the four characters "\x20" back into a space; other escapes are copied as they
        // stand.
        if (command.substr(i).starts_with(escapedSpace)) {
            name += ' ';
            i += escapedSpace.size();
        } else {
            name += command[i++];
        }
    }
    // Cut before the table is searched, so helpers take their app's name:
    // "Google\x20Chrome\x20Helper" becomes "Google Chrome", which matches no key and is returned
    // as it is.
    if (const auto helper = name.find(" Helper"); helper != std::string::npos) name.resize(helper);
    for (const auto& row : processDisplayNames) {
        if (name.starts_with(row.key)) return std::string(row.name);
    }
    return name;
}

// Expects a file name without folders, which is why xcodeRule passes the last component. Names
// that begin with "lldb-rpc" are accepted whatever follows.
bool FileUsageSnapshot::isXcodeActivity(std::string_view name) {
    return std::find(xcodeActivityNames.begin(), xcodeActivityNames.end(), name) != xcodeActivityNames.end() ||
           name.starts_with("lldb-rpc");
}

}  // namespace tidvane
