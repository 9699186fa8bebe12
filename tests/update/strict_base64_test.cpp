/*
 * Runs one table of texts through the strict base64 decoder and compares the outcome with the
 * expected bytes, or with nothing where the decoder must refuse.
 */
#include "update/strict_base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidvane {
namespace {

using namespace std::string_view_literals;

// Copies the bytes into a string so that gtest can compare and print them. A refusal stays
// nullopt, which keeps it apart from the empty string that empty text decodes to.
std::optional<std::string> decoded(std::string_view text) {
    auto bytes = decodeBase64Strict(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The text is a string_view built from sv literals because it may hold NULs: the last row has
// eight characters, while a C string would stop after "Zm9v" and decode to "foo".
struct Base64Case {
    std::string_view text;
    std::optional<std::string> bytes;  // nothing: refused
    const char* why;
};

TEST(StrictBase64, DecodesOnlyTheOneCanonicalSpelling) {
    // "Zg==" and "Zh==" differ only in bits past the byte: g is 100000 and h is 100001, and just
    // the top two bits belong to "f".
    const Base64Case cases[] = {
        {""sv, std::string(), "empty text is zero bytes"},
        {"Zg=="sv, std::string("f"), "two padding characters"},
        {"Zm8="sv, std::string("fo"), "one padding character"},
        {"Zm9v"sv, std::string("foo"), "no padding"},
        {"+/+/"sv, std::string("\xfb\xff\xbf"), "both extra characters of the standard alphabet"},
        {"Zg"sv, std::nullopt, "padding left out"},
        {"Zg="sv, std::nullopt, "length not a multiple of four"},
        {"Zm9vYg"sv, std::nullopt, "missing padding after a full group"},
        {"Zg== "sv, std::nullopt, "trailing blank"},
        {" Zg=="sv, std::nullopt, "leading blank"},
        {"Zm9v\nYmFy"sv, std::nullopt, "line break inside"},
        {"Zm9v\r\n"sv, std::nullopt, "line break at the end"},
        {"Zm\t9v"sv, std::nullopt, "tab inside"},
        {"Zm9-"sv, std::nullopt, "URL-safe alphabet"},
        {"Zm9_"sv, std::nullopt, "URL-safe alphabet"},
        {"Zm=v"sv, std::nullopt, "padding in the middle of a group"},
        {"Zg==Zg=="sv, std::nullopt, "padding before more data"},
        {"Z==="sv, std::nullopt, "three padding characters"},
        {"===="sv, std::nullopt, "padding only"},
        {"Zh=="sv, std::nullopt, "non-zero bits after the last byte"},
        {"Zm9="sv, std::nullopt, "non-zero bits after the last two bytes"},
        {"Zm9v\0\0\0\0"sv, std::nullopt, "NUL characters"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(c.text), c.bytes) << c.why << ": \"" << c.text << "\"";
    }
}

}  // namespace
}  // namespace tidvane
