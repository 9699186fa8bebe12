/*
 * Checks how a parsed JSON value is read as a signed 64-bit integer, from a table of JSON texts
 * and expected results.
 */
#include "platform/json_fields.h"

#include <gtest/gtest.h>

#include <limits>

namespace tidvane::platform {
namespace {

TEST(NumberAsInt64, ReadsAnyNumberAndNothingElse) {
    using Limits = std::numeric_limits<std::int64_t>;
    struct Case {
        const char* json;
        std::optional<std::int64_t> value;
    };
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. Values past either end are held
    // there, as 1e300 shows. Quoted digits are text and give no value.
    const std::vector<Case> cases{
        {"0", 0},
        {"-40", -40},
        {"9223372036854775807", Limits::max()},
        {"18446744073709551615", Limits::max()},  // beyond the range: held at its end
        {"2500000000.7", 2500000000},
        {"-2.9", -2},
        {"1e300", Limits::max()},
        {"-1e300", Limits::min()},
        {"\"500\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_fields::numberAsInt64(nlohmann::json::parse(c.json)), c.value) << c.json;
    }
}

}  // namespace
}  // namespace tidvane::platform
