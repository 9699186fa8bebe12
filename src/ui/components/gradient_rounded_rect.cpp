/*
 * Paints a rectangle with rounded corners, filled or as a ring, in a diagonal two-colour gradient.
 * Setters that see a real change go through changeAppearance, which notifies QML bindings and
 * schedules a repaint; Qt Quick later calls paint, which builds the path and gradient anew from
 * the current fields.
 */
#include "gradient_rounded_rect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tidvane::ui {
namespace {

// A rectangle with top corners of radius `top` and bottom corners of radius
// `bottom`, each kept within half the side it rounds.
QPainterPath roundedRect(const QRectF& rect, qreal top, qreal bottom) {
    // Half the shorter side: a 100 by 20 rectangle asked for radius 30 gets 10, so neighbouring
    // corners may meet but never overlap.
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a
    // negative radius becomes 0.
    const qreal t = std::clamp(top, 0.0, std::max(0.0, limit));
    const qreal b = std::clamp(bottom, 0.0, std::max(0.0, limit));
    QPainterPath path;
    path.moveTo(rect.left() + t, rect.top());
    path.lineTo(rect.right() - t, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * t, rect.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - b);
    path.arcTo(QRectF(rect.right() - 2 * b, rect.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(rect.left() + b, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(rect.left(), rect.top() + t);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

GradientRoundedRect::GradientRoundedRect(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void GradientRoundedRect::changeAppearance() {
    emit appearanceChanged();
    update();
}

void GradientRoundedRect::setRadius(qreal radius) {
    if (qFuzzyCompare(radius_, radius)) return;
    radius_ = radius;
    changeAppearance();
}

void GradientRoundedRect::setBottomRadius(qreal radius) {
    if (qFuzzyCompare(bottomRadius_, radius)) return;
    bottomRadius_ = radius;
    changeAppearance();
}

void GradientRoundedRect::setRingWidth(qreal width) {
    if (qFuzzyCompare(ringWidth_, width)) return;
    ringWidth_ = width;
    changeAppearance();
}

void GradientRoundedRect::setStartColor(const QColor& color) {
    if (startColor_ == color) return;
    startColor_ = color;
    changeAppearance();
}

void GradientRoundedRect::setEndColor(const QColor& color) {
    if (endColor_ == color) return;
    endColor_ = color;
    changeAppearance();
}

void GradientRoundedRect::paint(QPainter* painter) {
    const QRectF outer(0, 0, width(), height());
    if (outer.isEmpty() || (startColor_.alpha() == 0 && endColor_.alpha() == 0)) return;
    const qreal top = radius_;
    const qreal bottom = bottomRadius_ < 0 ? radius_ : bottomRadius_;

    QPainterPath path = roundedRect(outer, top, bottom);
    if (ringWidth_ > 0) {
        const QRectF inner = outer.adjusted(ringWidth_, ringWidth_, -ringWidth_, -ringWidth_);
        // A ring at least half the shorter side thick leaves no inner rectangle, and the whole
        // shape is filled.
        if (!inner.isEmpty()) {
            // The inner radii shrink by the ring width so both curves share a centre: radius 8
            // with ring 2 gives 6.
            path.addPath(roundedRect(inner, top - ringWidth_, bottom - ringWidth_));
            // Both outlines run clockwise, so a winding fill would fill the middle too.
            path.setFillRule(Qt::OddEvenFill);
        }
    }

    // Spans the outer rectangle even for a ring, so its colours match those of the filled shape.
    QLinearGradient gradient(outer.topLeft(), outer.bottomRight());
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter->setRenderHint(QPainter::Antialiasing, antialiasing());
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPath(path);
}

}  // namespace tidvane::ui
