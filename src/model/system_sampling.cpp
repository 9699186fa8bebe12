/*
 * Turns counters that only make sense as differences into a processor load and network rates, and
 * prepares the memory list and disk figures. Both samplers subtract the stored previous reading
 * from the new one and then store the new one, so readings must arrive in time order and go to the
 * same sampler object. The other functions keep no state between calls, apart from a fixed set of
 * identifiers, and clamp odd input instead of failing.
 */
#include "model/system_sampling.h"

#include <algorithm>
#include <climits>

#include "model/finding_presentation.h"

namespace tidvane {
namespace {

// Ticks counted since `before`; a counter that went back counted none.
std::int64_t ticksSince(std::uint64_t now, std::uint64_t before) {
    // Unsigned subtraction would wrap: 5 after 8 would give a number near 2^64 instead of a small
    // step back.
    if (now < before) return 0;
    const std::uint64_t difference = now - before;
    return difference > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<std::int64_t>(difference);
}

double clampedPercent(double value) { return std::clamp(value, 0.0, 100.0); }

}  // namespace

std::optional<double> ProcessorLoadSampler::sample(
    const std::optional<std::vector<platform::ProcessorTicks>>& reading) {
    // The previous sample stays, so the next reading covers the whole time since the last one that
    // arrived.
    if (!reading) return std::nullopt;
    // Another number of processors has no counterpart for some of them: start over.
    const bool hasPrevious = previous_ && previous_->size() == reading->size();
    std::int64_t user = 0;
    std::int64_t system = 0;
    std::int64_t idle = 0;
    std::int64_t nice = 0;
    for (std::size_t i = 0; i < reading->size(); ++i) {
        const platform::ProcessorTicks& now = (*reading)[i];
        // Zeros in place of a previous sample make the difference equal to the counter itself.
        const platform::ProcessorTicks before = hasPrevious ? (*previous_)[i] : platform::ProcessorTicks{};
        user += ticksSince(now.user, before.user);
        system += ticksSince(now.system, before.system);
        idle += ticksSince(now.idle, before.idle);
        nice += ticksSince(now.nice, before.nice);
    }
    // Stored before the check of the total below, so a call that returns nothing still moves the
    // baseline.
    previous_ = reading;

    // Added as doubles because the sum of the four totals may exceed a 64-bit integer.
    const double total = static_cast<double>(user) + static_cast<double>(system) + static_cast<double>(idle) +
                         static_cast<double>(nice);
    if (total < 1) return std::nullopt;
    // Low-priority (nice) work counts as busy. With user 30, system 10, nice 0 and idle 60, the
    // load is 40 / 100 * 100 = 40 percent.
    const double busy = static_cast<double>(user) + static_cast<double>(system) + static_cast<double>(nice);
    return clampedPercent(busy / total * 100);
}

ThroughputSampler::Rates ThroughputSampler::sample(const std::optional<platform::NetworkTotals>& reading,
                                                   double now) {
    if (!reading) return {};
    // The floor also covers a clock value that repeats or goes back, which would otherwise divide
    // by zero or give a negative rate. 1000 bytes after 0.1 seconds count as 2000 per second.
    const double elapsed = std::max(now - previousTime_, 0.5);
    const auto rate = [&](std::uint64_t sum, std::uint64_t previous) -> std::optional<std::int64_t> {
        // A stored 0 means no baseline yet: without this test the first reading would show the
        // whole total so far as one burst of traffic.
        if (previous == 0 || sum < previous) return std::nullopt;
        const double perSecond = static_cast<double>(sum - previous) / elapsed;
        // A double at or above 2^63 has no 64-bit integer.
        if (perSecond >= 9.2233720368547758e18) return INT64_MAX;
        return static_cast<std::int64_t>(perSecond);
    };
    // Both rates must be worked out before the members below are overwritten; each direction may
    // lack a rate on its own.
    const Rates rates{.downBytesPerSecond = rate(reading->receivedBytes, previousReceived_),
                      .upBytesPerSecond = rate(reading->sentBytes, previousSent_)};
    previousReceived_ = reading->receivedBytes;
    previousSent_ = reading->sentBytes;
    previousTime_ = now;
    return rates;
}

const std::unordered_set<std::string_view>& protectedBundleIDs() {
    // Built once, on the first call, and shared by later ones. The match is case-sensitive.
    static const std::unordered_set<std::string_view> identifiers{"com.apple.finder",
                                                                  "com.apple.dock",
                                                                  "com.apple.loginwindow",
                                                                  "com.apple.systemuiserver",
                                                                  "com.apple.controlcenter",
                                                                  "com.apple.WindowManager",
                                                                  "com.apple.notificationcenterui",
                                                                  kTidvaneBundleIdentifier};
    return identifiers;
}

std::vector<RunningAppMemoryItem> topMemoryApps(const std::vector<platform::RunningApplication>& running,
                                                int selfPid) {
    std::vector<RunningAppMemoryItem> items;
    for (const auto& application : running) {
        // Looks at the member processes too, so the app is left out even when this process is not
        // the one that stands for it.
        const bool holdsThisProcess =
            application.id == selfPid ||
            std::any_of(application.processes.begin(), application.processes.end(),
                        [&](const platform::ProcessIdentity& process) { return process.pid == selfPid; });
        if (application.id < 1 || holdsThisProcess || application.memoryBytes <= 0) continue;
        if (protectedBundleIDs().contains(application.identifier)) continue;
        // The start time comes from the member whose pid is the app's id; 0 means that no such
        // member was listed.
        const auto listed = std::find_if(application.processes.begin(), application.processes.end(),
                                         [&](const platform::ProcessIdentity& process) {
                                             return process.pid == application.id;
                                         });
        items.push_back({.id = application.id,
                         .name = application.name.empty() ? std::string("App") : application.name,
                         .bundleIdentifier = application.identifier.empty()
                                                 ? std::nullopt
                                                 : std::optional<std::string>(application.identifier),
                         .memoryBytes = application.memoryBytes,
                         .icon = application.icon,
                         .startTicks = listed == application.processes.end() ? 0 : listed->startTicks});
    }
    // Sorting has to come before the cut below, or the list would keep the first six apps instead
    // of the largest.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.memoryBytes > b.memoryBytes; });
    if (items.size() > kTopMemoryAppCount) items.resize(kTopMemoryAppCount);
    return items;
}

double usagePercent(std::int64_t used, std::int64_t total) {
    // Also prevents a division by zero. A negative use ends up as 0 and a use above the total as
    // 100.
    if (total < 1) return 0;
    return clampedPercent(static_cast<double>(used) / static_cast<double>(total) * 100);
}

std::int64_t usedBytes(std::int64_t total, std::int64_t free) {
    std::int64_t difference = 0;
    // Subtraction overflows only when the signs differ: a negative free amount pushes the result
    // past the maximum, a negative total past the minimum, which counts as 0. Without overflow, 10
    // − 4 gives 6 and 4 − 10 gives 0.
    if (__builtin_sub_overflow(total, free, &difference)) return free < 0 ? INT64_MAX : 0;
    return std::max<std::int64_t>(difference, 0);
}

}  // namespace tidvane
