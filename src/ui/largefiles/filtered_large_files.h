#pragma once

// The large files a choice of kind, age and order shows: a proxy over the
// list of every large file that holds only a mapping of positions, so the
// rows themselves are never copied.
//
// A new choice (or the same one seen later) maps the list again and resets
// the shown list once; a change of the list below arrives as the same kind of
// change here: a ticked file changes one row, a removed file removes its row,
// a new file is inserted where its order puts it. Main thread only.

#include <QAbstractProxyModel>

#include <span>
#include <vector>

#include "ui/largefiles/large_file_list.h"

namespace tidvane::ui {

class FilteredLargeFiles final : public QAbstractProxyModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit FilteredLargeFiles(LargeFileList* source, QObject* parent = nullptr);

    const LargeFileFilter& filter() const { return filter_; }
    // Maps the list again with `filter` at the list's present; one reset.
    void setFilter(const LargeFileFilter& filter);

    int count() const { return static_cast<int>(shown_.size()); }
    // The list positions of the shown rows, in the order shown.
    std::span<const int> shownRows() const { return shown_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

signals:
    void countChanged();

private:
    std::optional<LocalCalendarMoment> present() const;
    void remap();
    void reindex();
    bool inOrderAt(int shownRow) const;
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceRowsInserted(int first, int last);
    void beginSourceReset();
    void endSourceReset();

    LargeFileList* list_;
    LargeFileFilter filter_;
    std::vector<int> shown_;    // shown row -> list position
    std::vector<int> shownAt_;  // list position -> shown row, or -1
    int countBeforeReset_ = 0;
};

}  // namespace tidvane::ui
