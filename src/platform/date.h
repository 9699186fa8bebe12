#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidvane::platform {

using Date = std::chrono::system_clock::time_point;

Date now();

// Seconds since 2001-01-01 00:00:00 UTC: the number stored records use for dates.
double toReferenceSeconds(Date date);
Date fromReferenceSeconds(double seconds);

// Nanoseconds since 1970, as the read core's records carry times.
std::int64_t toUnixNanoseconds(Date date);
Date fromUnixNanoseconds(std::int64_t nanoseconds);
Date fromUnixSeconds(double seconds);

// ISO 8601 in UTC. Parsing accepts "Z" or a numeric offset; the fractional
// variant requires a fractional part, the plain one refuses it, matching the
// two formatters callers try one after the other.
std::optional<Date> parseIso8601(std::string_view text);
std::optional<Date> parseIso8601Fractional(std::string_view text);
std::string formatIso8601(Date date);            // 2026-12-14T05:44:42Z
std::string formatIso8601Fractional(Date date);  // 2026-12-14T05:44:42.123Z

}  // namespace tidvane::platform
