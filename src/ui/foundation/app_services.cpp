#include "ui/foundation/app_services.h"

#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"

namespace tidvane::ui {
namespace {

AppServices& current() {
    static AppServices services;
    return services;
}

}  // namespace

void setAppServices(const AppServices& services) { current() = services; }

const AppServices& appServices() { return current(); }

}  // namespace tidvane::ui
