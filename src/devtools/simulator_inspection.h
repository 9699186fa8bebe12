#pragma once

// Read-only inspection of iOS simulators: the simulator service's device list
// and the verdict on one device. Nothing here starts, stops or changes a device.
// Every function is safe to call from any thread; only simulatorTool() looks
// at the disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "model/development_resource.h"
#include "platform/date.h"

namespace tidvane::MobileDevelopmentInspector {

// One simulator as `xcrun simctl list devices --json` describes it.
struct IOSDevice {
    std::string id;  // the UDID as listed; also the name of the device's data folder
    std::string name;
    std::string runtime;                       // the runtime identifier the device is listed under
    std::string state;                         // "Booted", "Shutdown" or whatever the service reports
    std::optional<bool> available;             // absent when the list does not say
    std::optional<platform::Date> lastBooted;  // newer of last use and last boot

    bool operator==(const IOSDevice&) const = default;
};

inline constexpr std::string_view simulatorGuidance =
    "Revise em Xcode › Window › Devices and Simulators. Apagar um dispositivo perde seus dados; runtimes e "
    "caches são itens diferentes.";

// The simulator service's command-line tool (SystemTools' xcrun) when it is
// installed: an executable regular file. Where it is not (every Linux system
// without a cross toolchain), there are no simulators to speak of, which is
// not a failure to check them.
std::optional<std::string> simulatorTool();

// The devices of a device list, sorted by name (Unicode order of the composed
// forms, stable). Nothing when the text is not a complete, well-formed list:
// one malformed device makes the whole list untrustworthy, because a device
// missing from it would later look deleted. An empty list is a list.
std::optional<std::vector<IOSDevice>> parseIOSDevices(std::string_view text);

// The simulator's resource: booted is in use whatever else is known; an
// incomplete usage snapshot or an unexpected state is never offered for review.
DevelopmentResource assessIOS(const IOSDevice& device, const std::string& path,
                              const FileUsageSnapshot& usage);

}  // namespace tidvane::MobileDevelopmentInspector
