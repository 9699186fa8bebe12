// What the meta-object system lets a screen write: the settings and the
// selections of each service, never its state (busy flags, results,
// progress), which only the service's own operations change.

#include <gtest/gtest.h>
#include <QMetaObject>
#include <QMetaProperty>

#include <set>
#include <string>

#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"

namespace tidvane {
namespace {

struct ServiceProperties {
    const QMetaObject* meta;
    std::set<std::string> writable;
};

class PublishedProperties : public ::testing::TestWithParam<ServiceProperties> {};

TEST_P(PublishedProperties, OnlySettingsAndSelectionsAreWritableAndEveryPropertyAnnouncesItsChanges) {
    const auto& [meta, expected] = GetParam();
    std::set<std::string> writable;
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        SCOPED_TRACE(property.name());
        if (property.isWritable()) writable.insert(property.name());
        // A screen bound to a property that never says it changed shows a stale value.
        EXPECT_TRUE(property.hasNotifySignal() || property.isConstant());
    }
    EXPECT_EQ(writable, expected) << meta->className();
}

INSTANTIATE_TEST_SUITE_P(
    Services, PublishedProperties,
    ::testing::Values(
        ServiceProperties{&DiskScannerService::staticMetaObject,
                          {"additionalScanRoots", "cleanupRequest", "duplicateRoots", "lastStatusMessage",
                           "scanDepth", "trashWatcherEnabled"}},
        ServiceProperties{&StorageGuardian::staticMetaObject,
                          {"autoCleanIdleProjects", "autoCleanSafe", "autoScanOnLaunch", "idleDays",
                           "lowSpaceThresholdGB", "monitoringEnabled", "showDiskInMenuBar"}},
        ServiceProperties{&SystemMonitorService::staticMetaObject, {"isDashboardActive", "isPopoverActive"}},
        ServiceProperties{&SelfUpdaterService::staticMetaObject, {"autoCheckOnLaunch"}}),
    [](const ::testing::TestParamInfo<ServiceProperties>& info) {
        std::string name = info.param.meta->className();
        return name.substr(name.rfind(':') + 1);
    });

}  // namespace
}  // namespace tidvane
