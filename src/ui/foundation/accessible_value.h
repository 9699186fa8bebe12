#pragma once

// A value a screen reader reports for an item whose role Qt Quick 6.4 gives
// none (it offers one only to sliders, spin boxes, dials, scroll bars and
// progress bars): the item keeps its role and name, and the reader reads the
// value and hears it change. QML sets it on the item:
//
//     AccessibleValue.current: hold.spokenProgress
//     AccessibleValue.maximum: 100
//
// Each change of `current` is told to a listening reader as a change of the
// item's value. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQuickItem;

namespace tidvane::ui {

class AccessibleValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccessibleValue is an attached property")
    QML_ATTACHED(AccessibleValue)
    Q_PROPERTY(double current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY rangeChanged)

public:
    explicit AccessibleValue(QObject* parent = nullptr);

    static AccessibleValue* qmlAttachedProperties(QObject* object);
    // The one attached to `item`, or null when its QML never set it.
    static const AccessibleValue* of(const QQuickItem* item);

    double current() const { return current_; }
    void setCurrent(double current);
    double minimum() const { return minimum_; }
    void setMinimum(double minimum);
    double maximum() const { return maximum_; }
    void setMaximum(double maximum);
    // The smallest change the value makes; 0 when any.
    double step() const { return step_; }
    void setStep(double step);

signals:
    void currentChanged();
    void rangeChanged();

private:
    double current_ = 0;
    double minimum_ = 0;
    double maximum_ = 100;
    double step_ = 0;
};

}  // namespace tidvane::ui
