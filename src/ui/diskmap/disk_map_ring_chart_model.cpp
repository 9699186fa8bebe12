/*
 * Turns one folder node into arc rows for QML and turns pointer positions into a hovered or
 * selected node. setRootNode computes segments_ once, and both the rows in arcs_ and the later hit
 * tests are derived from that one vector. Each change of the hovered node passes through
 * setHoveredNode, which rewrites the rows of the old and the new node and then signals. hovered_
 * can also be set from outside, so pointerArc_ separately remembers where the pointer is, and
 * leaving an arc clears the hover only if the two still agree.
 */
#include "ui/diskmap/disk_map_ring_chart_model.h"

#include <cmath>
#include <utility>

#include "ui/components/symbol_table.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

// An arc not under the pointer is drawn slightly see-through.
constexpr double kRestingOpacity = 0.85;
// The glow stands in for a soft shadow of about 8 points around the hovered
// arc, in its colour: a translucent band that much wider on each side.
constexpr double kGlowSpread = 8;
constexpr double kGlowOpacity = 0.3;

}  // namespace

QString nodeKey(const platform::Uuid& id) { return fromUtf8(id.text()); }

// `share` is a fraction, rounded to a whole percent: 0.124 is spoken as 12 and 0.004 as 0. The
// three texts go in with one arg call, so a file name that itself contains "%2" is not filled in
// again.
QString spokenShareText(const QString& name, const QString& sizeText, double share) {
    return QStringLiteral("%1 · %2 · %3 %").arg(name, sizeText, QString::number(std::lround(share * 100)));
}

// An inner arc at rest is 32 wide with a glow width of 32 + 2 * 8 = 48; hovered, it is 36 and 52.
// The glow width is set in both states, and only the glow's opacity of 0 hides it at rest. A
// folder size of 0 gives a share of 0 instead of a division by zero.
RingArcRow RingArcListModel::rowOf(const RingSegment& segment, bool hovered, std::int64_t folderBytes) {
    const double width = RingGeometry::width(segment.ringLevel, hovered);
    return {
        .key = nodeKey(segment.id),
        .ringLevel = segment.ringLevel,
        .startDegrees = segment.startDegrees(),
        .sweepDegrees = segment.endDegrees() - segment.startDegrees(),
        .radius = RingGeometry::radius(segment.ringLevel),
        .colorName = fromUtf8(segment.colorName()),
        .strokeOpacity = segment.colorOpacity * (hovered ? 1.0 : kRestingOpacity),
        .strokeWidth = width,
        .glowWidth = width + 2 * kGlowSpread,
        .glowOpacity = hovered ? kGlowOpacity : 0,
        .hovered = hovered,
        .spokenText = spokenShareText(
            QString::fromStdString(segment.node.name), byteText(segment.node.sizeBytes),
            folderBytes > 0 ? static_cast<double>(segment.node.sizeBytes) / static_cast<double>(folderBytes) : 0),
    };
}

// A new role needs its enum value, a case here and a name in rowRoleNames; a role without a case
// yields an invalid QVariant.
QVariant RingArcListModel::roleData(const RingArcRow& row, int role) const {
    switch (role) {
        case KeyRole: return row.key;
        case RingLevelRole: return row.ringLevel;
        case StartDegreesRole: return row.startDegrees;
        case SweepDegreesRole: return row.sweepDegrees;
        case RadiusRole: return row.radius;
        case ColorNameRole: return row.colorName;
        case StrokeOpacityRole: return row.strokeOpacity;
        case StrokeWidthRole: return row.strokeWidth;
        case GlowWidthRole: return row.glowWidth;
        case GlowOpacityRole: return row.glowOpacity;
        case HoveredRole: return row.hovered;
        case SpokenTextRole: return row.spokenText;
        default: return {};
    }
}

QHash<int, QByteArray> RingArcListModel::rowRoleNames() const {
    return {{KeyRole, "key"},
            {RingLevelRole, "ringLevel"},
            {StartDegreesRole, "startDegrees"},
            {SweepDegreesRole, "sweepDegrees"},
            {RadiusRole, "radius"},
            {ColorNameRole, "colorName"},
            {StrokeOpacityRole, "strokeOpacity"},
            {StrokeWidthRole, "strokeWidth"},
            {GlowWidthRole, "glowWidth"},
            {GlowOpacityRole, "glowOpacity"},
            {HoveredRole, "hovered"},
            {SpokenTextRole, "spokenText"}};
}

// The total starts as the text for 0 bytes, so the centre has a text before the first setRootNode.
DiskMapRingChartModel::DiskMapRingChartModel(QObject* parent) : QObject(parent), arcs_(this) {
    totalText_ = byteText(0);
}

// `root` must not refer to a node inside segments_, because it is read again after that vector has
// been replaced. The hovered node is kept: if the new folder has an arc with its id, that arc is
// drawn hovered from the start.
void DiskMapRingChartModel::setRootNode(const DiskNode& root) {
    segments_ = ringSegments(root);
    rootBytes_ = root.sizeBytes;
    // Positions found over the old arcs say nothing about the new ones.
    pointerArc_.reset();
    std::vector<RingArcRow> rows;
    rows.reserve(segments_.size());
    for (const RingSegment& segment : segments_)
        rows.push_back(RingArcListModel::rowOf(segment, hovered_ && hovered_->id == segment.id, rootBytes_));
    // A new folder: a new set of arcs, drawn at once.
    arcs_.replace(std::move(rows));
    QString total = byteText(root.sizeBytes);
    QString name = QString::fromStdString(root.name);
    // The arcs are already replaced here; only the centre's signal is skipped when its texts read
    // the same, even if the byte counts differ.
    if (total == totalText_ && name == rootName_) return;
    totalText_ = std::move(total);
    rootName_ = std::move(name);
    emit centreChanged();
}

// Nodes are compared by id alone, so setting the same node with other contents keeps the stored
// one and signals nothing. Both ids are copied out before the move, since markHovered needs the
// old one afterwards. hovered_ is updated before the signals, so listeners already read the new
// node.
void DiskMapRingChartModel::setHoveredNode(std::optional<DiskNode> node) {
    const std::optional<platform::Uuid> before = hovered_ ? std::optional(hovered_->id) : std::nullopt;
    const std::optional<platform::Uuid> after = node ? std::optional(node->id) : std::nullopt;
    if (before == after) return;
    hovered_ = std::move(node);
    markHovered(before, false);
    markHovered(after, true);
    emit hoveredNodeChanged();
    emit centreChanged();
}

// An id without an arc, such as that of a folder's eleventh child hovered in the owner's list,
// matches no segment and changes no row.
void DiskMapRingChartModel::markHovered(const std::optional<platform::Uuid>& id, bool hovered) {
    if (!id) return;
    for (const RingSegment& segment : segments_)
        if (segment.id == *id) arcs_.setRow(RingArcListModel::rowOf(segment, hovered, rootBytes_));
}

QString DiskMapRingChartModel::hoveredSymbol() const {
    if (!hovered_) return {};
    return fromUtf8(hovered_->isDirectory ? symbolName("folder.fill") : symbolName("doc.fill"));
}

QString DiskMapRingChartModel::hoveredName() const {
    return hovered_ ? QString::fromStdString(hovered_->name) : QString();
}

// Plain byte texts: the centre never says "Ao menos".
QString DiskMapRingChartModel::hoveredSizeText() const {
    return hovered_ ? byteText(hovered_->sizeBytes) : QString();
}

QString DiskMapRingChartModel::hoveredHint() const {
    return hovered_ && hovered_->isDirectory ? QStringLiteral("Clique para abrir") : QString();
}

// The hovered id goes into the hit test because that arc is drawn wider: a hovered inner arc
// reaches from 87 to 123 points from the centre, others from 89 to 121. At 122 the pointer
// therefore stays on an arc it already hovers but would not enter it. Moves within one arc return
// early, so they do not take the hover back from a node the owner has set meanwhile.
void DiskMapRingChartModel::pointerMoved(double x, double y) {
    const std::optional<platform::Uuid> hoveredId = hovered_ ? std::optional(hovered_->id) : std::nullopt;
    const std::optional<std::size_t> hit = ringSegmentAt(segments_, x, y, hoveredId);
    const std::optional<platform::Uuid> arc = hit ? std::optional(segments_[*hit].id) : std::nullopt;
    if (arc == pointerArc_) return;
    // The new arc is recorded before any signal goes out, so a slot that calls back into the model
    // finds pointerArc_ up to date.
    const std::optional<platform::Uuid> left = std::exchange(pointerArc_, arc);
    // Entering the new arc first: leaving the old one then finds the new node
    // hovered and leaves it alone.
    if (hit) setHoveredNode(segments_[*hit].node);
    if (left) leaveArc(*left);
}

// The exchange empties pointerArc_, so a second call does nothing.
void DiskMapRingChartModel::pointerLeft() {
    if (const std::optional<platform::Uuid> left = std::exchange(pointerArc_, std::nullopt)) leaveArc(*left);
}

void DiskMapRingChartModel::leaveArc(const platform::Uuid& arc) {
    if (hovered_ && hovered_->id == arc) setHoveredNode(std::nullopt);
}

// The position is tested afresh instead of relying on pointerArc_, so a click needs no pointer
// move before it. An unset onSelectNode is checked because calling an empty std::function throws.
void DiskMapRingChartModel::tapped(double x, double y) {
    const std::optional<platform::Uuid> hoveredId = hovered_ ? std::optional(hovered_->id) : std::nullopt;
    const std::optional<std::size_t> hit = ringSegmentAt(segments_, x, y, hoveredId);
    if (!hit || !onSelectNode) return;
    // A copy: the owner may show another folder, and so replace the arcs, at once.
    const DiskNode node = segments_[*hit].node;
    onSelectNode(node);
}

}  // namespace tidvane::ui
