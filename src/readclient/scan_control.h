#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tidvane {

// The stop flag one scan shares with the read client, the worker processes and
// the inspection commands it starts. Polled, never waited on; one-way.
class ScanControl {
public:
    bool stopped() const {
        std::lock_guard lock(lock_);
        return stopped_;
    }
    void stop() {
        std::lock_guard lock(lock_);
        stopped_ = true;
    }

private:
    mutable std::mutex lock_;
    bool stopped_ = false;
};

using ScanControlRef = std::shared_ptr<ScanControl>;

struct ScanProgress {
    std::string path;
    std::int64_t entries = 0;
    std::int64_t completedRoots = 0;
    std::int64_t totalRoots = 0;
    std::optional<std::string> phase;
    bool operator==(const ScanProgress&) const = default;
};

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
