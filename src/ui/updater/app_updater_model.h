#pragma once

// What the app updater screen shows of the scanner: the updates the last
// check found, which of them the user ignores, which are being installed, and
// the actions that check, ignore and install. Counts and button states are
// derived here; the screen only lays them out.

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
struct UpdatableApp;
}  // namespace tidvane

namespace tidvane::ui {

// One app with a newer version, as its card shows it.
struct AppUpdateRow {
    QString id{};  // the update's UUID
    QString name{};
    bool isSkipped = false;
    QString sourceText{};    // "Homebrew", "App Store", "Sparkle"
    QString versionsText{};  // "<current> → <latest>", or what a rebuild of the same version says
    QString releaseNotes{};
    // The app's icon for an Image ("image://appicon/..."); empty without a
    // bundle or when the desktop has no icon for it.
    QString iconSource{};
    QString skipTitle{};  // "Ignorar versão" or "Reativar"
    bool updating = false;
    QString updateTitle{};  // "Atualizar" or "Atualizando..."
    bool updateEnabled = false;

    bool operator==(const AppUpdateRow&) const = default;
};

class AppUpdateListModel final : public KeyedListModel<AppUpdateRow> {
public:
    enum Role {
        IdRole = FirstRowRole,
        NameRole,
        IsSkippedRole,
        SourceTextRole,
        VersionsTextRole,
        ReleaseNotesRole,
        IconSourceRole,
        SkipTitleRole,
        UpdatingRole,
        UpdateTitleRole,
        UpdateEnabledRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const AppUpdateRow& row) const override { return row.id; }
    QVariant roleData(const AppUpdateRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class AppUpdaterModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int activeUpdatesCount READ activeUpdatesCount NOTIFY appsChanged)
    // Header: badge, action title and loading.
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY appsChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY scanningChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY scanningChanged)
    // Update-all card.
    Q_PROPERTY(bool showsUpdateAll READ showsUpdateAll NOTIFY appsChanged)
    Q_PROPERTY(QString updateAllTitle READ updateAllTitle NOTIFY appsChanged)
    Q_PROPERTY(QString updateAllButtonText READ updateAllButtonText NOTIFY appsChanged)
    Q_PROPERTY(bool updateAllEnabled READ updateAllEnabled NOTIFY appsChanged)
    // Which of busy, list, "Tudo em dia!", the word that there was nothing
    // to ask (no source at all) and the word that the check failed the main
    // area shows.
    Q_PROPERTY(MainArea mainArea READ mainArea NOTIFY mainAreaChanged)
    // Why the last check failed, in the source's own words; empty when it did not.
    Q_PROPERTY(QString checkFailureText READ checkFailureText NOTIFY checkFailureChanged)
    Q_PROPERTY(QAbstractItemModel* apps READ apps CONSTANT)

public:
    enum MainArea { Busy, List, Empty, NoSources, CheckFailed };
    Q_ENUM(MainArea)

    // Over the app's scanner (appServices()).
    explicit AppUpdaterModel(QObject* parent = nullptr);
    explicit AppUpdaterModel(DiskScannerService* scanner, QObject* parent = nullptr);

    int activeUpdatesCount() const { return activeCount_; }
    QString badgeText() const;
    QString actionTitle() const;
    bool isLoading() const { return scanning_; }
    bool showsUpdateAll() const { return activeCount_ >= 1; }
    QString updateAllTitle() const;
    QString updateAllButtonText() const;
    bool updateAllEnabled() const { return !anyUpdating_; }
    MainArea mainArea() const;
    QString checkFailureText() const { return checkFailure_; }
    QAbstractItemModel* apps() { return &apps_; }
    const AppUpdateListModel& appList() const { return apps_; }

    // The header's action: a new check.
    Q_INVOKABLE void scanForUpdates();
    // The screen was shown: a check only when none is known and none runs.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void installAll();
    Q_INVOKABLE void toggleSkip(const QString& id);
    // Installs the update as the card shows it.
    Q_INVOKABLE void install(const QString& id);

    void classBegin() override {}
    // Lends the engine the app icon provider the cards' images ask.
    void componentComplete() override;

signals:
    void appsChanged();
    void scanningChanged();
    void mainAreaChanged();
    void checkFailureChanged();

private:
    void readApps();
    void readCheckFailure();
    void readApp(int index);
    void readScanning();
    void readCounts();
    AppUpdateRow rowOf(const UpdatableApp& app) const;

    QPointer<DiskScannerService> scanner_;
    AppUpdateListModel apps_;
    int activeCount_ = 0;
    bool anyUpdating_ = false;
    bool scanning_ = false;
    QString checkFailure_{};
    MainArea shownArea_ = Empty;
};

}  // namespace tidvane::ui
