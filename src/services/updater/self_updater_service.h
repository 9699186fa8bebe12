#pragma once

// The app's one self-update service: its settings, the update check against
// the signed manifest on the update server, and the download and
// installation of a verified package. Lives on the main thread; every
// property below is written there only, and its signal is emitted only when
// the value really changed.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/user_defaults.h"
#include "update/app_identity.h"
#include "update/app_update_info.h"
#include "update/update_trust.h"

class QNetworkAccessManager;

namespace tidvane {

class SelfUpdaterService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool hasAvailableUpdate READ hasAvailableUpdate NOTIFY availableUpdateChanged)
    Q_PROPERTY(QDateTime lastCheckDate READ lastCheckDate NOTIFY lastCheckDateChanged)
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
    Q_PROPERTY(bool autoCheckOnLaunch READ autoCheckOnLaunch WRITE setAutoCheckOnLaunch NOTIFY
                   autoCheckOnLaunchChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString currentBuild READ currentBuild CONSTANT)

public:
    // What the service reaches outside itself. Tests replace each part.
    struct Seams {
        // The HTTP client; nothing: one owned by the service.
        QNetworkAccessManager* network = nullptr;
        // Nothing: UserDefaults::standard().
        std::shared_ptr<platform::UserDefaults> defaults;
        UpdateTrust trust = UpdateTrust::tidvane();
        AppIdentity identity = AppIdentity::running();
        std::vector<std::string> platforms = UpdateTrust::acceptedPlatforms();
        // Opens an address in the desktop's browser and tells whether it
        // could; nothing: the desktop's opener (xdg-open).
        std::function<bool(const QUrl&)> openUrl;
        // Ends the app once the install script runs; nothing: QCoreApplication::quit.
        std::function<void()> quit;
        // The running program (resolved) and the user's home folder, which
        // decide the install prefix an update replaces; empty: this process's
        // own and platform::homeDirectory().
        std::string executablePath;
        std::string homeFolder;
        // The private folder the download is kept in until it is installed;
        // empty: platform::privateTemporaryRoot().
        std::string temporaryRoot;
        // How long the install script waits for this process to end.
        int installWaitSeconds = 60;
        // Time limits of the requests: how long each may go without
        // receiving anything, and how long it may take in all, so that a
        // server that drips its answer cannot hold a check or a download.
        int manifestIdleMilliseconds = 8'000;
        int manifestTotalMilliseconds = 30'000;
        int downloadIdleMilliseconds = 60'000;
        int downloadTotalMilliseconds = 30 * 60'000;
    };

    explicit SelfUpdaterService(QObject* parent = nullptr);
    SelfUpdaterService(Seams seams, QObject* parent);
    ~SelfUpdaterService() override;

    bool isChecking() const { return isChecking_; }
    bool isDownloading() const { return isDownloading_; }
    bool isInstalling() const { return isInstalling_; }
    double downloadProgress() const { return downloadProgress_; }
    const std::optional<AppUpdateInfo>& availableUpdate() const { return availableUpdate_; }
    bool hasAvailableUpdate() const { return availableUpdate_.has_value(); }
    // Invalid until a check has sent its request (in this or an earlier launch).
    QDateTime lastCheckDate() const { return lastCheckDate_; }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    QString statusMessageText() const { return statusMessage_.value_or(QString()); }
    bool autoCheckOnLaunch() const { return autoCheckOnLaunch_; }
    // Stores the value as the launch setting every time, changed or not.
    void setAutoCheckOnLaunch(bool value);

    QString currentVersion() const;  // the running app's version, "1.0.0" when it has none
    QString currentBuild() const;    // its build, "1" when it has none
    const UpdateTrust& trust() const { return trust_; }
    QUrl downloadsPageURL() const;

    // Asks the update server for the manifest and publishes what it offers.
    // Never throws; every outcome is a published property. `silent` only
    // keeps the status line quiet when nothing needs the user's attention.
    // Returns at once while a check runs.
    QCoro::Task<> checkForUpdates(bool silent);
    // Opens the downloads page of the update server.
    Q_INVOKABLE void openDownloadsPage();

    // Downloads the package of the available update, verifies it against its
    // signed record, unpacks and checks the new bundle, starts the install
    // script and quits the app. Never throws; every outcome is a published
    // property (and, after a failed download or installation, the downloads
    // page opened). The screens offer it only while nothing downloads or
    // installs.
    QCoro::Task<> downloadAndInstallUpdate();

signals:
    void isCheckingChanged();
    void isDownloadingChanged();
    void isInstallingChanged();
    void downloadProgressChanged();
    void availableUpdateChanged();
    void lastCheckDateChanged();
    void statusMessageChanged();
    void autoCheckOnLaunchChanged();

public:
    // The check's and the download's states, the offered update and the status
    // line, which the service sets itself; public so that tests and
    // screenshots of the screens reach them.
    void setDownloading(bool value);
    void setInstalling(bool value);
    void setDownloadProgress(double value);
    void setAvailableUpdate(std::optional<AppUpdateInfo> value);
    void setChecking(bool value);
    void setStatusMessage(std::optional<QString> value);

private:
    void recordCheckDate();
    // Whether the page could be opened.
    bool open(const QUrl& url);
    // The sentence that follows a refusal: the page was opened, or where to find it.
    QString openDownloadsPageAfterRefusal(const std::string& pageURL);

    // How an installation that did not fail ended.
    enum class InstallOutcome { scriptStarted, noBundle, replacedWithoutRestart };
    // Downloads the asset into a fresh private folder; returns the package's
    // path or throws UpdateError.
    QCoro::Task<std::string> downloadPackage(const std::string& workFolder,
                                             const UpdateManifest::Asset& asset, const QUrl& url);
    QCoro::Task<InstallOutcome> performAppInstallation(const std::string& target,
                                                       const std::string& workFolder,
                                                       const std::string& package,
                                                       const UpdateManifest::Asset& asset,
                                                       const std::string& version);
    // Both flags off, the error on the status line, the downloads page opened.
    void failInstallation(const QString& description, const std::string& pageURL);

    Seams seams_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    const UpdateTrust trust_;
    QPointer<QNetworkAccessManager> network_;

    bool isChecking_ = false;
    bool isDownloading_ = false;
    bool isInstalling_ = false;
    double downloadProgress_ = 0;
    std::optional<AppUpdateInfo> availableUpdate_;
    QDateTime lastCheckDate_;
    std::optional<QString> statusMessage_;
    bool autoCheckOnLaunch_ = true;

    // Runs verification and unpacking off the main thread.
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace tidvane
