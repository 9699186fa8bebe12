/*
 * Pins the exact Portuguese text produced for byte counts, measured sizes and counted nouns, and
 * the way version strings are cleaned and compared. The tests walk a table of inputs and expected
 * results, so a new case is one more row. EXPECT_EQ does not stop the loop, and the streamed input
 * tells which row failed. No state passes between tests, so neither rows nor tests depend on their
 * order.
 */
#include "model/formatting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tidvane {
namespace {

TEST(ByteFormatter, FormatsLikeTheFileStyleInPortuguese) {
    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    // Rounding comes before the final choice of unit: 999'940'000 is 999,94 MB and stays "999,9
    // MB", while 999'950'000 rounds to 1000,0 MB and so moves up to "1 GB". The comma marks
    // decimals and the dot groups thousands, so "1.234 TB" is over a thousand terabytes. The
    // minimum int64 has no positive counterpart, so negating it to format it would overflow.
    const std::vector<Case> cases{
        // Nothing to show.
        {0, "0 MB"},
        {-5, "0 MB"},
        {std::numeric_limits<std::int64_t>::min(), "0 MB"},
        // Bytes.
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        // KB: whole numbers, half to even.
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {2'500, "2 KB"},
        {2'501, "3 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // would round to 1000 KB
        // MB: one fraction digit, no trailing zero.
        {1'000'000, "1 MB"},
        {1'200'000, "1,2 MB"},
        {1'250'000, "1,2 MB"},
        {1'260'000, "1,3 MB"},
        {999'940'000, "999,9 MB"},
        {999'950'000, "1 GB"},
        // GB and TB: two fraction digits.
        {1'000'000'000, "1 GB"},
        {1'234'567'890, "1,23 GB"},
        {1'500'000'000, "1,5 GB"},
        {999'995'000'000, "1 TB"},
        {1'000'000'000'000, "1 TB"},
        {2'345'678'901'234, "2,35 TB"},
        // Never a unit above TB.
        {1'234'000'000'000'000, "1.234 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9.223.372,04 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteFormatter::string(c.bytes), c.text) << c.bytes;
}

// A lower bound says so, and a lower bound of nothing is no measurement.
TEST(ByteFormatter, DescribesASizeThatMayBeOnlyALowerBound) {
    struct Case {
        std::int64_t bytes;
        bool lowerBound;
        std::string text;
    };
    // Zero reads differently by flag: an exact 0 is a real result, "0 MB", while a lower bound of
    // 0 or less says nothing about the size.
    const std::vector<Case> cases{
        {1'500'000, false, "1,5 MB"},
        {0, false, "0 MB"},
        {1'500'000, true, "Ao menos 1,5 MB"},
        {1, true, "Ao menos 1 byte"},
        {0, true, "Não verificado"},
        {-1, true, "Não verificado"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeMeasuredSize(c.bytes, c.lowerBound), c.text) << c.bytes << ' ' << c.lowerBound;
}

// Portuguese reads only the count 1 in the singular; no other count, not -1
// nor 0, takes the singular noun.
TEST(CountOf, OnlyOneTakesTheSingular) {
    // Both forms are given whole because the adjective changes along with the noun.
    const CountedNoun preserved{"item preservado", "itens preservados"};
    const struct {
        std::int64_t count;
        const char* text;
    } cases[] = {
        {0, "0 itens preservados"},
        {1, "1 item preservado"},
        {2, "2 itens preservados"},
        {-1, "-1 itens preservados"},
        {1'000'001, "1000001 itens preservados"},  // a plain decimal number, not grouped
    };
    for (const auto& c : cases) EXPECT_EQ(countOf(c.count, preserved), c.text) << c.count;
}

TEST(AppVersion, Normalizes) {
    struct Case {
        std::string input;
        std::string normalized;
    };
    // Outer whitespace goes first, then a single leading v or V, then the space behind it, as in
    // "v 2.1". The letter goes whatever follows it, hence "ersion 2". U+00A0 and U+3000 take
    // several bytes in UTF-8, so trimming byte by byte with isspace would not do.
    const std::vector<Case> cases{
        {" V3.2\n", "3.2"}, {"v 2.1", "2.1"},
        {"vv1", "v1"},      {"version 2", "ersion 2"},
        {"2.0", "2.0"},     {"\u00A0\t2.0\u3000", "2.0"},
        {"", ""},           {" \n ", ""},
        {"v", ""},          {"1.0 beta", "1.0 beta"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppVersion::normalize(c.input), c.normalized) << c.input;
}

TEST(AppVersion, ComparesNumerically) {
    struct Case {
        std::string candidate;
        std::string current;
        bool newer;
    };
    // Digit runs compare as numbers: 10 beats 9 in "1.10" against "1.9", where plain text order
    // would say the opposite. Equal versions are not newer, and a blank on either side gives
    // false.
    const std::vector<Case> cases{
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"10", "9", true},
        {"2.0.1", "2.0", true},
        {"2.0", "2.0.1", false},
        {"v2.0", "2.0", false},
        {"2.0", "2.0", false},
        {"V2.1", " v2.0 ", true},
        {"2.0b2", "2.0b1", true},
        {"2.0", "2.0b1", false},
        {"1.2 (45)", "1.2 (44)", true},
        {"", "1.0", false},
        {"1.0", "  ", false},
        {"\n", "\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::isNewer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
    }
}

}  // namespace
}  // namespace tidvane
