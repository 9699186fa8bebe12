/*
 * Walks a directory tree with a stack of relative paths instead of recursion, and adds two
 * stateless checks that the walk itself does not use.
 */
#include "safety/store_reading.h"

#include <vector>

#include "platform/directory_reader.h"
#include "platform/file_url.h"

namespace tidvane::StoreReading {

bool walk(const std::string& folder,
          const std::function<void(const std::string&, const struct stat&)>& visit) {
    std::size_t seen = 0;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        // Moved out before the pop, which destroys the element.
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const auto names =
            platform::directoryNames(relative.empty() ? folder : platform::appendPath(folder, relative));
        if (!names) return false;
        for (const auto& name : *names) {
            // Counted over the whole tree, not per folder. Earlier visits are not undone, so on
            // false the caller must discard what it gathered.
            if (++seen > kWalkEntryLimit) return false;
            const std::string entry = relative.empty() ? name : relative + "/" + name;
            struct stat info {};
            if (::lstat(platform::appendPath(folder, entry).c_str(), &info) != 0) return false;
            visit(entry, info);
            // lstat reports a link to a folder as a link, so it is visited but not entered, and
            // link cycles cannot loop the walk.
            if (S_ISDIR(info.st_mode)) pending.push_back(entry);
        }
    }
    return true;
}

bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string withoutSurroundingSpace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // The last position exists because the first does: " ab\n" gives 1 and 2, so length 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace tidvane::StoreReading
