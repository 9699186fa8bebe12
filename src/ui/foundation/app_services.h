#pragma once

// The services the app made once at start, where the view models QML creates
// find them. The app (later its shell) sets them before loading any QML;
// tests set their own. View models only read them when they are made.

#include <QPointer>

namespace tidvane {
class DiskScannerService;
class SystemMonitorService;
class StorageGuardian;
class SelfUpdaterService;
}  // namespace tidvane

namespace tidvane::ui {

struct AppServices {
    QPointer<DiskScannerService> scanner;
    QPointer<SystemMonitorService> monitor;
    QPointer<StorageGuardian> guardian;
    QPointer<SelfUpdaterService> updater;
};

void setAppServices(const AppServices& services);
const AppServices& appServices();

}  // namespace tidvane::ui
