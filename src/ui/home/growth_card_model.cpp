/*
 * Turns the scanner's growth data into the texts and rows of a dashboard card. The signals
 * connected here lead to one read, which builds the whole card afresh, compares it with the values
 * held and signals once if something differs. The row actions go back out by path: a review passes
 * through the home model, which checks the finding again, and a reveal goes to the workspace.
 */
#include "ui/home/growth_card_model.h"

#include <algorithm>

#include "model/finding_presentation.h"
#include "services/guardian/storage_guardian.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"
#include "ui/home/home_cards.h"

namespace tidvane::ui {

QVariant GrowthCardRowList::roleData(const GrowthCardRow& row, int role) const {
    switch (role) {
        case IdRole:
            return row.id;
        case TitleRole:
            return row.title;
        case IsNewRole:
            return row.isNew;
        case PathTextRole:
            return row.pathText;
        case DeltaTextRole:
            return row.deltaText;
        case ReviewableRole:
            return row.reviewable;
        case HelpRole:
            return row.help;
        case LastRole:
            return row.last;
        default:
            return {};
    }
}

QHash<int, QByteArray> GrowthCardRowList::rowRoleNames() const {
    return {{IdRole, "path"},
            {TitleRole, "title"},
            {IsNewRole, "isNew"},
            {PathTextRole, "pathText"},
            {DeltaTextRole, "deltaText"},
            {ReviewableRole, "reviewable"},
            {HelpRole, "help"},
            {LastRole, "last"}};
}

// The old connections are cut before home_ is replaced, because the old scanner is reached through
// it. Left in place, they would let a former home trigger read().
void GrowthCardModel::setHome(HomeModel* home) {
    if (home == home_) return;
    if (home_) disconnect(home_, nullptr, this, nullptr);
    if (home_ && home_->scanner()) disconnect(home_->scanner(), nullptr, this, nullptr);
    home_ = home;
    if (home_) {
        // The plan follows the report and the never-clean folders, which
        // decide what a row may review.
        connect(home_, &HomeModel::planChanged, this, &GrowthCardModel::read);
        // Scanning and cleaning reach the card this way: HomeModel listens to the scanner's busy
        // signals and emits changed when its own state differs.
        connect(home_, &HomeModel::changed, this, &GrowthCardModel::read);
        if (DiskScannerService* scanner = home_->scanner()) {
            using S = DiskScannerService;
            for (auto signal :
                 {&S::storageGrowthChanged, &S::previousScanDateChanged, &S::freeSpaceDeltaChanged})
                connect(scanner, signal, this, &GrowthCardModel::read);
        }
    }
    // Listeners of homeChanged still see the previous home's texts and rows; read() then replaces
    // them.
    emit homeChanged();
    read();
}

// `now` must hold a callable, since read() invokes it whenever there is a previous scan date.
void GrowthCardModel::setClock(std::function<platform::Date()> now) {
    now_ = std::move(now);
    read();
}

void GrowthCardModel::read() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    bool shown = false;
    QString header;
    QString freeText;
    bool fell = false;
    std::vector<GrowthCardRow> rows;
    // Without a baseline date the empty defaults above stand, which hides the card and clears its
    // rows.
    if (scanner && scanner->previousScanDate()) {
        const StorageReport& report = scanner->storageReport();
        const std::vector<StorageGrowth> grown = home::grownEntries(scanner->storageGrowth());
        shown = !grown.empty() || scanner->freeSpaceDelta().has_value();
        header = QStringLiteral("O que cresceu ") +
                 fromUtf8(StorageGuardian::sinceText(*scanner->previousScanDate(), now_()));
        if (const auto line = home::freeSpaceLine(scanner->freeSpaceDelta(), report.freeBytes)) {
            freeText = fromUtf8(line->text);
            fell = line->fell;
        }
        const std::size_t count = std::min(grown.size(), home::shownGrowthRows);
        for (std::size_t i = 0; i < count; ++i) {
            const StorageGrowth& entry = grown[i];
            const StorageFinding* finding = report.findingAt(entry.id);
            const QString id = fromUtf8(entry.id);
            // A path listed twice (a snapshot edited by hand) is shown once.
            if (std::any_of(rows.begin(), rows.end(), [&](const GrowthCardRow& row) { return row.id == id; }))
                continue;
            // An entry without a finding in the current report keeps its row but cannot be
            // reviewed.
            rows.push_back({.id = id,
                            .title = fromUtf8(entry.title),
                            .isNew = entry.isNew,
                            .pathText = homeRelativePath(id),
                            .deltaText = QStringLiteral("+") + byteText(entry.delta),
                            .reviewable = finding && isReviewable(*finding),
                            .help = finding ? fromUtf8(finding->reason) : id,
                            .last = false});
        }
        // Set after the loop, since a skipped duplicate may have been the final entry.
        if (!rows.empty()) rows.back().last = true;
    }
    const bool enabled = scanner && !scanner->isScanningJunk() && !scanner->isCleaningJunk();
    // Must run before the fields are overwritten and the rows moved away, or there would be
    // nothing left to compare with.
    const bool changedNow = shown != shown_ || header != headerText_ || freeText != freeSpaceText_ ||
                            fell != freeSpaceFell_ || enabled != actionsEnabled_ || rows != rows_.rows();
    shown_ = shown;
    headerText_ = header;
    freeSpaceText_ = freeText;
    freeSpaceFell_ = fell;
    actionsEnabled_ = enabled;
    // The rows go in before changed() because hasRows counts them and shares that signal.
    rows_.update(std::move(rows));
    if (changedNow) emit changed();
}

// actionsEnabled_ dates from the last read(), so a call made while the scanner was busy then is
// dropped.
void GrowthCardModel::review(const QString& id) {
    if (home_ && actionsEnabled_) home_->reviewFinding(id.toStdString());
}

void GrowthCardModel::reveal(const QString& id) {
    if (Workspace* workspace = Workspace::instance()) workspace->reveal(id);
}

}  // namespace tidvane::ui
