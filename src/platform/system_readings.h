#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/running_applications.h"

// Live machine state for the system monitor: processor ticks, memory, the
// home volume, battery, network byte counters and the desktop applications
// that run. Every reading is one call that gives nothing when its source
// cannot be read or makes no sense, so the monitor keeps its last value
// instead of showing a wrong one. No reading throws.
namespace tidvane::platform {

// Clock ticks one processor spent in each state since the machine started.
struct ProcessorTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;  // with the time spent serving interrupts and stolen by the hypervisor
    std::uint64_t idle = 0;    // with the time spent waiting for input and output
    std::uint64_t nice = 0;
    bool operator==(const ProcessorTicks&) const = default;
};

struct MemoryReading {
    std::int64_t totalBytes = 0;
    std::int64_t usedBytes = 0;  // total less what the kernel says is available without swapping
    bool operator==(const MemoryReading&) const = default;
};

struct DiskReading {
    std::int64_t totalBytes = 0;
    std::int64_t availableBytes = 0;  // what an unprivileged user may still write
    bool operator==(const DiskReading&) const = default;
};

// The machine's own battery. A missing or unreadable fact stays absent so the
// monitor keeps its last value for it.
struct BatteryReading {
    std::optional<std::int64_t> percent;
    std::optional<bool> onExternalPower;
    bool operator==(const BatteryReading&) const = default;
};

// Bytes received and sent since start-up, summed over the physical interfaces.
struct NetworkTotals {
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    bool operator==(const NetworkTotals&) const = default;
};

// Where the monitor's readings come from: the running system, or a fake in
// tests. Implementations must be safe to call from any thread.
class SystemReadings {
public:
    virtual ~SystemReadings() = default;

    // One entry per processor, in the kernel's order.
    virtual std::optional<std::vector<ProcessorTicks>> processorTicks() const = 0;
    virtual std::optional<MemoryReading> memory() const = 0;
    // The volume that holds the user's home folder.
    virtual std::optional<DiskReading> disk() const = 0;
    // Nothing when the machine has no battery of its own.
    virtual std::optional<BatteryReading> battery() const = 0;
    virtual std::optional<NetworkTotals> networkTotals() const = 0;
    // The user's desktop applications that run now, with their memory.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // Asks every process of the application to end (SIGTERM). Returns how many
    // were reached; a process that ended or was replaced since the reading is
    // left alone.
    virtual int quit(const RunningApplication& application) const = 0;
};

// This process's resident memory in KiB (VmRSS of /proc/self/status), for
// the reports the app and the benches print about themselves; -1 when it
// cannot be read.
long ownResidentKiB();

// The readings of the running Linux system, every file read below `root`
// ("/" for the running system) so tests can hand it a fixture tree.
class LinuxSystemReadings final : public SystemReadings {
public:
    struct Locations {
        std::string root = "/";
        std::string homeFolder;                    // whose volume the disk reading measures
        std::vector<std::string> dataDirectories;  // where installed applications are found
        unsigned userId = 0;                       // whose applications count
    };
    // The running system, this user's home folder and data folders.
    LinuxSystemReadings();
    explicit LinuxSystemReadings(Locations locations);

    std::optional<std::vector<ProcessorTicks>> processorTicks() const override;
    std::optional<MemoryReading> memory() const override;
    std::optional<DiskReading> disk() const override;
    std::optional<BatteryReading> battery() const override;
    std::optional<NetworkTotals> networkTotals() const override;
    std::vector<RunningApplication> runningApplications() const override;
    int quit(const RunningApplication& application) const override;

private:
    std::string at(const std::string& relative) const;

    Locations locations_;
    std::unique_ptr<RunningApplicationReader> applications_;
};

}  // namespace tidvane::platform
