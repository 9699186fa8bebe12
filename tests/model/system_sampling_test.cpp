/*
 * Checks the arithmetic behind live system figures: processor load, network rates, the apps using
 * the most memory, and usage percentages. The two samplers hold state between calls, so their
 * cases are sequences of steps fed to one sampler, where a result depends on the steps before it.
 * The other functions are checked one call at a time. Readings are made up and the time is passed
 * in as a number, so no result depends on the machine.
 */
#include "model/system_sampling.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tidvane {
namespace {

using platform::NetworkTotals;
using platform::ProcessorTicks;
using platform::RunningApplication;
using Ticks = std::optional<std::vector<ProcessorTicks>>;

ProcessorTicks ticks(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t nice = 0) {
    return {.user = user, .system = system, .idle = idle, .nice = nice};
}

TEST(ProcessorLoadSampler, LoadOverTheTicksSinceThePreviousSample) {
    struct Step {
        Ticks reading;
        std::optional<double> load;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Load is the busy ticks gained over all ticks gained, summed over the processors. In the
    // first case the first reading gives 20 busy of 200, or 10; the second adds 30 + 30 busy and
    // 10 + 10 idle, and 60 of 80 is 75. Where idle falls from 80 to 70 it adds 0 and not -10,
    // which leaves 10 of 10, or 100. When the number of processors changes, the earlier counts are
    // dropped: 10 of 200 gives 5.
    const std::vector<Case> cases{
        {"the first sample is the average since start-up, then the time between samples",
         {{std::vector{ticks(10, 5, 80, 5), ticks(0, 0, 100)}, 10.0},
          {std::vector{ticks(40, 5, 90, 5), ticks(30, 0, 110)}, 75.0}}},
        {"nice and system time are busy, all processors count together",
         {{std::vector{ticks(0, 0, 0), ticks(0, 0, 0)}, std::nullopt},
          {std::vector{ticks(1, 2, 3, 4), ticks(0, 0, 10)}, 35.0}}},
        {"no tick since the previous sample gives nothing, and that sample still becomes the previous",
         {{std::vector{ticks(10, 10, 80)}, 20.0},
          {std::vector{ticks(10, 10, 80)}, std::nullopt},
          {std::vector{ticks(20, 10, 90)}, 50.0}}},
        {"a counter that went back counts as no ticks in its state",
         {{std::vector{ticks(10, 10, 80)}, 20.0}, {std::vector{ticks(20, 10, 70)}, 100.0}}},
        {"a missing reading changes nothing",
         {{std::vector{ticks(10, 10, 80)}, 20.0},
          {std::nullopt, std::nullopt},
          {std::vector{ticks(15, 10, 85)}, 50.0}}},
        {"a processor that came online starts over from start-up",
         {{std::vector{ticks(10, 10, 80)}, 20.0},
          {std::vector{ticks(10, 0, 90), ticks(0, 0, 100)}, 5.0},
          {std::vector{ticks(30, 0, 90), ticks(10, 0, 100)}, 100.0}}},
        {"a processor that went away starts over from start-up",
         {{std::vector{ticks(10, 10, 80), ticks(50, 0, 50)}, 35.0}, {std::vector{ticks(30, 30, 140)}, 30.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One sampler lives through all the steps of a case, because the reading it keeps from the
        // step before is part of what is tested.
        ProcessorLoadSampler sampler;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto load = sampler.sample(c.steps[i].reading);
            ASSERT_EQ(load.has_value(), c.steps[i].load.has_value()) << "step " << i;
            if (load) {
                EXPECT_DOUBLE_EQ(*load, *c.steps[i].load) << "step " << i;
            }
        }
    }
}

TEST(ThroughputSampler, RatesOverTheTimeBetweenNetworkSamples) {
    using Rates = ThroughputSampler::Rates;
    struct Step {
        std::optional<NetworkTotals> reading;
        double now;
        Rates rates;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const auto totals = [](std::uint64_t in, std::uint64_t out) {
        return std::optional<NetworkTotals>(NetworkTotals{.receivedBytes = in, .sentBytes = out});
    };
    // A rate is the bytes gained divided by the seconds since the last reading, with half a second
    // as the least: 100 bytes at an unchanged time give 100 / 0.5 = 200. After a missing reading
    // at 103 the span runs from 101 to 105, so 4000 bytes give 1000. Directions are judged apart:
    // one whose earlier sum is 0, or higher than the new one, has no rate. A rate of 0 is a value
    // and differs from none.
    const std::vector<Case> cases{
        {"the first sample only sets the baseline",
         {{totals(1000, 500), 103, {}},
          {totals(4000, 1500), 105, {.downBytesPerSecond = 1500, .upBytesPerSecond = 500}}}},
        {"rates are truncated toward zero",
         {{totals(1000, 1000), 101, {}}, {totals(1001, 1002), 104, {0, 0}}}},
        {"no time between samples counts as half a second",
         {{totals(1000, 1000), 101, {}},
          {totals(1100, 1050), 101, {.downBytesPerSecond = 200, .upBytesPerSecond = 100}}}},
        {"a tenth of a second counts as half a second",
         {{totals(1000, 1000), 101, {}},
          {totals(1100, 1050), 101.1, {.downBytesPerSecond = 200, .upBytesPerSecond = 100}}}},
        {"a clock that went back counts as half a second",
         {{totals(1000, 1000), 101, {}},
          {totals(1100, 1050), 90, {.downBytesPerSecond = 200, .upBytesPerSecond = 100}}}},
        {"a sum that went back gives no rate in that direction and becomes the baseline",
         {{totals(1000, 1000), 101, {}},
          {totals(400, 1200), 102, {.downBytesPerSecond = std::nullopt, .upBytesPerSecond = 200}},
          {totals(600, 1400), 103, {.downBytesPerSecond = 200, .upBytesPerSecond = 200}}}},
        {"a missing reading keeps the sums and time, so the next rate covers the whole gap",
         {{totals(1000, 1000), 101, {}}, {std::nullopt, 103, {}}, {totals(5000, 1000), 105, {4000 / 4, 0}}}},
        {"no traffic yet: a zero baseline gives no rate",
         {{totals(0, 0), 101, {}},
          {totals(300, 0), 102, {.downBytesPerSecond = std::nullopt, .upBytesPerSecond = std::nullopt}},
          {totals(600, 100), 103, {.downBytesPerSecond = 300, .upBytesPerSecond = std::nullopt}}}},
        {"the time sampling began stands in before the first sample: still no rate",
         {{totals(1000, 1000), 100, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThroughputSampler sampler(100);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(sampler.sample(c.steps[i].reading, c.steps[i].now), c.steps[i].rates) << "step " << i;
        }
    }
}

// The one process has the app's own id as its pid, which makes it the process that stands for the
// app.
RunningApplication app(int id, std::int64_t memory, std::string identifier = "org.example.app",
                       std::string name = "App X") {
    return {.id = id,
            .name = std::move(name),
            .identifier = std::move(identifier),
            .icon = std::nullopt,
            .memoryBytes = memory,
            .processes = {{.pid = id, .startTicks = 1}}};
}

std::vector<std::int32_t> ids(const std::vector<RunningAppMemoryItem>& items) {
    std::vector<std::int32_t> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

TEST(TopMemoryApps, LargestFirstAtMostSixEqualOnesInTheirOrder) {
    const std::vector<RunningApplication> running{app(10, 100), app(11, 700), app(12, 300), app(13, 300),
                                                  app(14, 50),  app(15, 900), app(16, 300), app(17, 20)};
    // The three apps with 300 keep their input order: 12, 13, 16. The app with 100 takes the sixth
    // and last place, so those with 50 and 20 are cut. The own pid, 1, matches no app here.
    EXPECT_EQ(ids(topMemoryApps(running, 1)), (std::vector<std::int32_t>{15, 11, 12, 13, 16, 10}));
    EXPECT_TRUE(topMemoryApps({}, 1).empty());
}

TEST(TopMemoryApps, LeavesOutThisAppProtectedAppsAndAppsWithoutMemory) {
    RunningApplication holdingThisProcess = app(20, 500);
    // The app's id is 20, so it can be left out only through its list of processes.
    holdingThisProcess.processes.push_back({.pid = 4242, .startTicks = 1});
    const std::vector<RunningApplication> running{
        app(4242, 900),                       // this process stands for it
        holdingThisProcess,                   // one of its processes is this one
        app(21, 800, "com.apple.finder"),     // protected
        app(22, 800, "com.tidvane.Tidvane"),  // this app's own identifier
        app(23, 800, "com.apple.Finder"),     // matching is exact
        app(24, 0),                           // nothing measured
        app(0, 800),                          // no process
        app(25, 10, "", ""),                  // no identifier, no name
    };
    const auto items = topMemoryApps(running, 4242);
    // Only 23 and 25 pass, with 800 before 10. Empty texts are replaced: no identifier gives
    // nullopt and no name gives "App".
    ASSERT_EQ(ids(items), (std::vector<std::int32_t>{23, 25}));
    EXPECT_EQ(items[1], (RunningAppMemoryItem{.id = 25,
                                              .name = "App",
                                              .bundleIdentifier = std::nullopt,
                                              .memoryBytes = 10,
                                              .icon = std::nullopt,
                                              .startTicks = 1}));  // of the process that stands for it
    EXPECT_EQ(protectedBundleIDs().size(), 8u);
}

TEST(UsagePercent, ClampedAndZeroWithoutATotal) {
    struct Case {
        std::int64_t used, total;
        double percent;
    };
    // A share over 100 or below 0 is cut to the nearest end, and a total of 0 or less gives 0
    // instead of a division.
    for (const auto& c :
         std::vector<Case>{{25, 100, 25.0}, {150, 100, 100.0}, {-5, 100, 0.0}, {5, 0, 0.0}, {5, -1, 0.0}}) {
        EXPECT_DOUBLE_EQ(usagePercent(c.used, c.total), c.percent) << c.used << " of " << c.total;
    }
    struct Used {
        std::int64_t total, free, used;
    };
    // Free space is taken from the total and a negative result becomes 0, as for 100 less 130. The
    // extremes must not overflow, which is undefined for signed integers: INT64_MAX less -1 stays
    // at INT64_MAX, and INT64_MIN less INT64_MAX gives 0.
    for (const auto& c : std::vector<Used>{{100, 30, 70},
                                           {100, 130, 0},
                                           {0, 0, 0},
                                           {INT64_MAX, -1, INT64_MAX},
                                           {INT64_MIN, INT64_MAX, 0}}) {
        EXPECT_EQ(usedBytes(c.total, c.free), c.used) << c.total << " less " << c.free;
    }
}

}  // namespace
}  // namespace tidvane
