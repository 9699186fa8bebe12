#pragma once

// Read-only inspection of Android virtual devices: where they live, their
// `.ini` files and the verdict on one device. No adb and no emulator is ever run.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "model/development_resource.h"
#include "platform/scan_control.h"

namespace tidvane::MobileDevelopmentInspector {

// Key to value, as read by readINI.
using AVDConfiguration = std::map<std::string, std::string>;

// A configuration file of this size or more may have been cut off and is never interpreted.
inline constexpr std::size_t iniByteLimit = 65'536;
inline constexpr double iniSeconds = 2;

inline constexpr std::string_view virtualDeviceGuidance =
    "Revise no Device Manager do Android Studio. Use SDK Manager para imagens e componentes instalados; o "
    "Tidvane não inicia adb nem emuladores durante a análise.";

// The folders that hold virtual devices, standardized, without duplicates:
// `home`/.android/avd, then the ones the Android tools' variables name when
// they hold absolute paths: ANDROID_AVD_HOME itself, ANDROID_USER_HOME/avd,
// ANDROID_EMULATOR_HOME/avd and ANDROID_SDK_HOME/.android/avd. Reads the
// environment at each call; relative values are ignored.
std::vector<std::string> virtualDeviceHomes(const std::string& home);

// The key/value pairs of one `.ini` file, read through `head` under a byte
// cap and a 2-second limit, so a huge file or a hung volume costs at most
// that. Empty when the file could not be read completely (missing, too long,
// timed out, or `control` already stopped). Blocks the caller for up to about
// 2 seconds plus the runner's grace to stop the tool; thread-safe.
AVDConfiguration readINI(const std::string& path, const ScanControl* control);

// Whether a running Android emulator shows among the snapshot's executables.
// It cannot be tied to one device, so it concerns every device at once.
bool runningEmulatorSeen(const FileUsageSnapshot& usage);

// The virtual device's resource. An incomplete usage snapshot, an unreadable
// configuration or any running emulator is never offered for review. Pure.
DevelopmentResource assessAndroid(const std::string& path, const AVDConfiguration& config,
                                  const FileUsageSnapshot& usage);

}  // namespace tidvane::MobileDevelopmentInspector
