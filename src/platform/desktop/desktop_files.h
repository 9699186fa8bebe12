#pragma once

// The small reads every reader of the desktop's folders shares. A link is
// never taken for what it points at: the desktop's folders are the user's to
// fill, and a link there is someone's shortcut, not the thing itself. Reads
// block on the disk and keep no state; any thread.

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tidvane::platform::desktop_files {

// Text files of an installation or a desktop entry are small; anything
// larger is not what we look for.
inline constexpr std::size_t maxTextBytes = 1 << 20;

// The names in `folder` not starting with '.', sorted; none when it cannot be read.
std::vector<std::string> sortedVisibleNames(const std::string& folder);
// lstat: the status of the path itself.
std::optional<struct stat> linkStatus(const std::string& path);
bool isRegularFile(const std::string& path);  // a regular file, never through a link
bool isFolder(const std::string& path);       // a folder, never through a link
// A regular file's whole text, at most maxTextBytes.
std::optional<std::string> readText(const std::string& path);
// The file name without its last extension ("a.tar" of "/x/a.tar.gz").
std::string fileStem(const std::string& path);

}  // namespace tidvane::platform::desktop_files
