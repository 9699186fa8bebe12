#pragma once

// A list model's row read by role name, as QML's delegates read it.

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>

namespace tidvane::test {

inline QVariant roleValue(const QAbstractItemModel* model, int row, const char* role) {
    return model->data(model->index(row, 0), model->roleNames().key(role));
}

inline QString roleText(const QAbstractItemModel* model, int row, const char* role) {
    return roleValue(model, row, role).toString();
}

}  // namespace tidvane::test
