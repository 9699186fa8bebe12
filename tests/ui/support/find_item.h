#pragma once

#include <QQuickItem>
#include <QString>

namespace tidvane::test {

// The item of that name under `item`, visual children first.
inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

}  // namespace tidvane::test
