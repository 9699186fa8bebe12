/*
 * Wraps directory listing, lstat and bounded file reading so that failure shows as an empty list,
 * nothing or false, with the type tests both built on linkStatus.
 */
#include "platform/desktop/desktop_files.h"

#include <algorithm>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/paths.h"

namespace tidvane::platform::desktop_files {

std::vector<std::string> sortedVisibleNames(const std::string& folder) {
    auto names = directoryNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    // Sorting makes the order independent of how the file system lists the folder.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<struct stat> linkStatus(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

bool isRegularFile(const std::string& path) {
    // A link has its own type under lstat, so a link to a file is not a regular file here.
    const auto status = linkStatus(path);
    return status && S_ISREG(status->st_mode);
}

bool isFolder(const std::string& path) {
    const auto status = linkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

std::optional<std::string> readText(const std::string& path) { return readRegularFile(path, maxTextBytes); }

std::string fileStem(const std::string& path) {
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".profile" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace tidvane::platform::desktop_files
