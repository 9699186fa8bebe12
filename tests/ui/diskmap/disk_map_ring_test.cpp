// The ring chart's geometry: which arcs a folder gets and where they lie,
// and which arc a point of the chart falls on. Angles in degrees, -90 at the
// top, growing clockwise on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ui/diskmap/disk_map_ring.h"

namespace tidvane::ui {
namespace {

// Checks how a tree of sized nodes becomes the arcs of a two-ring chart, and how a point finds its
// arc. ringNode and children build the trees, ringSegments turns a root into segments, and arcsOf
// flattens those into Arc values in degrees that a table can compare. The hit tests go the other
// way: Polar turns a radius and an angle into chart coordinates, and ringSegmentAt answers with an
// index into the same segment list, so expected indices depend on the order ringSegments gives.
// The tolerance allows for rounding between radians and degrees.
constexpr double kTolerance = 1e-9;

DiskNode ringNode(const std::string& name, std::int64_t bytes, std::vector<DiskNode> children = {},
                  bool folder = true) {
    return {.id = platform::Uuid(),
            .url = "/home/al/" + name,
            .name = name,
            .sizeBytes = bytes,
            .isDirectory = folder,
            .itemCount = 1,
            .children = std::move(children),
            .isComplete = true};
}

// Names the nodes n0, n1 and so on by position, which is how the tables tell which child an arc
// came from. A grandchild can bear the same name as a child, so ringLevel has to be compared too.
std::vector<DiskNode> children(const std::vector<std::int64_t>& sizes) {
    std::vector<DiskNode> nodes;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        nodes.push_back(ringNode("n" + std::to_string(i), sizes[i]));
    return nodes;
}

// What a segment is, in the rules' own units.
struct Arc {
    std::string name;
    // 1 for the folder's children, 2 for its grandchildren.
    int ringLevel;
    double start;
    // Not wrapped at half a turn: an arc that goes nearly all the way round from -90 ends at
    // 268.2, not at -91.8.
    double end;
    // A grandchild has the colour of the child it lies under; only the opacity, 0.68 instead of 1,
    // sets it apart.
    std::string colour;
    double opacity;
};

std::vector<Arc> arcsOf(const DiskNode& root) {
    std::vector<Arc> arcs;
    for (const RingSegment& segment : ringSegments(root)) {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(segment.id, segment.node.id);
        arcs.push_back({segment.node.name, segment.ringLevel, segment.startDegrees(), segment.endDegrees(),
                        std::string(segment.colorName()), segment.colorOpacity});
    }
    return arcs;
}

// Eleven children of 100 bytes in a folder of 1100: ten arcs of 360/11
// degrees less the gap, the ninth and tenth in the first two colours again.
std::vector<Arc> elevenArcs() {
    const char* colours[] = {"cyan", "blue", "indigo", "purple", "pink", "orange", "mint", "teal", "cyan", "blue"};
    // The eleventh child gets no arc, but its share still counts: each share is 32.727... degrees,
    // so n1 runs from -57.27... to -26.34... and the last share stays empty.
    const double share = 360.0 / 11;
    std::vector<Arc> arcs;
    for (int i = 0; i < 10; ++i)
        arcs.push_back({"n" + std::to_string(i), 1, -90 + i * share, -90 + i * share + share - 1.8, colours[i], 1});
    return arcs;
}

TEST(DiskMapRingSegments, FollowTheSharesOfTheFolder) {
    struct Case {
        const char* name;
        DiskNode root;
        std::vector<Arc> arcs;
    };
    std::vector<DiskNode> eleven = children({100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    // A child's share is size / folder size * 360, drawn 1.8 degrees shorter; a grandchild's is
    // taken from its parent's drawn arc and drawn 1.2 shorter. For "pai" of 192 in 3600: 19.2
    // degrees, drawn 17.4 from 90 to 107.4. Its child of 32 has 17.4 * 32 / 192 = 2.9 degrees and
    // is left out, and the one of 160 has 14.5, so it runs from 92.9 to 106.2. When children add
    // up to more than the folder, their sum is the divisor: 60 of 150 gives 144 degrees, from -90
    // to 52.2.
    const std::vector<Case> cases{
        {"a root of size 0 draws no arc", ringNode("vazia", 0, children({10, 20})), {}},
        {"a negative size neither", ringNode("estranha", -5, children({10})), {}},
        {"a root without children neither", ringNode("sozinha", 4096), {}},
        {"one child holding everything leaves one gap at the top",
         ringNode("raiz", 1000, children({1000})),
         {{"n0", 1, -90, 268.2, "cyan", 1}}},
        {"ten of eleven children, the ninth and tenth cyan and blue again", ringNode("raiz", 1100, eleven),
         elevenArcs()},
        {"a share under 1.8 degrees is an arc of no length, its share left empty",
         ringNode("raiz", 3600, children({1800, 10, 900})),
         {{"n0", 1, -90, 88.2, "cyan", 1}, {"n1", 1, 90, 90, "blue", 1}, {"n2", 1, 91, 179.2, "indigo", 1}}},
        {"six equal grandchildren over a 60-degree arc: five of 10 degrees, drawn 8.8",
         ringNode("raiz", 3600, {ringNode("pai", 618, children({103, 103, 103, 103, 103, 103}))}),
         {{"pai", 1, -90, -30, "cyan", 1},
          {"n0", 2, -90, -81.2, "cyan", 0.68},
          {"n1", 2, -80, -71.2, "cyan", 0.68},
          {"n2", 2, -70, -61.2, "cyan", 0.68},
          {"n3", 2, -60, -51.2, "cyan", 0.68},
          {"n4", 2, -50, -41.2, "cyan", 0.68}}},
        {"a grandchild of 2.9 degrees gets none, and the next starts 2.9 further",
         ringNode("raiz", 3600, {ringNode("a", 1800), ringNode("pai", 192, children({32, 160}))}),
         {{"a", 1, -90, 88.2, "cyan", 1},
          {"pai", 1, 90, 107.4, "blue", 1},
          {"n1", 2, 92.9, 106.2, "blue", 0.68}}},
        {"children sharing hard-linked files outgrow their folder: scaled to one circle",
         ringNode("raiz", 100, children({60, 90})),
         {{"n0", 1, -90, 52.2, "cyan", 1}, {"n1", 1, 54, 268.2, "blue", 1}}},
        {"grandchildren outgrowing their folder stay within its arc",
         ringNode("raiz", 100, {ringNode("pai", 100, children({60, 90}))}),
         {{"pai", 1, -90, 268.2, "cyan", 1},
          {"n0", 2, -90, 52.08, "cyan", 0.68},
          {"n1", 2, 53.28, 267.0, "cyan", 0.68}}},
        {"grandchildren of a child of size 0 get no arc",
         ringNode("raiz", 3600, {ringNode("pai", 0, children({10, 20}))}),
         {{"pai", 1, -90, -90, "cyan", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Arc> arcs = arcsOf(c.root);
        // Fatal, since the loop below indexes both lists by the same i.
        ASSERT_EQ(arcs.size(), c.arcs.size());
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(arcs[i].name, c.arcs[i].name);
            EXPECT_EQ(arcs[i].ringLevel, c.arcs[i].ringLevel);
            EXPECT_NEAR(arcs[i].start, c.arcs[i].start, kTolerance);
            EXPECT_NEAR(arcs[i].end, c.arcs[i].end, kTolerance);
            EXPECT_EQ(arcs[i].colour, c.arcs[i].colour);
            EXPECT_DOUBLE_EQ(arcs[i].opacity, c.arcs[i].opacity);
        }
    }
}

TEST(DiskMapRingSegments, StoreRadians) {
    const std::vector<RingSegment> segments = ringSegments(ringNode("raiz", 1000, children({1000})));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].startAngle, -std::numbers::pi / 2, kTolerance);
    // The angle stays past a half turn in radians as well: about 4.681, not its equal below zero.
    EXPECT_NEAR(segments[0].endAngle, 268.2 * std::numbers::pi / 180, kTolerance);
}

// A point `radius` from the centre at `degrees` (clockwise from the right).
struct Polar {
    double radius;
    double degrees;
    // 165 is the chart's centre on both axes, so a radius of 0 lands on (165, 165) whatever the
    // angle.
    double x() const { return 165 + radius * std::cos(degrees * std::numbers::pi / 180); }
    // Screen y grows downward, so adding the sine makes angles run clockwise: radius 105 at -90
    // degrees gives (165, 60), straight above the centre.
    double y() const { return 165 + radius * std::sin(degrees * std::numbers::pi / 180); }
};

// Where children outgrow their folder, a point names the arc drawn under it,
// never one that ran past the top over another.
TEST(DiskMapRingHitTest, ScaledArcsNameTheArcUnderThePoint) {
    const DiskNode root = ringNode("raiz", 100, children({60, 90}));
    const std::vector<RingSegment> segments = ringSegments(root);
    ASSERT_EQ(segments.size(), 2u);
    // The arcs are -90 to 52.2 and 54 to 268.2. Measured against the folder's 100 instead of the
    // sum of 150, the first would reach 124.2 and take the point at 60, and the second would run
    // past the top over the point at -60.
    const std::vector<std::pair<double, std::size_t>> points{{-60, 0}, {40, 0}, {60, 1}, {260, 1}};
    for (const auto& [degrees, expected] : points) {
        const Polar point{105, degrees};
        EXPECT_EQ(ringSegmentAt(segments, point.x(), point.y()), std::optional<std::size_t>(expected)) << degrees;
    }
    EXPECT_EQ(segments[1].node.sizeBytes, 90) << "the node keeps its true size";
}

// The cases walk outward through the radii first, then round the circle. They place the inner band
// around 105 and the outer one around 141, with a strip between them that belongs to neither, even
// when the inner arc is hovered and wider.
TEST(DiskMapRingHitTest, FindsTheArcUnderAPoint) {
    // Inner: "a" -90..88.2, "b" of no length at 90, "c" 91..179.2.
    // Outer, under "a": "g0" -90..-2.1 and "g1" -0.9..85.812.
    DiskNode a = ringNode("a", 1800, {ringNode("g0", 900), ringNode("g1", 888)});
    const DiskNode root = ringNode("raiz", 3600, {a, ringNode("b", 10), ringNode("c", 900)});
    const std::vector<RingSegment> segments = ringSegments(root);
    std::vector<std::string> names;
    for (const auto& segment : segments) names.push_back(segment.node.name);
    // Each child is followed at once by its own grandchildren, before the next child. hoveredA
    // below relies on "a" coming first.
    ASSERT_EQ(names, (std::vector<std::string>{"a", "g0", "g1", "b", "c"}));
    const platform::Uuid hoveredA = segments[0].id;

    struct Case {
        const char* name;
        Polar point;
        std::optional<platform::Uuid> hovered;
        std::optional<std::string> hit;
    };
    // The angles sit just inside or outside an edge: -1.5 falls between g0's end at -2.1 and g1's
    // start at -0.9, and 89 between a's end at 88.2 and b's start at 90. Radius 233 at 45 degrees
    // is about (329.8, 329.8), the corner of a square of side 330.
    const std::vector<Case> cases{
        {"the centre", {0, 0}, std::nullopt, std::nullopt},
        {"the hole, just inside the inner band", {88.9, 0}, std::nullopt, std::nullopt},
        {"the inner band's middle", {105, 0}, std::nullopt, "a"},
        {"the inner band's inner edge", {89.1, 0}, std::nullopt, "a"},
        {"the inner band's outer edge", {120.9, 0}, std::nullopt, "a"},
        {"just past the plain inner band", {122, 0}, std::nullopt, std::nullopt},
        {"the same point once the arc is hovered and wider", {122, 0}, hoveredA, "a"},
        {"between the rings", {126, 0}, hoveredA, std::nullopt},
        {"the outer band's middle", {141, -45}, std::nullopt, "g0"},
        {"the outer band's outer edge", {152.9, 45}, std::nullopt, "g1"},
        {"the gap after an outer arc", {141, -1.5}, std::nullopt, std::nullopt},
        {"the gap after an inner arc", {105, 89}, std::nullopt, std::nullopt},
        {"an arc of no length", {105, 90}, std::nullopt, std::nullopt},
        {"the next arc, after the empty share", {105, 91.5}, std::nullopt, "c"},
        {"the outer track where no grandchild lies", {141, 135}, std::nullopt, std::nullopt},
        {"the empty end of the circle", {105, 225}, std::nullopt, std::nullopt},
        {"just right of the top", {105, -89.5}, std::nullopt, "a"},
        {"just left of the top", {105, 269.5}, std::nullopt, std::nullopt},
        {"outside the rings", {160, 0}, std::nullopt, std::nullopt},
        {"the square's corner", {233, 45}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::size_t> hit = ringSegmentAt(segments, c.point.x(), c.point.y(), c.hovered);
        if (!c.hit) {
            // The message is evaluated only when the expectation fails, which is when hit holds a
            // value to dereference.
            EXPECT_FALSE(hit.has_value()) << segments[*hit].node.name;
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(segments[*hit].node.name, *c.hit);
    }
}

// Children that add up to more than their folder (a folder that changed
// between reads) are shares of their sum: the last arc ends before the top,
// nothing is drawn over the first arc, and each point names the arc under it.
TEST(DiskMapRingHitTest, ChildrenOutgrowingTheirFolderLeaveTheTopClear) {
    // Of 380: "a" -90..230.305..., "b" 232.105...268.2; the top stays a gap.
    const DiskNode root = ringNode("raiz", 360, children({340, 40}));
    const std::vector<RingSegment> segments = ringSegments(root);
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_NEAR(segments[1].endDegrees(), 268.2, kTolerance);
    struct Case {
        double degrees;
        std::optional<std::size_t> hit;
    };
    // Measured against the folder's 360, "a" would end at 248.2 and "b" would run from 250 to
    // 288.2, over the start of "a". So 249 tells the two scalings apart, and -89.9 and -80 would
    // lie under both arcs. -95 is the same direction as 265, inside "b", and 269.9 falls in the
    // gap before the top.
    const std::vector<Case> cases{
        {231, std::nullopt}, {249, 1}, {255, 1}, {-95, 1}, {269.9, std::nullopt}, {-89.9, 0}, {-80, 0}, {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Polar point{105, c.degrees};
        EXPECT_EQ(ringSegmentAt(segments, point.x(), point.y()), c.hit);
    }
}

}  // namespace
}  // namespace tidvane::ui
