#include "inspection/linux_system_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::string_literals;

// A fixture tree shaped like /proc and /sys.
class LinuxSystemReaderTest : public ::testing::Test {
protected:
    void link(const std::string& relative, const std::string& target) {
        temp_.makeDir(std::filesystem::path(relative).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), (temp_ / relative).c_str()), 0);
    }

    void loopDevice(const std::string& name, const std::string& device, const std::string& backingFile) {
        temp_.writeFile("sys/block/" + name + "/dev", device + "\n");
        if (!backingFile.empty()) temp_.writeFile("sys/block/" + name + "/loop/backing_file", backingFile + "\n");
    }

    std::vector<MountedImage> sortedImages() const {
        auto images = LinuxSystemReader(temp_.path()).mountedImages();
        EXPECT_TRUE(images.has_value());
        if (!images) return {};
        std::sort(images->begin(), images->end(),
                  [](const MountedImage& a, const MountedImage& b) { return a.imagePath < b.imagePath; });
        return *images;
    }

    test::TempDir temp_;
};

TEST_F(LinuxSystemReaderTest, ExecutablesComeFromExeLinksElseTheCommandLine) {
    link("proc/10/exe", "/usr/bin/node");
    link("proc/11/exe", "/opt/jdk/bin/java (deleted)");  // upgraded while it runs
    temp_.writeFile("proc/12/cmdline", "/usr/sbin/sshd\0-D\0"s);
    temp_.writeFile("proc/13/cmdline", "");  // kernel thread
    // 14 ended before it was read.
    temp_.writeFile("proc/15/cmdline", "python3\0-m\0http.server\0"s);

    const auto executables = LinuxSystemReader(temp_.path()).executablePaths({10, 11, 12, 13, 14, 15});
    ASSERT_TRUE(executables.has_value());
    EXPECT_EQ(*executables, (std::vector<std::string>{"/usr/bin/node", "/opt/jdk/bin/java", "/usr/sbin/sshd", "python3"}));
}

TEST_F(LinuxSystemReaderTest, ALiveProcessThatCannotBeReadGivesNothing) {
    link("proc/10/exe", "/usr/bin/node");
    temp_.makeDir("proc/20/cmdline");  // reading fails with EISDIR
    EXPECT_FALSE(LinuxSystemReader(temp_.path()).executablePaths({10, 20}).has_value());
}

TEST_F(LinuxSystemReaderTest, LoopDevicesGiveTheirBackingFilesAndEveryMountOfThemOrTheirPartitions) {
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    loopDevice("loop0", "7:0", "/images/disk image.img");
    loopDevice("loop1", "7:1", "/images/parts.img (deleted)");
    temp_.writeFile("sys/block/loop1/loop1p1/dev", "259:0\n");
    loopDevice("loop2", "7:2", "/images/btrfs.img");  // btrfs mounts show an anonymous device
    loopDevice("loop3", "7:3", "");                   // nothing attached
    loopDevice("vda", "254:0", "");

    const std::vector<MountedImage> expected{
        {"/images/btrfs.img", {"/mnt/btrfs"}},
        {"/images/disk image.img", {"/mnt/disk image", "/srv/bound"}},
        {"/images/parts.img", {"/mnt/part1"}},
    };
    EXPECT_EQ(sortedImages(), expected);
}

TEST_F(LinuxSystemReaderTest, NoLoopDeviceIsAnEmptyList) {
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    temp_.makeDir("sys/block/vda");
    EXPECT_EQ(sortedImages(), std::vector<MountedImage>{});
}

TEST_F(LinuxSystemReaderTest, UnreadableSourcesGiveNothing) {
    const LinuxSystemReader reader(temp_.path());
    EXPECT_FALSE(reader.mountedImages().has_value()) << "no /sys/block";

    loopDevice("loop0", "7:0", "/images/a.img");
    EXPECT_FALSE(reader.mountedImages().has_value()) << "no mountinfo";

    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo") + "107 28 7:0 / /mnt/cut\n");
    EXPECT_FALSE(reader.mountedImages().has_value()) << "malformed mountinfo line";

    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    temp_.makeDir("sys/block/loop9/loop/backing_file");  // reading fails with EISDIR
    EXPECT_FALSE(reader.mountedImages().has_value()) << "unreadable backing file";
}

}  // namespace
}  // namespace tidvane
