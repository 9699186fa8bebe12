#pragma once

// The lists of the cleanup history screen, each keyed by its record's
// identity so that a new cleanup inserts one card and a restore changes one.

#include <QString>
#include <QVariantList>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// One location that grew since the baseline analysis.
struct GrowthRow {
    QString id{};  // the location's path
    QString title{};
    QString deltaText{};  // "+1,2 GB"

    bool operator==(const GrowthRow&) const = default;
};

class GrowthListModel final : public KeyedListModel<GrowthRow> {
public:
    enum Role { IdRole = FirstRowRole, TitleRole, DeltaTextRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const GrowthRow& row) const override { return row.id; }
    QVariant roleData(const GrowthRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One finished cleanup with its per-item results.
struct ActivityRow {
    QString id{};  // the activity's UUID
    QString title{};
    QString dateText{};
    QString destination{};
    QString countsText{};  // "<confirmed> operações confirmadas · <preserved> preservadas ou não confirmadas"
    bool restored = false;
    QString note{};
    // One map per result row: id, title, success, symbol, message.
    QVariantList results{};
    QString freeSpaceText{};

    bool operator==(const ActivityRow&) const = default;
};

class ActivityListModel final : public KeyedListModel<ActivityRow> {
public:
    enum Role {
        IdRole = FirstRowRole,
        TitleRole,
        DateTextRole,
        DestinationRole,
        CountsTextRole,
        RestoredRole,
        NoteRole,
        ResultsRole,
        FreeSpaceTextRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ActivityRow& row) const override { return row.id; }
    QVariant roleData(const ActivityRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One summarized lifetime record.
struct RecordRow {
    QString id{};
    QString channelTitle{};
    QString summaryText{};  // "<items> itens · <bytes> processados"

    bool operator==(const RecordRow&) const = default;
};

class RecordListModel final : public KeyedListModel<RecordRow> {
public:
    enum Role { IdRole = FirstRowRole, ChannelTitleRole, SummaryTextRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const RecordRow& row) const override { return row.id; }
    QVariant roleData(const RecordRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
