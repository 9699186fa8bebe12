#pragma once

// The review groups of the inventory as one list a ListView builds lazily:
// a header row per group that has members ("Exigem atenção · 3"), followed,
// while the group is open, by one card per member. Only the cards on screen
// are built, so a report of thousands of findings opens at once.

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "ui/foundation/keyed_list_model.h"
#include "ui/storage/storage_finding_rows.h"

namespace tidvane::ui {

struct InventoryEntry {
    bool isGroup = false;
    // A header: "group:" and the group's title; a card: the finding's path.
    QString key;
    // Headers: the group's title (what setGroupExpanded takes), its label and state.
    QString group;
    QString headerText;
    bool open = false;
    // Cards: what StorageFindingRow shows, and the checkbox.
    StorageFindingRowData row;
    bool firstCard = false;  // the first card under its header
    bool checked = false;
    bool checkEnabled = false;
    QString checkLabel;  // "Selecionar <title>"

    bool operator==(const InventoryEntry&) const = default;
};

class InventoryEntryListModel : public KeyedListModel<InventoryEntry> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        KindRole = FirstRowRole,  // "group" or "card"
        GroupRole,
        HeaderTextRole,
        OpenRole,
        FirstCardRole,
        CheckedRole,
        CheckEnabledRole,
        CheckLabelRole,
        // StorageFindingRow's roles.
        PathRole,
        TitleRole,
        SizeTextRole,
        StatusTextRole,
        StatusSymbolRole,
        SelectableRole,
        ConsequenceRole,
        ReasonRole,
        SharedBlocksRole,
        IssuesRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const InventoryEntry& entry) const override { return entry.key; }
    QVariant roleData(const InventoryEntry& entry, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
