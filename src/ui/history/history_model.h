#pragma once

// What the cleanup history screen shows of the scanner: what grew since the
// baseline analysis, whether the last Trash operation can be restored, the
// result of every recorded cleanup and the summarized lifetime records. It
// starts nothing by being shown; its actions are the restore and the jump to
// the Trash.

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/history/history_lists.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class HistoryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Growth card: without a baseline only the invitation to analyse twice;
    // with one, "Comparado com <date>" and the rows or the no-growth line.
    Q_PROPERTY(bool hasBaseline READ hasBaseline NOTIFY growthChanged)
    Q_PROPERTY(QString comparedWithText READ comparedWithText NOTIFY growthChanged)
    Q_PROPERTY(bool showsNoGrowth READ showsNoGrowth NOTIFY growthChanged)
    Q_PROPERTY(QAbstractItemModel* growthRows READ growthRows CONSTANT)
    // Restore card.
    Q_PROPERTY(bool showsRestoreCard READ showsRestoreCard NOTIFY restoreChanged)
    Q_PROPERTY(int receiptCount READ receiptCount NOTIFY restoreChanged)
    Q_PROPERTY(QString receiptText READ receiptText NOTIFY restoreChanged)
    Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY restoreChanged)
    // Results of the recorded cleanups, newest first.
    Q_PROPERTY(QAbstractItemModel* activities READ activities CONSTANT)
    Q_PROPERTY(bool showsNoActivities READ showsNoActivities NOTIFY activitiesChanged)
    // The lifetime records, shown only when there are some.
    Q_PROPERTY(QAbstractItemModel* records READ records CONSTANT)
    Q_PROPERTY(bool showsRecords READ showsRecords NOTIFY recordsChanged)

public:
    // How many growth rows the card shows at most.
    static constexpr int maximumGrowthRows = 12;

    // Over the app's scanner (appServices()).
    explicit HistoryModel(QObject* parent = nullptr);
    explicit HistoryModel(DiskScannerService* scanner, QObject* parent = nullptr);

    bool hasBaseline() const { return hasBaseline_; }
    QString comparedWithText() const { return comparedWithText_; }
    bool showsNoGrowth() const { return hasBaseline_ && growth_.count() == 0; }
    QAbstractItemModel* growthRows() { return &growth_; }
    const GrowthListModel& growthList() const { return growth_; }

    bool showsRestoreCard() const { return receiptCount_ > 0; }
    int receiptCount() const { return receiptCount_; }
    QString receiptText() const;
    bool restoreEnabled() const { return restoreEnabled_; }

    QAbstractItemModel* activities() { return &activities_; }
    const ActivityListModel& activityList() const { return activities_; }
    bool showsNoActivities() const { return activities_.count() == 0; }

    QAbstractItemModel* records() { return &records_; }
    const RecordListModel& recordList() const { return records_; }
    bool showsRecords() const { return records_.count() > 0; }

    // "Verificar e restaurar última operação": starts the restore and returns
    // at once; what it changes arrives through the scanner's lists.
    Q_INVOKABLE void restoreLastOperation();
    // "Ver Lixeira": the main window shows the Trash section.
    Q_INVOKABLE void showTrash();

signals:
    void growthChanged();
    void restoreChanged();
    void activitiesChanged();
    void recordsChanged();

private:
    void readGrowth();
    void readRestore();
    void readActivities();
    void readRecords();

    QPointer<DiskScannerService> scanner_;
    bool hasBaseline_ = false;
    QString comparedWithText_;
    GrowthListModel growth_;
    int receiptCount_ = 0;
    bool restoreEnabled_ = false;
    ActivityListModel activities_;
    RecordListModel records_;
};

}  // namespace tidvane::ui
