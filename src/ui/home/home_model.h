#pragma once

// What the home dashboard shows of the three services before any card of
// the analysis: whether an analysis ran, the disk card (free space against
// the user's threshold, the ring, the analyse button) and which regions
// stand on the screen. It also holds the cleanup plan of the current report,
// which the cards below the disk card read; the plan is built when the
// report, the never-clean folders or the idle days change, never on the
// monitor's samples.
//
// Shown and hidden, the screen calls appeared() and disappeared(): the first
// marks the dashboard active (the monitor then samples the network too),
// samples at once and lists the Trash quietly when it was never listed; the
// second clears the mark at once, even while that listing still runs.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "model/cleanup_plan.h"

namespace tidvane {
class DiskScannerService;
class SystemMonitorService;
class StorageGuardian;
}  // namespace tidvane

namespace tidvane::ui {

class HomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasScan READ hasScan NOTIFY changed)
    Q_PROPERTY(bool isLowDisk READ isLowDisk NOTIFY changed)
    Q_PROPERTY(bool isCritical READ isCritical NOTIFY changed)
    // Disk card: "<free> livres", the status capsule and its Theme colour
    // ("red", "orange", "green"), the ring's colour ("red", "orange", "blue").
    Q_PROPERTY(QString freeText READ freeText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString ringTone READ ringTone NOTIFY changed)
    // "de <total> · <percent>% ocupado", the percentage cut to a whole number.
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    // The advice under it, only while space is low.
    Q_PROPERTY(bool showsAdvice READ isLowDisk NOTIFY changed)
    Q_PROPERTY(QString adviceText READ adviceText NOTIFY changed)
    // The ring: the arc (0.01 to 1), "<n>%" rounded, and its spoken label.
    Q_PROPERTY(double ringArc READ ringArc NOTIFY changed)
    Q_PROPERTY(QString ringText READ ringText NOTIFY changed)
    Q_PROPERTY(QString ringAccessibleName READ ringAccessibleName NOTIFY changed)
    // The disk card's analyse button.
    Q_PROPERTY(QString analyzeTitle READ analyzeTitle NOTIFY changed)
    Q_PROPERTY(bool analyzeEnabled READ analyzeEnabled NOTIFY changed)
    // Regions: the cards of an analysis, or before the first one the
    // first-run card (absent while that first analysis runs).
    Q_PROPERTY(bool showsAnalysisCards READ hasScan NOTIFY changed)
    Q_PROPERTY(bool showsFirstRun READ showsFirstRun NOTIFY changed)

public:
    // Over the app's services (appServices()).
    explicit HomeModel(QObject* parent = nullptr);
    HomeModel(DiskScannerService* scanner, SystemMonitorService* monitor, StorageGuardian* guardian,
              QObject* parent = nullptr);
    // A screen destroyed while shown leaves no dashboard mark behind.
    ~HomeModel() override;

    bool hasScan() const { return state_.hasScan; }
    bool isLowDisk() const { return state_.isLowDisk; }
    bool isCritical() const { return state_.isCritical; }
    QString freeText() const { return state_.freeText; }
    QString statusText() const { return state_.statusText; }
    QString statusTone() const { return state_.statusTone; }
    QString ringTone() const { return state_.ringTone; }
    QString totalText() const { return state_.totalText; }
    QString adviceText() const { return state_.adviceText; }
    double ringArc() const { return state_.ringArc; }
    QString ringText() const { return state_.ringText; }
    QString ringAccessibleName() const { return state_.ringAccessibleName; }
    QString analyzeTitle() const { return state_.analyzeTitle; }
    bool analyzeEnabled() const { return state_.analyzeEnabled; }
    bool showsFirstRun() const { return state_.showsFirstRun; }

    // The plan of the current report, for the cards of an analysis.
    const CleanupPlan& plan() const { return plan_; }
    // How many times the plan was built (tests: samples never rebuild it).
    int planBuildCount() const { return planBuilds_; }
    DiskScannerService* scanner() const { return scanner_; }
    // A card's "Revisar": a review of the one finding measured at `url`,
    // titled with its display title and preselected; nothing when the report
    // holds no reviewable finding there.
    void reviewFinding(const std::string& url);

    // Both analyse buttons: the analysis, then a quiet Trash listing, the
    // second whether the scanner ran the first or refused it. Runs to its
    // end even when the screen is left.
    Q_INVOKABLE void analyze();
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

signals:
    void changed();
    // A new plan was built (its content may be the same).
    void planChanged();

private:
    struct State {
        bool hasScan = false;
        bool isLowDisk = false;
        bool isCritical = false;
        QString freeText;
        QString statusText;
        QString statusTone;
        QString ringTone;
        QString totalText;
        QString adviceText;
        double ringArc = 0.01;
        QString ringText;
        QString ringAccessibleName;
        QString analyzeTitle;
        bool analyzeEnabled = false;
        bool showsFirstRun = false;
        bool operator==(const State&) const = default;
    };
    void read();
    void rebuildPlan();

    QPointer<DiskScannerService> scanner_;
    QPointer<SystemMonitorService> monitor_;
    QPointer<StorageGuardian> guardian_;
    State state_;
    CleanupPlan plan_;
    int planBuilds_ = 0;
    bool shown_ = false;
};

}  // namespace tidvane::ui
