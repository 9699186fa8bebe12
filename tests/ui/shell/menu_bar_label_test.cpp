#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "model/formatting.h"
#include "services/guardian/storage_guardian.h"
#include "services/support/demo_home.h"
#include "ui/shell/menu_bar_label.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

TEST(MenuBarLabel, CompactBytesInDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 MB"},
        {-5'000'000, "0 MB"},
        {400'000, "0 MB"},
        {500'000, "1 MB"},
        {999'999'999, "1000 MB"},
        {1'000'000'000, "1,0 GB"},
        {2'540'000'000, "2,5 GB"},
        {9'960'000'000, "10,0 GB"},
        {10'000'000'000, "10 GB"},
        {12'345'678'901, "12 GB"},
        {15'500'000'000, "16 GB"},
        {2'000'000'000'000, "2000 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarLabel::compact(c.bytes).toStdString(), c.text) << c.bytes;
    }
}

// The guardian's own rule: a threshold too large for bytes (a hand-edited
// store) reads as the largest offered, 50 GiB, here as where it cleans.
TEST(MenuBarLabel, LowSpaceIsTheGuardiansRule) {
    struct Case {
        std::int64_t free;
        std::int64_t thresholdGB;
        bool low;
    };
    const Case cases[] = {
        {0, 15, false},  // unknown, never low
        {-1, 15, false},
        {1, 15, true},
        {15 * test::GiB - 1, 15, true},
        {15 * test::GiB, 15, false},
        {4 * test::GiB, 0, false},  // a threshold below 1 GiB is never reached
        {4 * test::GiB, std::numeric_limits<std::int64_t>::max() >> 30, true},
        {10 * test::GiB, (std::numeric_limits<std::int64_t>::max() >> 30) + 1,
         true},  // leaves 64 bits: 50 GiB
        {50 * test::GiB - 1, std::numeric_limits<std::int64_t>::max(), true},
        {50 * test::GiB, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorageGuardian::isLowSpace(c.free, c.thresholdGB), c.low) << c.free << " / " << c.thresholdGB;
    }
}

// The label over the real monitor and guardian of the demo home: the
// monitor reads this machine, so the free space comes from the real disk and
// the threshold decides the symbol.
TEST(MenuBarLabel, FollowsTheSettingsWithoutANewSample) {
    test::DemoHome demo;
    SystemMonitorService& monitor = demo.monitor();
    StorageGuardian& guardian = demo.guardian();
    const qint64 free = monitor.diskFreeBytes();
    ASSERT_GT(free, 0);

    guardian.setShowDiskInMenuBar(true);
    guardian.setLowSpaceThresholdGB(1);
    MenuBarLabel label(&monitor, &guardian);
    const bool lowAtOne = free < test::GiB;
    EXPECT_EQ(label.lowSpace(), lowAtOne);
    EXPECT_EQ(label.text(), MenuBarLabel::compact(free));
    EXPECT_EQ(label.accessibleName().toStdString(), "Tidvane, " + ByteFormatter::string(free) + " livres");

    // A threshold above the free space switches the symbol at once.
    QSignalSpy symbol(&label, &MenuBarLabel::symbolChanged);
    guardian.setLowSpaceThresholdGB(free / test::GiB + 2);
    EXPECT_TRUE(label.lowSpace());
    EXPECT_EQ(label.symbol().toStdString(), "exclamationmark.triangle.fill");
    EXPECT_EQ(symbol.count(), lowAtOne ? 0 : 1);

    // Without the free space: the processor load, its whole part.
    guardian.setShowDiskInMenuBar(false);
    const auto whole = static_cast<long long>(monitor.cpuUsagePercent());
    EXPECT_EQ(label.text().toStdString(), std::to_string(whole) + "%");
    EXPECT_EQ(label.accessibleName().toStdString(),
              "Tidvane, processador em " + std::to_string(whole) + " por cento");
}

}  // namespace
}  // namespace tidvane::ui
