#pragma once

// The two lists of the settings window: the never-clean folders, keyed by the
// stored path, and the lifetime cleanup records, keyed by their identity, so
// that one folder protected or one record added inserts one row.

#include <QString>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// One never-clean folder.
struct ProtectedFolderRow {
    QString path{};       // as stored; what "Deixar de proteger" hands back
    QString shownPath{};  // with a leading home folder written as "~"

    bool operator==(const ProtectedFolderRow&) const = default;
};

class ProtectedFolderListModel final : public KeyedListModel<ProtectedFolderRow> {
public:
    enum Role { PathRole = FirstRowRole, ShownPathRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ProtectedFolderRow& row) const override { return row.path; }
    QVariant roleData(const ProtectedFolderRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One lifetime cleanup record.
struct CleanupRecordRow {
    QString id{};
    QString channelTitle{};
    QString detailText{};  // "<items> itens · <date>"
    QString freedText{};   // the byte text of the freed bytes

    bool operator==(const CleanupRecordRow&) const = default;
};

class CleanupRecordListModel final : public KeyedListModel<CleanupRecordRow> {
public:
    enum Role { IdRole = FirstRowRole, ChannelTitleRole, DetailTextRole, FreedTextRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const CleanupRecordRow& row) const override { return row.id; }
    QVariant roleData(const CleanupRecordRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
