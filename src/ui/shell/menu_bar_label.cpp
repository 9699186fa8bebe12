/*
 * Turns the monitor's free-space and processor readings, with the guardian's threshold and display
 * preference, into the symbol, text and spoken name kept for the tray. Each change signal
 * connected in the constructor runs read(), which recomputes everything from the current service
 * values and signals only the parts that differ. Either service may be absent; read() then falls
 * back to fixed values.
 */
#include "ui/shell/menu_bar_label.h"

#include <cmath>
#include <cstdio>

#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

MenuBarLabel::MenuBarLabel(QObject* parent)
    : MenuBarLabel(appServices().monitor.data(), appServices().guardian.data(), parent) {}

MenuBarLabel::MenuBarLabel(SystemMonitorService* monitor, StorageGuardian* guardian, QObject* parent)
    : QObject(parent), monitor_(monitor), guardian_(guardian) {
    if (monitor_) {
        connect(monitor_, &SystemMonitorService::diskFreeBytesChanged, this, &MenuBarLabel::read);
        connect(monitor_, &SystemMonitorService::cpuUsagePercentChanged, this, &MenuBarLabel::read);
    }
    if (guardian_) {
        connect(guardian_, &StorageGuardian::lowSpaceThresholdGBChanged, this, &MenuBarLabel::read);
        connect(guardian_, &StorageGuardian::showDiskInMenuBarChanged, this, &MenuBarLabel::read);
    }
    read();
}

QString MenuBarLabel::symbol() const {
    return QString::fromLatin1(
        (lowSpace_ ? symbolName("exclamationmark.triangle.fill") : symbolName("sparkles")).data());
}

QString MenuBarLabel::compact(qint64 bytes) {
    const double gigabytes = static_cast<double>(bytes) / 1e9;
    if (gigabytes >= 10) return QStringLiteral("%1 GB").arg(std::llround(gigabytes));
    if (gigabytes >= 1) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f GB", gigabytes);
        // snprintf follows the process's C locale, so the separator may already be a comma; then
        // the replacement changes nothing. 2540000000 bytes give "2,5 GB".
        return QString::fromLatin1(buffer).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    const long long megabytes = std::llround(static_cast<double>(bytes) / 1e6);
    // Negative counts fail both tests above and end here, where -5000000 bytes show as "0 MB".
    return QStringLiteral("%1 MB").arg(megabytes < 0 ? 0 : megabytes);
}

void MenuBarLabel::read() {
    const qint64 free = monitor_ ? monitor_->diskFreeBytes() : 0;
    const double cpu = monitor_ ? monitor_->cpuUsagePercent() : 0;
    const bool showDisk = guardian_ ? guardian_->showDiskInMenuBar() : true;
    const bool low = guardian_ && guardian_->isLowSpace(free);

    QString text;
    QString spoken;
    if (showDisk) {
        text = compact(free);
        spoken = QStringLiteral("Tidvane, %1 livres").arg(byteText(free));
    } else {
        // Truncated, not rounded: a load of 37.9 shows as "37%".
        const long long whole = static_cast<long long>(std::trunc(cpu));
        text = QStringLiteral("%1%").arg(whole);
        spoken = QStringLiteral("Tidvane, processador em %1 por cento").arg(whole);
    }
    if (low != lowSpace_) {
        lowSpace_ = low;
        emit symbolChanged();
    }
    // Both strings are stored before the one signal they share, so a slot that reads either gets
    // the new pair.
    if (text != text_ || spoken != accessibleName_) {
        text_ = text;
        accessibleName_ = spoken;
        emit textChanged();
    }
}

}  // namespace tidvane::ui
