#pragma once

// The heavyweights panel of the developer screen, read from one storage
// report: Claude Desktop's virtual machine, the iOS simulators, the Android
// virtual devices and the local Docker engine, with what each button needs
// to act on (a simulator's UDID, a device's folder) so that a click names a
// row and never a path of its own. Also the two Docker review requests.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/cleanup_request.h"
#include "model/storage_report.h"
#include "platform/date.h"

namespace tidvane::ui {

struct DevSimulatorRow {
    QString key;  // the resource's id
    QString title;
    QString stateTitle;
    QString sizeText;
    QString udid;  // the last component of its device folder
    bool deletable = false;  // not for a simulator in use
    QString removalSubject;  // what its removal deletes, for the accessible alert
    bool operator==(const DevSimulatorRow&) const = default;
};

struct DevDeviceRow {
    QString key;  // the resource's id
    QString title;  // "AVD · <title>"
    QString name;   // the resource's title, handed to the removal
    QString sizeText;  // the whole device's; empty when nothing was measured
    QString path;      // the device folder
    QString removalSubject;  // what cleaning its snapshots deletes, for the accessible alert
    // The button tells to hold and what the hold frees: the snapshots alone.
    QString holdTitle;
    bool hasSnapshots = false;  // measured and not empty: only then is there something to clean
    bool operator==(const DevDeviceRow&) const = default;
};

// Which build caches are old is asked at the moment (hasOldCaches), never
// kept from the report's arrival.
struct DevDockerRow {
    std::int64_t imagesWithoutContainers = 0;
    bool operator==(const DevDockerRow&) const = default;
};

struct DevHeavyweights {
    bool present = false;
    // The VM finding's allocated bytes, when there is one (its card shows from 1 byte).
    std::optional<std::int64_t> vmBytes;
    int simulatorCount = 0;  // every simulator, listed or not
    std::vector<DevSimulatorRow> simulators;
    std::vector<DevDeviceRow> devices;
    std::optional<DevDockerRow> docker;
};

// Of the first 8 simulators, those whose folder is a finding of more than
// 50 MiB; every device whose folder ends in ".avd".
DevHeavyweights heavyweights(const StorageReport& report);

}  // namespace tidvane::ui
