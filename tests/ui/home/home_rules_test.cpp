/*
 * Checks the plain rules behind the home screen: the status of the disk card, the percentage and
 * arc of a ring, and the number of grid columns. Each test walks a table and calls the rule with
 * bare numbers, so no window, service or shared state is involved. Many rows sit in pairs on
 * either side of a limit, so a changed comparison or rounding shows up as a failed row.
 */
#include "ui/home/home_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include "support/byte_units.h"

namespace tidvane::ui::home {
namespace {

// Each row: free bytes against a threshold, and the status the disk card shows.
TEST(HomeDiskStatus, ThresholdTable) {
    struct Case {
        std::int64_t free;
        std::int64_t thresholdGB;
        DiskStatus status;
        const char* why;
    };
    // The critical limit in these rows is the larger of 5 GiB and a third of the threshold, cut to
    // whole bytes. For 20 GB the threshold is 21,474,836,480 bytes and its third 7,158,278,826:
    // exactly that much free is low, one byte less is critical. For 10 GB the third is under 5
    // GiB, so 5 GiB applies.
    const Case cases[] = {
        {16'106'127'360, 15, DiskStatus::healthy, "15 GB: exactly at the threshold is not low"},
        {16'106'127'359, 15, DiskStatus::low, "15 GB: one byte less is low"},
        {5'368'709'120, 15, DiskStatus::low, "15 GB: 5 GiB is low, not critical"},
        {5'368'709'119, 15, DiskStatus::critical, "15 GB: below 5 GiB is critical"},
        {21'474'836'480, 20, DiskStatus::healthy, "20 GB: at the threshold"},
        {21'474'836'479, 20, DiskStatus::low, "20 GB: one byte below"},
        {7'158'278'826, 20, DiskStatus::low, "20 GB: the critical limit itself is not critical"},
        {7'158'278'825, 20, DiskStatus::critical, "20 GB: a third of the threshold, cut, less one"},
        {17'895'697'066, 50, DiskStatus::low, "50 GB: the critical limit itself"},
        {17'895'697'065, 50, DiskStatus::critical, "50 GB: below a third"},
        {10 * test::GiB, 10, DiskStatus::healthy, "10 GB: at the threshold"},
        {10 * test::GiB - 1, 10, DiskStatus::low, "10 GB: below the threshold"},
        {5 * test::GiB - 1, 10, DiskStatus::critical, "10 GB: critical below 5 GiB, not a third"},
        {4 * test::GiB, 3, DiskStatus::critical, "3 GB: critical although not low"},
        {3 * test::GiB - 1, 3, DiskStatus::critical, "3 GB: critical and low"},
        {0, 15, DiskStatus::healthy, "no sample yet"},
        {-1, 15, DiskStatus::healthy, "a negative reading"},
        // A threshold too large for bytes reads as 50 GiB, as the guardian reads it.
        {10 * test::GiB, std::numeric_limits<std::int64_t>::max(), DiskStatus::critical,
         "a threshold too large for bytes: below a third of 50 GiB"},
        {20 * test::GiB, (std::numeric_limits<std::int64_t>::max() >> 30) + 1, DiskStatus::low,
         "the first threshold whose bytes overflow: below 50 GiB"},
        {50 * test::GiB, std::numeric_limits<std::int64_t>::max(), DiskStatus::healthy,
         "a threshold too large for bytes: 50 GiB free is not low"},
        {1, std::numeric_limits<std::int64_t>::max() >> 30, DiskStatus::critical,
         "the largest threshold that fits still works"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diskStatus(c.free, c.thresholdGB), c.status) << c.why;
    }
}

TEST(HomeDiskStatus, PercentIsCutAndTheRingDrawsTheExactFraction) {
    struct Case {
        double percent;
        long long text;
        double arc;
    };
    // The text is cut, not rounded, so 99.5 shows 99. The arc has a floor of 0.01: 0.4 percent
    // would be 0.004 and is raised to it.
    const Case cases[] = {
        {67.6, 67, 0.676}, {75.9, 75, 0.759}, {0.4, 0, 0.01},
        {0.5, 0, 0.01},    {100.0, 100, 1.0}, {99.5, 99, 0.995},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentCut(c.percent), c.text) << c.percent;
        EXPECT_DOUBLE_EQ(ringArc(c.percent / 100), c.arc) << c.percent;
    }
    // NaN lands on the lower bound of both rules, and a fraction above 1 is held at a full ring.
    EXPECT_DOUBLE_EQ(ringArc(std::nan("")), 0.01);
    EXPECT_DOUBLE_EQ(ringArc(3.0), 1.0);
    EXPECT_EQ(percentCut(std::nan("")), 0);
}

TEST(HomeGrid, ColumnsAreAPureFunctionOfTheWidth) {
    struct Case {
        double width;
        double minimum;
        double spacing;
        int columns;
    };
    // Each column takes its minimum plus one spacing, and the last needs no spacing: (470 + 10) /
    // 240 gives exactly 2, while (469 + 10) / 240 is cut to 1. Width 0 still gives one column.
    const Case cases[] = {
        {470, 230, 10, 2}, {469, 230, 10, 1}, {710, 230, 10, 3},  {100, 230, 10, 1},
        {332, 160, 12, 2}, {331, 160, 12, 1}, {1040, 160, 12, 6}, {0, 160, 12, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adaptiveColumnCount(c.width, c.minimum, c.spacing), c.columns)
            << c.width << " / " << c.minimum;
    }
}

}  // namespace
}  // namespace tidvane::ui::home
