/*
 * Turns raw disk numbers and grid widths into bounded values that can be shown: a status, a whole
 * percentage, an arc and a column count. Each function depends on its arguments alone.
 */
#include "ui/home/home_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/guardian/storage_guardian.h"

namespace tidvane::ui::home {
namespace {

constexpr std::int64_t gibibyte = std::int64_t{1} << 30;
constexpr std::int64_t criticalFloor = 5 * gibibyte;

}  // namespace

bool isCriticalSpace(std::int64_t freeBytes, std::int64_t thresholdGB) {
    if (freeBytes < 1) return false;
    if (thresholdGB < 15) return freeBytes < criticalFloor;
    return freeBytes < StorageGuardian::thresholdBytes(thresholdGB) / 3;
}

DiskStatus diskStatus(std::int64_t freeBytes, std::int64_t thresholdGB) {
    if (isCriticalSpace(freeBytes, thresholdGB)) return DiskStatus::critical;
    if (StorageGuardian::isLowSpace(freeBytes, thresholdGB)) return DiskStatus::low;
    return DiskStatus::healthy;
}

long long percentCut(double percent) {
    // Infinities and NaN leave here; the clamp below then keeps the cast within the range of long
    // long.
    if (!std::isfinite(percent)) return 0;
    return static_cast<long long>(std::trunc(std::clamp(percent, -1e15, 1e15)));
}

double ringArc(double fraction) {
    // std::clamp would hand NaN back unchanged.
    if (std::isnan(fraction)) return 0.01;
    return std::clamp(fraction, 0.01, 1.0);
}

int adaptiveColumnCount(double width, double minimum, double spacing) {
    if (!(width > 0) || !(minimum > 0) || spacing < 0) return 1;
    // Width 500, minimum 160 and spacing 12 give 512 / 172 = 2.97, so 2 columns.
    const double fitting = std::floor((width + spacing) / (minimum + spacing));
    if (!(fitting >= 1)) return 1;
    return fitting > 64 ? 64 : static_cast<int>(fitting);
}

}  // namespace tidvane::ui::home
