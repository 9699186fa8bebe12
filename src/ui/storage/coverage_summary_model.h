#pragma once

// What the last storage analysis covered: whether one runs or has ever ended,
// how long ago the last was made, its coverage label, and on request its
// issues and every known location it probed. The age is read again every
// half minute while the summary exists.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class CoverageSummaryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(State state READ state NOTIFY changed)
    // Running: the line under the spinner.
    Q_PROPERTY(QString runningNote READ runningNote NOTIFY changed)
    // Done: "Última análise há 5 minutos", and "· <coverage label>".
    Q_PROPERTY(QString ageText READ ageText NOTIFY changed)
    Q_PROPERTY(QString coverageText READ coverageText NOTIFY changed)
    // Done, inside "O que foi analisado": the report's issues, and one
    // "<state title> · <path>" per probed location, both in report order.
    Q_PROPERTY(QStringList issues READ issues NOTIFY changed)
    Q_PROPERTY(QStringList locationLines READ locationLines NOTIFY changed)

public:
    enum State { Running, NeverRun, Done };
    Q_ENUM(State)

    // Takes the app's scanner (appServices()).
    explicit CoverageSummaryModel(QObject* parent = nullptr);
    explicit CoverageSummaryModel(DiskScannerService* scanner, QObject* parent = nullptr);

    State state() const { return state_; }
    QString runningNote() const { return runningNote_; }
    QString ageText() const { return ageText_; }
    QString coverageText() const { return coverageText_; }
    QStringList issues() const { return issues_; }
    QStringList locationLines() const { return locationLines_; }

    void setNow(std::function<QDateTime()> now);

signals:
    void changed();

private:
    void read();

    QPointer<DiskScannerService> scanner_;
    std::function<QDateTime()> now_;
    QTimer ageTimer_;
    State state_ = NeverRun;
    QString runningNote_;
    QString ageText_;
    QString coverageText_;
    QStringList issues_;
    QStringList locationLines_;
};

}  // namespace tidvane::ui
