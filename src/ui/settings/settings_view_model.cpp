// The settings window's monitoring and cleanup tabs, and the window's services.
#include "ui/settings/settings_view_model.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

#include "model/cleanup_preferences.h"
#include "services/guardian/storage_guardian.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

// ---- lists ----

QVariant ProtectedFolderListModel::roleData(const ProtectedFolderRow& row, int role) const {
    // A role outside the enum gives an invalid QVariant. A new role needs an entry here and in
    // rowRoleNames(): without the first its value is missing, without the second QML has no name
    // for it.
    switch (role) {
        case PathRole: return row.path;
        case ShownPathRole: return row.shownPath;
        default: return {};
    }
}

QHash<int, QByteArray> ProtectedFolderListModel::rowRoleNames() const {
    // QML delegates refer to these exact strings, so renaming one here means renaming it there.
    return {{PathRole, "path"}, {ShownPathRole, "shownPath"}};
}

QVariant CleanupRecordListModel::roleData(const CleanupRecordRow& row, int role) const {
    switch (role) {
        case IdRole: return row.id;
        case ChannelTitleRole: return row.channelTitle;
        case DetailTextRole: return row.detailText;
        case FreedTextRole: return row.freedText;
        default: return {};
    }
}

QHash<int, QByteArray> CleanupRecordListModel::rowRoleNames() const {
    // The id goes out as "recordId" because "id" is reserved in QML for naming objects.
    return {{IdRole, "recordId"}, {ChannelTitleRole, "channelTitle"}, {DetailTextRole, "detailText"},
            {FreedTextRole, "freedText"}};
}

// ---- the window's services ----

SettingsViewModel::SettingsViewModel(QObject* parent)
    : SettingsViewModel(appServices().scanner.data(), appServices().updater.data(), appServices().guardian.data(),
                        parent) {}

// Any service may be null: the getters then give false, 0 or an empty text and the setters do
// nothing. The services are held in QPointers, so one destroyed later reads as null too.
SettingsViewModel::SettingsViewModel(DiskScannerService* scanner, SelfUpdaterService* updater,
                                     StorageGuardian* guardian, QObject* parent)
    : QObject(parent),
      scanner_(scanner),
      updater_(updater),
      guardian_(guardian),
      protectedFolders_(this),
      historyRecords_(this) {
    connectGuardian();
    connectScannerAndUpdater();
    // The two lists are copies and need a first fill; the other values are read from the services
    // whenever they are asked for. Signals emitted during these calls reach nobody, as no one can
    // have connected to this object yet.
    readProtectedFolders();
    readHistory();
}

void SettingsViewModel::connectGuardian() {
    if (!guardian_) return;
    using G = StorageGuardian;
    // idleDaysChanged belongs here although its picker is on the cleanup tab: both idleDays and
    // the explanation that names the days are announced by monitoringChanged().
    for (auto signal : {&G::autoScanOnLaunchChanged, &G::monitoringEnabledChanged, &G::lowSpaceThresholdGBChanged,
                        &G::notificationsDeniedChanged, &G::autoCleanSafeChanged, &G::autoCleanIdleProjectsChanged,
                        &G::idleDaysChanged, &G::lastAutomaticActionChanged, &G::showDiskInMenuBarChanged}) {
        connect(guardian_, signal, this, &SettingsViewModel::monitoringChanged);
    }
    connect(guardian_, &G::loginItemMessageChanged, this, &SettingsViewModel::loginChanged);
    connect(guardian_, &G::launchAtLoginChanged, this, &SettingsViewModel::loginChanged);
    // The never-clean list has its own slot because its rows must be rebuilt, not just read again.
    connect(guardian_, &G::excludedPathsChanged, this, &SettingsViewModel::readProtectedFolders);
}

// ---- Monitoramento ----

bool SettingsViewModel::autoScanOnLaunch() const { return guardian_ && guardian_->autoScanOnLaunch(); }

// Like the other plain setters, it passes the value on and emits nothing. The guardian's change
// signal refreshes the window, so the control shows what the guardian holds and not what was asked
// for.
void SettingsViewModel::setAutoScanOnLaunch(bool value) {
    if (guardian_) guardian_->setAutoScanOnLaunch(value);
}

bool SettingsViewModel::monitoringEnabled() const { return guardian_ && guardian_->monitoringEnabled(); }

void SettingsViewModel::setMonitoringEnabled(bool value) {
    if (guardian_) guardian_->setMonitoringEnabled(value);
}

QVariantList SettingsViewModel::thresholdOptions() {
    QVariantList options;
    for (const qint64 value : StorageGuardian::thresholdOptions) {
        // The value is cast to int so that the picker can match it with lowSpaceThresholdGB, which
        // is an int as well.
        options << QVariantMap{{QStringLiteral("text"), QStringLiteral("%1 GB").arg(value)},
                               {QStringLiteral("value"), static_cast<int>(value)}};
    }
    return options;
}

int SettingsViewModel::lowSpaceThresholdGB() const {
    if (!guardian_) return 0;
    // Clamped in 64 bits before the cast: a stored 5000000000 reads as 2147483647, where a bare
    // cast would give 705032704. The template argument is spelled out because the value and the
    // limits have different types.
    return static_cast<int>(std::clamp<qint64>(guardian_->lowSpaceThresholdGB(), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

void SettingsViewModel::setLowSpaceThresholdGB(int value) {
    if (guardian_) guardian_->setLowSpaceThresholdGB(value);
}

bool SettingsViewModel::showsNotificationsNotice() const {
    // monitoringEnabled() is false without a guardian, so the dereference after it is reached only
    // with one. A denied permission goes unmentioned while monitoring is off.
    return monitoringEnabled() && guardian_->notificationsDenied();
}

bool SettingsViewModel::autoCleanSafe() const { return guardian_ && guardian_->autoCleanSafe(); }

void SettingsViewModel::setAutoCleanSafe(bool value) {
    if (guardian_) guardian_->setAutoCleanSafe(value);
}

bool SettingsViewModel::autoCleanIdleProjects() const { return guardian_ && guardian_->autoCleanIdleProjects(); }

void SettingsViewModel::setAutoCleanIdleProjects(bool value) {
    if (guardian_) guardian_->setAutoCleanIdleProjects(value);
}

// Takes the days as a parameter so that the text can be built without an instance; the member
// overload passes idleDays(). With 30 it reads "há 30+ dias".
QString SettingsViewModel::idleProjectsExplanation(int idleDays) {
    return QStringLiteral(
               "A limpeza automática também apaga node_modules, builds e dependências de projetos sem alteração "
               "há %1+ dias. As pastas .local de projetos e as pastas que você protegeu nunca entram.")
        .arg(idleDays);
}

QString SettingsViewModel::lastAutomaticActionText() const {
    // Two separate conditions: no guardian, or a guardian whose optional is empty. Both must be
    // ruled out before the dereference below.
    if (!guardian_ || !guardian_->lastAutomaticAction()) return {};
    return QStringLiteral("Última limpeza automática: ") + QString::fromStdString(*guardian_->lastAutomaticAction());
}

bool SettingsViewModel::showDiskInMenuBar() const { return guardian_ && guardian_->showDiskInMenuBar(); }

void SettingsViewModel::setShowDiskInMenuBar(bool value) {
    if (guardian_) guardian_->setShowDiskInMenuBar(value);
}

bool SettingsViewModel::launchAtLogin() const { return guardian_ && guardian_->launchAtLogin(); }

// Unlike the other setters this one always emits. When the guardian announces the change as well,
// loginChanged() goes out twice, which only makes the window read the same state again.
void SettingsViewModel::setLaunchAtLogin(bool value) {
    if (guardian_) guardian_->setLaunchAtLogin(value);
    // The guardian announces nothing when it refuses (not installed): the
    // switch still goes back to what the system holds.
    emit loginChanged();
}

QString SettingsViewModel::loginItemMessage() const {
    // An empty optional and a missing guardian look the same to the window: an empty text, which
    // hides the message.
    if (!guardian_ || !guardian_->loginItemMessage()) return {};
    return QString::fromStdString(*guardian_->loginItemMessage());
}

// ---- Limpeza ----

QVariantList SettingsViewModel::idleDayOptions() {
    QVariantList options;
    for (const int value : CleanupPreferences::idleDayOptions) {
        options << QVariantMap{{QStringLiteral("text"), QStringLiteral("%1 dias").arg(value)},
                               {QStringLiteral("value"), value}};
    }
    return options;
}

// 0 stands for "no guardian"; idleProjectsExplanation() would then name 0 days.
int SettingsViewModel::idleDays() const { return guardian_ ? guardian_->idleDays() : 0; }

void SettingsViewModel::setIdleDays(int value) {
    if (guardian_) guardian_->setIdleDays(value);
}

// Rebuilds the whole list from the guardian and leaves it to the keyed model to work out which
// rows differ.
void SettingsViewModel::readProtectedFolders() {
    std::vector<ProtectedFolderRow> rows;
    if (guardian_) {
        for (const std::string& stored : guardian_->excludedPaths()) {
            // The stored text is kept unchanged as the key and is what unprotect() receives; the
            // shortened form is for display alone.
            const QString path = QString::fromStdString(stored);
            // Only a leading home folder becomes "~": the same text inside a
            // path elsewhere ("/mnt/backup/home/al") is part of that path.
            rows.push_back({.path = path, .shownPath = homeRelativePath(path)});
        }
    }
    // Must be read before the update, because it counts the rows of the model that the update
    // replaces.
    const bool wasEmpty = showsNoProtectedFolders();
    protectedFolders_.update(std::move(rows));
    // Signals only a change between empty and not empty: going from 0 to 1 folders emits, from 1
    // to 2 does not. The rows themselves are announced by the model.
    if (wasEmpty != showsNoProtectedFolders()) emit protectedFoldersChanged();
}

void SettingsViewModel::chooseProtectedFolders() {
    Workspace* workspace = Workspace::instance();
    if (!workspace || !guardian_) return;
    // The callback may run after this object is gone, so it captures a guarded pointer and not a
    // bare this.
    const QPointer<SettingsViewModel> self(this);
    workspace->chooseFolders(QStringLiteral("Proteger"),
                             QStringLiteral("Nada dentro das pastas escolhidas será sugerido ou apagado pelo Tidvane."),
                             true, [self](QStringList paths) {
                                 // Both are checked again when the answer arrives, since either
                                 // may have been destroyed while the chooser was open.
                                 if (!self || !self->guardian_) return;
                                 // No row is added here: the guardian's excludedPathsChanged leads
                                 // to readProtectedFolders(), which keeps the list equal to what
                                 // the guardian really stored.
                                 for (const QString& path : paths) self->guardian_->protect(path.toStdString());
                             });
}

// Expects the path as stored, not the one shown with "~". The row goes away when the guardian
// announces its changed list.
void SettingsViewModel::unprotect(const QString& path) {
    if (guardian_) guardian_->unprotect(path.toStdString());
}

}  // namespace tidvane::ui
