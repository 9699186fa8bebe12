/*
 * Fixes the order and text of the two scan depths, and that parsing is case-sensitive: "rápida"
 * gives no value.
 */
#include "model/scan_depth.h"

#include <gtest/gtest.h>

namespace tidvane {
namespace {

TEST(ScanDepthTest, TextValuesAreTheTitles) {
    ASSERT_EQ(allScanDepths.size(), 2u);
    EXPECT_EQ(rawValue(allScanDepths[0]), "Rápida");
    EXPECT_EQ(rawValue(allScanDepths[1]), "Profunda");
    EXPECT_EQ(scanDepthFromRawValue("Profunda"), ScanDepth::deep);
    EXPECT_EQ(scanDepthFromRawValue("rápida"), std::nullopt);
}

}  // namespace
}  // namespace tidvane
