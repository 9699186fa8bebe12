#pragma once

#include <string>

namespace tidvane::test {

// A private folder under /tmp for one test, removed with everything inside
// it (read-only subfolders included) when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Absolute path of `relative` inside the folder.
    std::string operator/(const std::string& relative) const;

    // Writes a file (creating missing parent folders) and returns its path.
    std::string writeFile(const std::string& relative, const std::string& content = {}) const;
    // Makes a folder and its missing parents; returns its path.
    std::string makeDir(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace tidvane::test
