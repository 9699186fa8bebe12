/*
 * Turns counts and version strings into display text and comparisons, keeping no state between
 * calls. A byte count takes the largest unit it reaches, is rounded to a whole number of that
 * unit's smallest displayed steps, and is then split into grouped whole digits and a comma
 * fraction. Integer arithmetic throughout keeps ties exact. Version strings are trimmed and
 * stripped before they are compared, so two spellings of one version count as equal.
 */
#include "model/formatting.h"

#include <array>

#include "platform/unicode.h"

namespace tidvane {
namespace {

struct ByteUnit {
    std::string_view name;
    // Sizes ascend through the table; the unit search in ByteFormatter::string relies on that
    // order.
    std::int64_t size;
    int fractionDigits;
};

constexpr std::array<ByteUnit, 5> kByteUnits{{
    {"bytes", 1, 0},
    {"KB", 1'000, 0},
    {"MB", 1'000'000, 1},
    {"GB", 1'000'000'000, 2},
    {"TB", 1'000'000'000'000, 2},
}};

// Exponent 0 gives 1; above 18 the result would overflow 64 bits. The units here use 0 to 2.
constexpr std::int64_t powerOfTen(int exponent) {
    std::int64_t value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// bytes / unit.size in steps of 10^-fractionDigits, rounded half to even
// (the number formatter's default rounding), exactly, without floating point.
std::int64_t roundedSteps(std::int64_t bytes, const ByteUnit& unit) {
    const std::int64_t step = unit.size / powerOfTen(unit.fractionDigits);
    std::int64_t quotient = bytes / step;
    const std::int64_t remainder = bytes % step;
    // Doubling cannot overflow: the largest step is 10^10. In MB the step is 100,000, so 1,250,000
    // bytes gives 12 with a tie and stays 12 ("1,2 MB"), while 1,350,000 gives 13 with a tie and
    // becomes 14 ("1,4 MB").
    if (2 * remainder > step || (2 * remainder == step && quotient % 2 != 0)) ++quotient;
    return quotient;
}

// Brazilian Portuguese digits: "." groups thousands.
std::string groupedDigits(std::int64_t value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes where the digits left are a multiple of three: "1234567" gets one before 2
        // and one before 5. The value must not be negative, or the sign would count as a digit.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return grouped;
}

std::string numberText(std::int64_t steps, int fractionDigits) {
    // Adding scale to the remainder keeps leading zeros: 105 steps at two digits gives "105", cut
    // to "05", hence "1,05". With no fraction digits scale is 1, the cut leaves nothing and no
    // comma is written.
    const std::int64_t scale = powerOfTen(fractionDigits);
    std::string text = groupedDigits(steps / scale);
    // Fraction digits with their leading zeros, without trailing ones.
    std::string fraction = std::to_string(scale + steps % scale).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += ',' + fraction;
    return text;
}

// UTF-8 forms of the characters that count as white space or a line break.
constexpr std::array<std::string_view, 25> kWhitespace{
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Byte length of the white-space character at the start (or end) of text, 0 when none.
std::size_t leadingSpace(std::string_view text) {
    for (auto space : kWhitespace) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

// Matching whole UTF-8 forms keeps letters intact: "à" (C3 A0) shares its last byte with U+00A0
// (C2 A0) but does not match.
std::size_t trailingSpace(std::string_view text) {
    for (auto space : kWhitespace) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

// The result views the caller's buffer and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
    return text;
}

}  // namespace

std::string ByteFormatter::string(std::int64_t bytes) {
    if (bytes <= 0) return "0 MB";

    std::size_t index = kByteUnits.size() - 1;
    while (index > 0 && bytes < kByteUnits[index].size) --index;
    std::int64_t steps = roundedSteps(bytes, kByteUnits[index]);
    // 999,999 bytes would read "1.000 KB": say "1 MB" instead.
    if (index + 1 < kByteUnits.size() && steps >= 1000 * powerOfTen(kByteUnits[index].fractionDigits)) {
        ++index;
        // Rounded again from the bytes, not from the rounded steps, so no error builds up:
        // 999,950,000 bytes is 10,000 tenths of a MB, then 100 hundredths of a GB, "1 GB".
        steps = roundedSteps(bytes, kByteUnits[index]);
    }

    const ByteUnit& unit = kByteUnits[index];
    std::string_view name = (index == 0 && bytes == 1) ? "byte" : unit.name;
    return numberText(steps, unit.fractionDigits) + ' ' + std::string(name);
}

std::string describeMeasuredSize(std::int64_t bytes, bool lowerBound) {
    if (!lowerBound) return ByteFormatter::string(bytes);
    if (bytes <= 0) return "Não verificado";
    return "Ao menos " + ByteFormatter::string(bytes);
}

std::string countOf(std::int64_t count, CountedNoun noun) {
    return std::to_string(count) + " " + std::string(count == 1 ? noun.one : noun.many);
}

std::string AppVersion::normalize(std::string_view version) {
    std::string_view text = trimmed(version);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // The second trim handles a space after the prefix: "v 1.2" becomes "1.2".
    return std::string(trimmed(text));
}

bool AppVersion::isNewer(std::string_view candidate, std::string_view current) {
    const std::string newVersion = normalize(candidate);
    const std::string oldVersion = normalize(current);
    if (newVersion.empty() || oldVersion.empty() || newVersion == oldVersion) return false;
    return platform::compareNumeric(newVersion, oldVersion) > 0;
}

}  // namespace tidvane
