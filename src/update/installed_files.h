#pragma once

// The files an installation of the app put into its prefix. `cmake --install`
// lists them in share/tidvane/installed-files, one line per regular file: its
// SHA-256 (64 lower-case hexadecimal digits), two blanks and its path below
// the prefix. An update replaces exactly those files and leaves everything
// else in the prefix (other programs' files, the user's own) alone.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tidvane {

struct InstalledFile {
    std::string path;  // below the prefix, "/"-separated, no "." or ".." component
    std::string sha256;
};

// A prefix or a package an update must not touch, with a Portuguese sentence
// for the status line.
class InstallRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InstalledFiles {
public:
    InstalledFiles() = delete;

    static constexpr const char* kListFile = "share/tidvane/installed-files";

    // The list of `prefix`; nothing when it is missing, unreadable or holds a
    // line that is not a digest and a plain relative path (absolute, with
    // "." or ".." or empty components, control characters, or repeated).
    static std::optional<std::vector<InstalledFile>> read(const std::string& prefix);

    // The first listed file that is not, below real folders of `prefix`
    // (no symbolic link on the way), a regular file with its listed digest;
    // nothing when every one is.
    static std::optional<std::string> firstChanged(const std::string& prefix,
                                                   const std::vector<InstalledFile>& files);
};

// Before anything is downloaded: the files of the installed prefix, once
// their list is found, each file matches it, and every folder an update
// renames files in can be written by this user. Throws InstallRefusal.
std::vector<InstalledFile> checkInstalledPrefix(const std::string& prefix);

// The paths (below the prefix, the list file included) an update removes
// and puts in place.
struct ReplacementPlan {
    std::vector<std::string> oldPaths;
    std::vector<std::string> newPaths;
};

// With the unpacked package: its own list, matched by its files; no new path
// already taken in the prefix by a file that is not ours, nor by a leftover
// of an earlier update; and every folder new files go to can be made and
// written. Throws InstallRefusal.
ReplacementPlan planReplacement(const std::string& prefix, const std::vector<InstalledFile>& installed,
                                const std::string& bundle);

// Suffixes the install script gives a new file while it is staged and an old
// one while the update can still be rolled back.
inline constexpr const char* kStagedSuffix = ".tidvane-new";
inline constexpr const char* kReplacedSuffix = ".tidvane-old";

}  // namespace tidvane
