#pragma once

// Places items left to right and wraps to a new row when the next one would
// pass the width; an item wider than the width sits alone on its row and
// overflows. The QML FlowLayout positions its children with it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace tidvane::ui {

struct FlowPlacement {
    std::vector<QPointF> points;  // the top-left corner of each item, in order
    QSizeF size;                  // the widest row and the height of all rows
};

// `width` may be infinite (an unspecified proposal): everything on one row.
FlowPlacement arrangeFlow(double width, const std::vector<QSizeF>& sizes, double spacing);

class FlowArrangement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {points: [point], width, height} for the item sizes; a width of 0 or
    // less is taken as unspecified.
    Q_INVOKABLE QVariantMap arrange(qreal width, const QVariantList& sizes, qreal spacing) const;
};

}  // namespace tidvane::ui
