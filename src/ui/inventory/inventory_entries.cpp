/*
 * Exposes inventory entries to QML as named roles, with group headers and cards sharing one row
 * type. roleData() picks the field that answers a role, and rowRoleNames() gives the name a
 * delegate reads it by, so the two have to cover the same roles. The "kind" role tells the two
 * sorts of row apart.
 */
#include "ui/inventory/inventory_entries.h"

namespace tidvane::ui {

QVariant InventoryEntryListModel::roleData(const InventoryEntry& entry, int role) const {
    switch (role) {
        case KindRole:
            return entry.isGroup ? QStringLiteral("group") : QStringLiteral("card");
        case GroupRole:
            // The inventory model fills this for cards as well, with the title of the group they
            // sit under.
            return entry.group;
        case HeaderTextRole:
            return entry.headerText;
        case OpenRole:
            return entry.open;
        case FirstCardRole:
            return entry.firstCard;
        case CheckedRole:
            return entry.checked;
        case CheckEnabledRole:
            return entry.checkEnabled;
        case CheckLabelRole:
            return entry.checkLabel;
        case PathRole:
            // From here on the values come from the finding's row data, which the inventory model
            // leaves default-constructed for a header.
            return entry.row.path;
        case TitleRole:
            return entry.row.title;
        case SizeTextRole:
            return entry.row.sizeText;
        case StatusTextRole:
            return entry.row.statusText;
        case StatusSymbolRole:
            return entry.row.statusSymbol;
        case SelectableRole:
            return entry.row.selectable;
        case ConsequenceRole:
            return entry.row.consequence;
        case ReasonRole:
            return entry.row.reason;
        case SharedBlocksRole:
            return entry.row.sharedBlocks;
        case IssuesRole:
            return entry.row.issues;
        default:
            // An invalid QVariant, which QML sees as undefined.
            return {};
    }
}

QHash<int, QByteArray> InventoryEntryListModel::rowRoleNames() const {
    // A role added to the enum needs an entry here and a case in roleData(); without a name,
    // delegates cannot read it.
    return {{KindRole, "kind"},
            {GroupRole, "group"},
            {HeaderTextRole, "headerText"},
            {OpenRole, "open"},
            {FirstCardRole, "firstCard"},
            {CheckedRole, "checked"},
            {CheckEnabledRole, "checkEnabled"},
            {CheckLabelRole, "checkLabel"},
            {PathRole, "path"},
            {TitleRole, "title"},
            {SizeTextRole, "sizeText"},
            {StatusTextRole, "statusText"},
            {StatusSymbolRole, "statusSymbol"},
            {SelectableRole, "selectable"},
            {ConsequenceRole, "consequence"},
            {ReasonRole, "reason"},
            {SharedBlocksRole, "sharedBlocks"},
            {IssuesRole, "issues"}};
}

}  // namespace tidvane::ui
