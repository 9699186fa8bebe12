#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tidvane {

// How far an analysis reaches. The text value is also the title shown.
enum class ScanDepth { quick, deep };

inline constexpr std::array<ScanDepth, 2> allScanDepths{ScanDepth::quick, ScanDepth::deep};

inline std::string_view rawValue(ScanDepth depth) {
    return depth == ScanDepth::quick ? "Rápida" : "Profunda";
}

inline std::optional<ScanDepth> scanDepthFromRawValue(std::string_view text) {
    for (const auto depth : allScanDepths) {
        if (rawValue(depth) == text) return depth;
    }
    return std::nullopt;
}

}  // namespace tidvane
