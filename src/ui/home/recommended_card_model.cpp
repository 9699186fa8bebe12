/*
 * Turns the home model's plan, the idle-days preference and the scanner's state into the texts and
 * button state of one card. Signals of the home model and its scanner lead to read(), which
 * rebuilds the summary and announces it only when something differs. cleanNow() hands the user's
 * request to the scanner.
 */
#include "ui/home/recommended_card_model.h"

#include <QVariantMap>

#include "model/cleanup_preferences.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/unfinished_read.h"

namespace tidvane::ui {

void RecommendedCardModel::setHome(HomeModel* home) {
    if (home == home_) return;
    // The old sources are cut off first; otherwise their signals would keep calling read() after
    // the switch.
    if (home_) {
        disconnect(home_, nullptr, this, nullptr);
        if (home_->scanner()) disconnect(home_->scanner(), nullptr, this, nullptr);
    }
    home_ = home;
    if (home_) {
        connect(home_, &HomeModel::planChanged, this, &RecommendedCardModel::read);
        // The busy flags enable the button.
        connect(home_, &HomeModel::changed, this, &RecommendedCardModel::read);
        // An undo makes the plan unknown until the analysis after it ends.
        if (DiskScannerService* scanner = home_->scanner()) {
            using S = DiskScannerService;
            // The braced list compiles only while the three signals share one signature.
            for (auto signal : {&S::isRestoringChanged, &S::cleanupActivitiesChanged, &S::lastScanDateChanged})
                connect(scanner, signal, this, &RecommendedCardModel::read);
        }
    }
    emit homeChanged();
    read();
}

QVariantList RecommendedCardModel::details() const {
    QVariantList lines;
    for (const home::DetailLine& line : summary_.details)
        lines << QVariantMap{{QStringLiteral("text"), QString::fromStdString(line.text)},
                             {QStringLiteral("symbol"), QString::fromStdString(line.symbol)}};
    return lines;
}

void RecommendedCardModel::read() {
    DiskScannerService* scanner = home_ ? home_->scanner() : nullptr;
    home::RecommendedSummary next =
        home_ ? home::recommendedSummary(home_->plan(), CleanupPreferences::idleDays(),
                                         scanner ? unfinishedReadIssue(scanner->storageReport()) : std::nullopt,
                                         scanner && scanner->restoredSinceLastAnalysis())
              : home::RecommendedSummary{};
    const bool enabled =
        next.recommends && scanner && !scanner->isScanningJunk() && !scanner->isCleaningJunk();
    // The button state is compared apart from the summary, since a starting scan can turn the
    // button off while the texts stay the same.
    if (next == summary_ && enabled == cleanEnabled_) return;
    summary_ = std::move(next);
    cleanEnabled_ = enabled;
    emit changed();
}

void RecommendedCardModel::cleanNow() {
    // home_ is a QPointer and may have turned null since the last read(), so cleanEnabled_ alone
    // is not enough.
    if (!cleanEnabled_ || !home_ || !home_->scanner()) return;
    home_->scanner()->reviewRecommended();
}

}  // namespace tidvane::ui
