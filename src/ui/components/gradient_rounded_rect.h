#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tidvane::ui {

// A rounded rectangle filled with a gradient running from its top-leading to
// its bottom-trailing corner (equal colours give a plain fill); with
// `ringWidth` above 0 only a ring of that width along the inside of the edge
// is filled (a border drawn inside the shape). `bottomRadius`, when not
// negative, rounds the bottom corners on their own.
//
// Painted with QPainter rather than Qt Quick Shapes: the software scene graph
// hands a shape's render node an empty clip region once the shape lies wholly
// outside its clip (scrolled out of a clipped list), and the node then paints
// without any clip, over whatever surrounds the list. A painted item is clipped
// like every other item.
class GradientRoundedRect : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal ringWidth READ ringWidth WRITE setRingWidth NOTIFY appearanceChanged)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY appearanceChanged)

public:
    explicit GradientRoundedRect(QQuickItem* parent = nullptr);

    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    qreal bottomRadius() const { return bottomRadius_; }
    void setBottomRadius(qreal radius);
    qreal ringWidth() const { return ringWidth_; }
    void setRingWidth(qreal width);
    QColor startColor() const { return startColor_; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return endColor_; }
    void setEndColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    void changeAppearance();

    qreal radius_ = 0;
    qreal bottomRadius_ = -1;
    qreal ringWidth_ = 0;
    QColor startColor_{Qt::transparent};
    QColor endColor_{Qt::transparent};
};

}  // namespace tidvane::ui
