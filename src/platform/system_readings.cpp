/*
 * Turns kernel text from /proc and /sys, and one statvfs call, into processor, memory, disk,
 * battery and network readings. The /proc and /sys paths are joined to the root folder in the
 * locations; the disk reading asks about the home folder instead, and the process's own resident
 * size comes straight from /proc/self/status. The system readings are parsed afresh on each call
 * and are nothing when their source cannot be read or lacks what they need. Processor ticks and
 * network bytes are running totals, so a rate takes two readings. Listing and quitting
 * applications is handed to one RunningApplicationReader, kept for the object's life so that its
 * cache is reused.
 */
#include "platform/system_readings.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <string_view>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/directory_reader.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::int64_t kilobyte = 1024;

// Clamps in two cases: the product overflows 64 bits (2^62 * 4), or it fits unsigned but not
// signed (2^61 * 4 = 2^63, one above INT64_MAX).
std::int64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product) || product > static_cast<std::uint64_t>(INT64_MAX))
        return INT64_MAX;
    return static_cast<std::int64_t>(product);
}

// "cpu<N> user nice system idle [iowait irq softirq steal guest guest_nice]".
// The guest times are already inside user and nice.
std::optional<ProcessorTicks> parseProcessorLine(std::string_view line) {
    const auto words = splitWords(line);
    // The label and the first four counters are required; the bracketed ones may be missing.
    constexpr std::size_t least = 1 + 4;
    if (words.size() < least) return std::nullopt;
    // Missing counters stay 0, and words after the eighth counter are not read, which keeps guest
    // time from being counted twice. "cpu0 100 5 30 800 20 1 2 3 0 0" gives user 100, nice 5,
    // system 30+1+2+3 = 36 and idle 800+20 = 820.
    std::array<std::uint64_t, 8> ticks{};
    for (std::size_t i = 0; i < ticks.size() && i + 1 < words.size(); ++i) {
        const auto value = parseUnsignedDecimal(words[i + 1]);
        if (!value) return std::nullopt;
        ticks[i] = *value;
    }
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = ticks;
    return ProcessorTicks{
        .user = user, .system = system + irq + softirq + steal, .idle = idle + iowait, .nice = nice};
}

std::optional<std::int64_t> meminfoBytes(std::string_view value) {
    const auto words = splitWords(value);
    // The unit is checked because the factor of 1024 holds for "kB" only: "2048 kB" gives 2097152.
    if (words.size() != 2 || words[1] != "kB") return std::nullopt;
    const auto kilobytes = parseUnsignedDecimal(words[0]);
    if (!kilobytes) return std::nullopt;
    return saturatingProduct(*kilobytes, kilobyte);
}

// Dropping the final newline lets callers compare the whole text with a word such as "Mains". An
// unreadable file gives nothing, which equals no word, so a battery without a scope file is not
// taken for a "Device".
std::optional<std::string> readText(const std::string& path) {
    FileRead file = readWholeFile(path);
    if (file.error != 0) return std::nullopt;
    return std::string(withoutTrailingNewline(file.content));
}

// A name that stays one component of a path.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

LinuxSystemReadings::LinuxSystemReadings()
    : LinuxSystemReadings(Locations{.root = "/",
                                    .homeFolder = homeDirectory(),
                                    .dataDirectories = dataDirectories(),
                                    .userId = static_cast<unsigned>(::getuid())}) {}

// The reader is built from locations_, not from the parameter, which has been moved from by then.
// Members are initialised in declaration order, so locations_ must stay declared before
// applications_.
LinuxSystemReadings::LinuxSystemReadings(Locations locations)
    : locations_(std::move(locations)),
      applications_(std::make_unique<RunningApplicationReader>(locations_.root, locations_.dataDirectories,
                                                               locations_.userId)) {}

std::string LinuxSystemReadings::at(const std::string& relative) const {
    return appendPath(locations_.root, relative);
}

std::optional<std::vector<ProcessorTicks>> LinuxSystemReadings::processorTicks() const {
    const FileRead stat = readWholeFile(at("proc/stat"));
    if (stat.error != 0) return std::nullopt;
    std::vector<ProcessorTicks> processors;
    // The callback returns nothing, so this flag is what makes it skip the lines after a bad one.
    bool malformed = false;
    forEachLine(stat.content, [&](std::string_view line) {
        // One line per processor ("cpu0", "cpu1", ...) after the machine's total ("cpu ").
        if (malformed || !line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            return;
        const auto ticks = parseProcessorLine(line);
        if (ticks) processors.push_back(*ticks);
        malformed = !ticks;
    });
    // A processor left out would shift every later one onto another's ticks.
    if (malformed || processors.empty()) return std::nullopt;
    return processors;
}

std::optional<MemoryReading> LinuxSystemReadings::memory() const {
    const FileRead meminfo = readWholeFile(at("proc/meminfo"));
    if (meminfo.error != 0) return std::nullopt;
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> available;
    forEachLine(meminfo.content, [&](std::string_view line) {
        if (line.starts_with("MemTotal:") && !total) total = meminfoBytes(line.substr(9));
        if (line.starts_with("MemAvailable:") && !available) available = meminfoBytes(line.substr(13));
    });
    if (!total || !available) return std::nullopt;
    // Both figures lie between 0 and INT64_MAX, so the subtraction cannot overflow; the clamp
    // covers an available figure above the total.
    return MemoryReading{.totalBytes = *total, .usedBytes = std::max<std::int64_t>(*total - *available, 0)};
}

std::optional<DiskReading> LinuxSystemReadings::disk() const {
    struct statvfs volume {};
    if (::statvfs(locations_.homeFolder.c_str(), &volume) != 0) return std::nullopt;
    // Block counts are in units of f_frsize, not f_bsize. f_bavail leaves out blocks reserved for
    // privileged users, so total minus available can exceed what files occupy.
    return DiskReading{.totalBytes = saturatingProduct(volume.f_blocks, volume.f_frsize),
                       .availableBytes = saturatingProduct(volume.f_bavail, volume.f_frsize)};
}

std::optional<BatteryReading> LinuxSystemReadings::battery() const {
    const std::string folder = at("sys/class/power_supply");
    auto names = directoryNames(folder);
    if (!names) return std::nullopt;
    // Directory order is unspecified; sorting makes the first battery, the one reported, the same
    // each time: BAT0 before BAT1.
    std::sort(names->begin(), names->end());

    std::optional<BatteryReading> battery;
    std::optional<std::string> batteryStatus;
    std::optional<bool> mainsOnline;
    for (const auto& name : *names) {
        if (!isPlainName(name)) continue;
        const std::string supply = appendPath(folder, name);
        const auto type = readText(supply + "/type");
        if (type == "Mains" || type == "USB") {
            if (const auto online = readText(supply + "/online"); online == "0" || online == "1") {
                // One online supply is enough, whatever the order: "0" then "1", or "1" then "0",
                // both end true. Any other text leaves the value unset, so the battery's status
                // can still decide.
                mainsOnline = mainsOnline.value_or(false) || *online == "1";
            }
        } else if (type == "Battery" && !battery) {
            // Mice, keyboards and headsets report their batteries here too,
            // with the scope "Device"; only the machine's own one counts.
            if (readText(supply + "/scope") == "Device") continue;
            // The battery counts as present from here on, even if its capacity turns out
            // unreadable; percent then keeps its default.
            battery.emplace();
            if (const auto capacity = readText(supply + "/capacity")) {
                if (const auto percent = parseUnsignedDecimal(*capacity); percent && *percent <= INT64_MAX) {
                    battery->percent = static_cast<std::int64_t>(*percent);
                }
            }
            // Kept until the loop ends, since a mains supply may sort after the battery.
            batteryStatus = readText(supply + "/status");
        }
    }
    if (!battery) return std::nullopt;
    // A supply's own online value outranks the battery's status, so a battery discharging while
    // plugged in still reads as on external power. With neither source usable, onExternalPower
    // keeps its default.
    if (mainsOnline) {
        battery->onExternalPower = *mainsOnline;
    } else if (batteryStatus == "Charging" || batteryStatus == "Full" || batteryStatus == "Not charging") {
        battery->onExternalPower = true;
    } else if (batteryStatus == "Discharging") {
        battery->onExternalPower = false;
    }
    return battery;
}

std::optional<NetworkTotals> LinuxSystemReadings::networkTotals() const {
    const FileRead dev = readWholeFile(at("proc/net/dev"));
    if (dev.error != 0) return std::nullopt;
    NetworkTotals totals;
    bool listedAny = false;
    bool malformed = false;
    forEachLine(dev.content, [&](std::string_view line) {
        // "  eth0: rx_bytes rx_packets ... (8 received fields) tx_bytes ... (8 sent fields)";
        // the two heading lines hold no colon.
        const auto colon = line.find(':');
        if (malformed || colon == std::string_view::npos) return;
        const auto name = splitWords(line.substr(0, colon));
        // Splitting at the colon first separates name and counter even without a space, as in
        // "eth0:1234". Received bytes are counter 0 and sent bytes counter 8, the first of the
        // second group of eight.
        const auto counters = splitWords(line.substr(colon + 1));
        const auto received = counters.size() == 16 ? parseUnsignedDecimal(counters[0]) : std::nullopt;
        const auto sent = counters.size() == 16 ? parseUnsignedDecimal(counters[8]) : std::nullopt;
        if (name.size() != 1 || !isPlainName(name[0]) || !received || !sent) {
            // Counting the others alone would show the missing one's bytes
            // as traffic once it reads again.
            malformed = true;
            return;
        }
        // Set before the physical check, so a machine with only loopback reports totals of zero
        // rather than nothing.
        listedAny = true;
        // Physical interfaces have a device behind them; loopback, bridges,
        // tunnels and containers' virtual pairs have none.
        if (::access(at("sys/class/net/" + std::string(name[0]) + "/device").c_str(), F_OK) != 0) return;
        totals.receivedBytes += *received;
        totals.sentBytes += *sent;
    });
    if (malformed || !listedAny) return std::nullopt;
    return totals;
}

std::vector<RunningApplication> LinuxSystemReadings::runningApplications() const {
    return applications_->read();
}

int LinuxSystemReadings::quit(const RunningApplication& application) const {
    return applications_->quit(application);
}

// Gives -1 when the file cannot be opened or has no VmRSS line.
long ownResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        // The result is 1 as soon as the number is converted, so the "kB" after it is not
        // verified. The space in the format matches any run of blanks, tabs included.
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

}  // namespace tidvane::platform
