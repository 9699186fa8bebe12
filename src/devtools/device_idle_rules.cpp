/*
 * Turns traces of use into an idle time: file times in a device folder give one date, a list of
 * optional dates gives whole days. A missing date stays "nothing" throughout, so unknown use is
 * not mistaken for zero idle days.
 */
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "devtools/device_removal.h"
#include "model/cleanup_preferences.h"
#include "platform/file_url.h"

namespace tidvane::DeviceRemoval {
namespace {

// What a running emulator writes into the device folder.
constexpr std::array<std::string_view, 10> kActivityEntries = {
    "userdata-qemu.img", "userdata-qemu.img.qcow2", "cache.img", "cache.img.qcow2",   "hardware-qemu.ini",
    "emulator-user.ini", "multiinstance.lock",      "snapshots", "read-snapshot.txt", "AVD.conf",
};

constexpr std::int64_t kSecondsPerDay = 86'400;

}  // namespace

std::optional<platform::Date> lastUse(const std::string& folder) {
    std::optional<platform::Date> newest;
    for (auto name : kActivityEntries) {
        struct stat info {};
        // An entry that cannot be read is skipped, so the others still count.
        if (::lstat(platform::appendPath(folder, name).c_str(), &info) != 0) continue;
        const platform::Date modified{std::chrono::seconds(info.st_mtim.tv_sec)};
        newest = newest ? std::max(*newest, modified) : modified;
    }
    return newest;
}

std::optional<std::int64_t> idleDays(const std::vector<std::optional<platform::Date>>& dates,
                                     platform::Date now) {
    std::optional<platform::Date> newest;
    for (const auto& date : dates) {
        // The latest use wins: dates 40 and 3 days old give 3.
        if (date) newest = newest ? std::max(*newest, *date) : *date;
    }
    if (!newest) return std::nullopt;
    // Truncation toward zero: 86,399.9 seconds are still no whole day.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *newest).count();
    // A date two days ahead of `now` gives -2, raised to 0.
    return std::max<std::int64_t>(seconds / kSecondsPerDay, 0);
}

// The option list must not be empty, since std::ranges::min needs an element.
std::int64_t minimumIdleDays() { return std::ranges::min(CleanupPreferences::idleDayOptions); }

}  // namespace tidvane::DeviceRemoval
