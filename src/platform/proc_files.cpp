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

FileRead readWholeFile(const std::string& path) {
    FileRead file = readRegularFilePrefix(path, kernelTextLimit);
    if (file.truncated) return FileRead{.content = {}, .truncated = true, .error = EFBIG};
    return file;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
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
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < line.size()) {
        const auto start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) break;
        const auto end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        position = end;
    }
    return words;
}

}  // namespace tidvane::platform
