#pragma once

// The walk behind the large and old files section: the user's own folders,
// read by the read worker in its "largeFiles" mode (hidden names and packages
// passed over), and the regular files of them that take at least 15 MiB on disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/file_cleaning_items.h"
#include "platform/date.h"
#include "readcore/read_journal.h"

namespace tidvane::LargeFileWalk {

// Allocated bytes from which a file is listed (15 MiB; a file of exactly this size is).
inline constexpr std::int64_t minimumAllocatedBytes = 15 * 1024 * 1024;

// One of the folders searched by default, and the name a text gives it: a
// folder under its freedesktop default name goes by that folder's Portuguese
// name ("Vídeos" for ~/Videos), any other by its own name on disk.
struct UserFolder {
    std::string path;
    std::string name;
    bool operator==(const UserFolder&) const = default;
};

// The desktop's download, video, music, picture and public-share folders, in
// this order, as user-dirs.dirs names them, else the freedesktop defaults
// (Downloads, Videos, Music, Pictures and Public under `home`). A folder named
// twice is kept once, at its first place; a user folder set to the home folder
// itself is how the desktop says "none", so it is left out. Reads user-dirs.dirs.
std::vector<UserFolder> userFolders(const std::string& home);

// The folders the walk searches: userFolders(), then `home`/Developer (once).
std::vector<UserFolder> searchedFolders(const std::string& home);
std::vector<std::string> roots(const std::string& home);

// The folders of `folders` that exist (a home without Public is no failed read).
std::vector<UserFolder> presentFolders(std::vector<UserFolder> folders);
std::vector<std::string> namesOf(const std::vector<UserFolder>& folders);

// The last access of a file as the system keeps it (st_atime, not following
// a link); nothing when it cannot be read.
using AccessDateReader = std::function<std::optional<platform::Date>(const std::string& path)>;
std::optional<platform::Date> lastAccessDate(const std::string& path);

// The large files among the entries a "largeFiles" read of `roots` left in
// `journal`, largest first; equal sizes keep the order of the roots, then of
// the paths. Entries below a folder whose path contains ".photoslibrary" are
// left out; a file so named is listed.
// The access date falls back to the modification date, then to `now`.
std::vector<LargeFileItem> collect(const ReadJournal& journal, const std::vector<std::string>& roots,
                                   const AccessDateReader& lastAccess, platform::Date now);

// roots(home) read by one worker session of its own, without limits of time
// or entries, then collect(). Blocks; never fails (an unreadable root adds nothing).
std::vector<LargeFileItem> walk(const std::string& home, platform::Date now);

}  // namespace tidvane::LargeFileWalk
