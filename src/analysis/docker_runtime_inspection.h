#pragma once

// The read-only developer-tool inspections an analysis runs in the background
// and collects at its end: Docker's disk usage with the validated engine
// inventory, the installed simulator runtimes, and the raw simulator device
// list that the mobile-development catalog parses. Nothing here changes any
// tool's state.
//
// The inspect functions block their thread while their commands run (Docker
// usage at most 15 s plus the engine requests, each simulator command 12 s),
// end early when `control` is stopped, never throw, and are safe to call from
// several threads at once. The parsers are pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/inspection_command.h"
#include "model/docker_inventory.h"
#include "model/storage_report.h"
#include "platform/scan_control.h"

namespace tidvane {

struct DockerScan {
    std::vector<DockerStorageRow> rows{};
    std::optional<DockerInventory> inventory{};  // absent when the engine could not be read
    std::string note{};
    std::vector<std::string> issues{};

    bool operator==(const DockerScan&) const = default;
};

struct RuntimeScan {
    std::vector<SimulatorRuntimeRow> rows{};
    std::string note{};
    std::vector<std::string> issues{};

    bool operator==(const RuntimeScan&) const = default;
};

// Docker's own usage table through its command-line tool, then, when that
// answered, the engine's inventory; a missing tool is only a note, an engine
// that fails is a note and an issue worded so the usage never reads as zero.
DockerScan inspectDocker(const ScanControl& control);

// One row per JSON line of `docker system df --format "{{json .}}"`, in order;
// nothing when any line is not an object with the five fields, or when there
// is no line at all.
std::optional<std::vector<DockerStorageRow>> parseDocker(std::string_view output);

// The installed simulator runtimes, newest version first.
RuntimeScan inspectSimulatorRuntimes(const ScanControl& control);

// The rows of `simctl runtime list -j`; nothing when the output is not an
// object of objects that all carry a text "version" and a numeric "sizeBytes".
std::optional<std::vector<SimulatorRuntimeRow>> parseSimulatorRuntimes(std::string_view output);

// Runs `simctl list devices --json` and returns its result as it came; the
// device parser of the simulator inspection reads it.
InspectionCommandResult listSimulatorDevices(const ScanControl& control);

}  // namespace tidvane
