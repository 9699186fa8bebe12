/*
 * Turns a storage report into the rows and texts of the heavyweights panel. One pass over the
 * development resources counts the simulators and fills the simulator and device rows, taking
 * sizes from the report's findings at the same paths. The virtual machine's size and the Docker
 * count are then read from other parts of the report. What was gathered decides at the end whether
 * the panel is present.
 */
#include "dev_heavyweights.h"

#include "devtools/device_removal.h"
#include "model/cleanup_plan.h"
#include "platform/file_url.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

constexpr std::string_view kClaudeVMSuffix = "Library/Application Support/Claude/vm_bundles";
constexpr std::size_t kSimulatorsConsidered = 8;
constexpr std::int64_t kSimulatorMinimumBytes = 52'428'800;  // 50 MiB: a row only above it

// The allocated bytes of the finding at `path`; 0 without one.
std::int64_t allocatedBytesAt(const StorageReport& report, const std::string& path) {
    const StorageFinding* finding = report.findingAt(path);
    return finding ? finding->measurement.allocatedBytes : 0;
}

}  // namespace

DevHeavyweights heavyweights(const StorageReport& report) {
    using Kind = DevelopmentResource::Kind;
    DevHeavyweights panel;
    std::size_t considered = 0;
    for (const DevelopmentResource& resource : report.developmentResources) {
        if (resource.kind == Kind::ios) {
            // Counted before any skip, so the total covers simulators that get no row.
            ++panel.simulatorCount;
            // Only the first eight are looked at; a skipped one is not replaced.
            if (considered++ >= kSimulatorsConsidered || !resource.url) continue;
            const StorageFinding* finding = report.findingAt(*resource.url);
            // A folder of exactly 52'428'800 bytes gets no row; one byte more does.
            if (!finding || finding->measurement.allocatedBytes <= kSimulatorMinimumBytes) continue;
            panel.simulators.push_back(
                {.key = fromUtf8(resource.id()),
                 .title = fromUtf8(resource.title),
                 .stateTitle = fromUtf8(title(resource.state)),
                 .sizeText = byteText(finding->measurement.allocatedBytes),
                 .udid = fromUtf8(platform::lastPathComponent(*resource.url)),
                 .deletable = resource.state != DevelopmentResource::State::inUse,
                 .removalSubject = QStringLiteral("O simulador %1 será apagado com seus apps e dados")
                                       .arg(fromUtf8(resource.title))});
        } else if (resource.kind == Kind::android && resource.url &&
                   platform::pathExtension(*resource.url) == "avd") {
            // A device keeps its row without a finding: 0 bytes only empties the size text.
            const std::int64_t bytes = allocatedBytesAt(report, *resource.url);
            // The snapshots have a finding of their own inside the device folder; without one, or
            // with 0 bytes, hasSnapshots is false and the hold title says there are none.
            const std::int64_t snapshots = allocatedBytesAt(
                report, platform::appendPath(*resource.url, DeviceRemoval::avdSnapshotsFolder));
            panel.devices.push_back(
                {.key = fromUtf8(resource.id()),
                 .title = QStringLiteral("AVD · ") + fromUtf8(resource.title),
                 .name = fromUtf8(resource.title),
                 .sizeText = bytes >= 1 ? QStringLiteral("%1 no total").arg(byteText(bytes)) : QString(),
                 .path = fromUtf8(*resource.url),
                 .removalSubject = QStringLiteral("Os snapshots de boot do emulador %1 serão apagados")
                                       .arg(fromUtf8(resource.title)),
                 .holdTitle = snapshots >= 1
                                  ? QStringLiteral("Segure para limpar snapshots (%1)").arg(byteText(snapshots))
                                  : QStringLiteral("Sem snapshots de boot"),
                 .hasSnapshots = snapshots >= 1});
        }
    }
    for (const StorageFinding& finding : report.findings) {
        if (finding.url.ends_with(kClaudeVMSuffix)) {
            panel.vmBytes = finding.measurement.allocatedBytes;
            // The first match wins; sizes of later ones are not added.
            break;
        }
    }
    // An inventory gives a row even with a count of 0; without one docker stays empty.
    if (report.dockerInventory) {
        DevDockerRow docker;
        for (const DockerImageCandidate& image : report.dockerInventory->images)
            if (image.containers == 0) ++docker.imagesWithoutContainers;
        panel.docker = docker;
    }
    // The two optionals count by presence, not by value.
    panel.present = panel.simulatorCount > 0 || !panel.devices.empty() || panel.vmBytes || panel.docker;
    return panel;
}

}  // namespace tidvane::ui
