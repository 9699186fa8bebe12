#pragma once

#include <cstdint>

namespace tidvane::test {

// Sizes as the tests write them: the binary units fixtures are built from, and
// the decimal ones the app's texts print.
inline constexpr std::int64_t KiB = std::int64_t{1} << 10;
inline constexpr std::int64_t MiB = std::int64_t{1} << 20;
inline constexpr std::int64_t GiB = std::int64_t{1} << 30;
inline constexpr std::int64_t MB = 1'000'000;
inline constexpr std::int64_t GB = 1'000'000'000;

}  // namespace tidvane::test
