/*
 * Presents the scanner's duplicate search to the screen and passes the user's commands on to the
 * scanner. Scanner signals lead to the read methods, which refresh groups_, issues_ or folders_
 * and end in readView; that gathers the state into DuplicatesInputs, has duplicatesView derive the
 * texts and flags, and signals only a real difference. Commands do not touch the shown state
 * themselves: their effects come back through the same signals. The scanner may be null, in which
 * case commands do nothing and the view is built from default inputs.
 */
#include "ui/duplicates/duplicates_model.h"

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

// Depends on nothing but `in`, so the same inputs give an equal view, which is what readView's
// comparison relies on.
DuplicatesView duplicatesView(const DuplicatesInputs& in) {
    DuplicatesView view;
    // The leading space belongs to the optional sentence, so the intro has no double space when
    // there are no default folders.
    const QString byDefault = in.defaultFolders.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" Por padrão: %1.").arg(listedNames(in.defaultFolders));
    view.introText = QStringLiteral("Arquivos a partir de 1 MB.%1 Você também pode escolher outras pastas. "
                                    "Mantenha ao menos uma cópia de cada grupo.")
                         .arg(byDefault);
    // Without a finished search the badge stays empty; afterwards a count of 0 reads "0 grupos"
    // and 1 reads "1 grupo".
    if (in.hasScannedDuplicates)
        view.headerBadge = QStringLiteral("%1 %2").arg(in.groupCount).arg(in.groupCount == 1 ? "grupo" : "grupos");
    view.actionTitle = in.isScanningDuplicates ? QStringLiteral("Comparando arquivos…")
                                               : QStringLiteral("Buscar duplicados");
    // This follows the group count alone, so unlike `content` it does not change just because a
    // search is running.
    view.showsKeepNewest = in.groupCount > 0;
    view.showsWarning = in.issueCount > 0;
    if (view.showsWarning)
        view.warningLabel = QStringLiteral("Busca parcial · %1 %2 de leitura")
                                .arg(in.issueCount)
                                .arg(in.issueCount == 1 ? "aviso" : "avisos");
    // Groups of an earlier search stay hidden while a search runs.
    view.content = in.isScanningDuplicates ? DuplicatesContent::Busy
                   : in.groupCount > 0     ? DuplicatesContent::Groups
                                           : DuplicatesContent::Empty;
    // Reached only with no search running and no groups. Before any search the text invites one;
    // after a search with read warnings the title speaks only of the part analysed, since unread
    // files could still hold copies.
    if (view.content == DuplicatesContent::Empty) {
        if (!in.hasScannedDuplicates) {
            view.emptyTitle = QStringLiteral("Busque arquivos duplicados");
            view.emptyDescription = QStringLiteral("A busca compara os arquivos das pastas indicadas acima.");
        } else {
            view.emptyTitle = in.issueCount == 0 ? QStringLiteral("Nenhuma cópia idêntica encontrada")
                                                 : QStringLiteral("Nenhuma cópia identificada na parte analisada");
            view.emptyDescription = QStringLiteral(
                "O resultado se limita aos arquivos que puderam ser lidos. Pastas fora desta busca não foram "
                "analisadas.");
        }
    }
    view.reviewTitle = QStringLiteral("Revisar cópias (%1)").arg(byteText(in.selectedBytes));
    // Selected bytes alone are not enough: a running duplicate search, junk scan, cleanup or
    // restore each disables the review. review() tests this same flag.
    view.reviewEnabled = in.selectedBytes > 0 && !in.isScanningDuplicates && !in.isScanningJunk &&
                         !in.isCleaningJunk && !in.isRestoring;
    return view;
}

DuplicatesModel::DuplicatesModel(QObject* parent) : DuplicatesModel(appServices().scanner.data(), parent) {}

// Connecting does not replay earlier signals, so the groups, issues and folders are read once by
// hand. The final readFolders also runs without a scanner and ends in readView, which completes
// the first view.
DuplicatesModel::DuplicatesModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner) {
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::duplicateGroupsChanged, this, &DuplicatesModel::readGroups);
        connect(scanner_, &S::duplicateFileChanged, this, &DuplicatesModel::readCopy);
        connect(scanner_, &S::duplicateScanIssuesChanged, this, &DuplicatesModel::readIssues);
        // These flags affect only the derived view, so they need no list of their own refreshed
        // first.
        for (auto flag : {&S::hasScannedDuplicatesChanged, &S::isScanningJunkChanged, &S::isCleaningJunkChanged,
                          &S::isRestoringChanged})
            connect(scanner_, flag, this, &DuplicatesModel::readView);
        // The folder names are read again whenever a search starts or stops; readFolders then
        // refreshes the view, so this flag needs no second connection.
        connect(scanner_, &S::isScanningDuplicatesChanged, this, &DuplicatesModel::readFolders);
        groups_.show(scanner_->duplicateGroups());
        readIssues();
    }
    readFolders();
}

// folders_ must be set before readView, which copies it into the inputs. Without a scanner the
// list becomes empty.
void DuplicatesModel::readFolders() {
    QStringList folders;
    if (scanner_) {
        for (const auto& name : scanner_->defaultDuplicateFolderNames()) folders << QString::fromStdString(name);
    }
    folders_ = std::move(folders);
    readView();
}

// Showing the screen starts a search only when none has finished or is running, so coming back to
// it keeps the earlier result and its marks.
void DuplicatesModel::appeared() {
    if (!scanner_ || scanner_->hasScannedDuplicates() || scanner_->isScanningDuplicates()) return;
    search();
}

void DuplicatesModel::search() {
    if (!scanner_) return;
    // The task runs on; its result arrives through the scanner's signals.
    (void)scanner_->analyzeDuplicates(false);
}

void DuplicatesModel::keepNewest() {
    if (scanner_) scanner_->autoSelectDuplicatesKeepingNewest();
}

// If either id does not parse, the call is dropped. The row is not changed here; it follows when
// the scanner reports the change and readCopy or readGroups runs.
void DuplicatesModel::setMarked(const QString& groupId, const QString& fileId, bool marked) {
    if (!scanner_) return;
    const auto group = platform::Uuid::parse(groupId.toStdString());
    const auto file = platform::Uuid::parse(fileId.toStdString());
    if (group && file) scanner_->setDuplicateSelection(*group, *file, marked);
}

void DuplicatesModel::review() {
    if (!scanner_ || !view_.reviewEnabled) return;
    // Its answer is always 0; the review it publishes opens the review sheet.
    (void)scanner_->cleanSelectedDuplicates();
}

void DuplicatesModel::readGroups() {
    groups_.show(scanner_->duplicateGroups());
    readView();
}

// The view is read again as well, because a mark changes the selected bytes and with them the
// review button's amount and enabled state.
void DuplicatesModel::readCopy(int groupIndex, int fileIndex) {
    groups_.showCopy(scanner_->duplicateGroups(), groupIndex, fileIndex);
    readView();
}

// Needs a scanner: it is called from the constructor's guarded block and by the scanner's own
// signal. The view is refreshed even when the list is equal, as the constructor and the signal
// both count on it.
void DuplicatesModel::readIssues() {
    QStringList issues;
    for (const auto& issue : scanner_->duplicateScanIssues()) issues << QString::fromStdString(issue);
    if (issues != issues_) {
        issues_ = std::move(issues);
        emit issuesChanged();
    }
    readView();
}

void DuplicatesModel::readView() {
    DuplicatesInputs inputs;
    if (scanner_) {
        inputs = DuplicatesInputs{
            .hasScannedDuplicates = scanner_->hasScannedDuplicates(),
            .isScanningDuplicates = scanner_->isScanningDuplicates(),
            .groupCount = scanner_->duplicateGroups().size(),
            .issueCount = scanner_->duplicateScanIssues().size(),
            .selectedBytes = scanner_->selectedDuplicatesReclaimableBytes(),
            .isScanningJunk = scanner_->isScanningJunk(),
            .isCleaningJunk = scanner_->isCleaningJunk(),
            .isRestoring = scanner_->isRestoring(),
            .defaultFolders = folders_,
        };
    }
    DuplicatesView view = duplicatesView(inputs);
    if (view == view_) return;
    // Stored before the signal, so slots that read the model back get the new view.
    view_ = std::move(view);
    emit viewChanged();
}

}  // namespace tidvane::ui
