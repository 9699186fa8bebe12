/*
 * Keeps the disclosure flags as a set of row keys and offers them to views as one extra role
 * beside the subclass's own. Row numbers are turned into keys through keyAt, so a flag stays with
 * its row when the row moves.
 */
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

bool KeyedListModelBase::isExpanded(int row) const {
    if (row < 0 || row >= rowCount()) return false;
    return expandedKeys_.contains(keyAt(row));
}

void KeyedListModelBase::setExpanded(int row, bool expanded) {
    if (row < 0 || row >= rowCount()) return;
    const QString key = keyAt(row);
    if (expandedKeys_.contains(key) == expanded) return;
    if (expanded) {
        expandedKeys_.insert(key);
    } else {
        expandedKeys_.remove(key);
    }
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

int KeyedListModelBase::indexOfKey(const QString& key) const {
    for (int row = 0; row < rowCount(); ++row)
        if (keyAt(row) == key) return row;
    return -1;
}

QHash<int, QByteArray> KeyedListModelBase::roleNames() const {
    QHash<int, QByteArray> names = rowRoleNames();
    names.insert(ExpandedRole, QByteArrayLiteral("expanded"));
    return names;
}

bool KeyedListModelBase::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The result is true even when the flag already had that value and setExpanded emits nothing.
    if (role != ExpandedRole || !index.isValid() || index.parent().isValid()) return false;
    setExpanded(index.row(), value.toBool());
    return true;
}

}  // namespace tidvane::ui
