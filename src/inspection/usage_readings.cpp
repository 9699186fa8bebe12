/*
 * Turns the output of lsof, ps and hdiutil into lists of open files, executables, process ids and
 * mounted images. Each parse function returns nullopt for a run that failed or timed out, or for
 * output it can't use, so an empty list means the answer was read. parseOpenFiles walks lsof's
 * fields in order and passes each path to lsofNameReadings, which may give several candidates for
 * one name. lsofCommandName works the other way, from raw bytes to lsof's escaped form, the form
 * in which OpenFile::command is kept. No state outlives a call.
 */
#include "inspection/usage_readings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/property_list.h"

namespace tidvane {
namespace {

constexpr std::string_view whitespaceAndNewlines = " \t\n\r\v\f";

// The result is a view into `text` and lives no longer than it. Once a first character to keep is
// found, a last one exists too, so the length can't wrap.
std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Calls visit(piece) for each non-empty piece of `text` between separators.
template <typename Visit>
void forEachPiece(std::string_view text, char separator, Visit&& visit) {
    while (!text.empty()) {
        const auto end = text.find(separator);
        const auto piece = text.substr(0, end);
        if (!piece.empty()) visit(piece);
        // This must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and
        // the loop would never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The whole text must be the number: from_chars skips no leading blanks, and "12a" stops short of
// the end, so it is refused. Empty text, a negative number and one too large for int give nothing
// as well.
std::optional<int> parseProcessId(std::string_view text) {
    int pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid < 0) return std::nullopt;
    return pid;
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Nothing for any other letter, 'x' included, which tells decodeLsofName to try the hexadecimal
// form or keep the backslash.
std::optional<char> backslashEscape(char letter) {
    switch (letter) {
        case '\\': return '\\';
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        case 'b': return '\b';
        case 'f': return '\f';
        default: return std::nullopt;
    }
}

bool isCaretEscape(std::string_view text, std::size_t index) {
    return text[index] == '^' && index + 1 < text.size() && text[index + 1] >= '@' && text[index + 1] <= '_';
}

// One pass from left to right that consumes each escape whole, so a doubled backslash followed by
// "x41" gives a backslash and "x41", not "A".
std::string decodeLsofName(std::string_view escaped, bool caretsAreControls) {
    std::string name;
    name.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\\' && i + 1 < escaped.size()) {
            if (const auto plain = backslashEscape(escaped[i + 1])) {
                name += *plain;
                ++i;
                continue;
            }
            if (escaped[i + 1] == 'x' && i + 3 < escaped.size()) {
                const int high = hexValue(escaped[i + 2]);
                const int low = hexValue(escaped[i + 3]);
                if (high >= 0 && low >= 0) {
                    // Each escape is one byte, not one character: "\xc3" gives 12 * 16 + 3 = 195,
                    // which may be the first half of a UTF-8 sequence.
                    name += static_cast<char>(high * 16 + low);
                    i += 3;
                    continue;
                }
            }
        } else if (caretsAreControls && isCaretEscape(escaped, i)) {
            // "^A" gives 'A' - '@' = 1; the range isCaretEscape accepts, '@' to '_', maps to 0
            // through 31.
            name += static_cast<char>(escaped[i + 1] - '@');
            ++i;
            continue;
        }
        // A backslash that begins no complete known escape also ends up here: it is kept, and what
        // follows it is read on its own.
        name += c;
    }
    return name;
}

bool hasCaretEscape(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isCaretEscape(text, i)) return true;
    }
    return false;
}

// The items of `node` when it is an array holding only dictionaries.
std::optional<std::vector<platform::PropertyListNode>> dictionaries(const platform::PropertyListNode& node) {
    if (!node.isArray()) return std::nullopt;
    auto items = node.items();
    // One item of another type rejects the whole array, while an empty array passes and gives an
    // empty list.
    if (!std::all_of(items.begin(), items.end(), [](const auto& item) { return item.isDictionary(); })) {
        return std::nullopt;
    }
    return items;
}

MountedImage readImage(const platform::PropertyListNode& image) {
    MountedImage mounted;
    if (auto path = image.string("image-path")) mounted.imagePath = std::move(*path);
    if (auto entities = dictionaries(image["system-entities"])) {
        for (const auto& entity : *entities) {
            if (auto mountPoint = entity.string("mount-point")) mounted.mountPoints.push_back(std::move(*mountPoint));
        }
    }
    return mounted;
}

}  // namespace

std::optional<std::vector<OpenFile>> parseOpenFiles(const InspectionCommandResult& files,
                                                    const std::set<int>& skippedPids) {
    if (files.exitCode != 0 || files.timedOut || !trimmed(files.error, whitespaceAndNewlines).empty() ||
        files.output.find('\0') == std::string::npos) {
        return std::nullopt;
    }
    std::vector<OpenFile> openFiles;
    // Both variables carry over between pieces, because a process's fields come once, ahead of its
    // files: p12, cbash, n/a, n/b gives two entries with the command bash. The view points into
    // files.output, so each entry takes its own copy.
    std::string_view command;
    bool skipped = false;
    forEachPiece(files.output, '\0', [&](std::string_view piece) {
        // The line feed that ends each process and file set starts the next piece.
        piece.remove_prefix(std::min(piece.find_first_not_of('\n'), piece.size()));
        if (piece.empty()) return;
        const std::string_view value = piece.substr(1);
        switch (piece.front()) {
            case 'p': {
                // A process id that cannot be read is never one of ours.
                const auto pid = parseProcessId(value);
                skipped = pid && skippedPids.count(*pid) != 0;
                break;
            }
            case 'c':
                command = value;
                break;
            case 'n':
                if (!skipped && value.starts_with('/')) {
                    for (auto& path : lsofNameReadings(value)) {
                        openFiles.push_back({.path = std::move(path), .command = std::string(command)});
                    }
                }
                break;
            default:
                break;
        }
    });
    return openFiles;
}

// Where " type=" followed by upper-case letters (and the end or a space) starts
// in `name`: lsof prints a Unix socket as its path followed by its type.
std::vector<std::size_t> socketTypeStarts(std::string_view name) {
    constexpr std::string_view marker = " type=";
    std::vector<std::size_t> starts;
    // Every match is kept, since the path may itself contain the marker. In "/run/a type=STREAM"
    // the marker is at 6, the letters run from 12 to the end at 18, and 6 is recorded; " type=foo"
    // has no upper-case letter and is passed over.
    for (auto at = name.find(marker); at != std::string_view::npos; at = name.find(marker, at + 1)) {
        std::size_t end = at + marker.size();
        while (end < name.size() && name[end] >= 'A' && name[end] <= 'Z') ++end;
        if (end > at + marker.size() && (end == name.size() || name[end] == ' ')) starts.push_back(at);
    }
    return starts;
}

std::vector<std::string> lsofNameReadings(std::string_view escaped) {
    std::vector<std::string> readings;
    // The reading with literal carets comes first; "/a^B" gives that same text and then "/a"
    // followed by byte 2.
    auto addReadings = [&](std::string_view name) {
        readings.push_back(decodeLsofName(name, false));
        if (hasCaretEscape(name)) readings.push_back(decodeLsofName(name, true));
    };
    addReadings(escaped);
    // The whole name stays a reading too: a file may be called "x type=STREAM".
    for (const std::size_t start : socketTypeStarts(escaped)) addReadings(escaped.substr(0, start));
    return readings;
}

std::string lsofCommandName(std::string_view name) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string printed;
    printed.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters below; as an index, their shifted value would fall outside `digits`.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            if (c == '\\') printed += '\\';
            printed += c;
            continue;
        }
        switch (c) {
            case '\b': printed += "\\b"; continue;
            case '\f': printed += "\\f"; continue;
            case '\n': printed += "\\n"; continue;
            case '\r': printed += "\\r"; continue;
            case '\t': printed += "\\t"; continue;
            default: break;
        }
        // Byte 1 becomes "^A" (1 + 64 = 65), while 0x7f, which is not below 0x20, becomes "\x7f".
        if (byte < 0x20) {
            printed += '^';
            printed += static_cast<char>(byte + '@');
        } else {
            printed += "\\x";
            printed += digits[byte >> 4];
            printed += digits[byte & 0xf];
        }
    }
    return printed;
}

std::optional<std::vector<std::string>> parseProcessList(const InspectionCommandResult& processes) {
    if (processes.exitCode != 0 || processes.timedOut || processes.output.empty()) return std::nullopt;
    std::vector<std::string> executables;
    forEachPiece(processes.output, '\n',
                 [&](std::string_view line) { executables.emplace_back(trimmed(line, " \t")); });
    return executables;
}

std::optional<std::vector<int>> parseProcessIds(const InspectionCommandResult& processes) {
    if (processes.exitCode != 0 || processes.timedOut || processes.output.empty()) return std::nullopt;
    std::vector<int> pids;
    // The walk can't be stopped from inside the lambda, so a bad line is remembered here. One such
    // line discards the whole list, because a shortened list would hide a process.
    bool readable = true;
    forEachPiece(processes.output, '\n', [&](std::string_view line) {
        line = trimmed(line, " \t");
        if (line.empty()) return;
        const auto pid = parseProcessId(line);
        readable = readable && pid.has_value();
        if (pid) pids.push_back(*pid);
    });
    if (!readable) return std::nullopt;
    return pids;
}

std::optional<std::vector<MountedImage>> parseDiskImageList(const InspectionCommandResult& mounts) {
    if (mounts.exitCode != 0 || mounts.timedOut || mounts.output.empty() ||
        mounts.output.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    const auto list = platform::PropertyList::parse(mounts.output);
    // An empty root dictionary counts as no answer, whereas an empty "images" array further down
    // is a valid one: no image is attached.
    if (!list || !list->root().isDictionary() || list->root().size() == 0) return std::nullopt;
    const auto images = dictionaries(list->root()["images"]);
    if (!images) return std::nullopt;

    std::vector<MountedImage> mounted;
    mounted.reserve(images->size());
    for (const auto& image : *images) mounted.push_back(readImage(image));
    return mounted;
}

}  // namespace tidvane
