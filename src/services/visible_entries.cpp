/*
 * Lists a folder's visible names through a POSIX directory stream, which the unique_ptr closes on
 * every way out.
 */
#include "services/visible_entries.h"

#include <dirent.h>

#include <memory>
#include <string_view>

namespace tidvane {

std::optional<std::vector<std::string>> visibleEntryNames(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // The dot test also drops the "." and ".." entries that readdir reports.
        if (!name.empty() && name.front() != '.') names.emplace_back(name);
    }
    return names;
}

}  // namespace tidvane
