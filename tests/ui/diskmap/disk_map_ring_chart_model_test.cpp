// The ring chart's model: the centre's texts, the pointer moving over arcs
// (a hovered node set by the owner is cleared only by its own arc), a click
// handing the arc's node over, and the arc rows the QML draws.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ui/diskmap/disk_map_ring_chart_model.h"

namespace tidvane::ui {
namespace {

DiskNode chartNode(const std::string& name, std::int64_t bytes, bool folder = true,
                   std::vector<DiskNode> children = {}) {
    return {.id = platform::Uuid(),
            .url = "/home/al/" + name,
            .name = name,
            .sizeBytes = bytes,
            .isDirectory = folder,
            .itemCount = 1,
            .children = std::move(children),
            .isComplete = true};
}

// A point on the inner ring at `degrees`.
std::pair<double, double> inner(double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return {165 + 105 * std::cos(radians), 165 + 105 * std::sin(radians)};
}

class RingChartTest : public ::testing::Test {
protected:
    // "Fotos" -90..88.2 (a folder), "filme.mkv" 90..178.2 (a file), "Docs" 180..268.2.
    RingChartTest() {
        root = chartNode(
            "al", 4000, true,
            {chartNode("Fotos", 2000), chartNode("filme.mkv", 1000, false), chartNode("Docs", 1000)});
        chart.setRootNode(root);
    }
    void moveTo(double degrees) {
        const auto [x, y] = inner(degrees);
        chart.pointerMoved(x, y);
    }
    std::string hoveredName() const { return chart.hoveredNode() ? chart.hoveredNode()->name : "(nenhum)"; }

    DiskNode root;
    DiskMapRingChartModel chart;
};

TEST_F(RingChartTest, TheCentreShowsTheFolderOrTheHoveredNode) {
    EXPECT_FALSE(chart.showsHovered());
    EXPECT_EQ(chart.totalText().toStdString(), "4 KB");
    EXPECT_EQ(chart.rootName().toStdString(), "al");

    struct Case {
        DiskNode hovered;
        std::string symbol, name, size, hint;
    };
    DiskNode partial = chartNode("Cache", 1'500'000);
    partial.isComplete = false;  // the centre still writes the plain size
    const std::vector<Case> cases{
        {root.children[0], "folder.fill", "Fotos", "2 KB", "Clique para abrir"},
        {root.children[1], "doc.fill", "filme.mkv", "1 KB", ""},
        {partial, "folder.fill", "Cache", "1,5 MB", "Clique para abrir"},
        {chartNode("vazio", 0, false), "doc.fill", "vazio", "0 MB", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart.setHoveredNode(c.hovered);
        EXPECT_TRUE(chart.showsHovered());
        EXPECT_EQ(chart.hoveredSymbol().toStdString(), c.symbol);
        EXPECT_EQ(chart.hoveredName().toStdString(), c.name);
        EXPECT_EQ(chart.hoveredSizeText().toStdString(), c.size);
        EXPECT_EQ(chart.hoveredHint().toStdString(), c.hint);
    }

    DiskMapRingChartModel empty;
    empty.setRootNode(chartNode("nada", 0, true, {chartNode("a", 10)}));
    EXPECT_EQ(empty.arcs()->count(), 0);
    EXPECT_EQ(empty.totalText().toStdString(), "0 MB");
    EXPECT_EQ(empty.rootName().toStdString(), "nada");
}

TEST_F(RingChartTest, ThePointerHoversArcsAndLeavesOnlyItsOwn) {
    QSignalSpy changes(&chart, &DiskMapRingChartModel::hoveredNodeChanged);
    moveTo(0);
    EXPECT_EQ(hoveredName(), "Fotos");
    moveTo(10);  // the same arc: nothing new
    EXPECT_EQ(changes.count(), 1);

    // Straight from one arc onto the next: entering it wins over leaving the first.
    moveTo(120);
    EXPECT_EQ(hoveredName(), "filme.mkv");
    EXPECT_EQ(changes.count(), 2);

    // Into the gap: the arc is left and its node was the hovered one.
    moveTo(179);
    EXPECT_EQ(hoveredName(), "(nenhum)");

    // The owner's list hovers a node while the pointer is on another arc:
    // leaving that arc keeps the owner's node.
    moveTo(200);
    EXPECT_EQ(hoveredName(), "Docs");
    chart.setHoveredNode(root.children[0]);
    moveTo(269);  // past "Docs", into the empty end of the circle
    EXPECT_EQ(hoveredName(), "Fotos");
    chart.pointerLeft();
    EXPECT_EQ(hoveredName(), "Fotos");

    // Leaving the chart from an arc whose node is hovered clears it.
    moveTo(45);
    chart.pointerLeft();
    EXPECT_EQ(hoveredName(), "(nenhum)");

    // The hole and the outer track hover nothing.
    chart.pointerMoved(165, 165);
    chart.pointerMoved(165 + 141, 165);
    EXPECT_EQ(hoveredName(), "(nenhum)");
}

TEST_F(RingChartTest, AClickHandsOverTheArcsNodeFolderOrFile) {
    std::vector<std::string> selected;
    chart.onSelectNode = [&](const DiskNode& picked) { selected.push_back(picked.name); };
    for (double degrees : {45.0, 135.0, 89.0, 269.0}) {
        const auto [x, y] = inner(degrees);
        chart.tapped(x, y);
    }
    chart.tapped(165, 165);
    EXPECT_EQ(selected, (std::vector<std::string>{"Fotos", "filme.mkv"}));
}

// Hovering changes the two arcs concerned in place; a new folder replaces them all.
TEST_F(RingChartTest, ArcRowsFollowTheHoverWithoutAReset) {
    RingArcListModel* arcs = chart.arcs();
    QAbstractItemModelTester tester(arcs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(arcs->count(), 3);
    const RingArcRow resting = arcs->at(0);
    EXPECT_EQ(resting.colorName.toStdString(), "cyan");
    EXPECT_DOUBLE_EQ(resting.radius, 105);
    EXPECT_DOUBLE_EQ(resting.strokeWidth, 32);
    EXPECT_DOUBLE_EQ(resting.strokeOpacity, 0.85);
    EXPECT_DOUBLE_EQ(resting.glowOpacity, 0);
    EXPECT_NEAR(resting.startDegrees, -90, 1e-9);
    EXPECT_NEAR(resting.sweepDegrees, 178.2, 1e-9);
    // What a screen reader says of each arc: its node, size and share.
    EXPECT_EQ(resting.spokenText.toStdString(), "Fotos · 2 KB · 50 %");
    EXPECT_EQ(arcs->at(1).spokenText.toStdString(), "filme.mkv · 1 KB · 25 %");

    QSignalSpy resets(arcs, &QAbstractItemModel::modelReset);
    QSignalSpy changed(arcs, &QAbstractItemModel::dataChanged);
    moveTo(0);
    moveTo(120);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 3);  // on, off, on
    EXPECT_FALSE(arcs->at(0).hovered);
    const RingArcRow hovered = arcs->at(1);
    EXPECT_TRUE(hovered.hovered);
    EXPECT_DOUBLE_EQ(hovered.strokeWidth, 36);
    EXPECT_DOUBLE_EQ(hovered.strokeOpacity, 1);
    EXPECT_EQ(hovered.spokenText.toStdString(), "filme.mkv · 1 KB · 25 %");
    EXPECT_GT(hovered.glowOpacity, 0);
    EXPECT_GT(hovered.glowWidth, hovered.strokeWidth);

    // An outer arc: its parent's colour, lighter, and the outer ring's widths.
    chart.setRootNode(chartNode("al", 3600, true, {chartNode("pai", 618, true, {chartNode("g", 618)})}));
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(arcs->count(), 2);
    const RingArcRow outer = arcs->at(1);
    EXPECT_EQ(outer.ringLevel, 2);
    EXPECT_EQ(outer.colorName.toStdString(), "cyan");
    EXPECT_DOUBLE_EQ(outer.radius, 141);
    EXPECT_DOUBLE_EQ(outer.strokeWidth, 24);
    EXPECT_DOUBLE_EQ(outer.strokeOpacity, 0.68 * 0.85);
    // An outer arc's share is of the folder shown, not of its parent.
    EXPECT_TRUE(outer.spokenText.startsWith(QStringLiteral("g · ")) && outer.spokenText.endsWith(QStringLiteral(" · 17 %")))
        << outer.spokenText.toStdString();
    EXPECT_EQ(RingArcListModel::rowOf(chart.segments()[1], true, 0).strokeWidth, 28);
}

}  // namespace
}  // namespace tidvane::ui
