/*
 * Answers a view's requests for the three history lists: roleData turns a role number into one
 * field of a row, and rowRoleNames gives that number the name a QML delegate reads it by. Both
 * rest on the Role enum of the same class, so a new role needs an enum value, a case and a name.
 * Row identity comes from keyOf instead.
 */
#include "ui/history/history_lists.h"

namespace tidvane::ui {

QVariant GrowthListModel::roleData(const GrowthRow& row, int role) const {
    switch (role) {
        case IdRole: return row.id;
        case TitleRole: return row.title;
        case DeltaTextRole: return row.deltaText;
        default: return {};
    }
}

// The identity gets a name of its own per list, since QML reserves plain id for naming objects.
QHash<int, QByteArray> GrowthListModel::rowRoleNames() const {
    return {{IdRole, "growthId"}, {TitleRole, "title"}, {DeltaTextRole, "deltaText"}};
}

QVariant ActivityListModel::roleData(const ActivityRow& row, int role) const {
    switch (role) {
        case IdRole: return row.id;
        case TitleRole: return row.title;
        case DateTextRole: return row.dateText;
        case DestinationRole: return row.destination;
        case CountsTextRole: return row.countsText;
        case RestoredRole: return row.restored;
        case NoteRole: return row.note;
        // All results travel as one list value, so a change in a single result changes this role
        // as a whole.
        case ResultsRole: return row.results;
        case FreeSpaceTextRole: return row.freeSpaceText;
        default: return {};
    }
}

QHash<int, QByteArray> ActivityListModel::rowRoleNames() const {
    return {{IdRole, "activityId"},         {TitleRole, "title"},   {DateTextRole, "dateText"},
            {DestinationRole, "destination"}, {CountsTextRole, "countsText"}, {RestoredRole, "restored"},
            {NoteRole, "note"},             {ResultsRole, "results"}, {FreeSpaceTextRole, "freeSpaceText"}};
}

QVariant RecordListModel::roleData(const RecordRow& row, int role) const {
    switch (role) {
        case IdRole: return row.id;
        case ChannelTitleRole: return row.channelTitle;
        case SummaryTextRole: return row.summaryText;
        default: return {};
    }
}

QHash<int, QByteArray> RecordListModel::rowRoleNames() const {
    return {{IdRole, "recordId"}, {ChannelTitleRole, "channelTitle"}, {SummaryTextRole, "summaryText"}};
}

}  // namespace tidvane::ui
