#pragma once

#include <sys/stat.h>

#include <string>

namespace tidvane {

// Existence as a path lookup sees it: links are followed, so a dangling link
// does not exist; files and folders alike count.
inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace tidvane
