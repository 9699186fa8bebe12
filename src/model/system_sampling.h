#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/system_readings.h"

// The arithmetic of the system monitor over its readings: processor load
// between two samples, network rates, the apps that use the most memory and
// the percentages the screens show. Plain values and single-threaded state;
// nothing here reads the system.
namespace tidvane {

// Processor load over all processors since the previous sample.
class ProcessorLoadSampler {
public:
    // Takes one reading and returns the load in percent (0 to 100), or nothing
    // when it cannot be told. A missing reading changes nothing. Otherwise the
    // reading becomes the previous sample, also when no load is returned:
    // - the first sample, and the first after the number of processors
    //   changed, count the ticks since the machine started;
    // - a counter that went back counts as no ticks in that state;
    // - fewer than one tick in all gives nothing.
    std::optional<double> sample(const std::optional<std::vector<platform::ProcessorTicks>>& reading);

private:
    std::optional<std::vector<platform::ProcessorTicks>> previous_;
};

// Bytes per second received and sent since the previous network sample.
class ThroughputSampler {
public:
    // `now` is in seconds of a monotonic clock; the time at which sampling
    // began stands in for the previous sample until the first one.
    explicit ThroughputSampler(double now) : previousTime_(now) {}

    struct Rates {
        std::optional<std::int64_t> downBytesPerSecond;
        std::optional<std::int64_t> upBytesPerSecond;
        bool operator==(const Rates&) const = default;
    };

    // A missing reading changes nothing, not even the stored sums and time.
    // Otherwise each direction has a rate when the stored sum is above 0 and
    // the new one is not below it; the time between the samples counts as at
    // least half a second. The new sums and time are stored either way, so a
    // sum that went back becomes the new baseline.
    Rates sample(const std::optional<platform::NetworkTotals>& reading, double now);

private:
    std::uint64_t previousReceived_ = 0;
    std::uint64_t previousSent_ = 0;
    double previousTime_;
};

// One of the apps that use the most memory.
struct RunningAppMemoryItem {
    std::int32_t id = 0;  // the process that stands for the app
    std::string name;     // "App" when the app has none
    std::optional<std::string> bundleIdentifier;
    std::int64_t memoryBytes = 0;     // above 0
    std::optional<std::string> icon;  // a theme icon name or an image path
    // When the process `id` started (clock ticks since boot): with `id`, it
    // names that very process, whose pid another program may take once it ends.
    std::uint64_t startTicks = 0;
    bool operator==(const RunningAppMemoryItem&) const = default;
};

// Apps never listed among the top memory users, by exact identifier.
const std::unordered_set<std::string_view>& protectedBundleIDs();

inline constexpr std::size_t kTopMemoryAppCount = 6;

// The apps in the order given, without this process's app, protected ones
// and those whose memory is 0, ordered by memory (largest first, equal ones
// keeping their order), at most six.
std::vector<RunningAppMemoryItem> topMemoryApps(const std::vector<platform::RunningApplication>& running,
                                                int selfPid);

// used ÷ total × 100 within 0 to 100; 0 when the total is below 1.
double usagePercent(std::int64_t used, std::int64_t total);
// total − free, or 0 when that is negative.
std::int64_t usedBytes(std::int64_t total, std::int64_t free);

}  // namespace tidvane
