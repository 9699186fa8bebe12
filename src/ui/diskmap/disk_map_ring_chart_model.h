#pragma once

// What the Disk Map's ring chart shows of one folder node and how it answers
// the pointer. The arcs are ringSegments() of the node; the QML draws them
// from the segment list and hands every pointer position here, where the one
// hit test (ringSegmentAt) decides which arc it is on.
//
// The hovered node is the chart's and its owner's at once: the owner sets it
// when a row of its list is hovered, the chart when the pointer enters an
// arc, and both follow hoveredNodeChanged. Leaving an arc clears the hovered
// node only while it still holds that arc's node, so moving straight from one
// arc onto another, or onto a list row, never loses the newer one.
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/file_cleaning_items.h"
#include "platform/uuid.h"
#include "ui/diskmap/disk_map_ring.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// The key of a node in the arcs and in the list rows of its owner: its id. A
// hovered row and its arc are matched by it.
QString nodeKey(const platform::Uuid& id);

// What a screen reader says of an item of a folder, an arc of the ring or a
// row of the list alike: "Fotos · 2,1 GB · 12 %", its share of the folder.
QString spokenShareText(const QString& name, const QString& sizeText, double share);

// One arc as the QML draws it: a stroke of `strokeWidth` along the circle of
// `radius` around the chart's centre, from `startDegrees` clockwise over
// `sweepDegrees`, with a wider translucent glow behind it while hovered.
struct RingArcRow {
    QString key;  // the node's id
    int ringLevel = 1;
    double startDegrees = 0;
    double sweepDegrees = 0;
    double radius = 0;
    QString colorName;         // one of Theme's colours
    double strokeOpacity = 0;  // the segment's opacity, times 0.85 unless hovered
    double strokeWidth = 0;
    double glowWidth = 0;
    double glowOpacity = 0;  // 0 unless hovered
    bool hovered = false;
    QString spokenText;  // spokenShareText of its node in the folder

    bool operator==(const RingArcRow&) const = default;
};

// The segments of the chart, in drawing order (back to front).
class RingArcListModel : public KeyedListModel<RingArcRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by DiskMapRingChartModel")

public:
    enum Role {
        KeyRole = FirstRowRole,
        RingLevelRole,
        StartDegreesRole,
        SweepDegreesRole,
        RadiusRole,
        ColorNameRole,
        StrokeOpacityRole,
        StrokeWidthRole,
        GlowWidthRole,
        GlowOpacityRole,
        HoveredRole,
        SpokenTextRole,
    };

    using KeyedListModel::KeyedListModel;

    // `folderBytes`: the size of the folder the ring shows.
    static RingArcRow rowOf(const RingSegment& segment, bool hovered, std::int64_t folderBytes);

protected:
    QString keyOf(const RingArcRow& row) const override { return row.key; }
    QVariant roleData(const RingArcRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DiskMapRingChartModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Disk Map screen's view model")

    Q_PROPERTY(tidvane::ui::RingArcListModel* arcs READ arcs CONSTANT)
    // The square and the two tracks (every arc lies on one of them).
    Q_PROPERTY(double side READ side CONSTANT)
    Q_PROPERTY(double innerRadius READ innerRadius CONSTANT)
    Q_PROPERTY(double innerTrackWidth READ innerTrackWidth CONSTANT)
    Q_PROPERTY(double outerRadius READ outerRadius CONSTANT)
    Q_PROPERTY(double outerTrackWidth READ outerTrackWidth CONSTANT)
    // The centre: the folder, or the hovered node when there is one.
    Q_PROPERTY(bool showsHovered READ showsHovered NOTIFY centreChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY centreChanged)
    Q_PROPERTY(QString rootName READ rootName NOTIFY centreChanged)
    Q_PROPERTY(QString hoveredSymbol READ hoveredSymbol NOTIFY centreChanged)
    Q_PROPERTY(QString hoveredName READ hoveredName NOTIFY centreChanged)
    Q_PROPERTY(QString hoveredSizeText READ hoveredSizeText NOTIFY centreChanged)
    // "Clique para abrir" for a folder, else "".
    Q_PROPERTY(QString hoveredHint READ hoveredHint NOTIFY centreChanged)

public:
    explicit DiskMapRingChartModel(QObject* parent = nullptr);

    // The folder shown; its arcs are computed once here.
    void setRootNode(const DiskNode& root);
    const std::vector<RingSegment>& segments() const { return segments_; }

    const std::optional<DiskNode>& hoveredNode() const { return hovered_; }
    // Signals hoveredNodeChanged when another node (or none) is set.
    void setHoveredNode(std::optional<DiskNode> node);

    // A click on an arc hands its node here (a folder or a file, of either ring).
    std::function<void(const DiskNode&)> onSelectNode;

    RingArcListModel* arcs() { return &arcs_; }
    static double side() { return RingGeometry::side; }
    static double innerRadius() { return RingGeometry::innerRadius; }
    static double innerTrackWidth() { return RingGeometry::innerWidth; }
    static double outerRadius() { return RingGeometry::outerRadius; }
    static double outerTrackWidth() { return RingGeometry::outerWidth; }
    bool showsHovered() const { return hovered_.has_value(); }
    QString totalText() const { return totalText_; }
    QString rootName() const { return rootName_; }
    QString hoveredSymbol() const;
    QString hoveredName() const;
    QString hoveredSizeText() const;
    QString hoveredHint() const;

    // The pointer at (x, y) of the chart's square: entering an arc hovers its
    // node, leaving one clears the hovered node when it is still that arc's.
    Q_INVOKABLE void pointerMoved(double x, double y);
    // The pointer left the chart.
    Q_INVOKABLE void pointerLeft();
    // A click at (x, y): the arc there, if any, goes to onSelectNode.
    Q_INVOKABLE void tapped(double x, double y);

signals:
    void hoveredNodeChanged();
    void centreChanged();

private:
    void leaveArc(const platform::Uuid& arc);
    void markHovered(const std::optional<platform::Uuid>& id, bool hovered);

    std::vector<RingSegment> segments_;
    RingArcListModel arcs_;
    QString totalText_;
    QString rootName_;
    std::int64_t rootBytes_ = 0;
    std::optional<DiskNode> hovered_;
    // The arc the pointer is on, as the last pointer event found it.
    std::optional<platform::Uuid> pointerArc_;
};

}  // namespace tidvane::ui
