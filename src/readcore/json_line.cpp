#include "readcore/json_line.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tidvane::json_line {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at `i` (the lead byte is
// at least 0x80), or 0 when it is ill-formed: overlong forms, surrogates and
// code points above U+10FFFF are refused, as a JSON reader refuses them.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char lead = byte(0);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(byte(k))) return 0;
    }
    switch (length) {
        case 2: return lead >= 0xC2 ? 2 : 0;
        case 3:
            if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
            if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
            return 3;
        default:
            if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
            if (lead > 0xF4 || (lead == 0xF4 && byte(1) >= 0x90)) return 0;  // above U+10FFFF
            return 4;
    }
}

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// True when any of the eight bytes is below 0x20, a quote, a backslash or not
// ASCII (the bit tricks answer "any byte" exactly).
bool holdsSpecialByte(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto anyZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    return (below | anyZero(word ^ (ones * '"')) | anyZero(word ^ (ones * '\\')) | (word & highs)) != 0;
}

// Paths are mostly plain ASCII: skip it eight bytes at a time.
std::size_t skipPlainWords(std::string_view text, std::size_t i) {
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (holdsSpecialByte(word)) break;
        i += 8;
    }
    return i;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void appendString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plainStart = 0;
    std::size_t i = 0;
    while ((i = skipPlainWords(text, i)) < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = sequenceLength(text, i);
            if (length == 0) throw JsonEncodingError("Texto com UTF-8 inválido não pode ser gravado em JSON.");
            i += length;
        } else if (needsEscape(c)) {
            out.append(text.data() + plainStart, i - plainStart);
            appendEscaped(out, c);
            plainStart = ++i;
        } else {
            ++i;
        }
    }
    out.append(text.data() + plainStart, text.size() - plainStart);
    out += '"';
}

void appendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendInteger(std::string& out, std::uint64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace tidvane::json_line
