#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tidvane {

// Existence as a path lookup sees it: links are followed, so a dangling link
// does not exist; files and folders alike count.
inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The administrative folders of version control, in the order a working copy
// is looked for.
inline constexpr std::array<std::string_view, 3> versionControlFolderNames = {".git", ".hg", ".svn"};

// Exact and case-sensitive: lower-case first where case must not matter.
inline bool isVersionControlFolderName(std::string_view name) {
    return std::ranges::find(versionControlFolderNames, name) != versionControlFolderNames.end();
}

}  // namespace tidvane
