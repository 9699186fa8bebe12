#pragma once

// The orphaned leftover groups of the scanner's last app scan as list rows,
// largest total first as published. Roles: groupId, inferredAppName,
// identifierText ("Identificador: <hint>"), sizeText (the group's
// measured size description), isSelected, canSelect and holdbackText (see
// LeftoverGroupRow), and files: one {fileId, locationType, path,
// displayPath} per file, in the group's order.

#include <QString>
#include <QVariantList>

#include "model/application_items.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

struct LeftoverGroupRow {
    QString key;  // the group's id as text
    QString inferredAppName;
    QString identifierText;
    QString sizeText;
    QVariantList files;
    bool isSelected = false;
    // A group counts whole in a review: it can be ticked only when the
    // review would tick every file of it. Otherwise the first file's reason,
    // as the review gives it, tells why not.
    bool canSelect = true;
    QString holdbackText;

    static LeftoverGroupRow from(const OrphanedLeftoverGroup& group);
    bool operator==(const LeftoverGroupRow&) const = default;
};

class LeftoverGroupList final : public KeyedListModel<LeftoverGroupRow> {
    Q_OBJECT

public:
    enum Role {
        GroupIdRole = FirstRowRole,
        InferredAppNameRole,
        IdentifierTextRole,
        SizeTextRole,
        IsSelectedRole,
        FilesRole,
        CanSelectRole,
        HoldbackTextRole
    };

    using KeyedListModel<LeftoverGroupRow>::KeyedListModel;

protected:
    QString keyOf(const LeftoverGroupRow& row) const override { return row.key; }
    QVariant roleData(const LeftoverGroupRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
