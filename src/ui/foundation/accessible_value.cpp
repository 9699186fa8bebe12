/*
 * Stores the numbers QML attaches to an item and reports changes of the current one to Qt's
 * accessibility layer. Range and step changes only emit rangeChanged.
 */
#include "ui/foundation/accessible_value.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace tidvane::ui {

AccessibleValue::AccessibleValue(QObject* parent) : QObject(parent) {}

AccessibleValue* AccessibleValue::qmlAttachedProperties(QObject* object) { return new AccessibleValue(object); }

const AccessibleValue* AccessibleValue::of(const QQuickItem* item) {
    // Passing false looks the object up without creating it, so asking about an item never gives
    // it a value.
    return item ? qobject_cast<const AccessibleValue*>(qmlAttachedPropertiesObject<AccessibleValue>(item, false))
                : nullptr;
}

void AccessibleValue::setCurrent(double current) {
    if (current == current_) return;
    current_ = current;
    emit currentChanged();
    if (!QAccessible::isActive() || !parent()) return;
    // The event names the parent, the item this object is attached to.
    QAccessibleValueChangeEvent event(parent(), current_);
    QAccessible::updateAccessibility(&event);
}

void AccessibleValue::setMinimum(double minimum) {
    if (minimum == minimum_) return;
    minimum_ = minimum;
    emit rangeChanged();
}

void AccessibleValue::setMaximum(double maximum) {
    if (maximum == maximum_) return;
    maximum_ = maximum;
    emit rangeChanged();
}

void AccessibleValue::setStep(double step) {
    if (step == step_) return;
    step_ = step;
    emit rangeChanged();
}

}  // namespace tidvane::ui
