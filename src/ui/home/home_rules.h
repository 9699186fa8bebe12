#pragma once

// The home dashboard's pure rules: the disk status of the free space against
// the user's threshold, the two ways the used percentage is written, and the
// column count of its adaptive grids. Kept apart from the view models so the
// tables of cases reach them without services.

#include <cstdint>

namespace tidvane::ui::home {

// Critical is tested first: a threshold below the critical limit (3 GB with
// 4 GiB free) gives critical without low.
enum class DiskStatus { healthy, low, critical };

// Free space is critical when it is known (at least one byte) and below
// 5 GiB for a threshold under 15 GB, else below a third of the threshold in
// bytes. A threshold whose byte count leaves 64 bits is never reached.
bool isCriticalSpace(std::int64_t freeBytes, std::int64_t thresholdGB);
DiskStatus diskStatus(std::int64_t freeBytes, std::int64_t thresholdGB);

// The used percentage as the home screen writes it, in the disk text and in
// the ring alike (two rules side by side showed 76 % beside 75 %): cut to a
// whole number (67.6 gives 67); 0 for a value that is not a number.
long long percentCut(double percent);
// How much of the ring the used arc covers: the fraction held to 0.01 ... 1,
// so an empty or unknown disk still shows the smallest arc.
double ringArc(double fraction);

// Columns of an adaptive grid: as many cells of at least `minimum` as fit in
// `width` with `spacing` between them, and never fewer than one.
int adaptiveColumnCount(double width, double minimum, double spacing);

}  // namespace tidvane::ui::home
