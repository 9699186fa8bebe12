#pragma once

#include <optional>
#include <string>
#include <string_view>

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
std::string resolveSymlinks(std::string_view path);

// Last path component ("" for "/"), and the parent folder ("/" for "/x").
std::string lastPathComponent(std::string_view path);
std::string parentPath(std::string_view path);
std::string appendPath(std::string_view folder, std::string_view name);
std::string pathExtension(std::string_view path);  // without the dot, "" when none
// True when `tested` is `container` or lies below it. Pure text comparison:
// nothing is standardized or resolved, so callers pass standardized paths.
// "/" contains every absolute path; "/a" does not contain "/ab".
bool pathContains(std::string_view container, std::string_view tested);

}  // namespace tidvane::platform
