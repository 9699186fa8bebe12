#pragma once

// The read-only rows of measured locations (the storage finding row): size
// text, status badge, what removing costs and the details behind a
// disclosure. Selection happens on the screens that build review requests;
// here a finding only shows whether it could be chosen there.

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "model/storage_finding.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// "1,5 MB" when complete; "Tamanho desconhecido" when incomplete at 0 bytes;
// else "Ao menos 1,5 MB".
QString findingSizeText(const StorageFinding& finding);

struct FindingStatus {
    QString text;
    QString symbol;   // "checklist" when selectable, else "lock"
    bool selectable;  // drawn blue, else in the secondary colour
};
FindingStatus findingStatus(const StorageFinding& finding);

// One row, as QML reads it.
struct StorageFindingRowData {
    QString path;
    QString title;
    QString sizeText;
    QString statusText;
    QString statusSymbol;
    bool selectable = false;
    QString consequence;
    QString reason;
    bool sharedBlocks = false;
    QStringList issues;

    bool operator==(const StorageFindingRowData&) const = default;
};
StorageFindingRowData storageFindingRowData(const StorageFinding& finding);

// The findings a screen lists, keyed by path. Roles match the required
// properties of StorageFindingRow: path, title, sizeText, statusText,
// statusSymbol, selectable, consequence, reason, sharedBlocks, issues.
class StorageFindingListModel : public KeyedListModel<StorageFindingRowData> {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        PathRole = FirstRowRole,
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

    // Shows `findings` in their order; rows keep their place and view state by path.
    void setFindings(const std::vector<StorageFinding>& findings);

protected:
    QString keyOf(const StorageFindingRowData& row) const override { return row.path; }
    QVariant roleData(const StorageFindingRowData& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
