#pragma once

// The catalog step that knows about mobile development: installed Xcode apps,
// iOS simulators, Android virtual devices and the system images of Android
// SDKs. It measures them through the gate and reports a development resource
// for each device and image; it never deletes anything and never starts a
// device or an Android tool. Only a stopped, idle device that its removal would
// recognise, measured completely at 50 MiB or more, can reach review.

#include <optional>
#include <string>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// Runs on the analysis thread, once per analysis, timed as "cat.mobile".
void scanMobileDevelopment(IntelligentStorageScanner& scanner);

// Android Studio's default SDK folder on Linux (home + "Android/Sdk"), looked
// at only when neither ANDROID_HOME nor ANDROID_SDK_ROOT names an SDK (an
// absolute path): where they do, the SDK is theirs.
std::optional<std::string> defaultLinuxAndroidSdk(const std::string& home);

// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" → "iOS 17.2".
std::string runtimeName(std::string_view identifier);

}  // namespace tidvane
