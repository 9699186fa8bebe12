#pragma once

// The geometry of the Disk Map's ring chart, apart from any drawing: which
// arcs a folder node gets, where they start and end, and which arc a pointer
// position falls on. The chart's QML draws exactly these arcs and asks
// ringSegmentAt for every pointer event, so what is drawn and what reacts to
// the pointer cannot drift apart.
//
// Angles: degrees, 0 pointing right, growing clockwise on screen (y grows
// downwards), so -90 is the top. Pure functions; any thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "model/file_cleaning_items.h"
#include "platform/uuid.h"

namespace tidvane::ui {

// The chart's square and its two rings, in points.
struct RingGeometry {
    static constexpr double side = 330;
    static constexpr double centre = side / 2;
    // Radius of each ring's stroke centre (also its track's), and its stroke
    // width, plain and under the pointer.
    static constexpr double innerRadius = 105;
    static constexpr double innerWidth = 32;
    static constexpr double innerHoveredWidth = 36;
    static constexpr double outerRadius = 141;
    static constexpr double outerWidth = 24;
    static constexpr double outerHoveredWidth = 28;

    static double radius(int ringLevel) { return ringLevel == 1 ? innerRadius : outerRadius; }
    static double width(int ringLevel, bool hovered) {
        if (ringLevel == 1) return hovered ? innerHoveredWidth : innerWidth;
        return hovered ? outerHoveredWidth : outerWidth;
    }
};

// The colours of the inner arcs, by Theme's colour names, in the order the
// children take them (the ninth child takes the first again).
inline constexpr std::array<std::string_view, 8> kRingPalette{"cyan",   "blue",   "indigo", "purple",
                                                             "pink",   "orange", "mint",   "teal"};
// An outer arc is its parent's colour at this opacity.
inline constexpr double kOuterRingOpacity = 0.68;

// One arc of the chart.
struct RingSegment {
    platform::Uuid id{};  // the node's
    DiskNode node{};
    int ringLevel = 1;  // 1 inner (a child), 2 outer (a grandchild)
    // Radians, as stored; the degree forms below are what the rules speak in.
    double startAngle = 0;
    double endAngle = 0;
    std::size_t paletteIndex = 0;  // into kRingPalette
    double colorOpacity = 1;

    double startDegrees() const;
    double endDegrees() const;
    std::string_view colorName() const { return kRingPalette[paletteIndex]; }
};

// The arcs of `root`, in drawing order (back to front): for each of its first
// ten children an inner arc of the child's share of the root's size less a
// 1.8-degree gap (zero length when the share is smaller), followed by the
// outer arcs of that child's first five children, as fractions of the inner
// arc actually drawn, each shortened by 1.2 degrees and left out below 3
// degrees. Shares are of root.sizeBytes, never of the children's sum, so the
// arcs need not close the circle; only where the children drawn add up to
// more than their folder (files hard-linked into several of them) are they
// shares of that sum, so that they fill at most the circle (and likewise
// the outer arcs their parent's arc). The nodes keep their true sizes.
// Empty for a root below 1 byte or without children.
std::vector<RingSegment> ringSegments(const DiskNode& root);

// The arc under the point (x, y) of the chart's square, as an index into
// `segments`: the point must lie in the arc's ring band (distance from the
// centre within half the drawn stroke width of the ring's radius; the arc
// named by `hovered` is drawn wider and so reaches further) and its angle
// within [start, end) of the arc. An arc of zero length is never hit. Where
// arcs overlap, the one drawn last (in front) wins.
std::optional<std::size_t> ringSegmentAt(const std::vector<RingSegment>& segments, double x, double y,
                                         const std::optional<platform::Uuid>& hovered = std::nullopt);

}  // namespace tidvane::ui
