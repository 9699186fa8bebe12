/*
 * Checks the system readings for processors, memory, disk, battery and network against small trees
 * of /proc and /sys files. Most tests run a table of cases: each case writes its files under a
 * fresh root, points a reader at it and compares one reading as a whole. A reading is optional
 * throughout, and a missing or malformed source gives nothing instead of a guessed number. Disk
 * space cannot be set up with files, so it is compared with the standard library, and the last
 * test reads the running machine.
 */
#include "platform/system_readings.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using Files = std::map<std::string, std::string>;

// A fixture tree shaped like / holding the given files.
class SystemReadingsTest : public ::testing::Test {
protected:
    // Files land in the fixture's one folder and stay there, so a second call within a test would
    // add to the first tree. The table tests below make a root of their own for each case for that
    // reason.
    LinuxSystemReadings readings(const Files& files) {
        for (const auto& [path, content] : files) temp_.writeFile(path, content);
        return LinuxSystemReadings(
            {.root = temp_.path(), .homeFolder = temp_.path(), .dataDirectories = {}, .userId = 1000});
    }

    test::TempDir temp_;
};

// The line for the whole machine starts with "cpu" too but has no number. It must not be taken for
// a processor.
constexpr const char* statHeading = "cpu  100 100 100 100 100 100 100 100 0 0\n";
constexpr const char* statTail = "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocs_running 2\n";

TEST_F(SystemReadingsTest, ProcessorTicksFoldLinuxStatesIntoFourAndRefuseMalformedProcessorLines) {
    struct Case {
        const char* name;
        // A missing file and an empty one are separate cases, so the text is optional and "" still
        // writes a file.
        std::optional<std::string> stat;  // nothing: no file
        std::optional<std::vector<ProcessorTicks>> expected;
    };
    // The first case adds up as follows for cpu0: system is 30 + 6 + 7 + 8 = 51 from system,
    // interrupts, soft interrupts and steal, and idle is 400 + 5 = 405. The last two fields, 9 and
    // 1, are guest time, which Linux already includes in user and nice, so adding them would count
    // it twice. A bad line refuses the whole reading because the place in the list is the only
    // thing that tells processors apart.
    const std::vector<Case> cases{
        {"every field: interrupts and steal count as system, waiting for input as idle",
         std::string(statHeading) + "cpu0 10 2 30 400 5 6 7 8 9 1\ncpu1 1 0 1 50 0 0 0 0 0 0\n" + statTail,
         std::vector<ProcessorTicks>{{.user = 10, .system = 51, .idle = 405, .nice = 2},
                                     {.user = 1, .system = 1, .idle = 50, .nice = 0}}},
        {"the four fields of old kernels", "cpu 1 1 1 1\ncpu0 7 3 5 900\n",
         std::vector<ProcessorTicks>{{.user = 7, .system = 5, .idle = 900, .nice = 3}}},
        {"64-bit counters", "cpu0 6000000000 0 0 7000000000\n",
         std::vector<ProcessorTicks>{{.user = 6'000'000'000, .system = 0, .idle = 7'000'000'000, .nice = 0}}},
        {"a malformed processor line would shift the others", "cpu0 1 2 3 4\ncpu1 1 x 3 4\ncpu2 1 2 3 4\n",
         std::nullopt},
        {"a processor line with too few fields", "cpu0 1 2 3\n", std::nullopt},
        {"a negative counter", "cpu0 1 2 -3 4\n", std::nullopt},
        {"only the machine's total", std::string(statHeading) + statTail, std::nullopt},
        {"empty file", "", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a case without a file really has none and does not see the
        // one before it.
        test::TempDir root;
        if (c.stat) root.writeFile("proc/stat", *c.stat);
        const LinuxSystemReadings reader(
            {.root = root.path(), .homeFolder = root.path(), .dataDirectories = {}, .userId = 0});
        EXPECT_EQ(reader.processorTicks(), c.expected);
    }
}

TEST_F(SystemReadingsTest, MemoryUsedIsTotalLessAvailable) {
    struct Case {
        const char* name;
        std::optional<std::string> meminfo;
        std::optional<MemoryReading> expected;
    };
    // Used is the total less MemAvailable, not less MemFree: 16,000,000 - 6,000,000 kB, times
    // 1024, is 10,240,000,000 bytes. With 3 kB in total and 5 available the difference would be
    // negative, so it stops at 0. MemFree does not stand in for a missing MemAvailable, since it
    // leaves out cache that can be given back and would make the use look too high.
    const std::vector<Case> cases{
        {"the usual file",
         "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    6000000 kB\n"
         "Buffers:          200000 kB\nHugePages_Total:       0\n",
         MemoryReading{.totalBytes = 16'384'000'000, .usedBytes = 10'240'000'000}},
        {"lines in any order, last without line feed", "MemAvailable: 1 kB\nMemTotal: 3 kB",
         MemoryReading{.totalBytes = 3072, .usedBytes = 2048}},
        {"more available than the total reads as nothing used", "MemTotal: 3 kB\nMemAvailable: 5 kB\n",
         MemoryReading{.totalBytes = 3072, .usedBytes = 0}},
        {"kernels without MemAvailable", "MemTotal: 3 kB\nMemFree: 1 kB\n", std::nullopt},
        {"malformed value", "MemTotal: many kB\nMemAvailable: 1 kB\n", std::nullopt},
        {"another unit", "MemTotal: 3 MB\nMemAvailable: 1 MB\n", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        if (c.meminfo) root.writeFile("proc/meminfo", *c.meminfo);
        const LinuxSystemReadings reader(
            {.root = root.path(), .homeFolder = root.path(), .dataDirectories = {}, .userId = 0});
        EXPECT_EQ(reader.memory(), c.expected);
    }
}

TEST_F(SystemReadingsTest, DiskAgreesWithTheStandardLibraryAndAMissingHomeGivesNothing) {
    // The volume is the real one that holds the temporary folder, reached through homeFolder; no
    // files are needed.
    const auto disk = readings({}).disk();
    ASSERT_TRUE(disk.has_value());
    const auto space = std::filesystem::space(temp_.path());
    // The size of the volume is compared exactly, as it does not change between the two calls,
    // while the free space gets a tolerance.
    EXPECT_EQ(disk->totalBytes, static_cast<std::int64_t>(space.capacity));
    // Other programs write to the same volume meanwhile.
    EXPECT_NEAR(static_cast<double>(disk->availableBytes), static_cast<double>(space.available),
                512.0 * 1024 * 1024);

    // The root is valid here, so the missing home folder alone must be what leaves the reading
    // empty.
    const LinuxSystemReadings nowhere(
        {.root = "/", .homeFolder = temp_ / "missing", .dataDirectories = {}, .userId = 0});
    EXPECT_FALSE(nowhere.disk().has_value());
}

TEST_F(SystemReadingsTest, BatteryIsTheMachinesOwnAndExternalPowerComesFromTheMainsElseTheBatteryState) {
    struct Case {
        const char* name;
        Files files;
        std::optional<BatteryReading> expected;
    };
    const std::string ps = "sys/class/power_supply/";
    // A battery decides whether there is a reading at all, and one whose scope is Device belongs
    // to a peripheral. External power is then true if some adapter is online, as with AC at 0 and
    // the USB supply at 1, and false if those that can tell are all offline. Only when no adapter
    // gives an answer does the battery's state count: Charging and Not charging mean plugged in,
    // Discharging means not, and Unknown or no state leaves it open. Percent and power are
    // independent, so one can be missing without the other.
    const std::vector<Case> cases{
        {"desktop: nothing in the folder", {{ps + ".keep", ""}}, std::nullopt},
        {"desktop: only a power supply unit",
         {{ps + "AC/type", "Mains\n"}, {ps + "AC/online", "1\n"}},
         std::nullopt},
        {"a wireless mouse is no battery of the machine",
         {{ps + "hidpp_battery_0/type", "Battery\n"},
          {ps + "hidpp_battery_0/scope", "Device\n"},
          {ps + "hidpp_battery_0/capacity", "40\n"}},
         std::nullopt},
        {"laptop on battery",
         {{ps + "AC/type", "Mains\n"},
          {ps + "AC/online", "0\n"},
          {ps + "BAT0/type", "Battery\n"},
          {ps + "BAT0/capacity", "57\n"},
          {ps + "BAT0/status", "Discharging\n"}},
         BatteryReading{.percent = 57, .onExternalPower = false}},
        {"plugged in and full: the adapter decides",
         {{ps + "AC/type", "Mains\n"},
          {ps + "AC/online", "1\n"},
          {ps + "BAT0/type", "Battery\n"},
          {ps + "BAT0/capacity", "100\n"},
          {ps + "BAT0/status", "Full\n"}},
         BatteryReading{.percent = 100, .onExternalPower = true}},
        {"any online adapter, a USB-C one included",
         {{ps + "AC/type", "Mains\n"},
          {ps + "AC/online", "0\n"},
          {ps + "ucsi-source-psy-1/type", "USB\n"},
          {ps + "ucsi-source-psy-1/online", "1\n"},
          {ps + "BAT1/type", "Battery\n"},
          {ps + "BAT1/capacity", "80\n"}},
         BatteryReading{.percent = 80, .onExternalPower = true}},
        {"no adapter listed: charging",
         {{ps + "BAT0/type", "Battery\n"}, {ps + "BAT0/status", "Charging\n"}},
         BatteryReading{.percent = std::nullopt, .onExternalPower = true}},
        {"no adapter listed: plugged in but held",
         {{ps + "BAT0/type", "Battery\n"}, {ps + "BAT0/status", "Not charging\n"}},
         BatteryReading{.percent = std::nullopt, .onExternalPower = true}},
        {"no adapter listed: an unknown state says nothing",
         {{ps + "BAT0/type", "Battery\n"}, {ps + "BAT0/capacity", "12\n"}, {ps + "BAT0/status", "Unknown\n"}},
         BatteryReading{.percent = 12, .onExternalPower = std::nullopt}},
        {"a malformed capacity is left out",
         {{ps + "BAT0/type", "Battery\n"},
          {ps + "BAT0/capacity", "fifty\n"},
          {ps + "BAT0/status", "Discharging\n"}},
         BatteryReading{.percent = std::nullopt, .onExternalPower = false}},
        {"an adapter that cannot tell is passed over",
         {{ps + "AC/type", "Mains\n"},
          {ps + "AC/online", "maybe\n"},
          {ps + "BAT0/type", "Battery\n"},
          {ps + "BAT0/status", "Discharging\n"}},
         BatteryReading{.percent = std::nullopt, .onExternalPower = false}},
        {"the first battery by name counts",
         {{ps + "BAT1/type", "Battery\n"},
          {ps + "BAT1/capacity", "20\n"},
          {ps + "BAT0/type", "Battery\n"},
          {ps + "BAT0/capacity", "90\n"}},
         BatteryReading{.percent = 90, .onExternalPower = std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        // The files are kept in a sorted map, so the order in which a case lists them has no
        // effect. BAT0 winning over BAT1 has to come from the reader's own choice by name.
        for (const auto& [path, content] : c.files) root.writeFile(path, content);
        const LinuxSystemReadings reader(
            {.root = root.path(), .homeFolder = root.path(), .dataDirectories = {}, .userId = 0});
        EXPECT_EQ(reader.battery(), c.expected);
    }
    // Unlike the first case, which has the folder with no supply in it, the folder itself is
    // absent here.
    EXPECT_FALSE(readings({}).battery().has_value()) << "no power_supply folder";
}

// The two heading lines that precede the interfaces in the real file. They must be passed over and
// not refused as malformed.
constexpr const char* netHeading =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

TEST_F(SystemReadingsTest, NetworkTotalsCountPhysicalInterfacesOnlyAndRefuseMalformedLines) {
    struct Case {
        const char* name;
        std::optional<std::string> dev;
        std::optional<NetworkTotals> expected;
    };
    // Received bytes are the first counter after the colon and sent bytes the ninth. In the first
    // case eth0 and wlan0 give 1000 + 30 = 1030 and 200 + 4 = 204. Bridge and pair traffic is left
    // out because it would be counted again where it passes a physical interface. A list with only
    // the loopback is a true zero, but one with no interface is no reading. The name is looked up
    // as a folder under sys/class/net, so one with a slash, which would lead out of it, refuses
    // the file.
    const std::vector<Case> cases{
        {"loopback, bridge and virtual pair left out",
         std::string(netHeading) + "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n"
                                   "  eth0: 1000 10 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n"
                                   "docker0: 7777 7 0 0 0 0 0 0 7777 7 0 0 0 0 0 0\n"
                                   "vethab12: 3333 3 0 0 0 0 0 0 3333 3 0 0 0 0 0 0\n"
                                   " wlan0: 30 1 0 0 0 0 0 0 4 1 0 0 0 0 0 0\n",
         NetworkTotals{.receivedBytes = 1030, .sentBytes = 204}},
        {"counters past 32 bits, name written against its counters",
         std::string(netHeading) + "eth0:8589934592 10 0 0 0 0 0 0 4294967296 2 0 0 0 0 0 0\n",
         NetworkTotals{.receivedBytes = 8'589'934'592, .sentBytes = 4'294'967'296}},
        {"no physical interface is a reading of zero",
         std::string(netHeading) + "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n",
         NetworkTotals{.receivedBytes = 0, .sentBytes = 0}},
        {"a counter that is no number",
         std::string(netHeading) + "  eth0: 1000 10 0 0 0 0 0 0 2x0 2 0 0 0 0 0 0\n", std::nullopt},
        {"a line with fields missing", std::string(netHeading) + "  eth0: 1000 10 0 0 0 0 0 0 200\n",
         std::nullopt},
        {"a name that is a path",
         std::string(netHeading) + "../eth0: 1000 10 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n", std::nullopt},
        {"no interface listed", std::string(netHeading), std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        if (c.dev) root.writeFile("proc/net/dev", *c.dev);
        // A device entry below the interface's folder marks it as physical. The reader has to go
        // by this and not by the names.
        for (const char* physical : {"eth0", "wlan0"})
            root.makeDir(std::string("sys/class/net/") + physical + "/device");
        // These have their folder but no device entry, as virtual interfaces have on Linux.
        for (const char* virtualOne : {"lo", "docker0", "vethab12"})
            root.makeDir(std::string("sys/class/net/") + virtualOne);
        const LinuxSystemReadings reader(
            {.root = root.path(), .homeFolder = root.path(), .dataDirectories = {}, .userId = 0});
        EXPECT_EQ(reader.networkTotals(), c.expected);
    }
}

TEST_F(SystemReadingsTest, TheRunningSystemGivesEveryCheapReading) {
    // Built without arguments, so it reads the machine the test runs on. Battery is not asked for,
    // since a machine may have none.
    const LinuxSystemReadings system;
    const auto ticks = system.processorTicks();
    ASSERT_TRUE(ticks.has_value());
    // One entry per processor that is online is expected, because the kernel lists only those in
    // its stat file.
    EXPECT_EQ(static_cast<long>(ticks->size()), ::sysconf(_SC_NPROCESSORS_ONLN));
    const auto memory = system.memory();
    ASSERT_TRUE(memory.has_value());
    // One factor is made 64 bits wide before the multiplication, so the product cannot overflow
    // where long has 32 bits.
    EXPECT_EQ(memory->totalBytes, std::int64_t{::sysconf(_SC_PHYS_PAGES)} * ::sysconf(_SC_PAGESIZE));
    EXPECT_TRUE(system.disk().has_value());
    EXPECT_TRUE(system.networkTotals().has_value());
}

}  // namespace
}  // namespace tidvane::platform
