/*
 * Keeps a running position that moves right by an item's width plus the spacing, and on a wrap
 * drops by the row's tallest item plus the spacing; the QML entry point only converts its lists
 * around that loop.
 */
#include "ui/home/flow_arrangement.h"

#include <algorithm>
#include <limits>

namespace tidvane::ui {

FlowPlacement arrangeFlow(double width, const std::vector<QSizeF>& sizes, double spacing) {
    FlowPlacement placement;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (const QSizeF& size : sizes) {
        // The x > 0 test keeps an over-wide item from leaving an empty row above it. In a width of
        // 100 with spacing 10, widths 60, 30 and 20 land at x 0, 70 and, on the next row, 0.
        if (x > 0 && x + size.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        placement.points.emplace_back(x, y);
        x += size.width() + spacing;
        // x already includes the gap after this item, which is not part of the row.
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, size.height());
    }
    placement.size = QSizeF(widest, y + rowHeight);
    return placement;
}

QVariantMap FlowArrangement::arrange(qreal width, const QVariantList& sizes, qreal spacing) const {
    std::vector<QSizeF> items;
    items.reserve(static_cast<std::size_t>(sizes.size()));
    for (const QVariant& size : sizes) items.push_back(size.toSizeF());
    const double proposed = width > 0 ? width : std::numeric_limits<double>::infinity();
    const FlowPlacement placement = arrangeFlow(proposed, items, spacing);
    QVariantList points;
    for (const QPointF& point : placement.points) points << point;
    return {{QStringLiteral("points"), points},
            {QStringLiteral("width"), placement.size.width()},
            {QStringLiteral("height"), placement.size.height()}};
}

}  // namespace tidvane::ui
