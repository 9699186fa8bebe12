#pragma once

// The dashboard's four live tiles (processor, memory, network, energy) over
// the system monitor's readings. It starts nothing: the monitor's own timer
// refreshes them, and each published reading updates the tiles it changes.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class SystemMonitorService;
}

namespace tidvane::ui {

// What the tiles are made of: the monitor's published readings.
struct MetricReadings {
    bool hasCPUSample = false;
    double cpuUsagePercent = 0;
    qint64 memoryUsedBytes = 0;
    qint64 memoryTotalBytes = 0;
    qint64 networkDownBytesPerSec = 0;
    qint64 networkUpBytesPerSec = 0;
    bool hasBattery = false;
    qint64 batteryPercent = 100;
    bool isCharging = false;
};

// One tile; `tone` names a Theme colour, `key` is the tile's identity.
struct MetricTile {
    QString key;
    QString title;
    QString symbol;
    QString tone;
    QString value;
    QString detail;
    bool operator==(const MetricTile&) const = default;
};

// The four tiles in their order. Memory is written in memory units, the
// network rates as byte counts ("0 MB" for 0 or less).
std::vector<MetricTile> metricTiles(const MetricReadings& readings);

class MetricTileList : public KeyedListModel<MetricTile> {
    Q_OBJECT

public:
    enum Role { TitleRole = FirstRowRole, SymbolRole, ToneRole, ValueRole, DetailRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const MetricTile& row) const override { return row.key; }
    QVariant roleData(const MetricTile& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DashboardMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* tiles READ tiles CONSTANT)

public:
    // Over the app's monitor (appServices()).
    explicit DashboardMetrics(QObject* parent = nullptr);
    explicit DashboardMetrics(SystemMonitorService* monitor, QObject* parent = nullptr);

    QAbstractItemModel* tiles() { return &tiles_; }
    const MetricTileList& tileList() const { return tiles_; }

    // Columns of at least 160 points with 12 between them.
    Q_INVOKABLE int columnCount(qreal width) const;

private:
    void read();

    QPointer<SystemMonitorService> monitor_;
    MetricTileList tiles_;
};

}  // namespace tidvane::ui
