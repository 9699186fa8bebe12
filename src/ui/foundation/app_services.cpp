/*
 * Holds the process-wide service registry and builds the standard one. useStandardAppServices
 * gives each slot a function without running it; the slot's first data() call does that. Making
 * the scanner also routes the settings store's issues into its status message, through a queued
 * call.
 */
#include "ui/foundation/app_services.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/user_defaults.h"
#include "services/guardian/login_item.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"

namespace tidvane::ui {
namespace {

// Until a registry is set, the slots here are empty and their data() returns null.
AppServices& current() {
    static AppServices services;
    return services;
}

// The store calls back on the thread that changed it; the status line is the
// scanner's, on the main thread.
void tellSaveIssues(DiskScannerService* scanner) {
    auto store = std::dynamic_pointer_cast<platform::JsonFileUserDefaults>(platform::UserDefaults::standard());
    if (!store) return;
    QPointer<DiskScannerService> target(scanner);
    store->setIssueHandler([target](const std::string& issue) {
        if (target.isNull()) return;
        // Queued even from the scanner's own thread, so the store's call returns before the status
        // message changes.
        QMetaObject::invokeMethod(
            target.data(),
            [target, issue] {
                if (target) target->setLastStatusMessage(issue);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

void setAppServices(const AppServices& services) { current() = services; }

const AppServices& appServices() { return current(); }

void useStandardAppServices(bool startsWork) {
    // Run from a prefix of its own, the app keeps its menu entry pointing at itself.
    if (startsWork) PrefixMenuEntry::keepForRunningProgram();
    AppServices services;
    services.startsWork = startsWork;
    // The lambdas read instance() when a service is made, so the application object must exist by
    // that first use.
    services.scanner = ServiceSlot<DiskScannerService>(std::function<DiskScannerService*()>([] {
        auto* scanner = new DiskScannerService({}, QCoreApplication::instance());
        tellSaveIssues(scanner);
        return scanner;
    }));
    services.monitor = ServiceSlot<SystemMonitorService>(std::function<SystemMonitorService*()>(
        [] { return new SystemMonitorService(QCoreApplication::instance()); }));
    services.updater = ServiceSlot<SelfUpdaterService>(std::function<SelfUpdaterService*()>(
        [] { return new SelfUpdaterService(QCoreApplication::instance()); }));
    // The captured copies share state with the registry's slots, so the guardian gets the same
    // scanner and monitor as every other user of this registry.
    services.guardian = ServiceSlot<StorageGuardian>(
        std::function<StorageGuardian*()>([scanner = services.scanner, monitor = services.monitor] {
            DiskScannerService* madeScanner = scanner.data();
            SystemMonitorService* madeMonitor = monitor.data();
            return new StorageGuardian(madeScanner, madeMonitor, QCoreApplication::instance());
        }));
    setAppServices(services);
}

}  // namespace tidvane::ui
