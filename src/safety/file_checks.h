#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// versionControlFolderNames, isVersionControlFolderName
#include "readcore/read_entry.h"

namespace tidvane {

// Existence as a path lookup sees it: links are followed, so a dangling link
// does not exist; files and folders alike count.
inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}


}  // namespace tidvane
