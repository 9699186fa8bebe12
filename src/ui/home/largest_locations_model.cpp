/*
 * Builds the list of the report's largest locations and passes a row's buttons on to the home
 * model or the workspace. Everything shown is derived in one pass, read(), which runs when a home
 * is set and on either of the home's signals, and takes the report straight from the home's
 * scanner. The list is replaced only when its rows differ, while the review flag is tracked
 * separately with its own signal.
 */
#include "ui/home/largest_locations_model.h"

#include <algorithm>

#include "model/finding_presentation.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"
#include "ui/home/home_cards.h"

namespace tidvane::ui {

QVariant LargestLocationList::roleData(const LargestLocationRow& row, int role) const {
    switch (role) {
        case PathRole:
            return row.path;
        case TitleRole:
            return row.title;
        case BadgeTextRole:
            return row.badgeText;
        case BadgeToneRole:
            return row.badgeTone;
        case BarFractionRole:
            return row.barFraction;
        case SizeTextRole:
            return row.sizeText;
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

QHash<int, QByteArray> LargestLocationList::rowRoleNames() const {
    return {{PathRole, "path"},
            {TitleRole, "title"},
            {BadgeTextRole, "badgeText"},
            {BadgeToneRole, "badgeTone"},
            {BarFractionRole, "barFraction"},
            {SizeTextRole, "sizeText"},
            {ReviewableRole, "reviewable"},
            {HelpRole, "help"},
            {LastRole, "last"}};
}

void LargestLocationsModel::setHome(HomeModel* home) {
    if (home == home_) return;
    // Drops both connections to the old home at once, so its later signals can't run read()
    // against the new one.
    if (home_) disconnect(home_, nullptr, this, nullptr);
    home_ = home;
    if (home_) {
        connect(home_, &HomeModel::planChanged, this, &LargestLocationsModel::read);
        connect(home_, &HomeModel::changed, this, &LargestLocationsModel::read);
    }
    emit homeChanged();
    // Reads at once instead of waiting for a signal; with a null home this empties the list and
    // turns reviewing off.
    read();
}

void LargestLocationsModel::read() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    std::vector<LargestLocationRow> rows;
    if (scanner) {
        const std::vector<StorageFinding> top = home::topLocations(scanner->storageReport());
        // The first location sets the scale of all bars. The 1 stands in for an empty report,
        // where front() would be undefined.
        const std::int64_t largest = top.empty() ? 1 : top.front().measurement.allocatedBytes;
        for (const StorageFinding& finding : top) {
            const home::LocationBadge badge = home::locationBadge(finding);
            rows.push_back({.path = fromUtf8(finding.url),
                            .title = fromUtf8(displayTitle(finding)),
                            .badgeText = fromUtf8(badge.text),
                            .badgeTone = fromUtf8(badge.tone),
                            .barFraction = home::barFraction(finding.measurement.allocatedBytes, largest),
                            .sizeText = byteText(finding.measurement.allocatedBytes),
                            .reviewable = isReviewable(finding),
                            .help = fromUtf8(finding.url) + QStringLiteral(" · ") + fromUtf8(finding.reason),
                            .last = false});
        }
        if (!rows.empty()) rows.back().last = true;
    }
    // A review waits for both a running junk scan and a running cleanup; without a scanner it is
    // off too.
    const bool enabled = scanner && !scanner->isScanningJunk() && !scanner->isCleaningJunk();
    const bool changedNow = enabled != reviewEnabled_;
    reviewEnabled_ = enabled;
    // A new report is a new list; the same one (a busy flag) changes nothing.
    if (rows != rows_.rows()) rows_.replace(std::move(rows));
    // Emitted last, so a handler finds the flag and the rows of the same pass.
    if (changedNow) emit changed();
}

void LargestLocationsModel::review(const QString& path) {
    // The path is the finding's url as roleData handed it out, which is what reviewFinding looks
    // up.
    if (home_ && reviewEnabled_) home_->reviewFinding(path.toStdString());
}

void LargestLocationsModel::reveal(const QString& path) {
    if (Workspace* workspace = Workspace::instance()) workspace->reveal(path);
}

}  // namespace tidvane::ui
