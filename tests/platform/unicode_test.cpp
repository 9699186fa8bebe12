#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace tidvane::platform {
namespace {

struct LowerCase {
    std::string input;
    std::string expected;
};

TEST(Unicode, LowerCasesFully) {
    const std::vector<LowerCase> cases = {
        {"ÉÇÃ", "éçã"},
        {"Ação PÚBLICA", "ação pública"},
        {"İstanbul", "i\xCC\x87stanbul"},  // capital I with dot: "i" plus a combining dot
        {"ΣΑΣ", "σασ"},
        {"ÅNGSTRÖM", "ångström"},
        {"Straße", "straße"},
        {"ABC123-_.", "abc123-_."},
        {"", ""},
        {"a\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // invalid bytes are kept as they are
    };
    for (const auto& c : cases) EXPECT_EQ(toLower(c.input), c.expected) << c.input;
}

TEST(Unicode, UpperCasesOnlyTheFirstCharacter) {
    const std::vector<LowerCase> cases = {
        {"photoeditor", "Photoeditor"},
        {"éditeur", "Éditeur"},  // two bytes in UTF-8
        {"mIXED", "MIXED"},
        {"1password", "1password"},
        {"", ""},
        {"\xFF" "abc", "\xFF" "abc"},  // an invalid first byte is kept
    };
    for (const auto& c : cases) EXPECT_EQ(upperCaseFirst(c.input), c.expected) << c.input;
}

TEST(Unicode, NormalizesAndComparesCanonically) {
    const std::string precomposed = "Caf\xC3\xA9";  // é as one code point
    const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute
    EXPECT_EQ(toNfc(decomposed), precomposed);
    EXPECT_EQ(toNfd(precomposed), decomposed);
    EXPECT_EQ(toNfc(precomposed), precomposed);
    EXPECT_TRUE(canonicallyEqual(precomposed, decomposed));
    EXPECT_FALSE(canonicallyEqual(precomposed, "Cafe"));
    // Compatibility forms are not canonical equivalents.
    EXPECT_FALSE(canonicallyEqual("\xEF\xAC\x81", "fi"));
    // Invalid bytes survive normalization; the valid runs around them are normalized.
    EXPECT_EQ(toNfc("e\xCC\x81\xFF"
                    "e\xCC\x81"),
              "\xC3\xA9\xFF\xC3\xA9");
}

TEST(Unicode, ContainsIgnoringCase) {
    EXPECT_TRUE(containsCaseInsensitive("Minha PASTA de Ações", "ações"));
    EXPECT_TRUE(containsCaseInsensitive("Docker.RAW", "docker.raw"));
    EXPECT_TRUE(containsCaseInsensitive("CAFE\xCC\x81", "café"));
    EXPECT_TRUE(containsCaseInsensitive("anything", ""));
    EXPECT_FALSE(containsCaseInsensitive("abc", "abd"));
}

struct CompareCase {
    std::string a;
    std::string b;
    int expected;
};

TEST(Unicode, ComparesDigitRunsByValue) {
    const std::vector<CompareCase> cases = {
        {"1.10.0", "1.9.9", 1},
        {"1.0.10", "1.0.9", 1},
        {"0.9.10", "0.9.9", 1},
        {"17.10", "17.9", 1},
        {"10.0.0", "9.9.9", 1},
        {"1.0", "1.0.1", -1},  // a proper prefix is the smaller
        {"abc", "abd", -1},
        {"a2", "a10", -1},
        {"v2", "V2", 1},  // no case folding
        {"1.2", "1.2", 0},
        {"", "", 0},
        {"", "0", -1},
        {"99999999999999999999999", "100000000000000000000000", -1},  // beyond 64 bits
        {"1.01", "1.1", 0},
        {"é", "z", 1},  // code point order
    };
    for (const auto& c : cases) {
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(compareNumeric(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(compareNumeric(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Unicode, TellsTextBeginningWithANumericCharacter) {
    const struct {
        std::string text;
        bool numeric;
    } cases[] = {
        {"2.1.0", true}, {"0", true},     {"٣.1", true},  // Arabic-Indic digit
        {"Ⅻ", true},     {"½x", true},    {"current", false}, {"", false},
        {"v2", false},   {"\xFF" "1", false}, {".1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(beginsWithNumeric(c.text), c.numeric) << c.text;
}

}  // namespace
}  // namespace tidvane::platform
