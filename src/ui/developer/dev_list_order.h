#pragma once

// Keeps the items of a list that makes only the entries in view (and keeps
// those that scroll out for the next) standing among their siblings in the
// list's own order: Qt Quick walks Tab and Shift+Tab through an item's
// children in the order they stand, which is otherwise the order the list
// made them in or took them back from its pool. QML:
//
//     DevListOrder.keep(entry)
//
// Each entry has an `index` and `isListEntry: true`; one set aside by the
// list has `pooled: true`. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQuickItem;

namespace tidvane::ui {

class DevListOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Moves `entry` right after the nearest entry above it in the list, or
    // right before the nearest below it when none is above.
    Q_INVOKABLE void keep(QQuickItem* entry) const;
};

}  // namespace tidvane::ui
