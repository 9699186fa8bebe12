#pragma once

// The list models of the review sheet: the finding rows (listed ones grouped
// by tier, then the blocked ones), the Docker rows and the outcome's result
// rows. Each is keyed by its identifier, so a ticked box changes one row and
// a search removes and inserts rows without resetting the list.

#include <QString>
#include <QStringList>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

struct ReviewFindingRowData {
    QString path;     // the key and the selection identifier
    QString section;  // "safe", "idle", "unused", "choose", or "blocked"
    QString title;
    // A copy's folder ("~/Pictures/Ferias"): copies share their title, and
    // which one goes must be plain at the point of confirmation. Empty for
    // any other finding.
    QString folder;
    QString explanation;
    QString sizeText;
    QString reason;
    QStringList notes;  // shared-blocks note, then the measurement's issues
    bool selectable = false;
    bool selected = false;

    bool operator==(const ReviewFindingRowData&) const = default;
};

class ReviewFindingListModel final : public KeyedListModel<ReviewFindingRowData> {
    Q_OBJECT

public:
    enum Role {
        PathRole = FirstRowRole,
        SectionRole,
        TitleRole,
        FolderRole,
        ExplanationRole,
        SizeTextRole,
        ReasonRole,
        NotesRole,
        SelectableRole,
        SelectedRole,
        BlockedRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ReviewFindingRowData& row) const override { return row.path; }
    QVariant roleData(const ReviewFindingRowData& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// A Docker image (or the build-cache row of a recommendation).
struct ReviewDockerRowData {
    QString id;  // the image identifier, or "build-cache"
    QString name;
    QString checkboxLabel;
    QString line;  // the caption under the name
    QString sizeText;
    bool allowed = true;  // may be ticked (no container uses it)
    bool selected = false;

    bool operator==(const ReviewDockerRowData&) const = default;
};

class ReviewDockerListModel final : public KeyedListModel<ReviewDockerRowData> {
    Q_OBJECT

public:
    enum Role {
        IdRole = FirstRowRole,
        NameRole,
        CheckboxLabelRole,
        LineRole,
        SizeTextRole,
        AllowedRole,
        SelectedRole
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ReviewDockerRowData& row) const override { return row.id; }
    QVariant roleData(const ReviewDockerRowData& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

struct ReviewResultRowData {
    QString key;  // the row's identifier, made unique by its position when repeated
    QString title;
    QString message;
    bool success = false;
    bool partial = false;  // removed only in part: counted as removed, shown as not whole

    bool operator==(const ReviewResultRowData&) const = default;
};

class ReviewResultListModel final : public KeyedListModel<ReviewResultRowData> {
    Q_OBJECT

public:
    enum Role { TitleRole = FirstRowRole, MessageRole, SuccessRole, PartialRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ReviewResultRowData& row) const override { return row.key; }
    QVariant roleData(const ReviewResultRowData& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
