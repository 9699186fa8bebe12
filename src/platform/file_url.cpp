/*
 * Converts between absolute paths and file URLs, and takes paths apart, joins and compares them as
 * plain text. Only PathResolver touches the disk: resolve() standardizes its input, then walks it
 * component by component, asking read() about each place and splicing link targets into the
 * components still to walk. read() fills places_, which statusOf() shares, so a resolver keeps
 * giving its first answer for a path. The text helpers pass string_views around, so the string
 * behind them must outlive the result.
 */
#include "platform/file_url.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tidvane::platform {
namespace {

// Kept in lower case because startsWithIgnoringCase folds only the text it tests, not the prefix.
constexpr std::string_view kScheme = "file://";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// As many links as the kernel follows for one path before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds ASCII letters of `text` alone; a prefix holding a capital letter could never match.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The parts are views into `path`. Empty components vanish, so "/a//b/" gives "a" and "b", and "/"
// gives an empty list.
std::vector<std::string_view> splitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Stops at one character so that "/" and "///" both end as "/" and not as an empty path.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// An absolute path with no empty, "." or ".." component and no trailing
// slash: already its own standardized form (most paths a check meets).
bool isStandardAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() == 1) return true;
    for (std::size_t start = 1;;) {
        const std::size_t slash = path.find('/', start);
        // A trailing slash leaves `start` at the end of the path, where substr is still valid and
        // yields an empty part, so "/a/" is rejected here.
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

std::string percentEncodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    // The loop variable must be unsigned: a byte from 0x80 up could be negative as a plain char,
    // and the shift would then index outside kHexDigits. The UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : path) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A digit beyond the end counts as invalid, so a text ending in "%" or "%4" is refused
        // without reading past it.
        int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        char decoded = static_cast<char>(high << 4 | low);
        if (decoded == '\0') return std::nullopt;  // no path can hold a NUL byte
        out.push_back(decoded);
        // Together with the loop's own step this passes the whole escape, so decoded output is not
        // scanned again: "%2541" gives "%41", not "A".
        i += 2;
    }
    return out;
}

std::string fileUrlFromPath(std::string_view absolutePath, bool isDirectory) {
    std::string url(kScheme);
    url += percentEncodePath(absolutePath);
    if (isDirectory && url.back() != '/') url.push_back('/');
    return url;
}

std::optional<std::string> pathFromFileUrl(std::string_view url) {
    if (!startsWithIgnoringCase(url, kScheme)) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (startsWithIgnoringCase(rest, "localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    // No host other than the local one, and no query or fragment: a file URL
    // names exactly one local path.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Must come before decoding: a file name may hold these characters as "%3F" and "%23", which
    // are legitimate and only appear after percentDecode.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto path = percentDecode(rest);
    if (!path) return std::nullopt;
    return std::string(withoutTrailingSlashes(*path));
}

// Keeps a stack of components and lets ".." pop the one before it, so "/a/./b/../c/" becomes
// "/a/c". Being lexical, it ignores that "b" might be a link leading elsewhere; resolveSymlinks is
// the one that looks.
std::string standardizePath(std::string_view path) {
    if (path.empty()) return {};
    if (isStandardAbsolute(path)) return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> kept;
    for (std::string_view part : splitComponents(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." already kept is a climb that nothing cancels, so another must be added to it:
            // "../.." keeps both, while "a/../.." ends as "..".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);  // a relative path may climb above its start
            }                          // "/.." is "/"
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    // Reached when a relative path cancels itself out, as "a/.." does; an empty input has already
    // returned empty.
    if (out.empty()) return ".";
    return out;
}

std::string resolveSymlinks(std::string_view path) { return PathResolver().resolve(path); }

// Failed readings are stored as well, so a missing place stays missing for this resolver. The
// returned reference outlives later insertions, because unordered_map does not move its elements
// when it grows.
const PathResolver::Place& PathResolver::read(const std::string& path) {
    if (const auto known = places_.find(path); known != places_.end()) return known->second;
    Place place;
    place.status = mountRootStatusAt(AT_FDCWD, path);
    if (place.status && place.status->symbolicLink) {
        // Some links (those of /proc) report no size; PATH_MAX holds any target.
        std::string target(PATH_MAX + 1, '\0');
        // readlink neither ends the text with a NUL nor reports truncation. A length equal to the
        // buffer may therefore be a cut target, which is why the check below demands a strictly
        // smaller one.
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // Else changed under us or unreadable: the link itself is kept.
        if (length >= 0 && static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            place.target = std::move(target);
        }
    }
    return places_.emplace(path, std::move(place)).first->second;
}

std::optional<MountRootStatus> PathResolver::statusOf(const std::string& path) { return read(path).status; }

std::string PathResolver::resolve(std::string_view path) {
    std::string standardized = standardizePath(path);
    // A relative path comes back standardized only, with no link read.
    if (standardized.empty() || standardized.front() != '/') return standardized;

    // Components still to walk, in reverse so the next one is at the back.
    // They lie in `standardized` and in the link targets this pass keeps
    // (places_ never moves an entry), so none is copied.
    std::vector<std::string_view> pending = splitComponents(standardized);
    std::reverse(pending.begin(), pending.end());

    // The place reached so far, built in one string as the walk goes: "" is "/".
    std::string resolved;
    resolved.reserve(standardized.size());
    int hops = 0;
    bool exists = true;
    while (!pending.empty()) {
        const std::string_view part = pending.back();
        pending.pop_back();
        // "." and ".." can only come from link targets, since the starting path was standardized.
        // Here ".." drops the last component of the place reached, where earlier links have
        // already been replaced; at the root it changes nothing.
        if (part == ".") continue;
        if (part == "..") {
            const std::size_t slash = resolved.rfind('/');
            resolved.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        const std::size_t parentLength = resolved.size();
        resolved += '/';
        resolved += part;
        // After the first place that cannot be followed, the remaining names are appended without
        // reading the disk.
        if (!exists) continue;

        const Place& place = read(resolved);
        if (!place.status || (place.status->symbolicLink && !place.target)) {
            exists = false;  // the rest is taken as written
            continue;
        }
        if (!place.target) continue;
        // Ends link cycles. The link over the limit stays in `resolved` under its own name, and
        // what follows is appended to it.
        if (++hops > kMaxLinkHops) {
            exists = false;
            continue;
        }
        // Swaps the link for its target, read from the folder holding the link. At "/a/link" with
        // target "../b", `resolved` returns to "/a", ".." empties it and "b" makes "/b". An
        // absolute target starts again from the root.
        resolved.resize(parentLength);
        if (!place.target->empty() && place.target->front() == '/') resolved.clear();
        const auto targetParts = splitComponents(*place.target);
        // Pushed last to first, so the target's first component is walked next and the rest of the
        // original path follows after the target.
        for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it) pending.push_back(*it);
    }
    return resolved.empty() ? "/" : resolved;
}

std::string lastPathComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    if (path == "/") return {};
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The parent of "/" is "/" itself, and a bare name has an empty parent. The second trim handles
// doubled slashes: "/a//b" gives "/a".
std::string parentPath(std::string_view path) {
    path = withoutTrailingSlashes(path);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(withoutTrailingSlashes(path.substr(0, slash == 0 ? 1 : slash)));
}

// Leading slashes of `name` are dropped, so an absolute-looking name still lands under `folder`.
// An empty name returns the folder unchanged.
std::string appendPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string out(folder);
    if (!out.empty() && out.back() != '/' && !name.empty()) out += '/';
    out += name;
    return out;
}

std::string homeRelativePath(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // Root is excluded because its slash is the separator itself: cutting it from "/etc" would
    // give "~etc".
    if (home.empty() || home.front() != '/' || home == "/" || !pathContains(home, path))
        return std::string(path);
    return "~" + std::string(path.substr(home.size()));
}

bool pathContains(std::string_view container, std::string_view tested) {
    if (tested == container) return true;
    if (container == "/") return tested.starts_with('/');
    // The size test must come first, as it makes the index after it valid. That next character
    // must be a slash, which tells "/a/b" from "/ab" for the container "/a".
    return tested.size() > container.size() && tested.starts_with(container) &&
           tested[container.size()] == '/';
}

std::string pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    std::size_t dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".bashrc" has none, "a.tar.gz"
    // has "gz".
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace tidvane::platform
