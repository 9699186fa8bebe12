/*
 * Reads small kernel files and links, and cuts their text into pieces. The path versions go
 * through the folder versions with AT_FDCWD, so limits and errors are decided in one place. The
 * text helpers return views into the caller's text, which must outlive them.
 */
#include "platform/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/file_ops.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view deletedSuffix = " (deleted)";
// Far above the largest mount table or process status file.
constexpr std::size_t kernelTextLimit = 64 * 1024 * 1024;

}  // namespace

FileRead readWholeFile(const std::string& path) { return readWholeFileAt(AT_FDCWD, path); }

FileRead readWholeFileAt(int folderFd, const std::string& name) {
    FileRead file = readRegularFilePrefixAt(folderFd, name, kernelTextLimit);
    // A cut text could parse as a complete one, so the part already read is dropped and the caller
    // sees only the error.
    if (file.truncated) return FileRead{.content = {}, .truncated = true, .error = EFBIG};
    return file;
}

std::optional<std::string> readLink(const std::string& path) {
    LinkRead link = readLinkAt(AT_FDCWD, path);
    if (!link) return std::nullopt;
    return std::move(link.target);
}

LinkRead readLinkAt(int folderFd, const std::string& name) {
    // PATH_MAX bytes hold any path the kernel gives; a longer answer would be cut.
    char buffer[4096];
    // readlinkat writes no terminating zero and cuts a long target silently, so the returned
    // length is the only guide to both.
    const ssize_t length = ::readlinkat(folderFd, name.c_str(), buffer, sizeof buffer);
    if (length < 0) return LinkRead{.target = {}, .error = errno};
    // A full buffer may hold a cut target, so the longest one accepted is 4095 bytes.
    if (static_cast<std::size_t>(length) >= sizeof buffer) return LinkRead{.target = {}, .error = ENAMETOOLONG};
    return LinkRead{.target = std::string(buffer, static_cast<std::size_t>(length)), .error = 0};
}

std::string_view withoutDeletedSuffix(std::string_view path) {
    if (path.ends_with(deletedSuffix)) path.remove_suffix(deletedSuffix.size());
    return path;
}

std::string_view withoutTrailingNewline(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parseUnsignedDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Also keeps front() from being called on an empty text.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "12a" stops before the end and 18446744073709551616 is out of range; both give nothing.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < line.size()) {
        const auto start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) break;
        // For the last word find_first_of gives npos, which min turns into the end of the line.
        const auto end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        position = end;
    }
    return words;
}

}  // namespace tidvane::platform
