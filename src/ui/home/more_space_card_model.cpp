/*
 * Gathers the plan, the report and the Trash total into the rows of one card, and carries out what
 * their buttons ask. read() rebuilds rows and chips from scratch into locals and then hands them
 * to the two list models; readBusy() refreshes only the flag that gates reviews and analyses.
 * Quitting an application takes two steps that share pendingQuit_: requestQuit() stores the
 * owner's name, then confirmQuit() or cancelQuit() clears it. A confirmed quit schedules a new
 * analysis through the replaceable scheduler.
 */
#include "ui/home/more_space_card_model.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

#include "model/cleanup_plan.h"
#include "model/finding_presentation.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"
#include "ui/home/dashboard_tools.h"
#include "ui/home/home_cards.h"

namespace tidvane::ui {

QVariant MoreSpaceRowList::roleData(const MoreSpaceRow& row, int role) const {
    switch (role) {
        case KeyRole:
            return row.key;
        case KindRole:
            return row.kind;
        case SymbolRole:
            return row.symbol;
        case ToneRole:
            return row.tone;
        case TitleRole:
            return row.title;
        case DetailRole:
            return row.detail;
        case BytesTextRole:
            return row.bytesText;
        case ButtonRole:
            return row.button;
        case LastRole:
            return row.last;
        default:
            return {};
    }
}

// The names under which a view reaches the roles. A role added to the enum needs an entry here and
// a case in roleData, which answers an invalid QVariant for a role it doesn't know.
QHash<int, QByteArray> MoreSpaceRowList::rowRoleNames() const {
    return {
        {KeyRole, "key"},     {KindRole, "kind"},     {SymbolRole, "symbol"},       {ToneRole, "tone"},
        {TitleRole, "title"}, {DetailRole, "detail"}, {BytesTextRole, "bytesText"}, {ButtonRole, "button"},
        {LastRole, "last"}};
}

QVariant BlockedChipList::roleData(const BlockedChip& row, int role) const {
    switch (role) {
        case OwnerRole:
            return row.owner;
        case BytesTextRole:
            return row.bytesText;
        case CanQuitRole:
            return row.canQuit;
        default:
            return {};
    }
}

QHash<int, QByteArray> BlockedChipList::rowRoleNames() const {
    return {{OwnerRole, "owner"}, {BytesTextRole, "bytesText"}, {CanQuitRole, "canQuit"}};
}

namespace {

// What the chosen items are, by kind, largest kind first: "artefatos de
// projetos, instaladores e ferramentas de IA". Every kind the count holds is
// named, so the card never counts what it does not say.
QString kindsOf(const std::vector<StorageFinding>& findings) {
    // A vector, not a map: it keeps the order in which kinds first appear, which the stable sort
    // below preserves between kinds of equal size.
    std::vector<std::pair<QString, std::int64_t>> kinds;
    for (const StorageFinding& finding : findings) {
        QString kind = finding.category ? fromUtf8(title(*finding.category)) : QStringLiteral("outros itens");
        // Titles are put in the middle of a sentence, so the first letter is lowered, but only
        // when the second is lowercase: "Instaladores" becomes "instaladores", while a title
        // starting with an acronym such as "IA" stays as it is. The size test guards at(1).
        if (kind.size() > 1 && kind.at(1).isLower()) kind[0] = kind.at(0).toLower();
        // Kinds are matched by their written name, so two categories with the same title merge
        // into one entry and their bytes add up.
        const auto known =
            std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
        const std::int64_t bytes = measuredBytesOf(finding);
        if (known == kinds.end()) {
            kinds.emplace_back(std::move(kind), bytes);
        } else {
            known->second += bytes;
        }
    }
    // Sorted by summed bytes, not by the largest single item: two items of 3 GB in one kind come
    // before one item of 5 GB in another.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList names;
    for (const auto& kind : kinds) names << kind.first;
    return listedNames(names);
}

}  // namespace

MoreSpaceCardModel::MoreSpaceCardModel(QObject* parent) : QObject(parent) {
    scheduler_ = [](std::chrono::milliseconds delay, std::function<void()> work) {
        // Not tied to the card: the analysis follows even when the screen is left.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    };
}

void MoreSpaceCardModel::setHome(HomeModel* home) {
    if (home == home_) return;
    if (home_) disconnect(home_, nullptr, this, nullptr);
    // The Trash signals come from the scanner itself, so dropping the home's connections doesn't
    // cover them. This must run while home_ still points to the old home; if both homes share a
    // scanner, a connection left behind would run read() twice for each signal.
    if (home_ && home_->scanner()) disconnect(home_->scanner(), nullptr, this, nullptr);
    home_ = home;
    if (home_) {
        connect(home_, &HomeModel::planChanged, this, &MoreSpaceCardModel::read);
        connect(home_, &HomeModel::changed, this, &MoreSpaceCardModel::readBusy);
        if (DiskScannerService* scanner = home_->scanner()) {
            // The Trash row reads its total from the scanner, not from the plan, so it follows the
            // scanner's signals directly.
            connect(scanner, &DiskScannerService::trashItemsChanged, this, &MoreSpaceCardModel::read);
            connect(scanner, &DiskScannerService::hasScannedTrashChanged, this, &MoreSpaceCardModel::read);
        }
    }
    emit homeChanged();
    read();
}

void MoreSpaceCardModel::read() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    std::vector<MoreSpaceRow> rows;
    std::vector<BlockedChip> chips;
    QString blockedTotal;
    if (scanner) {
        const CleanupPlan& plan = home_->plan();
        const StorageReport& report = scanner->storageReport();
        // Until the Trash has been listed its total counts as 0, which leaves its row out.
        const std::int64_t trashBytes = scanner->hasScannedTrash() ? scanner->totalTrashBytes() : 0;
        const std::vector<home::Heavyweight> heavy = home::heavyweights(report, scanner->homeFolder());
        const std::size_t chromeCount = home::chromeCopies(report).size();
        // The map row doesn't count here: with nothing else to offer, the rows stay empty, the map
        // is left out too and shown() answers false.
        const bool absent = plan.choose.empty() && plan.blocked.empty() && heavy.empty() && trashBytes <= 0 &&
                            chromeCount == 0;
        if (!absent) {
            const auto action = [](const char* key, const char* symbol, const char* tone,
                                   const QString& title, const QString& detail, const QString& bytes,
                                   const char* button) {
                return MoreSpaceRow{.key = QString::fromLatin1(key),
                                    .kind = QStringLiteral("action"),
                                    .symbol = QString::fromLatin1(symbol),
                                    .tone = QString::fromLatin1(tone),
                                    .title = title,
                                    .detail = detail,
                                    .bytesText = bytes,
                                    .button = QString::fromUtf8(button),
                                    .last = false};
            };
            if (trashBytes >= 1) {
                rows.push_back(action(
                    "trash", "trash.fill", "pink", QStringLiteral("Lixeira"),
                    QStringLiteral("O que está na Lixeira continua ocupando o disco até ela ser esvaziada."),
                    byteText(trashBytes), "Esvaziar…"));
            }
            if (!plan.choose.empty()) {
                rows.push_back(action("choose", "hand.tap.fill", "orange", QStringLiteral("Você escolhe"),
                                      amountOf(static_cast<qint64>(plan.choose.size()),
                                               {"item para escolher", "itens para escolher"}) +
                                          QStringLiteral(": ") + kindsOf(plan.choose) +
                                          QStringLiteral(". Marque o que não usa mais."),
                                      byteText(measuredBytes(plan.choose)), "Escolher"));
            }
            if (!plan.blocked.empty()) {
                std::int64_t total = 0;
                // Sums every group, also those past the chip limit below, so the visible chips may
                // add up to less than the total.
                for (const BlockedGroup& group : plan.blocked) total += group.bytes;
                blockedTotal = byteText(total);
                // Written out instead of going through the helper, because this row's kind is
                // "blocked", not "action".
                rows.push_back(
                    {.key = QStringLiteral("blocked"),
                     .kind = QStringLiteral("blocked"),
                     .symbol = QStringLiteral("lock.fill"),
                     .tone = QStringLiteral("blue"),
                     .title = QStringLiteral("Preso por apps abertos"),
                     .detail = QStringLiteral("Caches e builds em uso ficam protegidos. Feche o app e "
                                              "analise de novo para liberá-los."),
                     .bytesText = blockedTotal,
                     .button = QStringLiteral("Analisar de novo"),
                     .last = false});
                Workspace* workspace = Workspace::instance();
                // One listing of the running applications for all the chips.
                const std::vector<platform::RunningApplication> running =
                    workspace ? workspace->runningApplications()
                              : std::vector<platform::RunningApplication>{};
                const std::size_t shownGroups = std::min(plan.blocked.size(), home::shownBlockedGroups);
                for (std::size_t i = 0; i < shownGroups; ++i) {
                    const BlockedGroup& group = plan.blocked[i];
                    chips.push_back(
                        {.owner = fromUtf8(group.owner),
                         .bytesText = byteText(group.bytes),
                         .canQuit = workspace && workspace->runningApplicationNamed(group.owner, running)});
                }
            }
            // Each folder's size is written beside its name in the detail, so the row's own size
            // text stays empty.
            if (!heavy.empty()) {
                QStringList entries;
                for (const home::Heavyweight& entry : heavy)
                    entries << fromUtf8(entry.name) + " " + byteText(entry.bytes);
                rows.push_back(
                    action("heavyweights", "dumbbell.fill", "purple", QStringLiteral("Pesos pesados"),
                           entries.join(QStringLiteral(" · ")) +
                               QStringLiteral(". Apague snapshots de emuladores ou imagens que não usa."),
                           QString(), "Gerenciar"));
            }
            if (chromeCount > 0) {
                rows.push_back(action(
                    "chrome", "doc.on.doc.fill", "cyan", QStringLiteral("Cópias temporárias do Chrome"),
                    QStringLiteral("%1 %2 de atualização. O ganho real é incerto porque os blocos podem ser "
                                   "compartilhados.")
                        .arg(chromeCount)
                        .arg(chromeCount == 1 ? QStringLiteral("cópia") : QStringLiteral("cópias")),
                    QString(), "Revisar"));
            }
            rows.push_back(
                action("map", "circle.hexagongrid.fill", "teal", QStringLiteral("Ver o disco inteiro"),
                       QStringLiteral(
                           "Mapa visual das pastas para achar o que mais pesa fora das áreas de limpeza."),
                       QString(), "Abrir mapa"));
            // Set once all rows are in, since each row above is conditional. The map row is pushed
            // unconditionally in this branch, so back() always has a row and the map is the last
            // one.
            rows.back().last = true;
        }
    }
    // Compared before the old text is overwritten; the signal waits until both lists hold their
    // new content, so a handler sees a total and chips of the same pass.
    const bool changedNow = blockedTotal != blockedTotalText_;
    blockedTotalText_ = blockedTotal;
    rows_.update(std::move(rows));
    chips_.update(std::move(chips));
    if (changedNow) emit changed();
    readBusy();
}

// Runs alone on the home's changed signal, so a change there neither rebuilds the rows nor lists
// the running applications again. read() also ends with it, which keeps the flag right after a new
// home is set.
void MoreSpaceCardModel::readBusy() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    const bool enabled = scanner && !scanner->isScanningJunk() && !scanner->isCleaningJunk();
    if (enabled == actionsEnabled_) return;
    actionsEnabled_ = enabled;
    emit changed();
}

// A full read(), because canQuit is worked out there. None of the signals connected in setHome
// reports an application starting or ending, so the chips can be out of date until this is called.
void MoreSpaceCardModel::refreshRunningApplications() { read(); }

// The two reviews hand findings to the scanner and wait for actionsEnabled_; the other known keys
// only switch the section and work during a scan as well.
void MoreSpaceCardModel::activate(const QString& key) {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    if (!scanner) return;
    if (key == QLatin1String("chrome")) {
        if (!actionsEnabled_) return;
        // Taken again from the current report at the click, not kept from the last read().
        const std::vector<StorageFinding> copies = home::chromeCopies(scanner->storageReport());
        std::set<std::string> selection;
        for (const StorageFinding& copy : copies)
            if (isReviewable(copy)) selection.insert(copy.url);
        scanner->review(copies, "Cópias temporárias do Chrome", std::move(selection));
        return;
    }
    if (key == QLatin1String("choose")) {
        // The items lie in several sections (installers in none of the
        // developer's): all of them are chosen in one review, none ticked.
        if (!actionsEnabled_) return;
        scanner->review(home_->plan().choose, "Você escolhe", {});
        return;
    }
    // Stays empty for a key that names no section. That includes "blocked", whose button goes
    // through analyzeAgain() instead.
    std::optional<SorvikChannel> section;
    if (key == QLatin1String("trash")) section = SorvikChannel::trash;
    if (key == QLatin1String("heavyweights")) section = SorvikChannel::devAndAI;
    if (key == QLatin1String("map")) section = SorvikChannel::diskMap;
    if (!section) return;
    if (Navigation* navigation = navigationFor(this)) navigation->setChannel(*section);
}

void MoreSpaceCardModel::analyzeAgain() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    if (!scanner || !actionsEnabled_) return;
    (void)scanner->analyzeStorage(false);
}

void MoreSpaceCardModel::requestQuit(const QString& owner) {
    // An empty name would look the same as no question pending, since quitPending() only tests for
    // emptiness. Asking again about the same owner emits nothing; another owner replaces the
    // pending one.
    if (owner.isEmpty() || owner == pendingQuit_) return;
    pendingQuit_ = owner;
    emit quitChanged();
}

void MoreSpaceCardModel::cancelQuit() {
    if (pendingQuit_.isEmpty()) return;
    pendingQuit_.clear();
    emit quitChanged();
}

void MoreSpaceCardModel::confirmQuit() {
    // Copied first, because cancelQuit() clears pendingQuit_. The question is thus closed on every
    // path below, also when there turns out to be nothing to quit.
    const QString owner = pendingQuit_;
    cancelQuit();
    Workspace* workspace = Workspace::instance();
    if (owner.isEmpty() || !workspace) return;
    // Looked up again: the application listed when the chips were built may
    // have ended, and its pid may belong to another program by now.
    const auto application = workspace->runningApplicationNamed(owner.toStdString());
    if (!application) {
        // The application is already gone: the chips are refreshed to show it, and no analysis is
        // scheduled.
        read();
        return;
    }
    workspace->quitApplication(*application);
    // Whatever the application answered, the analysis follows 3 s later.
    QPointer<DiskScannerService> scanner = home_ ? home_->scanner() : nullptr;
    // The work holds only a guarded pointer to the scanner and nothing of the card, so the card
    // may be destroyed during the delay. If the scanner is gone by then, or there was none,
    // nothing runs.
    scheduler_(analyseAfterQuit, [scanner] {
        if (scanner) (void)scanner->analyzeStorage(false);
    });
}

}  // namespace tidvane::ui
