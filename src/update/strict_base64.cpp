/*
 * Turns Base64 text into bytes with a 256-entry table built at compile time, and returns nothing
 * at the first departure from the canonical form. Length and padding are settled first; then each
 * character adds six bits to an accumulator, which gives up a byte once it holds eight.
 */
#include "update/strict_base64.h"

#include <array>

namespace tidvane {
namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> makeDecodingTable() {
    std::array<int, 256> table{};
    table.fill(kNotInAlphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr std::array<int, 256> kDecoding = makeDecodingTable();

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    const std::size_t dataCharacters = text.size() - padding;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataCharacters; ++i) {
        const int value = kDecoding[static_cast<unsigned char>(text[i])];
        if (value == kNotInAlphabet) return std::nullopt;  // also an "=" before the padding
        // "TWE=" has three data characters, 19, 22 and 4: the first two yield 0x4D and keep 0110,
        // the third yields 0x61 and keeps 00. "TWF=" would keep 01 and be refused below.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    // What is left are the low bits of the last character, which an encoder sets to zero.
    if (accumulator != 0) return std::nullopt;
    return bytes;
}

}  // namespace tidvane
