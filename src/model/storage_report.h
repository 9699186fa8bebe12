#pragma once

// The result of one smart analysis of the disk: every finding, the state of
// each known location probed, the problems met, the developer resources,
// simulator runtimes and Docker figures inspected, and the free space at the
// time. A plain value: copying it copies every list.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/development_resource.h"
#include "model/docker_inventory.h"
#include "model/file_cleaning_items.h"
#include "model/finding_presentation.h"
#include "model/storage_finding.h"
#include "platform/date.h"

namespace tidvane {

// One probed known location; identified by its path.
struct LocationCheck {
    std::string path{};
    LocationState state = LocationState::unknown;

    const std::string& id() const { return path; }
    bool operator==(const LocationCheck&) const = default;
};

// One installed simulator runtime.
struct SimulatorRuntimeRow {
    std::string id{};  // the runtime identifier
    std::string version{};
    std::int64_t sizeBytes = 0;
    std::string lastUsed{};  // as the simulator tool reports it, or "Não informado"

    bool operator==(const SimulatorRuntimeRow&) const = default;
};

// One row of Docker's own disk-usage table, every field as Docker writes it.
struct DockerStorageRow {
    std::string type{};
    std::string count{};
    std::string active{};
    std::string size{};
    std::string reclaimable{};

    const std::string& id() const { return type; }
    // The Portuguese name of the known types; any other type unchanged.
    std::string displayName() const;

    bool operator==(const DockerStorageRow&) const = default;
};

struct StorageReport {
    std::vector<StorageFinding> findings{};  // in the order the analysis produced them
    // One entry per path, in the order first probed; a later probe of the
    // same path replaces that entry's state.
    std::vector<LocationCheck> locationChecks{};
    std::vector<std::string> issues{};  // problems of the whole analysis, in the order met
    std::vector<SimulatorRuntimeRow> simulatorRuntimes{};
    std::vector<DevelopmentResource> developmentResources{};
    std::string simulatorNote = "Runtimes ainda não consultados.";
    std::vector<DockerStorageRow> dockerRows{};
    std::optional<DockerInventory> dockerInventory{};  // absent when the engine did not answer
    std::string dockerNote = "Docker ainda não consultado.";
    std::int64_t freeBytes = 0;  // 0 when it could not be read
    platform::Date scannedAt = platform::now();
    std::map<std::string, double> phaseSeconds{};

    // One row per finding with a category, in the findings' order, each with
    // a new id.
    std::vector<JunkItem> junkItems() const;

    // The findings that belong to a developer group, in order; the first form
    // takes the current user's home folder.
    std::vector<StorageFinding> developerJunk() const;
    std::vector<StorageFinding> developerJunk(std::string_view home) const;

    // The outermost measured locations, largest first. An incomplete location
    // gives way to the complete, non-empty ones measured inside it, and a
    // location with shared blocks is never listed nor hides one inside it.
    std::vector<StorageFinding> largestLocations() const;

    // The finding measured at `url`, or null.
    const StorageFinding* findingAt(const std::string& url) const;

    std::string coverageLabel() const;
};

}  // namespace tidvane
