#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

}  // namespace tidvane
