/*
 * Pins down the rules that decide how long a virtual device has been idle and whether a simulator
 * may be offered for removal. Last use comes from modification times inside the device folder, the
 * newest of several dates becomes a count of whole idle days, and such a count feeds the simulator
 * rule. The first test works on real files in a temporary folder; the other two pass plain values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "devtools/device_removal.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

const platform::Date kNow = platform::fromUnixSeconds(1'800'000'000);

// Sets the modification time of the entry itself (a link's own, not its target's).
void touch(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(DeviceIdleRulesTest, LastUseIsTheNewestActivityEntryInWholeSeconds) {
    test::TempDir dir;
    const std::string device = dir.makeDir("Pixel_7.avd");
    EXPECT_EQ(DeviceRemoval::lastUse(device), std::nullopt);

    // Its date is the newest in the folder at this point, so counting it would change the result
    // below.
    touch(dir.writeFile("Pixel_7.avd/config.ini"), 1'900'000'000, 0);  // not an activity entry
    touch(dir.writeFile("Pixel_7.avd/userdata-qemu.img"), 1'700'000'000, 0);
    // The nanoseconds are one short of the next second, so rounding would give 1'700'000'501; the
    // expected value shows that the fraction is dropped.
    touch(dir.makeDir("Pixel_7.avd/snapshots"), 1'700'000'500, 999'999'999);
    EXPECT_EQ(DeviceRemoval::lastUse(device), platform::fromUnixSeconds(1'700'000'500));

    // A link counts by its own time, never by whatever it points at.
    const std::string target = dir.writeFile("elsewhere.lock");
    // The target is far newer than the link, so following the link would give 1'950'000'000
    // instead of 1'700'000'900.
    touch(target, 1'950'000'000, 0);
    ASSERT_EQ(::symlink(target.c_str(), (device + "/multiinstance.lock").c_str()), 0);
    touch(device + "/multiinstance.lock", 1'700'000'900, 0);
    EXPECT_EQ(DeviceRemoval::lastUse(device), platform::fromUnixSeconds(1'700'000'900));
}

TEST(DeviceIdleRulesTest, IdleDaysAreWholeDaysSinceTheNewestDate) {
    struct Case {
        const char* what;
        std::vector<std::optional<platform::Date>> dates;
        std::optional<std::int64_t> expected;
    };
    // Days round down and stop at zero: 86'400 s less 1 ms is still 0, and a date five days ahead
    // gives 0, not -5.
    const Case cases[] = {
        {"no dates", {}, std::nullopt},
        {"only absent dates", {std::nullopt, std::nullopt}, std::nullopt},
        {"a second short of a day", {kNow - 86'399s}, 0},
        {"a fraction short of a day", {kNow - 86'400s + 1ms}, 0},
        {"exactly a day", {kNow - 86'400s}, 1},
        {"ten days and a bit", {kNow - 10 * 86'400s - 3'600s}, 10},
        {"the newest present date counts", {kNow - 30 * 86'400s, std::nullopt, kNow - 8 * 86'400s}, 8},
        {"a date in the future", {kNow + 5 * 86'400s}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceRemoval::idleDays(c.dates, kNow), c.expected) << c.what;
    }
}

TEST(DeviceIdleRulesTest, ASimulatorIsOfferedWhenIdleAWeekAndItsFolderIsItsOwn) {
    const std::string udid = "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33";
    const std::string folder = "/home/u/Library/Developer/CoreSimulator/Devices/" + udid;
    struct Case {
        std::string udid;
        std::string folder;
        std::optional<std::int64_t> idleDays;
        bool eligible;
    };
    // Seven days is the first count that qualifies, and an unknown count does not. The identifier
    // must match the folder's last part, letter case included, with a trailing slash ignored; the
    // iPhone row shows that such a match alone is not enough.
    const Case cases[] = {
        {udid, folder, 7, true},
        {udid, folder + "/", 90, true},
        {udid, folder, 6, false},
        {udid, folder, std::nullopt, false},
        {"5a1c6e2b-8f3d-4c61-9e2a-7b0d4f1a2c33", folder, 30, false},
        {udid, "/home/u/Library/Developer/CoreSimulator/Devices/0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", 30,
         false},
        {"iPhone", "/home/u/Devices/iPhone", 30, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceRemoval::isEligibleSimulator(c.udid, c.folder, c.idleDays), c.eligible)
            << c.udid << " " << c.folder << " " << c.idleDays.value_or(-1);
    }
}

}  // namespace
}  // namespace tidvane
