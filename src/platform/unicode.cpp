/*
 * Lower-cases, normalizes, compares and classifies UTF-8 text on top of utf8proc. Lower-casing and
 * normalization walk the input in valid pieces and copy each invalid byte through, so broken text
 * still gives a result. Matching builds on those two: equality compares decomposed forms, and
 * containment decomposes after lower-casing. The functions share no mutable state and leave their
 * input as it is.
 */
#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace tidvane::platform {
namespace {

constexpr utf8proc_int32_t kCapitalIWithDotAbove = 0x0130;

const utf8proc_uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

void appendCodePoint(std::string& out, utf8proc_int32_t codePoint) {
    // Four bytes hold the longest UTF-8 encoding of a code point.
    utf8proc_uint8_t buffer[4];
    utf8proc_ssize_t length = utf8proc_encode_char(codePoint, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Length of the longest prefix of `text` that is valid UTF-8.
std::size_t validPrefixLength(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t codePoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(
            bytesOf(text) + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &codePoint);
        // A negative result marks an invalid or cut-off sequence; the prefix ends just before it.
        if (length <= 0) break;
        pos += static_cast<std::size_t>(length);
    }
    return pos;
}

// Applies a utf8proc normalization to each valid run of the text and keeps
// every byte that is not valid UTF-8 as it is.
std::string normalize(std::string_view text, int options) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t valid = validPrefixLength(text);
        if (valid > 0) {
            utf8proc_uint8_t* mapped = nullptr;
            utf8proc_ssize_t length = utf8proc_map(bytesOf(text), static_cast<utf8proc_ssize_t>(valid),
                                                   &mapped, static_cast<utf8proc_option_t>(options));
            // utf8proc allocates the result with malloc, so free releases it; after an error the
            // pointer is null, which free accepts.
            std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
            if (length < 0) {
                out.append(text.substr(0, valid));  // cannot happen for valid input; keep the text
            } else {
                out.append(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
            }
            text.remove_prefix(valid);
        }
        // The prefix scan stopped here, so the front byte is invalid. Dropping one byte per turn
        // guarantees progress: "a\xFFb" is handled as run "a", byte FF, run "b".
        if (!text.empty()) {
            out.push_back(text.front());  // one invalid byte, kept
            text.remove_prefix(1);
        }
    }
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at `pos`, without its leading zeros; advances `pos`.
std::string_view digitRun(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    // The last zero stays, so "000" becomes "0" and "007" becomes "7".
    std::string_view run = text.substr(start, pos - start);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
}

// string_view::compare promises only a sign, not a size; -5 becomes 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

std::string toLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t codePoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(
            bytesOf(text) + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &codePoint);
        // Only one byte is skipped, so decoding resumes at the very next one.
        if (length <= 0) {
            out.push_back(text[pos++]);
            continue;
        }
        pos += static_cast<std::size_t>(length);
        if (codePoint == kCapitalIWithDotAbove) {
            // The one unconditional full mapping to two code points: "i" with a combining dot.
            out += "i\xCC\x87";
            continue;
        }
        // utf8proc_tolower maps one code point to exactly one, which is why the two-point case is
        // handled before it.
        appendCodePoint(out, utf8proc_tolower(codePoint));
    }
    return out;
}

// Without the COMPAT option only canonical mappings apply, so a ligature such as "ﬁ" stays one
// character.
std::string toNfc(std::string_view text) { return normalize(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }

std::string toNfd(std::string_view text) { return normalize(text, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE); }

// Byte equality comes first and spares identical texts both decompositions.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || toNfd(a) == toNfd(b); }

std::string upperCaseFirst(std::string_view text) {
    utf8proc_int32_t codePoint = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytesOf(text), static_cast<utf8proc_ssize_t>(text.size()), &codePoint);
    // Zero means empty text, a negative length an invalid first sequence.
    if (length <= 0) return std::string(text);
    std::string out;
    appendCodePoint(out, utf8proc_toupper(codePoint));
    out.append(text.substr(static_cast<std::size_t>(length)));
    return out;
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    // The search runs over decomposed bytes, so "É" matches in either form, and "e" is also found
    // in "é", whose accent follows as a separate code point.
    return toNfd(toLower(haystack)).find(toNfd(toLower(needle))) != std::string::npos;
}

int compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::string_view left = digitRun(a, i);
            std::string_view right = digitRun(b, j);
            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and nothing can overflow: "9" against "10" gives -1. Equal lengths compare digit by
            // digit, and "a07" and "a7" come out equal.
            if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
            if (int order = left.compare(right); order != 0) return sign(order);
            continue;
        }
        // UTF-8 byte order is code point order.
        auto left = static_cast<unsigned char>(a[i]);
        // Unsigned bytes keep everything from 0x80 up above ASCII, even where char is signed.
        auto right = static_cast<unsigned char>(b[j]);
        if (left != right) return left < right ? -1 : 1;
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size()) return 0;
    return i == a.size() ? -1 : 1;
}

bool beginsWithNumeric(std::string_view text) {
    utf8proc_int32_t codePoint = 0;
    // Only the first sequence is decoded, so what follows has no bearing: "3 km" gives true.
    if (utf8proc_iterate(bytesOf(text), static_cast<utf8proc_ssize_t>(text.size()), &codePoint) <= 0) return false;
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

}  // namespace tidvane::platform
