/*
 * Turns an installation into its flatpak command-line option, and builds the list of extra system
 * installations from the .conf files of a folder. The two meet in the id: the reader drops ids
 * outside a narrow character set, because installationOption() later joins the id to its option
 * unchanged.
 */
#include "platform/desktop/flatpak_installations.h"

#include <algorithm>

#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_files.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/paths.h"

namespace tidvane::platform {

// A non-empty id wins over the scope: the id extra gives --installation=extra even though its
// scope is system.
std::string installationOption(const FlatpakInstallation& installation) {
    if (!installation.id.empty()) return "--installation=" + installation.id;
    return installation.scope == FlatpakScope::user ? "--user" : "--system";
}

// The id becomes part of an argument of the flatpak command.
static bool isPlainInstallationId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '-' || id.front() == '.') return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

std::vector<FlatpakInstallation> readFlatpakInstallationsConfig(const std::string& folder) {
    constexpr std::string_view prefix = "[Installation \"";
    constexpr std::string_view suffix = "\"]";
    std::vector<FlatpakInstallation> found;
    for (const auto& name : desktop_files::sortedVisibleNames(folder)) {
        if (pathExtension(name) != "conf") continue;
        const auto content = desktop_files::readText(appendPath(folder, name));
        // A file that cannot be read is skipped; the remaining files still count.
        if (!content) continue;
        forEachLine(*content, [&](std::string_view line) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The length check keeps the subtraction below from wrapping: the 16 characters
            // [Installation "] match both the prefix (15) and the suffix (2), which then share one
            // quote.
            if (!line.starts_with(prefix) || !line.ends_with(suffix) ||
                line.size() < prefix.size() + suffix.size())
                return;
            const std::string_view id =
                line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
            if (!isPlainInstallationId(id)) return;
            // The group is looked up by its header without the brackets, such as Installation
            // "extra".
            const auto group = DesktopEntryKeys::parse(*content, line.substr(1, line.size() - 2));
            const auto path = group.value("Path");
            if (!path || !path->starts_with('/')) return;
            found.push_back({.path = standardizePath(*path),
                             .scope = FlatpakScope::system,
                             .id = std::string(id),
                             .storageType = group.value("StorageType").value_or(""),
                             .configured = true});
        });
    }
    return found;
}

}  // namespace tidvane::platform
