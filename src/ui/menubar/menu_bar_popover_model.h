#pragma once

// The tray popover's rules: the monitoring badge, the update row, the disk
// card with its status line, the main button's title and its three actions,
// the analyse and open buttons, the three reading tiles, the first four
// memory users and the confirmation before one of them is told to quit.
// QML lays these out and binds; everything is read from the four services
// and every action calls one of them or asks for the main window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

#include "model/sorvik_channel.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
class SystemMonitorService;
class StorageGuardian;
class SelfUpdaterService;
}  // namespace tidvane

namespace tidvane::ui {

class Navigation;

// One of the apps using the most memory, as its row shows it.
struct MemoryUserRow {
    int pid = 0;
    QString name{};
    QString memoryText{};  // 1024-based: "1,2 GB"
    QString iconSource{};  // empty: the row draws "app.fill"
    QString quitToolTip{};  // "Encerrar <name>"

    bool operator==(const MemoryUserRow&) const = default;
};

class MemoryUserListModel final : public KeyedListModel<MemoryUserRow> {
public:
    enum Role { PidRole = FirstRowRole, NameRole, MemoryTextRole, IconSourceRole, QuitToolTipRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const MemoryUserRow& row) const override { return QString::number(row.pid); }
    QVariant roleData(const MemoryUserRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class MenuBarPopoverModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
    Q_PROPERTY(QString monitoringText READ monitoringText NOTIFY changed)

    Q_PROPERTY(bool showsUpdate READ showsUpdate NOTIFY changed)
    Q_PROPERTY(QString updateText READ updateText NOTIFY changed)
    Q_PROPERTY(bool canInstallUpdate READ canInstallUpdate NOTIFY changed)

    Q_PROPERTY(bool isLow READ isLow NOTIFY changed)
    Q_PROPERTY(QString freeText READ freeText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(double usedPercent READ usedPercent NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusBusy READ statusBusy NOTIFY changed)
    Q_PROPERTY(QString lastAutomaticAction READ lastAutomaticAction NOTIFY changed)

    Q_PROPERTY(QString mainButtonTitle READ mainButtonTitle NOTIFY changed)
    Q_PROPERTY(bool canAnalyze READ canAnalyze NOTIFY changed)

    Q_PROPERTY(QString cpuText READ cpuText NOTIFY changed)
    Q_PROPERTY(QString memoryText READ memoryText NOTIFY changed)
    Q_PROPERTY(QString thirdTileTitle READ thirdTileTitle NOTIFY changed)
    Q_PROPERTY(QString thirdTileSymbol READ thirdTileSymbol NOTIFY changed)
    Q_PROPERTY(QString thirdTileText READ thirdTileText NOTIFY changed)

    Q_PROPERTY(QAbstractItemModel* memoryUsers READ memoryUserModel CONSTANT)

    Q_PROPERTY(bool showsQuitConfirmation READ showsQuitConfirmation NOTIFY quitConfirmationChanged)
    Q_PROPERTY(QString quitAppName READ quitAppName NOTIFY quitConfirmationChanged)
    Q_PROPERTY(QString quitNotice READ quitNotice NOTIFY quitConfirmationChanged)

    Q_PROPERTY(bool settingsAvailable READ settingsAvailable CONSTANT)

public:
    // Over the app's services (appServices()) and the app's Navigation.
    explicit MenuBarPopoverModel(QObject* parent = nullptr);
    struct Services {
        DiskScannerService* scanner = nullptr;
        SystemMonitorService* monitor = nullptr;
        StorageGuardian* guardian = nullptr;
        SelfUpdaterService* updater = nullptr;
        Navigation* navigation = nullptr;
    };
    explicit MenuBarPopoverModel(Services services, QObject* parent = nullptr);

    bool monitoring() const;
    QString monitoringText() const;

    bool showsUpdate() const;
    QString updateText() const;
    bool canInstallUpdate() const;

    bool isLow() const;
    QString freeText() const;
    QString totalText() const;
    double usedPercent() const;
    QString statusText() const;
    // The status line shows a spinner (an analysis or a cleanup runs).
    bool statusBusy() const;
    QString lastAutomaticAction() const;

    // Measured bytes of the plan's safe, idle and unused findings, and of its choose findings.
    std::int64_t readyBytes() const { return readyBytes_; }
    std::int64_t choiceBytes() const { return choiceBytes_; }
    bool hasRecommendation() const { return hasRecommendation_; }

    QString mainButtonTitle() const;
    // The main and the analyse buttons are on: no analysis or cleanup runs.
    bool canAnalyze() const;

    QString cpuText() const;
    QString memoryText() const;
    QString thirdTileTitle() const;
    QString thirdTileSymbol() const;
    QString thirdTileText() const;

    MemoryUserListModel& memoryUsers() { return memoryUsers_; }
    QAbstractItemModel* memoryUserModel() { return &memoryUsers_; }

    bool showsQuitConfirmation() const { return pendingQuit_.has_value(); }
    QString quitAppName() const { return pendingQuit_ ? pendingQuit_->name : QString(); }
    // "<name> já foi encerrado." when the app asked about had ended by the
    // confirmation (nothing was sent); empty otherwise.
    QString quitNotice() const { return quitNotice_; }

    static bool settingsAvailable();

    // The popover came on screen: the monitor samples the network and the
    // memory users at once and on every tick while it stays.
    Q_INVOKABLE void shown();
    // It went away: the heavy readings stop, and an unanswered question to
    // quit an app is dropped with it.
    Q_INVOKABLE void hidden();

    // The main button: the window comes forward on the overview, then an
    // analysis, the recommended review or the developer screen.
    Q_INVOKABLE void performMainAction();
    // "Analisar": a fresh analysis, then a quiet listing of the Trash; the
    // window stays where it is. The task ends when both have.
    QCoro::Task<> analyzeAgain();
    Q_INVOKABLE void analyze() { (void)analyzeAgain(); }
    // "Abrir": the main window as it is, on its current section.
    Q_INVOKABLE void openWindow() { showWindow(std::nullopt); }
    Q_INVOKABLE void installUpdate();

    // "Encerrar" asks first (a SIGTERM loses what the app did not save);
    // only the confirmation tells the monitor to quit the app.
    Q_INVOKABLE void askToQuit(int pid);
    Q_INVOKABLE void confirmQuit();
    Q_INVOKABLE void cancelQuit();

    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quitTidvane() { emit applicationQuitRequested(); }

    // The icon provider joins the engine before any row's Image asks it:
    // images load when they complete, which may be before this model does.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void changed();
    void quitConfirmationChanged();
    // The main window must come forward (shown, raised and activated).
    void windowRequested();
    void settingsRequested();
    void applicationQuitRequested();

private:
    // With a section, the window shows it.
    void showWindow(std::optional<SorvikChannel> section);
    void readPlan();
    void readMemoryUsers();

    QPointer<DiskScannerService> scanner_;
    QPointer<SystemMonitorService> monitor_;
    QPointer<StorageGuardian> guardian_;
    QPointer<SelfUpdaterService> updater_;
    QPointer<Navigation> navigation_;
    MemoryUserListModel memoryUsers_;

    std::int64_t readyBytes_ = 0;
    std::int64_t choiceBytes_ = 0;
    bool hasRecommendation_ = false;

    // The very process listed: its pid and when it started.
    struct PendingQuit {
        int pid = 0;
        std::uint64_t startTicks = 0;
        QString name;
    };
    std::optional<PendingQuit> pendingQuit_;
    QString quitNotice_;
    QCoro::Task<> quitListed(PendingQuit pending);
};

}  // namespace tidvane::ui
