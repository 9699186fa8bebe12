/*
 * Turns the scanner's state into texts and rows for the history screen. The constructor connects
 * the scanner's signals to four read methods and then runs each once; from there a signal leads to
 * a full re-read of its card rather than a patch. Each read builds fresh rows, hands them to a
 * keyed list and emits its property signal only when a value behind those properties has changed.
 * Cleanup texts also depend on which cleanup Undo would restore, so the activities are read again
 * when the receipts change.
 */
#include "ui/history/history_model.h"

#include <QtQml/qqml.h>
#include <QDateTime>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>

#include "services/scanner/disk_scanner_service.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/scanner_refresh.h"
#include "ui/foundation/texts.h"
#include "ui/review/review_texts.h"

namespace tidvane::ui {
namespace {

// Rows for a keyed list: a record whose identity repeats one already
// listed (a store edited by hand) is left out rather than shown twice.
template <class Row>
void appendUnique(std::vector<Row>& rows, QSet<QString>& keys, Row row, const QString& key) {
    // The first row with a key wins: ids a, b, a give the rows a, b. The key must be the text
    // keyOf returns for the row, or the list could still receive two rows of one identity.
    if (keys.contains(key)) return;
    keys.insert(key);
    rows.push_back(std::move(row));
}

// The note of a cleanup as it reads now. A note about the Trash told what was
// true when the cleanup ended; afterwards only the cleanup Undo would restore
// may still offer it, and one restored says so.
QString noteNow(const CleanupActivity& activity, bool undoable) {
    // A Trash note is recognised by its exact text, so a note in other words passes through as
    // stored.
    const bool toTrash = activity.note == DiskScannerService::trashNoteText ||
                         activity.note == DiskScannerService::trashWithoutUndoNoteText;
    // A restored cleanup does not return here even when undoable is true, so the restored text
    // below wins.
    if (!toTrash || (undoable && !activity.restoredAt)) return fromUtf8(activity.note);
    if (activity.restoredAt) {
        return QStringLiteral("Os itens que foram para a Lixeira voltaram às pastas originais.");
    }
    return QStringLiteral(
        "Os itens foram para a Lixeira e lá ficam até ela ser esvaziada. O Desfazer vale só para a última "
        "limpeza que usou a Lixeira.");
}

// A row's "can be restored" holds only while Undo would restore it.
QString messageNow(const CleanupActivity& activity, const CleanupResultRow& row, bool undoable) {
    // Applies noteNow's rule to a single result: only the exact moved-to-Trash text is rewritten,
    // and restored again wins over undoable.
    if (row.message != DiskScannerService::movedToTrashText || (undoable && !activity.restoredAt)) {
        return fromUtf8(row.message);
    }
    return activity.restoredAt ? QStringLiteral("Movido para a Lixeira e depois restaurado.")
                               : QStringLiteral("Movido para a Lixeira.");
}

ActivityRow activityRow(const CleanupActivity& activity, bool undoable) {
    ActivityRow row{.id = fromUtf8(activity.id.text()),
                    .title = fromUtf8(activity.title),
                    .dateText = dayMonthTime(dateTimeOf(activity.date)),
                    .destination = fromUtf8(activity.destination),
                    .restored = activity.restoredAt.has_value(),
                    .note = noteNow(activity, undoable)};
    // A result adds to either confirmed or preserved, while inPart is counted beside them. Three
    // successes, one of them partial, and one failure give 3 confirmed, 1 preserved and 1 in part,
    // not five results.
    int confirmed = 0;
    int preserved = 0;
    int inPart = 0;
    for (const CleanupResultRow& result : activity.rows) {
        (result.success ? confirmed : preserved) += 1;
        if (result.partial) ++inPart;
        // A row removed only in part counts as confirmed, yet shows that not all went.
        const bool whole = result.success && !result.partial;
        row.results.append(QVariantMap{
            {QStringLiteral("id"), fromUtf8(result.id)},
            {QStringLiteral("title"), fromUtf8(result.title)},
            {QStringLiteral("success"), whole},
            {QStringLiteral("symbol"),
             fromUtf8(whole ? symbolName("checkmark.circle") : symbolName("exclamationmark.circle"))},
            {QStringLiteral("message"), messageNow(activity, result, undoable)},
        });
    }
    // The partial and freed segments drop out when they are zero; the confirmed and preserved
    // amounts are written even then.
    const std::int64_t freed = freedBytesOf(activity.rows);
    row.countsText = amountOf(confirmed, {"operação confirmada", "operações confirmadas"}) +
                     (inPart > 0 ? QStringLiteral(" (%1 em parte)").arg(inPart) : QString()) +
                     (freed > 0 ? QStringLiteral(" · %1 liberados").arg(byteText(freed)) : QString()) +
                     QStringLiteral(" · ") +
                     amountOf(preserved, {"preservada ou não confirmada", "preservadas ou não confirmadas"});
    // The two-argument arg fills both places in one pass, so the first text is not searched for
    // place markers.
    row.freeSpaceText =
        QStringLiteral(
            "Espaço físico livre observado: %1 → %2. A variação pode incluir atividade de outros apps.")
            .arg(byteText(activity.freeBefore), byteText(activity.freeAfter));
    return row;
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent) : HistoryModel(appServices().scanner.data(), parent) {}

HistoryModel::HistoryModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner) {
    // Without a scanner the model keeps its defaults: empty lists, no baseline, restore disabled.
    // The read methods use scanner_ unchecked, so they may be reached only past this line or from
    // the scanner's own signals.
    if (!scanner_) return;
    using S = DiskScannerService;
    connect(scanner_, &S::storageGrowthChanged, this, &HistoryModel::readGrowth);
    connect(scanner_, &S::previousScanDateChanged, this, &HistoryModel::readGrowth);
    // Whether a restore can start depends on the receipts and on three busy flags, so all four
    // signals lead to readRestore. The braced list compiles only while these signals share one
    // signature.
    for (auto signal : {&S::lastTrashReceiptsChanged, &S::isCleaningJunkChanged, &S::isScanningJunkChanged,
                        &S::isRestoringChanged}) {
        connect(scanner_, signal, this, &HistoryModel::readRestore);
    }
    connect(scanner_, &S::cleanupActivitiesChanged, this, &HistoryModel::readActivities);
    // Which cleanup Undo restores changes with the receipts.
    connect(scanner_, &S::lastTrashReceiptsChanged, this, &HistoryModel::readActivities);
    connect(scanner_, &S::cleanupHistoryChanged, this, &HistoryModel::readRecords);
    // Signals tell only of later changes, so these first reads pick up what the scanner already
    // holds.
    readGrowth();
    readRestore();
    readActivities();
    readRecords();
}

void HistoryModel::readGrowth() {
    // Date and growth are announced by separate signals. Reading both each time makes the end
    // result the same whichever arrives first.
    const auto& baseline = scanner_->previousScanDate();
    std::vector<GrowthRow> rows;
    // Without a baseline the list compares with nothing the user could name,
    // so none of it is shown.
    if (baseline) {
        QSet<QString> keys;
        for (const StorageGrowth& entry : scanner_->storageGrowth()) {
            // The limit counts listed rows, not entries, so a repeated id takes no place. Of 14
            // entries where the second repeats the first, entries 1 and 3 to 13 are shown, in the
            // scanner's order.
            if (static_cast<int>(rows.size()) == maximumGrowthRows) break;
            appendUnique(rows, keys,
                         GrowthRow{fromUtf8(entry.id), fromUtf8(entry.title),
                                   QStringLiteral("+") + byteText(entry.delta)},
                         fromUtf8(entry.id));
        }
    }
    const QString compared =
        baseline ? QStringLiteral("Comparado com ") + abbreviatedDateTime(dateTimeOf(*baseline)) : QString();
    // Must be worked out before the members are overwritten and the rows moved away; afterwards
    // the new state would be compared with itself. Rows compare field by field, so a new delta
    // text alone counts as a change.
    const bool changed =
        hasBaseline_ != baseline.has_value() || comparedWithText_ != compared || growth_.rows() != rows;
    hasBaseline_ = baseline.has_value();
    comparedWithText_ = compared;
    growth_.update(std::move(rows));
    // Emitted after the list update, because showsNoGrowth reads the list's count.
    if (changed) emit growthChanged();
}

QString HistoryModel::receiptText() const {
    return amountOf(receiptCount_, {"item da última operação continua registrado",
                                    "itens da última operação continuam registrados"}) +
           QStringLiteral(" para restauração. Arquivos existentes não serão sobrescritos.");
}

void HistoryModel::readRestore() {
    const int count = static_cast<int>(scanner_->lastTrashReceipts().size());
    const bool enabled =
        !(scanner_->isCleaningJunk() || scanner_->isScanningJunk() || scanner_->isRestoring());
    // Stays silent when a busy flag flips without changing the outcome, as when a cleanup starts
    // while a junk scan already blocks the restore. The flag can be true with no receipts; the
    // card is then hidden by the count.
    if (count == receiptCount_ && enabled == restoreEnabled_) return;
    receiptCount_ = count;
    restoreEnabled_ = enabled;
    emit restoreChanged();
}

void HistoryModel::readActivities() {
    // Taken before the update, since only the switch between empty and not empty concerns a
    // property here. Changes within rows reach the view through the list itself.
    const bool wasEmpty = showsNoActivities();
    std::vector<ActivityRow> rows;
    rows.reserve(scanner_->cleanupActivities().size());
    QSet<QString> keys;
    // Without receipts there is nothing to undo, so the id is left empty. An empty optional equals
    // no activity id, and every row is then written as not undoable.
    const auto restorable =
        scanner_->lastTrashReceipts().empty() ? std::nullopt : scanner_->restorableActivityID();
    for (const CleanupActivity& activity : scanner_->cleanupActivities()) {
        appendUnique(rows, keys, activityRow(activity, restorable == activity.id),
                     fromUtf8(activity.id.text()));
    }
    activities_.update(std::move(rows));
    if (wasEmpty != showsNoActivities()) emit activitiesChanged();
}

void HistoryModel::readRecords() {
    const bool shown = showsRecords();
    std::vector<RecordRow> rows;
    rows.reserve(scanner_->cleanupHistory().size());
    QSet<QString> keys;
    for (const CleanupHistoryRecord& record : scanner_->cleanupHistory()) {
        // A negative count is raised to 0 before the cast; unsigned, -1 would turn into a huge
        // number.
        const QString summary = fromUtf8(review::itemCountText(
                                    static_cast<std::size_t>(std::max<std::int64_t>(record.itemsCount, 0)))) +
                                QStringLiteral(" · %1 processados").arg(byteText(record.freedBytes));
        appendUnique(rows, keys,
                     RecordRow{fromUtf8(record.id.text()), fromUtf8(record.channelTitle), summary},
                     fromUtf8(record.id.text()));
    }
    records_.update(std::move(rows));
    if (shown != showsRecords()) emit recordsChanged();
}

void HistoryModel::restoreLastOperation() {
    // The pointer turns null if the scanner is destroyed first, and restoreEnabled_ is the state
    // found by the last readRestore.
    if (!scanner_ || !restoreEnabled_) return;
    // The task runs on after the screen is left; undoLastCleanup refuses by
    // itself while another operation runs.
    (void)restoreLastCleanup(scanner_);
}

void HistoryModel::showTrash() {
    Navigation* navigation = Navigation::instance();
    // Without the app's instance, the engine's own singleton is the one its
    // screens follow.
    if (!navigation) {
        // Null when this object was not created by a QML engine, as when it is built directly in
        // C++.
        if (QQmlEngine* engine = qmlEngine(this)) {
            const int type = qmlTypeId("Tidvane", 1, 0, "Navigation");
            // A negative id means the type is not registered; navigation then stays null and the
            // call does nothing.
            if (type >= 0) navigation = engine->singletonInstance<Navigation*>(type);
        }
    }
    if (navigation) navigation->setChannel(SorvikChannel::trash);
}

}  // namespace tidvane::ui
