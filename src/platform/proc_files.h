#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"

// Small reads of the kernel's text files (/proc, /sys) and of folders, for
// the readers that take a root folder so tests can hand them fixture trees.
// None of them throws; each says how it failed.
namespace tidvane::platform {

// The whole of a kernel text file (or a fixture's stand-in for one), or the
// errno of the failure (content empty then): EFBIG past a limit no kernel
// text file reaches, EINVAL for what is no regular file (file_ops.h).
FileRead readWholeFile(const std::string& path);
// The same for `name` in the open folder `folderFd`.
FileRead readWholeFileAt(int folderFd, const std::string& name);

// The target of a symbolic link; nothing when it is not one or cannot be read.
std::optional<std::string> readLink(const std::string& path);

// The target of the link `name` in the open folder `folderFd` (AT_FDCWD for
// the current one), or the errno of the failure (target empty then).
struct LinkRead {
    std::string target;
    int error = 0;
    explicit operator bool() const { return error == 0; }
};
LinkRead readLinkAt(int folderFd, const std::string& name);

// The kernel marks a file that was replaced or removed after it was opened
// with " (deleted)" after its path.
std::string_view withoutDeletedSuffix(std::string_view path);
std::string_view withoutTrailingNewline(std::string_view text);

// A whole text of decimal digits (no sign, no blanks) that fits 64 bits.
std::optional<std::uint64_t> parseUnsignedDecimal(std::string_view text);

// The words of a line, split at runs of spaces and tabs.
std::vector<std::string_view> splitWords(std::string_view line);

// Calls `visit` with every line of `text` (without its line feed); a last
// line without a line feed counts too.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace tidvane::platform
