/*
 * Answers a view's questions about the rows of the review sheet's three lists. For each list,
 * rowRoleNames() publishes the names a delegate may use, and roleData() returns the field behind
 * the role number such a name stands for. A role needs both halves: a name without a case reads as
 * an empty value, and a case without a name cannot be reached by name. Nothing is stored here, so
 * a value is as current as the row passed in.
 */
#include "review_rows.h"

namespace tidvane::ui {

QVariant ReviewFindingListModel::roleData(const ReviewFindingRowData& row, int role) const {
    switch (role) {
        case PathRole:
            return row.path;
        case SectionRole:
            return row.section;
        case TitleRole:
            return row.title;
        case FolderRole:
            return row.folder;
        case ExplanationRole:
            return row.explanation;
        case SizeTextRole:
            return row.sizeText;
        case ReasonRole:
            return row.reason;
        case NotesRole:
            return row.notes;
        case SelectableRole:
            return row.selectable;
        case SelectedRole:
            return row.selected;
        case BlockedRole:
            // Derived from the section instead of a field of its own. The comparison is exact, so
            // this text must stay the same as the section the sheet model gives its blocked rows.
            return row.section == QStringLiteral("blocked");
        default:
            return {};
    }
}

QHash<int, QByteArray> ReviewFindingListModel::rowRoleNames() const {
    return {{PathRole, "path"},
            {SectionRole, "section"},
            {TitleRole, "title"},
            {FolderRole, "folder"},
            {ExplanationRole, "explanation"},
            {SizeTextRole, "sizeText"},
            {ReasonRole, "reason"},
            {NotesRole, "notes"},
            {SelectableRole, "selectable"},
            {SelectedRole, "selected"},
            {BlockedRole, "blocked"}};
}

QVariant ReviewDockerListModel::roleData(const ReviewDockerRowData& row, int role) const {
    switch (role) {
        case IdRole:
            return row.id;
        case NameRole:
            return row.name;
        case CheckboxLabelRole:
            return row.checkboxLabel;
        case LineRole:
            return row.line;
        case SizeTextRole:
            return row.sizeText;
        case AllowedRole:
            return row.allowed;
        case SelectedRole:
            return row.selected;
        default:
            return {};
    }
}

QHash<int, QByteArray> ReviewDockerListModel::rowRoleNames() const {
    // The identifier is published as "imageId" for the build-cache row too, whose identifier is no
    // image's.
    return {{IdRole, "imageId"},       {NameRole, "name"},         {CheckboxLabelRole, "checkboxLabel"},
            {LineRole, "line"},        {SizeTextRole, "sizeText"}, {AllowedRole, "allowed"},
            {SelectedRole, "selected"}};
}

QVariant ReviewResultListModel::roleData(const ReviewResultRowData& row, int role) const {
    switch (role) {
        case TitleRole:
            return row.title;
        case MessageRole:
            return row.message;
        case SuccessRole:
            return row.success;
        case PartialRole:
            return row.partial;
        default:
            return {};
    }
}

QHash<int, QByteArray> ReviewResultListModel::rowRoleNames() const {
    return {
        {TitleRole, "title"}, {MessageRole, "message"}, {SuccessRole, "success"}, {PartialRole, "partial"}};
}

}  // namespace tidvane::ui
