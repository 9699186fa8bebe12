#pragma once

// What the uninstaller screen shows and does, over the scanner service and
// the workspace: the installed apps a search keeps in the chosen order, the
// app in the detail pane with its Library files and why it cannot be
// uninstalled here, the Trash watcher's alerts, the header and the coverage
// issues, and the actions: a new app scan, a dropped bundle, the uninstall
// and remains reviews, revealing a file and asking a running app to quit.
// Nothing is removed here; every removal is a review of the scanner's.
//
// The running applications are read from the workspace once per refresh
// (a change of the scanner's app state or of the screen's own state), not
// watched: an app that quits shows as quit at the next refresh.
//
// Main thread only. The search, order and selection live as long as the
// screen; each property signals only when its own value changed.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <optional>
#include <set>
#include <string>

#include <QCoroTask>

#include "platform/uuid.h"
#include "ui/uninstaller/uninstaller_lists.h"
#include "ui/uninstaller/uninstaller_rules.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class Workspace;

class UninstallerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* apps READ apps CONSTANT)
    Q_PROPERTY(QAbstractItemModel* relatedFiles READ relatedFiles CONSTANT)
    Q_PROPERTY(QAbstractItemModel* alerts READ alerts CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    // The order, by AppSortOption's position (0 = "Tamanho").
    Q_PROPERTY(int sortOption READ sortOption WRITE setSortOption NOTIFY viewChanged)
    // [{text, value}] in segment order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)
    // The app the user chose (by a row or a drop); empty when none.
    Q_PROPERTY(QString selectedAppId READ selectedAppId NOTIFY viewChanged)
    // Each app's size issues, then its files', in list order, repeats kept.
    Q_PROPERTY(QStringList issues READ issues NOTIFY headerChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY headerChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY headerChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY headerChanged)
    // Under an empty list, once a scan found no app: what is never listed
    // here, and why; empty otherwise.
    Q_PROPERTY(QString noAppsText READ noAppsText NOTIFY headerChanged)

    // ---- the detail pane, for the active app ----
    Q_PROPERTY(bool hasActiveApp READ hasActiveApp NOTIFY activeAppChanged)
    Q_PROPERTY(QString activeAppId READ activeAppId NOTIFY activeAppChanged)
    Q_PROPERTY(QString activeName READ activeName NOTIFY activeAppChanged)
    Q_PROPERTY(bool activeFromAppStore READ activeFromAppStore NOTIFY activeAppChanged)
    // "<bundle identifier> · Versão <version>"
    Q_PROPERTY(QString identifierLine READ identifierLine NOTIFY activeAppChanged)
    // "App: <size>" and "Arquivos relacionados: <size>"
    Q_PROPERTY(QString appSizeLabel READ appSizeLabel NOTIFY activeAppChanged)
    Q_PROPERTY(QString relatedSizeLabel READ relatedSizeLabel NOTIFY activeAppChanged)
    Q_PROPERTY(QString bundlePath READ bundlePath NOTIFY activeAppChanged)
    Q_PROPERTY(QString bundleDisplayPath READ bundleDisplayPath NOTIFY activeAppChanged)
    Q_PROPERTY(QString bundleSizeText READ bundleSizeText NOTIFY activeAppChanged)
    Q_PROPERTY(bool hasRelatedFiles READ hasRelatedFiles NOTIFY activeAppChanged)
    // Why the active app cannot be uninstalled here; empty when it can.
    Q_PROPERTY(QString blockerText READ blockerText NOTIFY activeAppChanged)
    Q_PROPERTY(bool canUninstall READ canUninstall NOTIFY activeAppChanged)
    // "Revisar desinstalação (<bundle and every file>)"
    Q_PROPERTY(QString uninstallTitle READ uninstallTitle NOTIFY activeAppChanged)
    // The app is running (and neither Apple's nor this one): "Encerrar <name>".
    Q_PROPERTY(bool canQuit READ canQuit NOTIFY activeAppChanged)
    Q_PROPERTY(QString quitTitle READ quitTitle NOTIFY activeAppChanged)

    // ---- the question before a running app is told to quit ----
    Q_PROPERTY(bool quitConfirmationShown READ quitConfirmationShown NOTIFY quitConfirmationChanged)
    Q_PROPERTY(QString quitConfirmationAppName READ quitConfirmationAppName NOTIFY quitConfirmationChanged)

public:
    enum class Content { Loading, ListAndDetail };
    Q_ENUM(Content)
    Q_PROPERTY(Content content READ content NOTIFY headerChanged)

    // Over the app's scanner (appServices()) and workspace (Workspace::instance()).
    explicit UninstallerModel(QObject* parent = nullptr);
    // Over these; without a scanner it shows nothing and does nothing.
    UninstallerModel(DiskScannerService* scanner, Workspace* workspace, QObject* parent = nullptr);

    QAbstractItemModel* apps() { return &apps_; }
    QAbstractItemModel* relatedFiles() { return &files_; }
    QAbstractItemModel* alerts() { return &alerts_; }
    const InstalledAppList& appList() const { return apps_; }
    const RelatedFileList& fileList() const { return files_; }
    const TrashedAppAlertList& alertList() const { return alerts_; }

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    int sortOption() const { return static_cast<int>(sort_); }
    void setSortOption(int option);
    QVariantList sortOptions() const;
    QString selectedAppId() const;

    QStringList issues() const { return header_.issues; }
    QString badgeText() const { return header_.badge; }
    QString actionTitle() const { return header_.actionTitle; }
    bool isScanning() const { return header_.scanning; }
    QString noAppsText() const { return header_.noAppsText; }
    Content content() const { return header_.scanning ? Content::Loading : Content::ListAndDetail; }

    bool hasActiveApp() const { return !active_.id.isEmpty(); }
    QString activeAppId() const { return active_.id; }
    QString activeName() const { return active_.name; }
    bool activeFromAppStore() const { return active_.fromAppStore; }
    QString identifierLine() const { return active_.identifierLine; }
    QString appSizeLabel() const { return active_.appSizeLabel; }
    QString relatedSizeLabel() const { return active_.relatedSizeLabel; }
    QString bundlePath() const { return active_.bundlePath; }
    QString bundleDisplayPath() const { return active_.bundleDisplayPath; }
    QString bundleSizeText() const { return active_.bundleSizeText; }
    bool hasRelatedFiles() const { return active_.hasRelatedFiles; }
    QString blockerText() const { return active_.blockerText; }
    bool canUninstall() const { return hasActiveApp() && active_.blockerText.isEmpty(); }
    QString uninstallTitle() const { return active_.uninstallTitle; }
    bool canQuit() const { return active_.canQuit; }
    QString quitTitle() const { return active_.quitTitle; }

    bool quitConfirmationShown() const { return quitCandidate_.has_value(); }
    QString quitConfirmationAppName() const { return quitCandidateName_; }

    // The screen was shown: scans when no app is listed and no scan runs.
    Q_INVOKABLE void appeared();
    // "Atualizar Lista": a new app scan (none while one runs).
    Q_INVOKABLE void rescan();
    // A row was clicked: that app goes to the detail pane. Also reads the
    // running applications again, as every change of the screen does.
    Q_INVOKABLE void select(const QString& appId);
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }
    // Items dropped on the screen: false (refused) for none; otherwise only
    // the first is handed to the scanner, and the app it names is selected
    // once the scanner has inspected it. A first item that is no local file
    // is ignored.
    Q_INVOKABLE bool drop(const QList<QUrl>& urls);
    // "Revisar desinstalação": asks the scanner for the review of the active
    // app; nothing while the app cannot be uninstalled here.
    Q_INVOKABLE void uninstall();
    // "Limpar Restos": asks the scanner for the review of that alert's files.
    Q_INVOKABLE void cleanAlert(const QString& alertId);
    // Shows the bundle or one of the active app's files in the file manager;
    // any other path is refused.
    Q_INVOKABLE void revealFile(const QString& path);
    // "Encerrar <name>": asks first. Only the confirmation sends the quit
    // request, to the app that was shown when the question was asked.
    Q_INVOKABLE void askToQuit();
    Q_INVOKABLE void confirmQuit();
    Q_INVOKABLE void cancelQuit();

    // The running task of the last drop, for tests; done when none runs.
    bool isInspectingDrop() const { return dropsInFlight_ > 0; }

signals:
    void viewChanged();
    void headerChanged();
    void activeAppChanged();
    void quitConfirmationChanged();

private:
    struct Header {
        QStringList issues;
        QString badge;
        QString actionTitle;
        bool scanning = false;
        QString noAppsText;
        bool operator==(const Header&) const = default;
    };
    struct Active {
        QString id;
        QString name;
        bool fromAppStore = false;
        QString identifierLine;
        QString appSizeLabel;
        QString relatedSizeLabel;
        QString bundlePath;
        QString bundleDisplayPath;
        QString bundleSizeText;
        bool hasRelatedFiles = false;
        QString blockerText;
        QString uninstallTitle;
        bool canQuit = false;
        QString quitTitle;
        bool operator==(const Active&) const = default;
    };

    Workspace* workspace() const;
    std::set<std::string> runningIdentifiers() const;
    void refresh();
    void readAlerts();
    static QCoro::Task<> inspectDrop(QPointer<UninstallerModel> model, QPointer<DiskScannerService> scanner,
                                     std::string path);
    void dropInspected(const std::optional<platform::Uuid>& id);

    QPointer<DiskScannerService> scanner_;
    QPointer<Workspace> workspace_;
    InstalledAppList apps_;
    RelatedFileList files_;
    TrashedAppAlertList alerts_;
    QString searchText_;
    AppSortOption sort_ = AppSortOption::size;
    std::optional<platform::Uuid> selected_;
    Header header_;
    Active active_;
    std::optional<platform::Uuid> quitCandidate_;
    QString quitCandidateName_;
    int dropsInFlight_ = 0;
};

}  // namespace tidvane::ui
