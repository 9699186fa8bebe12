/*
 * Decides from a path and the links on disk whether something touching a known version folder must
 * stay. blocker() lists the stores under each form of the home and keeps a path that touches one,
 * unless isOldEntry() accepts it. That test relies on currentEntry(), which follows the store's
 * link to the version in use. A doubtful step yields false or nothing there, so doubt keeps the
 * path.
 */
#include "safety/tool_version_store.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "safety/file_checks.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

// Both paths are relative to the home; stores() joins them to it.
struct KnownStore {
    std::string_view root;
    std::string_view currentLink;
    std::string_view title;
};

constexpr std::array<KnownStore, 3> kKnownStores = {{
    {".codex/packages/standalone/releases", ".codex/packages/standalone/current", "Codex CLI"},
    {".local/share/cursor-agent/versions", ".local/bin/cursor-agent", "Cursor Agent"},
    {".local/share/claude/versions", ".local/bin/claude", "Claude CLI"},
}};

bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Equal, below or above: the three ways a path can touch a folder.
bool touches(std::string_view path, std::string_view root) {
    return StoragePaths::contains(root, path) || StoragePaths::contains(path, root);
}

}  // namespace

std::vector<ToolVersionStore> ToolVersionStore::stores(const std::string& home) {
    std::vector<ToolVersionStore> result;
    result.reserve(kKnownStores.size());
    for (const auto& store : kKnownStores) {
        result.push_back({platform::appendPath(home, store.root),
                          platform::appendPath(home, store.currentLink), std::string(store.title)});
    }
    return result;
}

std::optional<std::string> ToolVersionStore::currentEntry() const {
    // A regular file at the link's place says nothing about which version is in use, so it gives
    // no current entry.
    if (!isSymbolicLink(currentLink) || !fileExists(currentLink)) return std::nullopt;
    // Compared without links on both sides, so that a home reached through a
    // link (/home -> /var/home) still finds its current version.
    const std::string target = platform::resolveSymlinks(currentLink);
    const std::string realRoot = platform::resolveSymlinks(root);
    if (target == realRoot || !StoragePaths::contains(realRoot, target)) return std::nullopt;
    // With a root ending in "versions" and a target "versions/2.1.0/bin/tool" below it, this
    // leaves "2.1.0/bin/tool" and the entry is "2.1.0". The root "/" already ends in its
    // separator, so only one character is skipped.
    std::string_view inside = std::string_view(target).substr(realRoot == "/" ? 1 : realRoot.size() + 1);
    while (inside.starts_with('/')) inside.remove_prefix(1);
    std::string_view first = inside.substr(0, inside.find('/'));
    if (first.empty()) return std::nullopt;
    // Built on the root as given, not the resolved one, so isOldEntry() can compare it with paths
    // spelled the same way.
    return platform::appendPath(root, first);
}

bool ToolVersionStore::isOldEntry(const std::string& path) const {
    // Only a whole version qualifies: a file inside an old version has another parent and stays
    // blocked.
    if (platform::parentPath(path) != root) return false;
    const std::string standardized = platform::standardizePath(path);
    if (!StoragePaths::reachedWithoutLinks(standardized, platform::homeDirectory())) return false;
    auto current = currentEntry();
    // Without a known current version nothing counts as old.
    if (!current || *current == standardized) return false;
    const std::string name = platform::lastPathComponent(standardized);
    const std::string currentName = platform::lastPathComponent(*current);
    if (!platform::beginsWithNumeric(name) || !platform::beginsWithNumeric(currentName)) return false;
    // Strictly below: a version newer than the linked one is kept too.
    return platform::compareNumeric(name, currentName) < 0;
}

std::optional<std::string> ToolVersionStore::blocker(const std::string& path, platform::PathResolver& pass) {
    // A path may name the home through its link or as the place it leads to.
    const std::string home = platform::homeDirectory();
    std::vector<std::string> homes{home};
    if (std::string real = pass.resolve(home); real != home) homes.push_back(std::move(real));
    for (const auto& form : homes) {
        for (const auto& store : stores(form)) {
            // Touching is judged before any version, so a folder above a store, even the home
            // itself, is blocked because removing it would take the current version along.
            if (!touches(path, store.root) || store.isOldEntry(path)) continue;
            return "Versão atual, recente ou não verificável de " + store.title + "; preservada.";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ToolVersionStore::blocker(const std::string& path) {
    platform::PathResolver pass;
    return blocker(path, pass);
}

}  // namespace tidvane
