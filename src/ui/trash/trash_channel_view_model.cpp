/*
 * Turns the scanner's Trash state into finished texts, flags and rows, and passes the screen's
 * actions on to the scanner or the desktop. Scanner signals lead to readState(), which builds a
 * complete State and signals only when it differs from the last one; a change of the items also
 * leads to readItems(), which updates the keyed list. The actions write no state of their own, and
 * emptyTrash() relies on the holdDisabled flag that readState() last stored.
 */
#include "ui/trash/trash_channel_view_model.h"

#include <QDateTime>

#include "services/scanner/disk_scanner_service.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/scanner_refresh.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

TrashRow TrashItemListModel::rowOf(const TrashItem& item) {
    return {
        .path = QString::fromStdString(item.url),
        .name = QString::fromStdString(item.name),
        .sizeText = byteText(item.sizeBytes),
        .dateLine = item.deletedDate ? QStringLiteral("Adicionado em ") +
                                           abbreviatedDateTime(dateTimeOf(*item.deletedDate))
                                     : QString(),
        .symbol = fromUtf8(item.isDirectory ? symbolName("folder.fill") : symbolName("doc.fill")),
    };
}

QVariant TrashItemListModel::roleData(const TrashRow& row, int role) const {
    switch (role) {
        case PathRole: return row.path;
        case NameRole: return row.name;
        case SizeTextRole: return row.sizeText;
        case DateLineRole: return row.dateLine;
        case SymbolRole: return row.symbol;
        default: return {};
    }
}

// QML binds to these names, so a role added to the enum needs an entry here as well as a case in
// roleData().
QHash<int, QByteArray> TrashItemListModel::rowRoleNames() const {
    return {{PathRole, "path"},
            {NameRole, "name"},
            {SizeTextRole, "sizeText"},
            {DateLineRole, "dateLine"},
            {SymbolRole, "symbol"}};
}

TrashChannelViewModel::TrashChannelViewModel(QObject* parent)
    : TrashChannelViewModel(appServices().scanner.data(), parent) {}

TrashChannelViewModel::TrashChannelViewModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner), items_(this) {
    if (scanner_) {
        using S = DiskScannerService;
        // One slot serves all six signals because the texts and flags depend on several scanner
        // values at once, so any change rebuilds them together.
        for (auto signal : {&S::trashItemsChanged, &S::hasScannedTrashChanged, &S::isScanningTrashChanged,
                            &S::trashScanIssueChanged, &S::isCleaningJunkChanged, &S::isRestoringChanged}) {
            connect(scanner_, signal, this, &TrashChannelViewModel::readState);
        }
        // Connected after readState, and Qt calls slots in connection order: when the items
        // change, the count and total in the texts are renewed before the rows.
        connect(scanner_, &S::trashItemsChanged, this, &TrashChannelViewModel::readItems);
    }
    // Both run without a scanner too, so the properties have their texts from the start.
    readState();
    readItems();
}

void TrashChannelViewModel::readState() {
    // A missing scanner reads as one that has not listed the Trash yet.
    const bool scanned = scanner_ && scanner_->hasScannedTrash();
    const bool scanning = scanner_ && scanner_->isScanningTrash();
    const bool cleaning = scanner_ && scanner_->isCleaningJunk();
    const bool restoring = scanner_ && scanner_->isRestoring();
    const bool noItems = !scanner_ || scanner_->trashItems().empty();
    const std::optional<std::string> issue = scanner_ ? scanner_->trashScanIssue() : std::nullopt;
    const QString total = byteText(scanner_ ? scanner_->totalTrashBytes() : 0);

    State next;
    // The first test that holds wins. With three items known, a running listing still gives
    // Reading, and an unverified one gives NotVerified rather than List.
    next.content = scanning ? Reading : !scanned ? NotVerified : noItems ? Empty : List;
    next.badge = scanned ? total : QStringLiteral("Não verificado");
    next.actionTitle = scanning ? QStringLiteral("Lendo...") : QStringLiteral("Atualizar Lixeira");
    next.loading = scanning;
    // The problem is the scanner's own text, shown as it stands.
    next.description = issue ? QString::fromStdString(*issue)
                             : QStringLiteral("Atualize a análise para verificar o conteúdo. Nenhum tamanho foi "
                                              "confirmado.");
    next.pill = cleaning ? QStringLiteral("Esvaziando a Lixeira…")
                         : QStringLiteral("Esvaziar apaga de vez e libera o espaço na hora. Segure o botão até a "
                                          "barra completar.");
    next.holdTitle = scanned ? QStringLiteral("Segure para Esvaziar (%1)").arg(total)
                             : QStringLiteral("Verifique a Lixeira primeiro");
    // emptyTrash() tests this same flag, so a condition added here also blocks the deletion
    // itself, not just the button.
    next.holdDisabled = !scanned || scanning || noItems || cleaning || restoring;
    const std::size_t count = scanner_ ? scanner_->trashItems().size() : 0;
    // Only a count of 1 takes the singular. An empty Trash reads "Os 0 itens…", but the hold is
    // disabled then.
    next.holdSubject = count == 1 ? QStringLiteral("O item da Lixeira (%1) será apagado").arg(total)
                                  : QStringLiteral("Os %1 itens da Lixeira (%2) serão apagados")
                                        .arg(groupedInteger(static_cast<qint64>(count)), total);
    if (next == state_) return;
    // Stored before the signal, so a handler that reads the properties gets the new values.
    state_ = std::move(next);
    emit stateChanged();
}

void TrashChannelViewModel::readItems() {
    std::vector<TrashRow> rows;
    if (scanner_) {
        rows.reserve(scanner_->trashItems().size());
        for (const auto& item : scanner_->trashItems()) rows.push_back(TrashItemListModel::rowOf(item));
    }
    // Without a scanner the rows are empty, which clears the list.
    items_.update(std::move(rows));
}

void TrashChannelViewModel::appear() {
    if (!scanner_ || !scanner_->trashItems().empty() || scanner_->isScanningTrash()) return;
    // The listing runs on; its results arrive through the scanner's signals.
    (void)scanner_->scanTrash(false);
}

void TrashChannelViewModel::refresh() {
    // Unlike appear(), this asks for a listing even when items are already shown.
    if (!scanner_) return;
    (void)scanner_->scanTrash(false);
}

void TrashChannelViewModel::emptyTrash() {
    if (!scanner_ || state_.holdDisabled) return;
    // The task runs on after the screen is left, and the map follows it.
    (void)emptyTrashThenRereadMap(scanner_);
}

void TrashChannelViewModel::openTrash() {
    if (!scanner_) return;
    // There may be no workspace instance, and then the call ends without opening anything.
    if (Workspace* workspace = Workspace::instance())
        workspace->showTrash(QString::fromStdString(scanner_->trashFilesFolder()));
}

void TrashChannelViewModel::revealItem(const QString& path) {
    // The path must be a key of the current list: one that the last listing dropped gives a
    // negative index and is ignored.
    if (!scanner_ || items_.indexOfKey(path) < 0) return;
    if (Workspace* workspace = Workspace::instance())
        workspace->revealInTrash(path, QString::fromStdString(scanner_->trashFilesFolder()));
}

}  // namespace tidvane::ui
