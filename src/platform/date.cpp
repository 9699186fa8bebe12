/*
 * Converts time points to and from three outside forms: seconds held in a double, integer
 * nanoseconds since 1970, and ISO 8601 text. Doubles pass through one clamping helper that turns
 * them into nanoseconds, while text is read left to right by a cursor, and the first mismatch ends
 * the parse with nothing. The plain and the fractional variants share one parser and one
 * formatter, told apart by a flag.
 */
#include "platform/date.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tidvane::platform {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr std::int64_t kReferenceEpochUnixSeconds = 978307200;

// Converts seconds held in a double into nanoseconds, clamping to what a
// time point can hold: stored records are outside input and a huge or NaN
// number must not become undefined behaviour.
std::int64_t secondsToNanosecondsClamped(double wholeAndFraction, std::int64_t offsetSeconds) {
    constexpr double kMaxSeconds = 9.2e9;  // ~292 years: the reach of 64-bit nanoseconds
    // NaN compares false with both bounds below, so it must leave before them; it yields the
    // offset itself, the zero of the caller's scale.
    if (std::isnan(wholeAndFraction)) return offsetSeconds * 1'000'000'000;
    // The floating-point sum serves only the range check. The result is put together from
    // integers, because a double near 978307200 has too few bits left for single nanoseconds.
    double total = wholeAndFraction + static_cast<double>(offsetSeconds);
    if (total >= kMaxSeconds) return std::numeric_limits<std::int64_t>::max();
    if (total <= -kMaxSeconds) return std::numeric_limits<std::int64_t>::min();
    // Flooring keeps the fraction non-negative on both sides of zero: -0.25 gives whole -1 and
    // fraction 750000000, which with offset 0 makes -250000000 ns. A fraction that rounds up to
    // 1000000000 carries into the second through the addition.
    double whole = std::floor(wholeAndFraction);
    auto wholeSeconds = static_cast<std::int64_t>(whole) + offsetSeconds;
    auto fraction = static_cast<std::int64_t>(std::llround((wholeAndFraction - whole) * 1e9));
    return wholeSeconds * 1'000'000'000 + fraction;
}

// A cursor over the text being parsed.
struct Reader {
    std::string_view text;
    std::size_t pos = 0;

    bool atEnd() const { return pos == text.size(); }
    bool accept(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool isDigitAt(std::size_t at) const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }
    // Exactly `count` decimal digits.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigitAt(pos)) return std::nullopt;
            value = value * 10 + (text[pos++] - '0');
        }
        return value;
    }
};

// Nanoseconds of a fraction after the '.', rounding away digits past the ninth.
std::optional<std::int64_t> readFraction(Reader& reader) {
    if (!reader.isDigitAt(reader.pos)) return std::nullopt;
    std::int64_t nanos = 0;
    // The first digit is worth 100000000 ns and each next one a tenth of that: "25" gives
    // 200000000 + 50000000. After nine digits scale is 0, so further digits are consumed without
    // adding anything.
    int scale = 100'000'000;
    while (reader.isDigitAt(reader.pos)) {
        nanos += (reader.text[reader.pos++] - '0') * scale;
        scale /= 10;
    }
    return nanos;
}

// "Z", "+hh:mm", "+hhmm" or "+hh" (and the same with "-"), as seconds east of UTC.
std::optional<int> readZone(Reader& reader) {
    if (reader.accept('Z')) return 0;
    int sign = reader.accept('+') ? 1 : reader.accept('-') ? -1 : 0;
    if (sign == 0) return std::nullopt;
    auto hours = reader.digits(2);
    if (!hours || *hours > 23) return std::nullopt;
    int minutes = 0;
    // Minutes may be missing only at the very end of the text: "+05" is 18000, "+05:30" and
    // "+0530" are both 19800, and "+05:" fails for want of digits.
    if (!reader.atEnd()) {
        reader.accept(':');
        auto m = reader.digits(2);
        if (!m || *m > 59) return std::nullopt;
        minutes = *m;
    }
    return sign * (*hours * 3600 + minutes * 60);
}

std::optional<Date> parse(std::string_view text, bool fractional) {
    Reader reader{text};
    auto year = reader.digits(4);
    if (!year || !reader.accept('-')) return std::nullopt;
    auto month = reader.digits(2);
    if (!month || !reader.accept('-')) return std::nullopt;
    auto day = reader.digits(2);
    if (!day || !reader.accept('T')) return std::nullopt;
    auto hour = reader.digits(2);
    if (!hour || !reader.accept(':')) return std::nullopt;
    auto minute = reader.digits(2);
    if (!minute || !reader.accept(':')) return std::nullopt;
    auto second = reader.digits(2);
    if (!second) return std::nullopt;

    std::int64_t fractionNanos = 0;
    if (fractional) {
        if (!reader.accept('.')) return std::nullopt;
        auto fraction = readFraction(reader);
        if (!fraction) return std::nullopt;
        fractionNanos = *fraction;
    }
    auto zoneOffset = readZone(reader);
    // A zone is required and nothing may follow it. In the plain variant a '.' after the seconds
    // lands in readZone, which refuses it; that is how fractional text is turned down there.
    if (!zoneOffset || !reader.atEnd()) return std::nullopt;

    std::chrono::year_month_day ymd{std::chrono::year{*year},
                                    std::chrono::month{static_cast<unsigned>(*month)},
                                    std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() knows month lengths and leap years, so 2026-02-30 is refused rather than rolled over. A
    // leap second written as 60 is refused too.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    // The offset is east of UTC, so it is subtracted: 05:44:42+02:00 becomes 03:44:42Z, with a
    // change of day carried by the arithmetic.
    auto utc = std::chrono::sys_days{ymd} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
               seconds{*second} - seconds{*zoneOffset};
    // Years far from 1970 do not fit a nanosecond time point.
    constexpr std::int64_t kReachSeconds = 9'000'000'000;
    auto unixSeconds = utc.time_since_epoch().count();
    if (unixSeconds > kReachSeconds || unixSeconds < -kReachSeconds) return std::nullopt;
    return fromUnixNanoseconds(unixSeconds * 1'000'000'000 + fractionNanos);
}

std::string format(Date date, bool fractional) {
    // Floor, not truncation, so that a time before 1970 keeps a non-negative remainder: 250 ms
    // before the epoch prints as 23:59:59.750 of the day before.
    auto wholeSeconds = std::chrono::floor<seconds>(date);
    auto dayPoint = std::chrono::floor<std::chrono::days>(wholeSeconds);
    std::chrono::year_month_day ymd{dayPoint};
    std::chrono::hh_mm_ss time{wholeSeconds - dayPoint};
    char buffer[40];
    int length =
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                      static_cast<long long>(time.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(length));
    if (fractional) {
        auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date - wholeSeconds).count();
        std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(millis));
        out += buffer;
    }
    out += 'Z';
    return out;
}

}  // namespace

Date now() { return std::chrono::system_clock::now(); }

double toReferenceSeconds(Date date) {
    auto nanos = std::chrono::duration_cast<nanoseconds>(date.time_since_epoch()).count();
    // Whole seconds and remainder are converted apart, so the reference offset is subtracted
    // exactly, in integers. Both take the sign of nanos, so their sum is right before 1970 as
    // well.
    std::int64_t wholeSeconds = nanos / 1'000'000'000;
    std::int64_t remainder = nanos % 1'000'000'000;
    return static_cast<double>(wholeSeconds - kReferenceEpochUnixSeconds) +
           static_cast<double>(remainder) / 1e9;
}

Date fromReferenceSeconds(double seconds) {
    return fromUnixNanoseconds(secondsToNanosecondsClamped(seconds, kReferenceEpochUnixSeconds));
}

std::int64_t toUnixNanoseconds(Date date) {
    return std::chrono::duration_cast<nanoseconds>(date.time_since_epoch()).count();
}

Date fromUnixNanoseconds(std::int64_t nanos) {
    return Date{std::chrono::duration_cast<Date::duration>(nanoseconds{nanos})};
}

Date fromUnixSeconds(double seconds) { return fromUnixNanoseconds(secondsToNanosecondsClamped(seconds, 0)); }

std::optional<Date> parseIso8601(std::string_view text) { return parse(text, false); }
std::optional<Date> parseIso8601Fractional(std::string_view text) { return parse(text, true); }
std::string formatIso8601(Date date) { return format(date, false); }
std::string formatIso8601Fractional(Date date) { return format(date, true); }

}  // namespace tidvane::platform
