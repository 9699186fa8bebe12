#pragma once

// Byte-count texts, counted nouns and version comparison shared by the
// screens, the messages and the update checks.

#include <cstdint>
#include <string>
#include <string_view>

namespace tidvane {

// The byte-count text of screens and messages, in decimal units (1 KB = 1000
// bytes) from bytes to TB, written the Brazilian Portuguese way ("1,5 MB").
// Bytes and KB show no fraction digits, MB one and GB and TB two, without
// trailing zeros; a count that rounds up to 1000 of a unit moves to the next.
class ByteFormatter {
public:
    ByteFormatter() = delete;

    // "0 MB" for zero or less.
    static std::string string(std::int64_t bytes);
};

// The byte text of a size that may be only part of the truth: ByteFormatter's
// text when `lowerBound` is false; otherwise "Ao menos <bytes>", or "Não
// verificado" when nothing at all was measured (0 or less).
std::string describeMeasuredSize(std::int64_t bytes, bool lowerBound);

// A noun's two forms, with the words that agree with it, UTF-8:
// {"item preservado", "itens preservados"}.
struct CountedNoun {
    std::string_view one;
    std::string_view many;
};
// The count followed by the form of the noun it takes: only 1 reads in the
// singular ("1 item preservado"); 0 and more read in the plural ("0 itens
// preservados", "2 itens preservados"). Counts are plain decimal numbers.
std::string countOf(std::int64_t count, CountedNoun noun);

class AppVersion {
public:
    AppVersion() = delete;

    // Trimmed of white space at both ends, without one leading "v" or "V".
    static std::string normalize(std::string_view version);
    // Digit runs compare by value, other characters by code; equal or empty
    // versions are never newer.
    static bool isNewer(std::string_view candidate, std::string_view current);
};

}  // namespace tidvane
