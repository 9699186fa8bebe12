/*
 * Checks the conversions between a time point, ISO 8601 text, and seconds counted from 1970 or
 * from 2001-01-01T00:00:00Z. Tables of known instants pin the text and number forms against each
 * other, and further tests cover fractions, out-of-range numbers, refused texts and instants
 * before 1970. The tests share no state, so they can run in any order.
 */
#include "platform/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tidvane::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The text must be in the exact form formatIso8601 writes, since the parsed date is formatted back
// and compared with it.
struct DateCase {
    const char* text;
    double referenceSeconds;
};

TEST(Date, ReferenceSecondsOfKnownDates) {
    const std::vector<DateCase> cases = {
        {"2001-01-01T00:00:00Z", 0},         {"1970-01-01T00:00:00Z", -978307200},
        {"2026-12-14T05:44:42Z", 818919882}, {"2000-02-29T12:00:00Z", -26481600},
        {"2024-02-29T23:59:59Z", 730943999},
    };
    for (const auto& c : cases) {
        auto date = parseIso8601(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(toReferenceSeconds(*date), c.referenceSeconds) << c.text;
        // Exact equality holds because whole seconds of this size fit a double without rounding.
        EXPECT_EQ(fromReferenceSeconds(c.referenceSeconds), *date) << c.text;
        EXPECT_EQ(formatIso8601(*date), c.text);
    }
}

TEST(Date, ReferenceSecondsKeepSubSecondPrecision) {
    Date date = fromUnixNanoseconds(1'765'000'000'123'456'789);
    // Near 786,692,800 seconds neighbouring doubles lie about 0.12 microseconds apart, so the
    // nanoseconds cannot survive and the check allows a microsecond.
    EXPECT_NEAR(toReferenceSeconds(date), 1'765'000'000.123456789 - 978307200, 1e-6);
    auto back = fromReferenceSeconds(toReferenceSeconds(date));
    EXPECT_LT(std::chrono::abs(back - date), std::chrono::microseconds(1));

    // Halves and quarters are exact in binary, so these compare to the nanosecond: -0.5 is half a
    // second before 2001, or 978307199.5 seconds after 1970.
    EXPECT_EQ(toUnixNanoseconds(fromReferenceSeconds(-0.5)), 978307200LL * 1'000'000'000 - 500'000'000);
    EXPECT_EQ(toUnixNanoseconds(fromUnixSeconds(1.25)), 1'250'000'000);
}

TEST(Date, OutOfRangeSecondsClampInsteadOfOverflowing) {
    const double huge = std::numeric_limits<double>::max();
    EXPECT_EQ(fromReferenceSeconds(huge), Date::max());
    EXPECT_EQ(fromReferenceSeconds(-huge), Date::min());
    EXPECT_EQ(fromUnixSeconds(std::numeric_limits<double>::infinity()), Date::max());
    // NaN has no meaning; it falls on the reference date rather than anywhere undefined.
    EXPECT_EQ(toReferenceSeconds(fromReferenceSeconds(std::nan(""))), 0);
}

struct IsoCase {
    const char* text;
    // Picks the parser: parseIso8601Fractional when true, parseIso8601 when false.
    bool fractional;
    std::optional<std::int64_t> unixMillis;  // nothing: refused
};

TEST(Date, ParsesIso8601WithAndWithoutFractionAndOffsets) {
    const std::vector<IsoCase> cases = {
        {"2026-12-14T05:44:42Z", false, 1797227082000},
        {"2026-12-14T05:44:42+00:00", false, 1797227082000},
        {"2026-12-14T02:44:42-03:00", false, 1797227082000},
        {"2026-12-14T08:14:42+0230", false, 1797227082000},
        {"2026-12-14T07:44:42+02", false, 1797227082000},
        {"2026-12-14T05:44:42.123Z", true, 1797227082123},
        {"2026-12-14T05:44:42.1Z", true, 1797227082100},
        {"2026-12-14T05:44:42.123456Z", true, 1797227082123},
        {"2026-12-14T02:44:42.500-03:00", true, 1797227082500},
        // Each parser refuses the other's form.
        {"2026-12-14T05:44:42.123Z", false, std::nullopt},
        {"2026-12-14T05:44:42Z", true, std::nullopt},
        // Malformed texts.
        {"", false, std::nullopt},
        {"2026-12-14", false, std::nullopt},
        {"2026-12-14T05:44:42", false, std::nullopt},
        {"2026-12-14 05:44:42Z", false, std::nullopt},
        {"2026-13-14T05:44:42Z", false, std::nullopt},
        {"2026-02-30T05:44:42Z", false, std::nullopt},
        {"2026-12-14T24:00:00Z", false, std::nullopt},
        {"2026-12-14T05:60:00Z", false, std::nullopt},
        {"2026-12-14T05:44:42Zjunk", false, std::nullopt},
        {"2026-12-14T05:44:42+5", false, std::nullopt},
        {"2026-12-14T05:44:42.Z", true, std::nullopt},
        {"9999-12-31T23:59:59Z", false, std::nullopt},  // beyond what a time point holds
    };
    for (const auto& c : cases) {
        auto parsed = c.fractional ? parseIso8601Fractional(c.text) : parseIso8601(c.text);
        // A refused row ends here, as there is no expected value to read below.
        if (!c.unixMillis) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        // The cast drops digits below a millisecond, so .123456 is compared as 123 only.
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(parsed->time_since_epoch()).count(), *c.unixMillis)
            << c.text;
    }
}

TEST(Date, FormatsInUtcWithMillisecondsTruncated) {
    // The fraction is .123999, which rounding would turn into .124; the expected .123 tells the
    // two apart.
    Date date = fromUnixNanoseconds(1797227082'123'999'000);
    EXPECT_EQ(formatIso8601(date), "2026-12-14T05:44:42Z");
    EXPECT_EQ(formatIso8601Fractional(date), "2026-12-14T05:44:42.123Z");
    EXPECT_EQ(parseIso8601Fractional(formatIso8601Fractional(date)),
              fromUnixNanoseconds(1797227082'123'000'000));

    // Before 1970 the second is floored, not truncated toward zero.
    Date early = fromUnixNanoseconds(-500'000'000);
    // Half a second before 1970 floors to second -1 with 500 ms left over, hence 23:59:59.500 of
    // the day before.
    EXPECT_EQ(formatIso8601Fractional(early), "1969-12-31T23:59:59.500Z");
}

}  // namespace
}  // namespace tidvane::platform
