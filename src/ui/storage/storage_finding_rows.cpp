/*
 * Turns storage findings into rows of ready-made texts for a QML list. setFindings builds a row
 * from each finding through storageFindingRowData, which takes the size from findingSizeText and
 * the status from findingStatus; it drops repeated paths and hands the rest to update. roleData
 * then answers from the stored row alone. The rows are copies, so a finding that changes later
 * shows its new state only after another setFindings.
 */
#include "ui/storage/storage_finding_rows.h"

#include <QSet>

#include "model/cleanup_preferences.h"
#include "model/finding_presentation.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

// A complete measurement shows its bytes even at 0. An incomplete one is only a lower bound, and
// at 0 it is called unknown, since "at least 0" would tell the user nothing. The note is appended
// without a space, so any separator has to come from the note itself.
QString findingSizeText(const StorageFinding& finding) {
    const auto bytes = byteText(finding.measurement.allocatedBytes);
    if (finding.measurement.complete)
        return bytes + QString::fromStdString(freedSizeNote(finding.measurement));
    if (finding.measurement.allocatedBytes == 0) return QStringLiteral("Tamanho desconhecido");
    return QStringLiteral("Ao menos ") + bytes;
}

FindingStatus findingStatus(const StorageFinding& finding) {
    // The review sheet's own rule: a row is dimmed exactly when the sheet
    // would not let it be ticked.
    const bool selectable = isReviewable(finding);
    QString text;
    // The order sets which message wins: a partial reading comes before the user's own exclusion,
    // and that before the disposition. A candidate that is excluded and only partly read therefore
    // shows "Leitura parcial".
    if (!finding.measurement.complete) {
        text = QStringLiteral("Leitura parcial");
    } else if (isExcludedByUser(finding)) {
        text = QStringLiteral("Protegido por você");
    } else {
        // There is no default label, so a compiler that checks enum switches can report a
        // disposition added later; until it has a case, its text would be empty.
        switch (finding.disposition) {
            case StorageDisposition::candidate:
                text = QStringLiteral("Sem uso detectado");
                break;
            case StorageDisposition::review:
                text = QStringLiteral("Exige sua revisão");
                break;
            case StorageDisposition::inUse:
                text = QStringLiteral("Em uso · bloqueado");
                break;
            case StorageDisposition::protected_:
                text = QStringLiteral("Preservado");
                break;
            case StorageDisposition::unverified:
                text = QStringLiteral("Uso não verificado");
                break;
        }
    }
    // The symbol depends on selectable alone and the text on the tests above, so a change to
    // isReviewable can move the lock without changing the words.
    return {text, selectable ? QStringLiteral("checklist") : QStringLiteral("lock"), selectable};
}

StorageFindingRowData storageFindingRowData(const StorageFinding& finding) {
    // Asked once, so the text, the symbol and the selectable flag of a row come from the same
    // decision.
    const FindingStatus status = findingStatus(finding);
    StorageFindingRowData row;
    row.path = QString::fromStdString(finding.url);
    row.title = QString::fromStdString(displayTitle(finding));
    row.sizeText = findingSizeText(finding);
    row.statusText = status.text;
    row.statusSymbol = status.symbol;
    row.selectable = status.selectable;
    row.consequence = QString::fromStdString(consequence(finding));
    row.reason = QString::fromStdString(finding.reason);
    row.sharedBlocks = finding.sharedBlocks;
    for (const auto& issue : finding.measurement.issues) row.issues << QString::fromStdString(issue);
    return row;
}

void StorageFindingListModel::setFindings(const std::vector<StorageFinding>& findings) {
    std::vector<StorageFindingRowData> rows;
    rows.reserve(findings.size());
    QSet<QString> seen;
    for (const auto& finding : findings) {
        // Built before the repeat test because the test uses the row's path. The first finding
        // wins: paths A, B, A give rows A and B, and the size and status of the second A are not
        // shown.
        StorageFindingRowData row = storageFindingRowData(finding);
        // A finding is its path: a second one at the same path would be the same row.
        if (seen.contains(row.path)) continue;
        seen.insert(row.path);
        rows.push_back(std::move(row));
    }
    update(std::move(rows));
}

QVariant StorageFindingListModel::roleData(const StorageFindingRowData& row, int role) const {
    switch (role) {
        case PathRole:
            return row.path;
        case TitleRole:
            return row.title;
        case SizeTextRole:
            return row.sizeText;
        case StatusTextRole:
            return row.statusText;
        case StatusSymbolRole:
            return row.statusSymbol;
        case SelectableRole:
            return row.selectable;
        case ConsequenceRole:
            return row.consequence;
        case ReasonRole:
            return row.reason;
        case SharedBlocksRole:
            return row.sharedBlocks;
        case IssuesRole:
            return row.issues;
        // An unknown role gets an invalid QVariant, which Qt views treat as no data.
        default:
            return {};
    }
}

// These names are how QML delegates reach the values, so renaming one breaks the delegates that
// use it. A new role needs an entry here and a case in roleData.
QHash<int, QByteArray> StorageFindingListModel::rowRoleNames() const {
    return {
        {PathRole, "path"},
        {TitleRole, "title"},
        {SizeTextRole, "sizeText"},
        {StatusTextRole, "statusText"},
        {StatusSymbolRole, "statusSymbol"},
        {SelectableRole, "selectable"},
        {ConsequenceRole, "consequence"},
        {ReasonRole, "reason"},
        {SharedBlocksRole, "sharedBlocks"},
        {IssuesRole, "issues"},
    };
}

}  // namespace tidvane::ui
