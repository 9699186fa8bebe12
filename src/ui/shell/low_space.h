#pragma once

#include <cstdint>
#include <limits>

namespace tidvane::ui {

// Free space is low when it is known (at least one byte) and below the
// threshold in GiB. A threshold whose byte count leaves the signed 64-bit
// range (only a hand-edited store holds one) is never reached.
constexpr bool isLowSpace(std::int64_t freeBytes, std::int64_t thresholdGB) {
    if (freeBytes < 1 || thresholdGB < 1) return false;
    if (thresholdGB > (std::numeric_limits<std::int64_t>::max() >> 30)) return false;
    return freeBytes < thresholdGB * (std::int64_t{1} << 30);
}

}  // namespace tidvane::ui
