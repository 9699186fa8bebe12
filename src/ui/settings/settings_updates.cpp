// The settings window's general, history and updates tabs.
#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"
#include "ui/review/review_texts.h"
#include "ui/settings/settings_view_model.h"

namespace tidvane::ui {

// Maps the services' many change signals onto this object's few coarse ones. The braced list in
// the loop deduces one element type, so a signal can join it only if its signature matches the
// others; one with different parameters needs a connect of its own.
void SettingsViewModel::connectScannerAndUpdater() {
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::trashWatcherEnabledChanged, this, &SettingsViewModel::generalChanged);
        // History is copied into a list model, so a change has to rebuild the rows first;
        // readHistory() then emits historyChanged() itself.
        connect(scanner_, &S::cleanupHistoryChanged, this, &SettingsViewModel::readHistory);
    }
    if (updater_) {
        using U = SelfUpdaterService;
        for (auto signal : {&U::isCheckingChanged, &U::isDownloadingChanged, &U::isInstallingChanged,
                            &U::downloadProgressChanged, &U::availableUpdateChanged, &U::lastCheckDateChanged,
                            &U::statusMessageChanged, &U::autoCheckOnLaunchChanged}) {
            connect(updater_, signal, this, &SettingsViewModel::updatesChanged);
        }
    }
}

// ---- Geral & Segurança ----

bool SettingsViewModel::trashWatcherEnabled() const { return scanner_ && scanner_->trashWatcherEnabled(); }

// Emits nothing here: a real change comes back through the scanner's trashWatcherEnabledChanged as
// generalChanged().
void SettingsViewModel::setTrashWatcherEnabled(bool value) {
    if (scanner_) scanner_->setTrashWatcherEnabled(value);
}

QString SettingsViewModel::versionLine() const {
    if (!updater_) return {};
    // The two-argument arg() fills both places in one pass, so a "%" sequence inside the version
    // text is not taken for a placeholder.
    return QStringLiteral("Tidvane v%1 (Build %2)").arg(updater_->currentVersion(), updater_->currentBuild());
}

// ---- Histórico ----

void SettingsViewModel::readHistory() {
    // Without a scanner the rows stay empty, and the update below then clears the list.
    std::vector<CleanupRecordRow> rows;
    if (scanner_) {
        for (const CleanupHistoryRecord& record : scanner_->cleanupHistory()) {
            // The record's id becomes the row's key in the model, which is how an update tells a
            // new record from one already listed.
            rows.push_back({
                .id = QString::fromStdString(record.id.text()),
                .channelTitle = QString::fromStdString(record.channelTitle),
                .detailText = QString::fromStdString(review::itemCountText(
                                  static_cast<std::size_t>(std::max<std::int64_t>(record.itemsCount, 0)))) +
                              QStringLiteral(" · ") + abbreviatedDateTime(dateTimeOf(record.date)),
                .freedText = byteText(record.freedBytes),
            });
        }
    }
    // The model has to hold the new rows before the signal goes out, because recordCountText() and
    // showsNoHistory() count the model's rows, not the scanner's records.
    historyRecords_.update(std::move(rows));
    // Emitted even when the number of rows is unchanged, since lifetimeFreedText() reads a
    // separate total from the scanner under the same signal.
    emit historyChanged();
}

QString SettingsViewModel::lifetimeFreedText() const {
    return byteText(scanner_ ? scanner_->totalLifetimeFreedBytes() : 0);
}

// Only exactly 1 takes the singular; 0 reads "0 limpezas registradas".
QString SettingsViewModel::recordCountText() const {
    const int count = historyRecords_.count();
    return count == 1 ? QStringLiteral("1 limpeza registrada") : QStringLiteral("%1 limpezas registradas").arg(count);
}

// ---- Atualizações ----

int SettingsViewModel::downloadPercent(double progress) {
    if (!(progress > 0)) return 0;  // also a progress that is not a number
    // Catches overshoot and infinity before the cast to int, which is undefined for a value an int
    // cannot hold.
    if (progress >= 1) return 100;
    // Since the fraction is dropped, 100 appears only through the branch above, at a progress of 1
    // or more; 0.5 gives 50.
    return static_cast<int>(std::trunc(progress * 100));
}

QString SettingsViewModel::installTitle(bool installing, bool downloading) {
    if (installing) return QStringLiteral("Instalando...");
    if (downloading) return QStringLiteral("Baixando...");
    return QStringLiteral("Atualizar Agora");
}

QString SettingsViewModel::installedVersionText() const {
    if (!updater_) return {};
    return QStringLiteral("Versão instalada: v%1 (Build %2)").arg(updater_->currentVersion(), updater_->currentBuild());
}

bool SettingsViewModel::isChecking() const { return updater_ && updater_->isChecking(); }

// autoCheckEnabled() is also true when there is no updater, because no reason is given then, so
// the test of updater_ has to come first.
bool SettingsViewModel::checkEnabled() const {
    return updater_ && autoCheckEnabled() && !updater_->isChecking() && !updater_->isDownloading();
}

QString SettingsViewModel::updatesOffReason() const {
    // The updater refuses every check without the key (and says so in the
    // same words when asked): the controls say it before anyone presses them.
    if (!updater_ || updater_->trust().publicKey) return {};
    // The text is taken from the exception type itself, which keeps this line and the updater's
    // own refusal in the same words.
    return QString::fromUtf8(UpdateTrust::Failure(UpdateTrust::Failure::Kind::noPublicKey).what()) +
           QStringLiteral(" Uma versão nova é instalada à mão.");
}

// A mask over the stored preference: with no key it reads false, while the preference itself stays
// as it was and is not rewritten.
bool SettingsViewModel::autoCheckOnLaunch() const {
    return updater_ && autoCheckEnabled() && updater_->autoCheckOnLaunch();
}

void SettingsViewModel::setAutoCheckOnLaunch(bool value) {
    if (updater_) updater_->setAutoCheckOnLaunch(value);
}

QString SettingsViewModel::lastCheckText() const {
    // An invalid date stands for "no check yet" and gives an empty text.
    if (!updater_ || !updater_->lastCheckDate().isValid()) return {};
    return QStringLiteral("Última verificação: ") + abbreviatedDateTime(updater_->lastCheckDate());
}

// The gate for the card's getters: they dereference availableUpdate(), so each calls this first
// and returns an empty text when it is false. It also covers the null updater.
bool SettingsViewModel::showsUpdateCard() const { return updater_ && updater_->hasAvailableUpdate(); }

// The card wins: while an update is available, a status message stays out of sight even if it is
// not empty.
bool SettingsViewModel::showsStatusRow() const { return !showsUpdateCard() && !statusText().isEmpty(); }

QString SettingsViewModel::statusText() const { return updater_ ? updater_->statusMessageText() : QString(); }

QString SettingsViewModel::updateHeadline() const {
    if (!showsUpdateCard()) return {};
    return QStringLiteral("Nova versão v%1 disponível!").arg(QString::fromStdString(updater_->availableUpdate()->version));
}

QString SettingsViewModel::updateTitle() const {
    return showsUpdateCard() ? QString::fromStdString(updater_->availableUpdate()->title) : QString();
}

QString SettingsViewModel::updateSizeText() const {
    // The order matters: the size may be read only once showsUpdateCard() has shown that there is
    // an update.
    if (!showsUpdateCard() || updater_->availableUpdate()->assetSizeBytes < 1) return {};
    return byteText(updater_->availableUpdate()->assetSizeBytes);
}

QString SettingsViewModel::releaseNotes() const {
    return showsUpdateCard() ? QString::fromStdString(updater_->availableUpdate()->releaseNotes) : QString();
}

bool SettingsViewModel::isDownloading() const { return updater_ && updater_->isDownloading(); }

double SettingsViewModel::downloadProgress() const { return updater_ ? updater_->downloadProgress() : 0; }

QString SettingsViewModel::downloadText() const {
    // The last "%" has no digit after it, so arg() leaves it as text: a progress of 0.5 reads
    // "Baixando: 50%".
    return QStringLiteral("Baixando: %1%").arg(downloadPercent(downloadProgress()));
}

QString SettingsViewModel::installTitle() const {
    // Hands the live state to the static overload, where the order of the two tests is decided;
    // without an updater both are false and the title is "Atualizar Agora".
    return installTitle(updater_ && updater_->isInstalling(), isDownloading());
}

bool SettingsViewModel::installEnabled() const {
    // The card test also proves that updater_ is not null, so the two calls after it need no check
    // of their own.
    return showsUpdateCard() && !updater_->isDownloading() && !updater_->isInstalling();
}

void SettingsViewModel::checkForUpdates() {
    // Repeats the button's condition, because QML can invoke this whatever the button shows.
    // Passing it also means that updater_ is set.
    if (!checkEnabled()) return;
    (void)updater_->checkForUpdates(false);
}

void SettingsViewModel::installUpdate() {
    // Drops a second press while a download or installation runs; the state may have changed since
    // the button was last drawn.
    if (!installEnabled()) return;
    (void)updater_->downloadAndInstallUpdate();
}

bool SettingsViewModel::hasDownloadsPage() const { return updater_ && !updater_->downloadsPageURL().isEmpty(); }

void SettingsViewModel::openDownloadsPage() {
    Workspace* workspace = Workspace::instance();
    // hasDownloadsPage() covers both a missing updater and an empty address, so no empty address
    // is handed to the workspace.
    if (workspace && hasDownloadsPage()) workspace->openURL(updater_->downloadsPageURL().toString());
}

void SettingsViewModel::openUpdatePage() {
    Workspace* workspace = Workspace::instance();
    if (workspace && showsUpdateCard()) workspace->openURL(QString::fromStdString(updater_->availableUpdate()->htmlURL));
}

}  // namespace tidvane::ui
