#include "ui/diskmap/disk_map_ring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tidvane::ui {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr std::size_t kMaxChildren = 10;
constexpr std::size_t kMaxGrandchildren = 5;
// Empty track left after every inner arc, and cut from the end of every outer arc.
constexpr double kInnerGap = 1.8;
constexpr double kOuterGap = 1.2;
// An outer arc smaller than this part of its parent's arc is not drawn.
constexpr double kOuterFloor = 3.0;

RingSegment segment(const DiskNode& node, int ringLevel, double start, double end, std::size_t paletteIndex,
                    double opacity) {
    return {.id = node.id,
            .node = node,
            .ringLevel = ringLevel,
            .startAngle = start * kRadiansPerDegree,
            .endAngle = end * kRadiansPerDegree,
            .paletteIndex = paletteIndex,
            .colorOpacity = opacity};
}

// What the first `count` children's arcs are shares of: the folder's size,
// or their own sum where it is larger. Hard links make it so: each child
// counts a file linked into it, the folder counts it once, and the shares
// would add up to more than a circle and draw over one another.
double shareTotal(const DiskNode& folder, std::size_t count) {
    double children = 0;
    for (std::size_t i = 0; i < count; ++i) {
        children += static_cast<double>(std::max<std::int64_t>(folder.children[i].sizeBytes, 0));
    }
    return std::max(static_cast<double>(folder.sizeBytes), children);
}

}  // namespace

double RingSegment::startDegrees() const { return startAngle / kRadiansPerDegree; }
double RingSegment::endDegrees() const { return endAngle / kRadiansPerDegree; }

std::vector<RingSegment> ringSegments(const DiskNode& root) {
    std::vector<RingSegment> segments;
    if (root.sizeBytes < 1 || root.children.empty()) return segments;
    const std::size_t shown = std::min(root.children.size(), kMaxChildren);
    const double total = shareTotal(root, shown);
    double cursor = -90;
    for (std::size_t i = 0; i < shown; ++i) {
        const DiskNode& child = root.children[i];
        const double share = static_cast<double>(child.sizeBytes) / total * 360.0;
        double drawn = share - kInnerGap;
        // `!(drawn >= 0)` also catches a share that is not a number.
        if (!(drawn >= 0)) drawn = 0;
        const std::size_t paletteIndex = i % kRingPalette.size();
        segments.push_back(segment(child, 1, cursor, cursor + drawn, paletteIndex, 1.0));

        if (!child.children.empty() && child.sizeBytes >= 1) {
            const std::size_t grandchildren = std::min(child.children.size(), kMaxGrandchildren);
            const double childTotal = shareTotal(child, grandchildren);
            double start = cursor;
            for (std::size_t g = 0; g < grandchildren; ++g) {
                const DiskNode& grandchild = child.children[g];
                const double sub = drawn * (static_cast<double>(grandchild.sizeBytes) / childTotal);
                if (sub >= kOuterFloor)
                    segments.push_back(
                        segment(grandchild, 2, start, start + sub - kOuterGap, paletteIndex, kOuterRingOpacity));
                start += sub;
            }
        }
        // The whole share: the gap after the drawn arc stays empty track.
        cursor += share;
    }
    return segments;
}

std::optional<std::size_t> ringSegmentAt(const std::vector<RingSegment>& segments, double x, double y,
                                         const std::optional<platform::Uuid>& hovered) {
    const double dx = x - RingGeometry::centre;
    const double dy = y - RingGeometry::centre;
    const double distance = std::hypot(dx, dy);
    // Screen y grows downwards, so atan2 already grows clockwise.
    const double angle = std::atan2(dy, dx) / kRadiansPerDegree;
    for (std::size_t i = segments.size(); i-- > 0;) {
        const RingSegment& candidate = segments[i];
        const double halfWidth = RingGeometry::width(candidate.ringLevel, hovered && *hovered == candidate.id) / 2;
        if (std::abs(distance - RingGeometry::radius(candidate.ringLevel)) > halfWidth) continue;
        const double start = candidate.startDegrees();
        const double length = candidate.endDegrees() - start;
        if (!(length > 0)) continue;
        if (length >= 360) return i;
        // How far past the start the point lies, going clockwise: an arc that
        // runs past the top (270 = -90) still holds the points just after it.
        double past = std::fmod(angle - start, 360.0);
        if (past < 0) past += 360.0;
        if (past < length) return i;
    }
    return std::nullopt;
}

}  // namespace tidvane::ui
