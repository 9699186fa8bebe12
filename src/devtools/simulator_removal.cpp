/*
 * Deletes one simulator through `simctl` after a chain of checks, each of which throws when it is
 * not met. removeSimulator first ties the UDID to the folder and looks for a blocker in the
 * snapshot, then asks for a fresh device list and requires the device to be shut down before it
 * sends the delete command. isEligibleSimulator shares the identity check but runs no command, so
 * a true result does not replace the checks made at removal.
 */
#include <algorithm>
#include <utility>

#include "devtools/device_removal.h"
#include "devtools/simulator_inspection.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "platform/uuid.h"
#include "safety/safety_violation_error.h"

namespace tidvane::DeviceRemoval {
namespace {

constexpr std::string_view kShutdown = "Shutdown";

[[noreturn]] void refuse(std::string sentence) {
    throw SafetyViolationError::unsafeRemoval(std::move(sentence));
}

bool succeeded(const InspectionCommandResult& result) { return result.exitCode == 0 && !result.timedOut; }

// The data folder is named by the UDID exactly: a UDID in another letter case
// names another folder as far as the removal can tell.
bool identifies(const std::string& udid, const std::string& path) {
    return platform::Uuid::parse(udid) &&
           platform::lastPathComponent(platform::standardizePath(path)) == udid;
}

}  // namespace

InspectionCommandResult system(const std::string& executable, const std::vector<std::string>& arguments,
                               double timeoutSeconds) {
    return InspectionCommand::run(executable, arguments, timeoutSeconds, nullptr);
}

std::string removeSimulator(const std::string& udid, const std::string& path, const FileUsageSnapshot& usage,
                            const CommandRunner& run) {
    if (!identifies(udid, path)) refuse(std::string(simulatorUnidentifiedText));
    if (auto blocker = usage.blockerDetail(path)) refuse(blocker->reason);

    const std::string xcrun = platform::SystemTools::current().xcrun;
    // The state is asked for again because the device may have been booted since the analysis.
    const auto listing = run(xcrun, {"simctl", "list", "devices", "--json"}, simulatorListSeconds);
    if (!succeeded(listing)) refuse(std::string(simulatorUnconfirmedStateText));
    const auto devices = MobileDevelopmentInspector::parseIOSDevices(listing.output);
    if (!devices) refuse(std::string(simulatorUnconfirmedStateText));
    const auto device = std::ranges::find(*devices, udid, &MobileDevelopmentInspector::IOSDevice::id);
    if (device == devices->end()) refuse(std::string(simulatorUnconfirmedStateText));
    // Only the exact text "Shutdown" passes; any other state, even an unfamiliar one, refuses
    // before the delete command is sent.
    if (device->state != kShutdown) {
        refuse("O simulador está ligado (" + device->state + "); desligue-o antes de apagar.");
    }

    const auto deletion = run(xcrun, {"simctl", "delete", udid}, simulatorDeleteSeconds);
    // A timeout or non-zero exit leaves the outcome unconfirmed, so it is thrown as a refusal,
    // with the tool's own error text when there is one.
    if (!succeeded(deletion)) {
        refuse(deletion.error.empty() ? std::string(simulatorDeletionUnconfirmedText) : deletion.error);
    }
    return std::string(simulatorDeletedText);
}

bool isEligibleSimulator(const std::string& udid, const std::string& path,
                         std::optional<std::int64_t> idleDays) {
    // An unknown idle time is not eligible; exactly the minimum is enough.
    return idleDays && *idleDays >= minimumIdleDays() && identifies(udid, path);
}

}  // namespace tidvane::DeviceRemoval
