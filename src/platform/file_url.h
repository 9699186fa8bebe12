#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_ops.h"

namespace tidvane::platform {

// "file:///Users/a%20b/" style URLs for absolute paths. Unreserved characters
// and "/" stay as they are; every other byte is percent-escaped.
std::string fileUrlFromPath(std::string_view absolutePath, bool isDirectory = false);
// The path of a file URL (trailing "/" of a folder URL removed), or nothing
// when the text is not a file URL or holds a bad escape.
std::optional<std::string> pathFromFileUrl(std::string_view url);

// The escaping of a file URL's path part: unreserved characters and "/" stay,
// every other byte becomes "%XX". Decoding refuses bad escapes and "%00".
std::string percentEncodePath(std::string_view path);
std::optional<std::string> percentDecode(std::string_view text);

// Lexical standardization: collapses "//", removes "." and resolves ".."
// components, drops a trailing "/" (except for "/"). Relative paths stay relative.
std::string standardizePath(std::string_view path);
// Standardized form with every symbolic link resolved as far as the path exists.
// Reads each place on the way afresh: PathResolver().resolve(path).
std::string resolveSymlinks(std::string_view path);

// The links of the paths one check pass looks at, as that pass reads them.
// A gate run resolves the item, the home, the Trash and the app's own folders,
// which share most of their way: each place on the way is read once
// (mountRootStatusAt, and readlink for a link) and its answer kept for the
// rest of the pass, so the pass judges every path against one reading of the
// disk, its mount crossings included. A later pass that must see what changed
// since takes a new resolver; one is never kept from one check to the next.
// One thread at a time.
class PathResolver {
public:
    // resolveSymlinks(path) as this pass reads the places on its way.
    std::string resolve(std::string_view path);
    // mountRootStatusAt(AT_FDCWD, path) as this pass reads it.
    std::optional<MountRootStatus> statusOf(const std::string& path);

private:
    struct Place {
        std::optional<MountRootStatus> status;  // nothing when nothing can be read there
        std::optional<std::string> target;      // the text of a link, when it could be read
    };
    const Place& read(const std::string& path);

    std::unordered_map<std::string, Place> places_;
};

// Last path component ("" for "/"), and the parent folder ("/" for "/x").
std::string lastPathComponent(std::string_view path);
std::string parentPath(std::string_view path);
std::string appendPath(std::string_view folder, std::string_view name);
std::string pathExtension(std::string_view path);  // without the dot, "" when none
// True when `tested` is `container` or lies below it. Pure text comparison:
// nothing is standardized or resolved, so callers pass standardized paths.
// "/" contains every absolute path; "/a" does not contain "/ab".
bool pathContains(std::string_view container, std::string_view tested);
// `path` with a leading `home` written as "~": "~", "~/Downloads", the way
// screens and messages name a place. Only a whole leading folder counts (with
// home /home/al, "/home/alice/x" stays as it is); an empty, relative or root
// home changes nothing.
std::string homeRelativePath(std::string_view path, std::string_view home);

}  // namespace tidvane::platform
