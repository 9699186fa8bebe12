#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tidvane {

// Decodes standard Base64 (RFC 4648 alphabet, "=" padding) and refuses every
// text another encoder would not have written: a length that is not a
// multiple of four, characters outside the alphabet (white space and line
// breaks included), padding anywhere but the end or more than two "=", and
// non-zero bits left over in the last character. A signature or a key that
// decodes here has exactly one spelling.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

}  // namespace tidvane
