#pragma once

// The base of every list a screen shows: a QAbstractListModel over a vector
// of rows, each with a key that names it across updates (a path, an id).
//
// update() changes the shown list into a new one the way views keep their
// place: rows whose key left are removed, new keys inserted, rows that moved
// are moved and rows whose content changed get dataChanged; only replace()
// resets. setRow() changes one row in place (a ticked checkbox) and copies no
// list. The `expanded` flag of disclosure rows is view state kept here by key,
// not in delegates, so it survives scrolling and updates and is dropped with
// its row.
//
// Roles: `expanded` is Qt::UserRole + 1; a subclass numbers its own from
// FirstRowRole and names them in camelCase in rowRoleNames(). Main thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <concepts>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace tidvane::ui {

class KeyedListModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum BaseRole { ExpandedRole = Qt::UserRole + 1, FirstRowRole };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    // The row's disclosure state; false for a row that is not there.
    Q_INVOKABLE bool isExpanded(int row) const;
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    Q_INVOKABLE void toggleExpanded(int row) { setExpanded(row, !isExpanded(row)); }
    // The row that has `key`, or -1.
    Q_INVOKABLE int indexOfKey(const QString& key) const;

    QHash<int, QByteArray> roleNames() const final;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void countChanged();

protected:
    virtual QString keyAt(int row) const = 0;
    // The subclass's roles, numbered from FirstRowRole.
    virtual QHash<int, QByteArray> rowRoleNames() const = 0;
    // Called by the template after rows went away: their view state goes too.
    void forgetViewState(const QString& key) { expandedKeys_.remove(key); }
    void clearViewState() { expandedKeys_.clear(); }
    bool expandedKey(const QString& key) const { return expandedKeys_.contains(key); }

private:
    QSet<QString> expandedKeys_;
};

// Row: a value type with operator==. A subclass gives the key of a row and
// the value of each of its roles.
template <typename Row>
    requires std::equality_comparable<Row>
class KeyedListModel : public KeyedListModelBase {
public:
    using KeyedListModelBase::KeyedListModelBase;

    const std::vector<Row>& rows() const { return rows_; }
    const Row& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        if (role == ExpandedRole) return expandedKey(keyAt(index.row()));
        return roleData(at(index.row()), role);
    }

    // A whole new list (another scan's result): one reset; view state cleared.
    void replace(std::vector<Row> rows) {
        const bool countChanges = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        clearViewState();
        endResetModel();
        if (countChanges) emit countChanged();
    }

    // The same list in a newer state: removals, insertions, moves and
    // dataChanged for the rows whose content changed, never a reset. Keys must
    // be unique in `rows`.
    void update(std::vector<Row> rows) {
        const std::size_t oldCount = rows_.size();
        QSet<QString> incoming;
        incoming.reserve(static_cast<qsizetype>(rows.size()));
        for (const Row& row : rows) incoming.insert(keyOf(row));

        // Removals, as contiguous runs from the back so indexes stay valid.
        for (int end = static_cast<int>(rows_.size()) - 1; end >= 0;) {
            if (incoming.contains(keyAt(end))) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !incoming.contains(keyAt(first - 1))) --first;
            beginRemoveRows({}, first, end);
            for (int i = first; i <= end; ++i) forgetViewState(keyAt(i));
            rows_.erase(rows_.begin() + first, rows_.begin() + end + 1);
            endRemoveRows();
            end = first - 1;
        }

        // Now every old row is wanted; walk the new order. A run of new rows
        // goes in at once, so filling a long list costs one shift, not one per row.
        QSet<QString> kept;
        kept.reserve(static_cast<qsizetype>(rows_.size()));
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) kept.insert(keyAt(row));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString key = keyOf(rows[i]);
            const int at = static_cast<int>(i);
            if (i < rows_.size() && keyAt(at) == key) {
                if (!(rows_[i] == rows[i])) {
                    rows_[i] = std::move(rows[i]);
                    emit dataChanged(index(at), index(at));
                }
                continue;
            }
            if (!kept.contains(key)) {
                std::size_t end = i + 1;
                while (end < rows.size() && !kept.contains(keyOf(rows[end]))) ++end;
                beginInsertRows({}, at, static_cast<int>(end) - 1);
                rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin() + at),
                             std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
                endInsertRows();
                i = end - 1;
                continue;
            }
            const int from = findKey(key, i);
            beginMoveRows({}, from, from, {}, at);
            Row moved = std::move(rows_[static_cast<std::size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
            if (!(rows_[i] == rows[i])) {
                rows_[i] = std::move(rows[i]);
                emit dataChanged(index(at), index(at));
            }
        }
        if (rows_.size() != oldCount) emit countChanged();
    }

    // One row changed in place, found by its key; false when it is not shown.
    bool setRow(const Row& row) {
        const int at = indexOfKey(keyOf(row));
        if (at < 0) return false;
        if (rows_[static_cast<std::size_t>(at)] == row) return true;
        rows_[static_cast<std::size_t>(at)] = row;
        emit dataChanged(index(at), index(at));
        return true;
    }

protected:
    virtual QString keyOf(const Row& row) const = 0;
    virtual QVariant roleData(const Row& row, int role) const = 0;

    QString keyAt(int row) const final { return keyOf(at(row)); }

private:
    int findKey(const QString& key, std::size_t from) const {
        for (std::size_t i = from; i < rows_.size(); ++i)
            if (keyOf(rows_[i]) == key) return static_cast<int>(i);
        return -1;
    }

    std::vector<Row> rows_;
};

}  // namespace tidvane::ui
