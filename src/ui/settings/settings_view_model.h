#pragma once

// The settings window's rules, over the guardian, the scanner and the
// self-updater: what each tab shows, which controls are disabled or hidden,
// the picker entries, the login switch, the never-clean folders, the cleanup
// history and the update card. The window holds no settings of its own:
// every write goes to its service at once, and every value is read back from
// the services on their change signals.
//
// Files: settings_view_model.cpp (monitoring and cleanup tabs),
// settings_updates.cpp (general, history and updates tabs). Main thread only.

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/settings/settings_lists.h"

namespace tidvane {
class DiskScannerService;
class StorageGuardian;
class SelfUpdaterService;
}  // namespace tidvane

namespace tidvane::ui {

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // ---- Monitoramento ----
    Q_PROPERTY(bool autoScanOnLaunch READ autoScanOnLaunch WRITE setAutoScanOnLaunch NOTIFY monitoringChanged)
    Q_PROPERTY(bool monitoringEnabled READ monitoringEnabled WRITE setMonitoringEnabled NOTIFY monitoringChanged)
    // Each entry {text: "<n> GB", value: n}, in the guardian's order.
    Q_PROPERTY(QVariantList thresholdOptions READ thresholdOptions CONSTANT)
    // The stored threshold; one outside the options marks no entry.
    // (An int, as the entries' values are: a picker matches values of one type
    // only. A stored value beyond an int reads as the largest int.)
    Q_PROPERTY(int lowSpaceThresholdGB READ lowSpaceThresholdGB WRITE setLowSpaceThresholdGB NOTIFY
                   monitoringChanged)
    Q_PROPERTY(bool thresholdEnabled READ thresholdEnabled NOTIFY monitoringChanged)
    Q_PROPERTY(bool showsNotificationsNotice READ showsNotificationsNotice NOTIFY monitoringChanged)
    Q_PROPERTY(bool autoCleanSafe READ autoCleanSafe WRITE setAutoCleanSafe NOTIFY monitoringChanged)
    Q_PROPERTY(bool autoCleanSafeEnabled READ autoCleanSafeEnabled NOTIFY monitoringChanged)
    Q_PROPERTY(bool autoCleanIdleProjects READ autoCleanIdleProjects WRITE setAutoCleanIdleProjects NOTIFY
                   monitoringChanged)
    Q_PROPERTY(bool autoCleanIdleProjectsEnabled READ autoCleanIdleProjectsEnabled NOTIFY monitoringChanged)
    Q_PROPERTY(QString idleProjectsExplanation READ idleProjectsExplanation NOTIFY monitoringChanged)
    // "Última limpeza automática: <text>"; empty: the line is hidden.
    Q_PROPERTY(QString lastAutomaticActionText READ lastAutomaticActionText NOTIFY monitoringChanged)
    Q_PROPERTY(bool showDiskInMenuBar READ showDiskInMenuBar WRITE setShowDiskInMenuBar NOTIFY monitoringChanged)
    // Read afresh from the guardian; a write asks the guardian and then reads
    // the real state again, whatever the write's outcome.
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY loginChanged)
    // Empty: the message is hidden.
    Q_PROPERTY(QString loginItemMessage READ loginItemMessage NOTIFY loginChanged)

    // ---- Limpeza ----
    // Each entry {text: "<n> dias", value: n}.
    Q_PROPERTY(QVariantList idleDayOptions READ idleDayOptions CONSTANT)
    Q_PROPERTY(int idleDays READ idleDays WRITE setIdleDays NOTIFY monitoringChanged)
    Q_PROPERTY(QAbstractItemModel* protectedFolders READ protectedFolders CONSTANT)
    Q_PROPERTY(bool showsNoProtectedFolders READ showsNoProtectedFolders NOTIFY protectedFoldersChanged)

    // ---- Geral & Segurança ----
    Q_PROPERTY(bool trashWatcherEnabled READ trashWatcherEnabled WRITE setTrashWatcherEnabled NOTIFY
                   generalChanged)
    // "Tidvane v<version> (Build <build>)".
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

    // ---- Histórico ----
    Q_PROPERTY(QString lifetimeFreedText READ lifetimeFreedText NOTIFY historyChanged)
    Q_PROPERTY(QString recordCountText READ recordCountText NOTIFY historyChanged)
    Q_PROPERTY(QAbstractItemModel* historyRecords READ historyRecords CONSTANT)
    Q_PROPERTY(bool showsNoHistory READ showsNoHistory NOTIFY historyChanged)

    // ---- Atualizações ----
    // "Versão instalada: v<version> (Build <build>)".
    Q_PROPERTY(QString installedVersionText READ installedVersionText CONSTANT)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY updatesChanged)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY updatesChanged)
    // A build without the maker's update key cannot check: both controls are
    // off and this line says why; empty otherwise.
    Q_PROPERTY(QString updatesOffReason READ updatesOffReason CONSTANT)
    Q_PROPERTY(bool autoCheckEnabled READ autoCheckEnabled CONSTANT)
    // Whether the build has an update server whose downloads page can be opened.
    Q_PROPERTY(bool hasDownloadsPage READ hasDownloadsPage CONSTANT)
    // Unticked while checks cannot run, whatever is stored.
    Q_PROPERTY(bool autoCheckOnLaunch READ autoCheckOnLaunch WRITE setAutoCheckOnLaunch NOTIFY updatesChanged)
    // "Última verificação: <date>"; empty before the first check.
    Q_PROPERTY(QString lastCheckText READ lastCheckText NOTIFY updatesChanged)
    // The update card and the status row: at most one shows.
    Q_PROPERTY(bool showsUpdateCard READ showsUpdateCard NOTIFY updatesChanged)
    Q_PROPERTY(bool showsStatusRow READ showsStatusRow NOTIFY updatesChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY updatesChanged)
    // The card: "Nova versão v<version> disponível!", the update's title, its
    // size (empty below 1 byte) and its notes (empty: no notes box).
    Q_PROPERTY(QString updateHeadline READ updateHeadline NOTIFY updatesChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updatesChanged)
    Q_PROPERTY(QString updateSizeText READ updateSizeText NOTIFY updatesChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY updatesChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY updatesChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY updatesChanged)
    // "Baixando: <percent>%".
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY updatesChanged)
    Q_PROPERTY(QString installTitle READ installTitle NOTIFY updatesChanged)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY updatesChanged)

public:
    // Over the app's services (appServices()).
    explicit SettingsViewModel(QObject* parent = nullptr);
    SettingsViewModel(DiskScannerService* scanner, SelfUpdaterService* updater, StorageGuardian* guardian,
                      QObject* parent = nullptr);

    // The percentage of a download's progress, the fraction dropped: 0.999 is 99.
    static int downloadPercent(double progress);
    // The install button's title: installing wins over downloading.
    static QString installTitle(bool installing, bool downloading);
    // The explanation of "Incluir builds de projetos parados", naming the idle days.
    static QString idleProjectsExplanation(int idleDays);

    // ---- Monitoramento ----
    bool autoScanOnLaunch() const;
    void setAutoScanOnLaunch(bool value);
    bool monitoringEnabled() const;
    void setMonitoringEnabled(bool value);
    static QVariantList thresholdOptions();
    int lowSpaceThresholdGB() const;
    void setLowSpaceThresholdGB(int value);
    bool thresholdEnabled() const { return monitoringEnabled(); }
    bool showsNotificationsNotice() const;
    bool autoCleanSafe() const;
    void setAutoCleanSafe(bool value);
    bool autoCleanSafeEnabled() const { return monitoringEnabled(); }
    bool autoCleanIdleProjects() const;
    void setAutoCleanIdleProjects(bool value);
    bool autoCleanIdleProjectsEnabled() const { return monitoringEnabled() && autoCleanSafe(); }
    QString idleProjectsExplanation() const { return idleProjectsExplanation(idleDays()); }
    QString lastAutomaticActionText() const;
    bool showDiskInMenuBar() const;
    void setShowDiskInMenuBar(bool value);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);
    QString loginItemMessage() const;

    // ---- Limpeza ----
    static QVariantList idleDayOptions();
    int idleDays() const;
    void setIdleDays(int value);
    QAbstractItemModel* protectedFolders() { return &protectedFolders_; }
    const ProtectedFolderListModel& protectedFolderList() const { return protectedFolders_; }
    bool showsNoProtectedFolders() const { return protectedFolders_.count() == 0; }
    // "Adicionar…": the folder chooser, several folders at once; each chosen
    // folder is protected in the chooser's order. Cancelling changes nothing.
    Q_INVOKABLE void chooseProtectedFolders();
    // "Deixar de proteger" of a row: its stored path.
    Q_INVOKABLE void unprotect(const QString& path);

    // ---- Geral & Segurança ----
    bool trashWatcherEnabled() const;
    void setTrashWatcherEnabled(bool value);
    QString versionLine() const;

    // ---- Histórico ----
    QString lifetimeFreedText() const;
    QString recordCountText() const;
    QAbstractItemModel* historyRecords() { return &historyRecords_; }
    const CleanupRecordListModel& historyRecordList() const { return historyRecords_; }
    bool showsNoHistory() const { return historyRecords_.count() == 0; }

    // ---- Atualizações ----
    QString installedVersionText() const;
    bool isChecking() const;
    bool checkEnabled() const;
    QString updatesOffReason() const;
    bool autoCheckEnabled() const { return updatesOffReason().isEmpty(); }
    bool autoCheckOnLaunch() const;
    void setAutoCheckOnLaunch(bool value);
    QString lastCheckText() const;
    bool showsUpdateCard() const;
    bool showsStatusRow() const;
    QString statusText() const;
    QString updateHeadline() const;
    QString updateTitle() const;
    QString updateSizeText() const;
    QString releaseNotes() const;
    bool isDownloading() const;
    double downloadProgress() const;
    QString downloadText() const;
    QString installTitle() const;
    bool installEnabled() const;
    // "Buscar Atualizações": a check that speaks; starts it and returns.
    Q_INVOKABLE void checkForUpdates();
    // "Atualizar Agora": starts the download and installation and returns.
    Q_INVOKABLE void installUpdate();
    bool hasDownloadsPage() const;
    // "Página de downloads": the update server's downloads page; nothing
    // without a server.
    Q_INVOKABLE void openDownloadsPage();
    // "Ver página de downloads": the available update's page.
    Q_INVOKABLE void openUpdatePage();

signals:
    void monitoringChanged();
    void loginChanged();
    void protectedFoldersChanged();
    void generalChanged();
    void historyChanged();
    void updatesChanged();

private:
    void connectGuardian();
    void connectScannerAndUpdater();
    void readProtectedFolders();
    void readHistory();

    QPointer<DiskScannerService> scanner_;
    QPointer<SelfUpdaterService> updater_;
    QPointer<StorageGuardian> guardian_;
    ProtectedFolderListModel protectedFolders_;
    CleanupRecordListModel historyRecords_;
};

}  // namespace tidvane::ui
