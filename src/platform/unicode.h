#pragma once

#include <string>
#include <string_view>

namespace tidvane::platform {

// Full Unicode lower-casing of UTF-8 text. Invalid UTF-8 bytes are kept as they are.
std::string toLower(std::string_view text);
std::string toNfc(std::string_view text);
std::string toNfd(std::string_view text);
// Canonically equivalent texts compare equal ("é" precomposed or decomposed).
bool canonicallyEqual(std::string_view a, std::string_view b);
// The text with its first code point upper-cased and the rest unchanged;
// invalid UTF-8 is left as it is.
std::string upperCaseFirst(std::string_view text);
// Case-insensitive containment after full lower-casing of both sides.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
// Numeric comparison: runs of decimal digits compare by value, other characters
// by code point, a proper prefix is the smaller. Returns <0, 0, >0.
int compareNumeric(std::string_view a, std::string_view b);
// Whether the first character has the Unicode numeric property (a decimal
// digit, a letter number such as a Roman numeral, or another number such as
// "½"); false for empty or invalid text.
bool beginsWithNumeric(std::string_view text);

}  // namespace tidvane::platform
