/*
 * Removes a recognised Android virtual device, or just its snapshots folder, and answers whether a
 * device qualifies for removal. recognise turns a folder into a Device whose `path` serves usage
 * lookups and results while `real` serves the file system. Both removals go through recognition,
 * identity, use and gate in that order, and a failed check throws before anything is deleted.
 * isEligibleAVD repeats recognition and the gate without deleting; its answer can go stale, so the
 * removals check anew.
 */
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "devtools/device_removal.h"
#include "devtools/virtual_device_inspection.h"
#include "platform/file_url.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"

namespace tidvane::DeviceRemoval {
namespace {

constexpr std::string_view kDeviceExtension = "avd";
constexpr std::string_view kPointerExtension = "ini";
constexpr std::string_view kConfigurationName = "config.ini";
// The one protected place a recognised device may be removed from: the
// default device home. A home named by a variable exempts nothing, so an
// ANDROID_AVD_HOME pointing into Documents leaves Documents protected.
constexpr std::string_view kProtectedDeviceHome = ".android/avd";

[[noreturn]] void refuse(std::string_view text, const std::string& path) {
    throw SafetyViolationError::unsafeRemoval(std::string(text) + path);
}

// lstat does not follow a final link, so a link fails the directory and regular-file tests made on
// the result. Any error, not just a missing file, gives nothing.
std::optional<struct stat> lstatOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// A device folder that passed recognition.
struct Device {
    std::string path;  // standardized, as the analysis named it
    std::string real;  // the same place with the links above `home` resolved: where removal acts
    std::string home;  // standardized user home
};

// The place `standardized` names when only the links at or above `home` are
// resolved; nothing when a link lies further down (a swapped-in link would
// otherwise carry the removal anywhere the link points).
std::optional<std::string> linkFreeBelowHome(const std::string& standardized, const std::string& home) {
    // `standardized` must lie inside `home`, which recognise checks first; cutting off home.size()
    // characters is meaningless otherwise. If /h/u links to /data/u, then /h/u/.android/avd/P.avd
    // must resolve to /data/u/.android/avd/P.avd. Were .android itself a link to /mnt/a, the path
    // would resolve to /mnt/a/avd/P.avd and be rejected.
    std::string_view relative = std::string_view(standardized).substr(home.size());
    while (relative.starts_with('/')) relative.remove_prefix(1);
    const std::string real = platform::appendPath(platform::resolveSymlinks(home), relative);
    if (platform::resolveSymlinks(standardized) != real) return std::nullopt;
    return real;
}

std::optional<Device> recognise(const std::string& folder, const std::string& home) {
    Device device{platform::standardizePath(folder), {}, platform::standardizePath(home)};
    if (platform::pathExtension(device.path) != kDeviceExtension || device.path == device.home ||
        !StoragePaths::contains(device.home, device.path)) {
        return std::nullopt;
    }
    const auto homes = MobileDevelopmentInspector::virtualDeviceHomes(device.home);
    // The folder must be a direct child of a device home; one nested deeper has another parent and
    // is not recognised.
    if (std::ranges::find(homes, platform::parentPath(device.path)) == homes.end()) return std::nullopt;
    auto real = linkFreeBelowHome(device.path, device.home);
    if (!real) return std::nullopt;
    device.real = std::move(*real);
    const auto folderInfo = lstatOf(device.real);
    const auto configInfo = lstatOf(platform::appendPath(device.real, kConfigurationName));
    if (!folderInfo || !S_ISDIR(folderInfo->st_mode) || !configInfo || !S_ISREG(configInfo->st_mode)) {
        return std::nullopt;
    }
    return device;
}

Device requireRecognised(const std::string& folder, const std::string& home) {
    auto device = recognise(folder, home);
    if (!device) refuse(avdUnrecognisedText, folder);
    return std::move(*device);
}

// Throws when the guard refuses `path`; isEligibleAVD relies on that to turn a refusal into false.
void passGate(const std::string& path, const Device& device) {
    SafetyGuard::validateCanRemoveInside(path, platform::appendPath(device.home, kProtectedDeviceHome),
                                         SafetyGuard::Context{.home = device.home});
}

void requireFree(const Device& device, const FileUsageSnapshot& usage, std::string_view emulatorText) {
    // The blocker is tested first, so its specific reason wins over the general emulator text when
    // both apply.
    if (auto blocker = usage.blockerDetail(device.path)) {
        throw SafetyViolationError::unsafeRemoval(blocker->reason);
    }
    if (MobileDevelopmentInspector::runningEmulatorSeen(usage)) {
        throw SafetyViolationError::unsafeRemoval(std::string(emulatorText));
    }
}

// The pointer file "<name>.ini" beside "<name>.avd", when it is a small
// regular file; anything else there is not ours to judge and stays.
std::optional<TrashedItem> removePointerFile(const Device& device, RemovalMode mode,
                                             platform::RemovalTally* freed) noexcept {
    try {
        const std::string name = platform::lastPathComponent(device.real);
        // "Pixel_7.avd" is 11 characters long; 11 - 3 - 1 leaves "Pixel_7", and the pointer
        // becomes "Pixel_7.ini" in the same parent folder.
        const std::string stem = name.substr(0, name.size() - kDeviceExtension.size() - 1);
        const std::string pointer = platform::appendPath(platform::parentPath(device.real),
                                                         stem + "." + std::string(kPointerExtension));
        const auto info = lstatOf(pointer);
        if (!info || !S_ISREG(info->st_mode) ||
            static_cast<std::size_t>(info->st_size) >= MobileDevelopmentInspector::iniByteLimit)
            return std::nullopt;
        const auto identity = FileIdentity::read(pointer);
        // Type and size came from lstat, the identity from a second read. Equal device and inode
        // numbers tie both to one file; another file swapped in between gives a mismatch and
        // stays. The cast is needed because st_dev has different types on macOS and Linux and the
        // braces allow no narrowing.
        if (!identity || identity->deviceInode() != platform::DeviceInode{static_cast<std::int64_t>(info->st_dev),
                                                                         info->st_ino}) {
            return std::nullopt;
        }
        passGate(pointer, device);
        const auto trashed = SafetyGuard::removeCheckedItem(pointer, mode, *identity, freed);
        // Removal acted on the resolved path, but the record carries the path as the analysis
        // named it.
        const std::string original = platform::appendPath(platform::parentPath(device.path),
                                                          stem + "." + std::string(kPointerExtension));
        if (trashed) return TrashedItem{original, *trashed};
    } catch (const std::exception&) {
        // The device itself is gone; a pointer file left behind only names it.
    }
    return std::nullopt;
}

}  // namespace

std::vector<TrashedItem> removeAVD(const std::string& folder, RemovalMode mode,
                                   const FileIdentity& expectedIdentity, const FileUsageSnapshot& usage,
                                   const std::string& home, platform::RemovalTally* freed) {
    const Device device = requireRecognised(folder, home);
    // A failed read yields an empty optional, which never equals the expected identity, so a
    // folder that has vanished is refused as changed.
    if (FileIdentity::read(device.real) != expectedIdentity) refuse(avdChangedText, folder);
    requireFree(device, usage, avdEmulatorRunningText);
    passGate(device.path, device);

    std::vector<TrashedItem> trashed;
    // The folder goes before its pointer file: in the other order, a refusal here would leave a
    // device without the file that names it. An empty location is not treated as a failure; there
    // is then simply nothing to list as trashed.
    if (auto location = SafetyGuard::removeCheckedItem(device.real, mode, expectedIdentity, freed)) {
        trashed.push_back({device.path, *location});
    }
    if (auto pointer = removePointerFile(device, mode, freed)) trashed.push_back(std::move(*pointer));
    return trashed;
}

void removeAVDSnapshots(const std::string& folder, const FileUsageSnapshot& usage, const std::string& home,
                        platform::RemovalTally& freed) {
    const Device device = requireRecognised(folder, home);
    const std::string snapshots = platform::appendPath(device.real, avdSnapshotsFolder);
    const auto info = lstatOf(snapshots);
    if (!info || !S_ISDIR(info->st_mode)) {
        refuse(snapshotsUnrecognisedText, platform::appendPath(device.path, avdSnapshotsFolder));
    }
    const auto identity = FileIdentity::read(snapshots);
    if (!identity || identity->deviceInode() !=
                         platform::DeviceInode{static_cast<std::int64_t>(info->st_dev), info->st_ino}) {
        refuse(snapshotsUnrecognisedText, platform::appendPath(device.path, avdSnapshotsFolder));
    }
    requireFree(device, usage, snapshotsEmulatorRunningText);
    passGate(platform::appendPath(device.path, avdSnapshotsFolder), device);
    // This removal is permanent and returns no trash record; failure reaches the caller as an
    // exception.
    SafetyGuard::removeCheckedItem(snapshots, RemovalMode::permanent, *identity, &freed);
}

bool isEligibleAVD(const std::string& folder, std::optional<std::int64_t> idleDays, const std::string& home) {
    // Tested first, which spares recognise's disk checks for a device used too recently or with an
    // unknown idle time.
    if (!idleDays || *idleDays < minimumIdleDays()) return false;
    const auto device = recognise(folder, home);
    if (!device) return false;
    // Only a guard refusal becomes false; other exceptions pass through to the caller.
    try {
        passGate(device->path, *device);
    } catch (const SafetyViolationError&) {
        return false;
    }
    return true;
}

}  // namespace tidvane::DeviceRemoval
