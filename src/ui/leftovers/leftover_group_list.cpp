/*
 * Converts an orphaned leftover group into a flat row of display texts and serves that row's
 * fields to QML by role. The conversion also decides whether the group may be ticked, and
 * LeftoversModel relies on that same answer when it changes ticks, so the list and the actions
 * agree.
 */
#include "ui/leftovers/leftover_group_list.h"

#include <QVariantMap>

#include "ui/foundation/texts.h"

namespace tidvane::ui {

// Walks the files once, collecting their maps and the first holdback found. With files A (free), B
// and C (both held back), the text gives B's reason and the group cannot be selected.
LeftoverGroupRow LeftoverGroupRow::from(const OrphanedLeftoverGroup& group) {
    QVariantList files;
    QString holdback;
    for (const auto& file : group.files) {
        // The fixed prefix makes holdback non-empty once a reason is found, which is what stops
        // later files from replacing it.
        if (file.reviewHoldback && holdback.isEmpty())
            holdback =
                QStringLiteral("Não pode ser marcado: ") + QString::fromStdString(*file.reviewHoldback);
        const QString path = QString::fromStdString(file.url);
        files << QVariantMap{{QStringLiteral("fileId"), QString::fromStdString(file.id.text())},
                             {QStringLiteral("locationType"), QString::fromStdString(file.locationType)},
                             {QStringLiteral("path"), path},
                             {QStringLiteral("displayPath"), homeRelativePath(path)}};
    }
    // Fields are initialized in the order written, which must match the struct's declaration.
    // canSelect has to come before holdbackText, whose initializer moves holdback away.
    return LeftoverGroupRow{
        .key = QString::fromStdString(group.id.text()),
        .inferredAppName = QString::fromStdString(group.inferredAppName),
        .identifierText = QStringLiteral("Identificador: ") + QString::fromStdString(group.identifierHint),
        .sizeText = QString::fromStdString(group.measuredSizeDescription()),
        .files = std::move(files),
        .isSelected = group.isSelected,
        .canSelect = holdback.isEmpty(),
        .holdbackText = std::move(holdback),
    };
}

// An unknown role answers an invalid QVariant, which QML sees as undefined.
QVariant LeftoverGroupList::roleData(const LeftoverGroupRow& row, int role) const {
    switch (role) {
        case GroupIdRole:
            return row.key;
        case InferredAppNameRole:
            return row.inferredAppName;
        case IdentifierTextRole:
            return row.identifierText;
        case SizeTextRole:
            return row.sizeText;
        case IsSelectedRole:
            return row.isSelected;
        case FilesRole:
            return row.files;
        case CanSelectRole:
            return row.canSelect;
        case HoldbackTextRole:
            return row.holdbackText;
        default:
            return {};
    }
}

// Delegates bind to these names, so a new role needs an entry here as well as a case in roleData.
QHash<int, QByteArray> LeftoverGroupList::rowRoleNames() const {
    return {{GroupIdRole, "groupId"},
            {InferredAppNameRole, "inferredAppName"},
            {IdentifierTextRole, "identifierText"},
            {SizeTextRole, "sizeText"},
            {IsSelectedRole, "isSelected"},
            {FilesRole, "files"},
            {CanSelectRole, "canSelect"},
            {HoldbackTextRole, "holdbackText"}};
}

}  // namespace tidvane::ui
