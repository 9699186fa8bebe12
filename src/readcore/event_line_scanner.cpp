/*
 * Matches one line from left to right against a fixed order of keys, filling the event as it goes.
 * Each step takes its text off the front of the scanner's view, so the calls must follow the order
 * of the line. The first mismatch ends the scan with nullopt, and the partly filled event is
 * dropped.
 */
#include "readcore/event_line_scanner.h"

#include <charconv>
#include <cstdint>

#include "readcore/json_line.h"

namespace tidvane {
namespace {

// A cursor over text it does not own: the line must outlive it. A literal or string that fails
// leaves the cursor where it was, which lets optional keys be tried in turn; an integer that fails
// may already have taken its digits.
class Scanner {
public:
    explicit Scanner(std::string_view line) : rest_(line) {}

    bool atEnd() const { return rest_.empty(); }

    bool literal(std::string_view text) {
        if (!rest_.starts_with(text)) return false;
        rest_.remove_prefix(text.size());
        return true;
    }

    // A string without escapes or control characters, in valid UTF-8.
    bool string(std::string& out) {
        std::string_view text;
        if (!string(text)) return false;
        out.assign(text);
        return true;
    }

    // The same, left in the line.
    bool string(std::string_view& out) {
        if (!literal("\"")) return false;
        std::size_t end = 0;
        for (; end < rest_.size(); ++end) {
            // Unsigned, because the bytes of a multi-byte character would be negative in a signed
            // char and count as control characters.
            const auto c = static_cast<unsigned char>(rest_[end]);
            if (c == '"') break;
            if (c == '\\' || c < 0x20) return false;
        }
        if (end == rest_.size()) return false;
        const std::string_view text = rest_.substr(0, end);
        if (!json_line::isValidUtf8(text)) return false;
        out = text;
        rest_.remove_prefix(end + 1);
        return true;
    }

    // A JSON integer (no fraction, no exponent, no leading zero) that fits the type.
    template <typename Integer>
    bool integer(Integer& out) {
        std::string_view digits = rest_;
        if (digits.starts_with('-')) digits.remove_prefix(1);
        if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
        // from_chars would read 007 as 7, so leading zeros are refused here: -0 passes this test,
        // -01 does not. A minus sign for an unsigned type, or a value out of range, fails in
        // from_chars below.
        if (digits[0] == '0' && digits.size() > 1 && digits[1] >= '0' && digits[1] <= '9') return false;
        auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
        if (error != std::errc() || end == rest_.data()) return false;
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
        // from_chars stops at the point of 12.5 with 12 read, so the character after the digits
        // decides whether the number was an integer.
        return rest_.empty() || (rest_[0] != '.' && rest_[0] != 'e' && rest_[0] != 'E');
    }

    // A string read as a kind: the general decoder reads any text.
    template <typename Kind>
    bool kind(Kind& out, Kind (*fromRawValue)(std::string_view)) {
        std::string_view text;
        if (!string(text)) return false;
        out = fromRawValue(text);
        return true;
    }

    bool boolean(bool& out) {
        if (literal("true")) {
            out = true;
            return true;
        }
        out = false;
        return literal("false");
    }

private:
    std::string_view rest_;
};

// Every key is required. On failure the entry may be half filled, so the caller must discard it.
bool scanEntry(Scanner& scan, ReadEntry& entry) {
    return scan.literal("{\"path\":") && scan.string(entry.path) && scan.literal(",\"device\":") &&
           scan.integer(entry.device) && scan.literal(",\"inode\":") && scan.integer(entry.inode) &&
           scan.literal(",\"allocated\":") && scan.integer(entry.allocated) &&
           scan.literal(",\"logical\":") && scan.integer(entry.logical) && scan.literal(",\"modified\":") &&
           scan.integer(entry.modified) && scan.literal(",\"changed\":") && scan.integer(entry.changed) &&
           scan.literal(",\"kind\":") && scan.kind(entry.kind, &entryKindFromRawValue) &&
           scan.literal(",\"sensitive\":") && scan.boolean(entry.sensitive) &&
           scan.literal(",\"dataless\":") && scan.boolean(entry.dataless) && scan.literal("}");
}

}  // namespace

std::optional<ReadEvent> scanCanonicalEventLine(std::string_view line) {
    Scanner scan(line);
    ReadEvent event;
    if (!scan.literal("{\"kind\":") || !scan.kind(event.kind, &eventKindFromRawValue) ||
        !scan.literal(",\"path\":") || !scan.string(event.path)) {
        return std::nullopt;
    }
    // An absent key takes nothing and the next one is tried; once a key has matched, its value
    // must scan too.
    if (scan.literal(",\"entry\":")) {
        event.entry.emplace();
        if (!scanEntry(scan, *event.entry)) return std::nullopt;
    }
    if (scan.literal(",\"message\":")) {
        event.message.emplace();
        if (!scan.string(*event.message)) return std::nullopt;
    }
    if (scan.literal(",\"root\":")) {
        event.root.emplace();
        if (!scan.string(*event.root)) return std::nullopt;
    }
    // Text after the closing brace is refused, even a line feed, so the line must be passed
    // without one.
    if (!scan.literal("}") || !scan.atEnd()) return std::nullopt;
    return event;
}

}  // namespace tidvane
