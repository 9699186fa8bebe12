/*
 * Keeps a filtered and sorted view of a LargeFileList by holding two mappings that are inverses of
 * each other: shown_ leads from shown row to list position, shownAt_ back again. A new filter or a
 * reset, move or layout change below rebuilds both through remap; inserted and removed rows are
 * patched into shown_ one range at a time, and reindex then derives shownAt_ anew. Removal takes
 * two steps, before and after the list drops its rows, because the positions to look up are valid
 * only before and the shift belongs after.
 */
#include "ui/largefiles/filtered_large_files.h"

#include <algorithm>

namespace tidvane::ui {

FilteredLargeFiles::FilteredLargeFiles(LargeFileList* source, QObject* parent)
    : QAbstractProxyModel(parent), list_(source) {
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::dataChanged, this, &FilteredLargeFiles::sourceDataChanged);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsAboutToBeRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
    // A move or a new layout below reorders what ties keep in list order: map again.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &FilteredLargeFiles::beginSourceReset);
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &FilteredLargeFiles::beginSourceReset);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &FilteredLargeFiles::beginSourceReset);
    connect(source, &QAbstractItemModel::modelReset, this, &FilteredLargeFiles::endSourceReset);
    connect(source, &QAbstractItemModel::rowsMoved, this, &FilteredLargeFiles::endSourceReset);
    connect(source, &QAbstractItemModel::layoutChanged, this, &FilteredLargeFiles::endSourceReset);
    // Fills both mappings before the first signal can arrive, since the handlers index shownAt_ by
    // list row.
    remap();
}

// Reads the list's own clock, so the age filter and the age texts agree on what the present is.
// When the calendar cannot place it, every filter with a minimum age shows nothing.
std::optional<LocalCalendarMoment> FilteredLargeFiles::present() const {
    return localCalendarMoment(list_->now());
}

// The count is compared across the reset so that countChanged goes out only when the number really
// differs. sourceDataChanged passes filter_ itself, which makes the assignment a no-op and leaves
// just the new mapping.
void FilteredLargeFiles::setFilter(const LargeFileFilter& filter) {
    const int before = count();
    beginResetModel();
    filter_ = filter;
    remap();
    endResetModel();
    if (count() != before) emit countChanged();
}

// Sends no signals itself; once the model is in use, callers must wrap it in beginResetModel and
// endResetModel.
void FilteredLargeFiles::remap() {
    shown_ = filteredLargeFiles(list_->rows(), filter_, present());
    reindex();
}

// With five list rows and shown_ = {4, 1}, shownAt_ becomes {-1, 1, -1, -1, 0}.
void FilteredLargeFiles::reindex() {
    shownAt_.assign(list_->rows().size(), -1);
    for (std::size_t i = 0; i < shown_.size(); ++i)
        shownAt_[static_cast<std::size_t>(shown_[i])] = static_cast<int>(i);
}

// Compares the row with its direct neighbours only, which is enough as long as the other shown
// rows are still in order. The first and last rows have one neighbour each.
bool FilteredLargeFiles::inOrderAt(int shownRow) const {
    const auto rows = std::span<const LargeFileRow>(list_->rows());
    const auto at = static_cast<std::size_t>(shownRow);
    if (shownRow > 0 && !shownBefore(rows, shown_[at - 1], shown_[at], filter_.oldestFirst)) return false;
    if (at + 1 < shown_.size() && !shownBefore(rows, shown_[at], shown_[at + 1], filter_.oldestFirst))
        return false;
    return true;
}

void FilteredLargeFiles::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles) {
    const auto now = present();
    // The whole range is checked before anything is emitted: one row that no longer fits leads to
    // a single reset, which covers all the others as well. A hidden row that still fails the
    // filter needs nothing.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shownRow = shownAt_[static_cast<std::size_t>(row)];
        const bool passes = passesFilter(list_->at(row), filter_, now);
        if ((shownRow >= 0) != passes || (shownRow >= 0 && !inOrderAt(shownRow))) {
            // The row came, went or moved: rare (a ticked file keeps its place).
            setFilter(filter_);
            return;
        }
    }
    // Signalled row by row, because neighbours in the list may be far apart in the shown order.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shownRow = shownAt_[static_cast<std::size_t>(row)];
        if (shownRow >= 0) emit dataChanged(index(shownRow, 0), index(shownRow, 0), roles);
    }
}

// Runs while the list still holds the rows, so shownAt_ can still be looked up with the old
// positions. What stays in shown_ keeps its old positions until sourceRowsRemoved shifts them.
void FilteredLargeFiles::sourceRowsAboutToBeRemoved(int first, int last) {
    std::vector<int> gone;
    for (int row = first; row <= last; ++row)
        if (const int shownRow = shownAt_[static_cast<std::size_t>(row)]; shownRow >= 0)
            gone.push_back(shownRow);
    if (gone.empty()) return;
    std::sort(gone.begin(), gone.end(), std::greater<>());
    // Contiguous runs from the back, so the earlier positions stay valid.
    for (std::size_t i = 0; i < gone.size();) {
        std::size_t j = i;
        while (j + 1 < gone.size() && gone[j + 1] == gone[j] - 1) ++j;
        const int from = gone[j];
        const int to = gone[i];
        beginRemoveRows({}, from, to);
        shown_.erase(shown_.begin() + from, shown_.begin() + to + 1);
        endRemoveRows();
        i = j + 1;
    }
    emit countChanged();
}

void FilteredLargeFiles::sourceRowsRemoved(int first, int last) {
    const int removed = last - first + 1;
    // No shown entry lies within first..last any more, so only later ones move: removing 2 to 4
    // turns {7, 1} into {4, 1}. Their relative order, and with it the tie-break, is unchanged.
    for (int& row : shown_)
        if (row > last) row -= removed;
    reindex();
}

void FilteredLargeFiles::sourceRowsInserted(int first, int last) {
    const int inserted = last - first + 1;
    // Must come before the search below, which reads the list by its new positions. Inserting at 2
    // to 3 turns a shown position 2 into 4.
    for (int& row : shown_)
        if (row >= first) row += inserted;
    const auto rows = std::span<const LargeFileRow>(list_->rows());
    const auto now = present();
    const int before = count();
    for (int row = first; row <= last; ++row) {
        if (!passesFilter(rows[static_cast<std::size_t>(row)], filter_, now)) continue;
        // shownBefore never treats two different positions as equal, so each new row has exactly
        // one place.
        const auto at = std::lower_bound(shown_.begin(), shown_.end(), row, [&](int a, int b) {
            return shownBefore(rows, a, b, filter_.oldestFirst);
        });
        const int position = static_cast<int>(at - shown_.begin());
        // Announced one row at a time, since rows inserted together below can land in separate
        // places here.
        beginInsertRows({}, position, position);
        shown_.insert(at, row);
        endInsertRows();
    }
    reindex();
    if (count() != before) emit countChanged();
}

// Each call must be followed by endSourceReset. shown_ stays untouched in between, and the count
// is kept in a member because the two halves run from separate signals.
void FilteredLargeFiles::beginSourceReset() {
    countBeforeReset_ = count();
    beginResetModel();
}

void FilteredLargeFiles::endSourceReset() {
    remap();
    endResetModel();
    if (count() != countBeforeReset_) emit countChanged();
}

// The list is flat: a valid parent has no children, and an index carries just its row and column.
QModelIndex FilteredLargeFiles::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= count()) return {};
    return createIndex(row, column);
}

int FilteredLargeFiles::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int FilteredLargeFiles::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

bool FilteredLargeFiles::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && count() > 0;
}

QModelIndex FilteredLargeFiles::mapToSource(const QModelIndex& proxyIndex) const {
    // An index kept from earlier may point past the end after rows were removed, hence the check
    // against the count.
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= count()) return {};
    return list_->index(shown_[static_cast<std::size_t>(proxyIndex.row())], 0);
}

QModelIndex FilteredLargeFiles::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != list_) return {};
    const auto row = static_cast<std::size_t>(sourceIndex.row());
    // A list row beyond the mapping, such as one just inserted and not yet indexed, and a row the
    // filter hides both give an invalid index.
    if (row >= shownAt_.size() || shownAt_[row] < 0) return {};
    return index(shownAt_[row], 0);
}

}  // namespace tidvane::ui
