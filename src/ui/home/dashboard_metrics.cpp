/*
 * Builds the dashboard's tiles from one snapshot of the system monitor. Any connected monitor
 * signal runs read, which copies all readings into a MetricReadings, has metricTiles turn them
 * into texts and hands the result to the keyed list. metricTiles depends on its argument alone, so
 * the wording can be checked without a monitor. The tile keys are fixed, which lets the list match
 * each new tile with the one it replaces.
 */
#include "ui/home/dashboard_metrics.h"

#include "services/monitor/system_monitor_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/home/home_rules.h"

namespace tidvane::ui {

std::vector<MetricTile> metricTiles(const MetricReadings& r) {
    std::vector<MetricTile> tiles;
    // Until the monitor has a first sample the percentage means nothing, so a measuring text
    // stands in for it. Afterwards it is rounded to a whole number: 12.6 becomes "13%".
    tiles.push_back({.key = QStringLiteral("processor"),
                     .title = QStringLiteral("Processador"),
                     .symbol = QStringLiteral("cpu.fill"),
                     .tone = QStringLiteral("blue"),
                     .value = r.hasCPUSample ? QString::asprintf("%.0f%%", r.cpuUsagePercent)
                                             : QStringLiteral("Medindo…"),
                     .detail = QStringLiteral("Uso da CPU")});
    tiles.push_back({.key = QStringLiteral("memory"),
                     .title = QStringLiteral("Memória"),
                     .symbol = QStringLiteral("memorychip.fill"),
                     .tone = QStringLiteral("purple"),
                     .value = memoryBytes(r.memoryUsedBytes),
                     .detail = QStringLiteral("de %1 de RAM").arg(memoryBytes(r.memoryTotalBytes))});
    tiles.push_back({.key = QStringLiteral("network"),
                     .title = QStringLiteral("Rede"),
                     .symbol = QStringLiteral("network"),
                     .tone = QStringLiteral("cyan"),
                     .value = QStringLiteral("↓ %1/s").arg(byteText(r.networkDownBytesPerSec)),
                     .detail = QStringLiteral("↑ %1/s").arg(byteText(r.networkUpBytesPerSec))});
    // Symbol, value and detail depend on the power state and start empty; each branch below must
    // set all three.
    MetricTile energy{.key = QStringLiteral("energy"),
                      .title = QStringLiteral("Energia"),
                      .symbol = {},
                      .tone = QStringLiteral("green"),
                      .value = {},
                      .detail = {}};
    // Without a battery the charge and charging readings are ignored, so their defaults never
    // show.
    if (!r.hasBattery) {
        energy.symbol = QStringLiteral("powerplug.fill");
        energy.value = QStringLiteral("Na tomada");
        energy.detail = QStringLiteral("Sem bateria interna");
    } else {
        energy.symbol = r.isCharging ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.100");
        // Only %1 is replaced and the last sign stays as text: 80 gives "80%".
        energy.value = QStringLiteral("%1%").arg(r.batteryPercent);
        energy.detail =
            r.isCharging ? QStringLiteral("Conectado à energia") : QStringLiteral("Usando a bateria");
    }
    tiles.push_back(std::move(energy));
    return tiles;
}

// The key has no role: it serves the list as identity through keyOf and is not offered to
// delegates.
QVariant MetricTileList::roleData(const MetricTile& row, int role) const {
    switch (role) {
        case TitleRole:
            return row.title;
        case SymbolRole:
            return row.symbol;
        case ToneRole:
            return row.tone;
        case ValueRole:
            return row.value;
        case DetailRole:
            return row.detail;
        default:
            return {};
    }
}

QHash<int, QByteArray> MetricTileList::rowRoleNames() const {
    return {{TitleRole, "title"},
            {SymbolRole, "symbol"},
            {ToneRole, "tone"},
            {ValueRole, "value"},
            {DetailRole, "detail"}};
}

DashboardMetrics::DashboardMetrics(QObject* parent)
    : DashboardMetrics(appServices().monitor.data(), parent) {}

DashboardMetrics::DashboardMetrics(SystemMonitorService* monitor, QObject* parent)
    : QObject(parent), monitor_(monitor) {
    if (monitor_) {
        using M = SystemMonitorService;
        // A reading missing from this list would refresh only when another one changes. That is
        // how the memory total is handled: it has no signal here and is read along with the rest.
        for (auto signal : {&M::hasCPUSampleChanged, &M::cpuUsagePercentChanged, &M::memoryUsedBytesChanged,
                            &M::networkDownBytesPerSecChanged, &M::networkUpBytesPerSecChanged,
                            &M::hasBatteryChanged, &M::batteryPercentChanged, &M::isChargingChanged})
            connect(monitor_, signal, this, &DashboardMetrics::read);
    }
    // Runs without a monitor too, so the tiles exist from the start, made from the default
    // readings: CPU still measuring, zero bytes and no battery.
    read();
}

// Four columns need 4 × 160 + 3 × 12 = 676 points.
int DashboardMetrics::columnCount(qreal width) const { return home::adaptiveColumnCount(width, 160, 12); }

// Takes every reading anew whichever signal fired, so several signals in a row cause several
// rebuilds, each from the monitor's current values.
void DashboardMetrics::read() {
    MetricReadings readings;
    if (monitor_) {
        readings = {.hasCPUSample = monitor_->hasCPUSample(),
                    .cpuUsagePercent = monitor_->cpuUsagePercent(),
                    .memoryUsedBytes = monitor_->memoryUsedBytes(),
                    .memoryTotalBytes = monitor_->memoryTotalBytes(),
                    .networkDownBytesPerSec = monitor_->networkDownBytesPerSec(),
                    .networkUpBytesPerSec = monitor_->networkUpBytesPerSec(),
                    .hasBattery = monitor_->hasBattery(),
                    .batteryPercent = monitor_->batteryPercent(),
                    .isCharging = monitor_->isCharging()};
    }
    tiles_.update(metricTiles(readings));
}

}  // namespace tidvane::ui
