#include "support/slowness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace tidvane::test {
namespace {

// The fixed work: reads and writes of a small table, as the code under test
// does them, so an unoptimised or instrumented build takes longer at it as
// it does at everything else. 7 ms on a quiet x86-64 server processor of
// 2026 in an optimised build (25 ms with the sanitizers, unoptimised).
constexpr std::chrono::microseconds kQuietWorkTime{7'000};
constexpr std::size_t kTableSize = 1 << 14;
constexpr std::size_t kWorkSteps = 4'000'000;

std::chrono::nanoseconds timeOfWork() {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> table(kTableSize, 1);
    std::uint32_t x = 2463534242U;
    for (std::size_t i = 0; i < kWorkSteps; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        table[x % kTableSize] += table[i % kTableSize];
    }
    volatile std::uint32_t sink = table[x % kTableSize];
    (void)sink;
    return std::chrono::steady_clock::now() - start;
}

double workRatio() {
    // The middle of three readings: one preempted run does not set it alone.
    std::vector<std::chrono::nanoseconds> times{timeOfWork(), timeOfWork(), timeOfWork()};
    std::sort(times.begin(), times.end());
    return std::chrono::duration<double>(times[1]) / std::chrono::duration<double>(kQuietWorkTime);
}

double loadPerProcessor() {
    std::ifstream loadavg("/proc/loadavg");
    double lastMinute = 0;
    if (!(loadavg >> lastMinute)) return 1;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return lastMinute / static_cast<double>(std::max(1L, processors));
}

}  // namespace

double slowness() {
    static const double factor = std::max({1.0, workRatio(), loadPerProcessor()});
    return factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(limit.count()) * slowness()));
}

}  // namespace tidvane::test
