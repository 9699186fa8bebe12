/*
 * Checks LinuxSystemReader against a temporary folder that stands in for the file system root,
 * where processes, loop devices and mounts are plain files and symlinks laid out by each test. The
 * reader is built on that folder's path and asked for executables, mounted images or the process
 * table. A process that has ended or a device with nothing attached is passed over, while a source
 * that cannot be read leaves no answer at all. The process table has a third case: where
 * permission is refused, the process is kept but marked as not inspected.
 */
#include "inspection/linux_system_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::string_literals;

// A fixture tree shaped like /proc and /sys.
class LinuxSystemReaderTest : public ::testing::Test {
protected:
    // A symlink only stores its target as text, so the target need not exist on this machine and
    // can be something like "pipe:[77]". The parent folder is made first because symlink does not
    // create it.
    void link(const std::string& relative, const std::string& target) {
        temp_.makeDir(std::filesystem::path(relative).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), (temp_ / relative).c_str()), 0);
    }

    // An empty backingFile leaves out the loop folder altogether, as for a loop device with
    // nothing attached or an ordinary disk.
    void loopDevice(const std::string& name, const std::string& device, const std::string& backingFile) {
        temp_.writeFile("sys/block/" + name + "/dev", device + "\n");
        if (!backingFile.empty()) temp_.writeFile("sys/block/" + name + "/loop/backing_file", backingFile + "\n");
    }

    std::vector<MountedImage> sortedImages() const {
        auto images = LinuxSystemReader(temp_.path()).mountedImages();
        // Records a failure before the empty list is returned; otherwise a test that expects no
        // images would also pass when the reader gave no answer.
        EXPECT_TRUE(images.has_value());
        if (!images) return {};
        // Sorted here so that the tests do not depend on the order in which the reader lists the
        // devices.
        std::sort(images->begin(), images->end(),
                  [](const MountedImage& a, const MountedImage& b) { return a.imagePath < b.imagePath; });
        return *images;
    }

    test::TempDir temp_;
};

TEST_F(LinuxSystemReaderTest, ExecutablesComeFromExeLinksElseTheCommandLine) {
    link("proc/10/exe", "/usr/bin/node");
    link("proc/11/exe", "/opt/jdk/bin/java (deleted)");  // upgraded while it runs
    // The s suffix keeps the NULs, which separate the arguments; a plain literal would end at the
    // first one.
    temp_.writeFile("proc/12/cmdline", "/usr/sbin/sshd\0-D\0"s);
    temp_.writeFile("proc/13/cmdline", "");  // kernel thread
    // 14 ended before it was read.
    temp_.writeFile("proc/15/cmdline", "python3\0-m\0http.server\0"s);

    const auto executables = LinuxSystemReader(temp_.path()).executablePaths({10, 11, 12, 13, 14, 15});
    ASSERT_TRUE(executables.has_value());
    // Six processes give four paths in the order asked. 10 and 11 come from their exe links, the
    // latter without " (deleted)"; 12 and 15 have no link and give the first argument of their
    // command line, even when it is no full path. 13 and 14 have neither and are left out without
    // spoiling the rest.
    EXPECT_EQ(*executables, (std::vector<std::string>{"/usr/bin/node", "/opt/jdk/bin/java", "/usr/sbin/sshd", "python3"}));
}

TEST_F(LinuxSystemReaderTest, ALiveProcessThatCannotBeReadGivesNothing) {
    link("proc/10/exe", "/usr/bin/node");
    temp_.makeDir("proc/20/cmdline");  // reading fails with EISDIR
    // One unreadable process voids the whole answer, including the path that process 10 could
    // give, so a caller never takes a partial list for a full one.
    EXPECT_FALSE(LinuxSystemReader(temp_.path()).executablePaths({10, 20}).has_value());
}

TEST_F(LinuxSystemReaderTest, LoopDevicesGiveTheirBackingFilesAndEveryMountOfThemOrTheirPartitions) {
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    loopDevice("loop0", "7:0", "/images/disk image.img");
    loopDevice("loop1", "7:1", "/images/parts.img (deleted)");
    // A partition has a device number of its own, so a mount of it appears in mountinfo under
    // 259:0 and not under loop1's 7:1.
    temp_.writeFile("sys/block/loop1/loop1p1/dev", "259:0\n");
    loopDevice("loop2", "7:2", "/images/btrfs.img");  // btrfs mounts show an anonymous device
    loopDevice("loop3", "7:3", "");                   // nothing attached
    loopDevice("vda", "254:0", "");

    // loop3 and vda have no backing file and must not appear. One image can have several mount
    // points, and blanks in paths are kept. The " (deleted)" behind parts.img is cut off.
    const std::vector<MountedImage> expected{
        {"/images/btrfs.img", {"/mnt/btrfs"}},
        {"/images/disk image.img", {"/mnt/disk image", "/srv/bound"}},
        {"/images/parts.img", {"/mnt/part1"}},
    };
    EXPECT_EQ(sortedImages(), expected);
}

TEST_F(LinuxSystemReaderTest, NoLoopDeviceIsAnEmptyList) {
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    // A block folder that holds just an ordinary disk is a complete answer, "no images", unlike a
    // missing folder, which the next test expects to give nothing.
    temp_.makeDir("sys/block/vda");
    EXPECT_EQ(sortedImages(), std::vector<MountedImage>{});
}

TEST_F(LinuxSystemReaderTest, UnreadableSourcesGiveNothing) {
    // The same reader is asked again after each change, so it must read the tree anew each time.
    // Each step supplies what the one before lacked, which leaves a single cause for each failure.
    const LinuxSystemReader reader(temp_.path());
    EXPECT_FALSE(reader.mountedImages().has_value()) << "no /sys/block";

    loopDevice("loop0", "7:0", "/images/a.img");
    EXPECT_FALSE(reader.mountedImages().has_value()) << "no mountinfo";

    // The added line ends after the mount point, without the options, the separator and the file
    // system fields that mountinfo has there.
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo") + "107 28 7:0 / /mnt/cut\n");
    EXPECT_FALSE(reader.mountedImages().has_value()) << "malformed mountinfo line";

    // Puts the whole table back, so that the cut line cannot be what makes the last check fail.
    temp_.writeFile("proc/self/mountinfo", test::fixture("mountinfo"));
    temp_.makeDir("sys/block/loop9/loop/backing_file");  // reading fails with EISDIR
    EXPECT_FALSE(reader.mountedImages().has_value()) << "unreadable backing file";
}

// A process folder of the fixture's /proc, each part given or left out.
struct FixtureProcess {
    std::string comm;
    std::string exe;  // empty: no program file (a kernel thread)
    std::string cwd = "/";
    std::string maps;
    std::vector<std::pair<std::string, std::string>> descriptors;  // number, target
    std::string cmdline = "";  // as /proc writes it, each argument ending in a NUL
    std::string stat = "";     // empty: none
};

class ProcessTableTest : public LinuxSystemReaderTest {
protected:
    // This entry is not a process number, so it must not turn up among the processes that the
    // tests expect.
    void SetUp() override { temp_.makeDir("proc/self"); }

    // Lays out a folder in which each source can be read. The command line and maps are written
    // even when empty, while exe and stat are left out, since a missing file and an empty one are
    // different cases.
    void process(int pid, const FixtureProcess& process) {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        temp_.writeFile(folder + "comm", process.comm + "\n");
        temp_.writeFile(folder + "cmdline", process.cmdline);
        temp_.writeFile(folder + "maps", process.maps);
        temp_.makeDir(folder + "fd");
        link(folder + "cwd", process.cwd);
        // This link is why "/" is among the open paths even of a process that works in another
        // folder.
        link(folder + "root", "/");
        if (!process.exe.empty()) link(folder + "exe", process.exe);
        if (!process.stat.empty()) temp_.writeFile(folder + "stat", process.stat);
        for (const auto& [number, target] : process.descriptors) link(folder + "fd/" + number, target);
    }

    std::optional<std::vector<ProcessFacts>> table() const { return LinuxSystemReader(temp_.path()).processTable(); }
};

TEST_F(ProcessTableTest, EachProcessGivesWhatLsofWouldListInProcessOrder) {
    // The inode column ties a socket descriptor to its path: socket:[5550] becomes
    // "/run/user/1000/my socket", blank included. The name of 5551 begins with @, which marks an
    // abstract socket without a file, and 5552 has no name, so neither adds a path.
    temp_.writeFile("proc/net/unix",
                    "Num       RefCount Protocol Flags    Type St Inode Path\n"
                    "0000000000000000: 00000002 00000000 00010000 0001 01 5550 /run/user/1000/my socket\n"
                    "0000000000000000: 00000002 00000000 00010000 0001 01 5551 @/tmp/.X11-unix/X0\n"
                    "0000000000000000: 00000003 00000000 00000000 0001 03 5552\n");
    // Covers the kinds of entry a process can show. In maps the path follows the inode and may
    // hold blanks, while [stack] and the unnamed mapping are no files. Among the descriptors, the
    // pipe and the anon_inode give no path. The two NULs at the end of the command line mean that
    // the last argument is empty, not that it is missing.
    process(310, {.comm = "vim",
                  .exe = "/usr/bin/vim.basic",
                  .cwd = "/home/u/projeto",
                  .maps = "55d0a000-55d0b000 r--p 00000000 fe:00 1234       /usr/bin/vim.basic\n"
                          "7f00a000-7f00b000 r-xp 00003000 fe:00 2345       /home/u/lib dir/libx.so (deleted)\n"
                          "7f00c000-7f00d000 r--s 00000000 fe:00 3456       /home/u/linha\\012nova.db\n"
                          "7ffd0000-7ffd1000 rw-p 00000000 00:00 0          [stack]\n"
                          "7ffd2000-7ffd3000 rw-p 00000000 00:00 0 \n",
                  .descriptors = {{"0", "/dev/pts/0"},
                                  {"3", "/home/u/notas.txt"},
                                  {"4", "socket:[5550]"},
                                  {"5", "socket:[5551]"},
                                  {"6", "pipe:[77]"},
                                  {"7", "/home/u/apagado.txt (deleted)"},
                                  {"8", "anon_inode:[eventfd]"}},
                  .cmdline = "vim\0-p\0/home/u/notas com espaço.txt\0\0"s});
    process(2, {.comm = "kthreadd", .exe = "", .cwd = "/", .maps = "", .descriptors = {}});
    // A process that rewrote its own command line may leave out the last NUL.
    process(400, {.comm = "a b\tc\\\x01\xc3\xa9\x7f",
                  .exe = "/opt/x (deleted)",
                  .cwd = "/",
                  .maps = "",
                  .descriptors = {},
                  .cmdline = "worker: idle\0--queue"s});
    temp_.makeDir("proc/77");  // ended between the listing and its reading

    const auto processes = table();
    ASSERT_TRUE(processes.has_value());
    // Names from maps that can be read in two ways are listed both ways: libx.so with and without
    // " (deleted)", and linha with \012 both as a line break and as four plain characters. A
    // deleted target of an exe or descriptor link keeps its suffix among the paths, but program
    // loses it. The paths are sorted and without duplicates: vim.basic is both the program and a
    // mapping, yet is listed once.
    const std::vector<ProcessFacts> expected{
        {.pid = 2, .command = "kthreadd", .program = std::nullopt, .openPaths = {"/"}, .inspected = true},
        {.pid = 310,
         .command = "vim",
         .program = "/usr/bin/vim.basic",
         .openPaths = {"/", "/dev/pts/0", "/home/u/apagado.txt (deleted)", "/home/u/lib dir/libx.so",
                       "/home/u/lib dir/libx.so (deleted)", "/home/u/linha\nnova.db", "/home/u/linha\\012nova.db",
                       "/home/u/notas.txt", "/home/u/projeto", "/run/user/1000/my socket", "/usr/bin/vim.basic"},
         .inspected = true,
         .arguments = {"vim", "-p", "/home/u/notas com espaço.txt", ""}},
        {.pid = 400,
         .command = "a b\\tc\\\\^A\\xc3\\xa9\\x7f",
         .program = "/opt/x",
         .openPaths = {"/", "/opt/x (deleted)"},
         .inspected = true,
         .arguments = {"worker: idle", "--queue"}},
    };
    // Processes come in numeric order although 310 was written first, and the empty folder 77 is
    // left out. In the command of 400 a tab becomes \t, a backslash is doubled, byte 01 becomes
    // ^A, and bytes C3, A9 and 7F become \x escapes. Its last argument counts although no NUL ends
    // it.
    EXPECT_EQ(*processes, expected);
}

TEST_F(ProcessTableTest, AProcessStartedItsTicksAfterTheBootTime) {
    // The ticks land in the 22nd field, the start time counted from boot. Splitting the line at
    // blanks from its beginning would miss that field, because the command "a b) c" adds blanks of
    // its own; the fields have to be counted from the last ")".
    const auto stat = [](int pid, long long ticks) {
        // The command holds blanks and a parenthesis, as a program may name itself.
        return std::to_string(pid) + " (a b) c) S 1 1 1 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 " +
               std::to_string(ticks) + " 1000 10 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
    };
    // Asked of the system because the number of ticks in a second is not the same everywhere.
    const long long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    temp_.writeFile("proc/stat", "cpu  1 2 3 4\nbtime 1790000000\nprocesses 42\n");
    // The ticks make 150.5 s: at 100 a second they are 15050, and with the boot time 1790000000
    // the start is 1790000150.5. The half shows that fractions of a second are kept.
    process(41, {.comm = "python3", .exe = "/usr/bin/python3", .cwd = "/", .maps = "", .descriptors = {},
                 .cmdline = "python3\0"s,
                 .stat = stat(41, 150 * ticksPerSecond + ticksPerSecond / 2)});
    // Zero ticks is a known start, the boot time itself, and must not be taken for an unknown one.
    process(42, {.comm = "kthreadd", .exe = "", .cwd = "/", .maps = "", .descriptors = {}, .stat = stat(42, 0)});
    process(43, {.comm = "sh", .exe = "/bin/sh", .cwd = "/", .maps = "", .descriptors = {}, .cmdline = "sh\0"s});  // no stat: its start is unknown
    // Reads the table anew on each call, so the last check sees the rewritten proc/stat. An absent
    // process is recorded as a failure, since the empty value returned for it would otherwise look
    // like a process whose start is unknown.
    const auto started = [&](int pid) {
        const auto processes = table();
        EXPECT_TRUE(processes.has_value());
        for (const auto& process : processes.value_or(std::vector<ProcessFacts>{})) {
            if (process.pid == pid) return process.started;
        }
        ADD_FAILURE() << "no process " << pid;
        return std::optional<platform::Date>();
    };
    EXPECT_EQ(started(41), platform::fromUnixSeconds(1790000150.5));
    EXPECT_EQ(started(42), platform::fromUnixSeconds(1790000000));
    EXPECT_EQ(started(43), std::nullopt);
    // Without the boot time no start is known.
    temp_.writeFile("proc/stat", "cpu  1 2 3 4\n");
    // The process must still be listed: a missing boot time costs only the start, not the table.
    EXPECT_EQ(started(41), std::nullopt);
}

// As an ordinary user (nobody when the tests run as root), folders of the
// table that refuse us: the process is kept, marked, with what could be read.
TEST_F(ProcessTableTest, WhatWeMayNotReadIsMarkedNotAFailure) {
    process(13, {.comm = "sshd", .exe = "/usr/sbin/sshd", .cwd = "/", .maps = "", .descriptors = {}});
    process(14, {.comm = "cron", .exe = "/usr/sbin/cron", .cwd = "/var/spool", .maps = "", .descriptors = {{"3", "/x"}}});
    if (::geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
            // lchown changes the link itself. chown would follow exe to a real program of this
            // machine, such as /usr/sbin/sshd.
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::lchown(temp_.path().c_str(), 65534, 65534), 0);
        // Root's, and closed to others.
        for (const char* folder : {"proc/13", "proc/14/fd"}) ASSERT_EQ(::chown((temp_ / folder).c_str(), 0, 0), 0);
    }
    // Comes after the tree is built, since process() could no longer write into these folders.
    // Mode 0 refuses even the owner, which is what closes them when the tests run as an ordinary
    // user.
    for (const char* folder : {"proc/13", "proc/14/fd"}) ASSERT_EQ(::chmod((temp_ / folder).c_str(), 0), 0);

    // 13 is closed as a whole, so just its number, taken from the folder's name, is known. In 14
    // only fd is closed: command, program and the other paths are there, but /x, which descriptor
    // 3 points to, is missing.
    const std::vector<ProcessFacts> expected{
        {.pid = 13, .command = "", .program = std::nullopt, .openPaths = {}, .inspected = false},
        {.pid = 14, .command = "cron", .program = "/usr/sbin/cron", .openPaths = {"/", "/usr/sbin/cron", "/var/spool"},
         .inspected = false},
    };
    // The reading has to run without root's rights, because root could open the closed folders in
    // spite of their mode. The lambda reports a difference by throwing, and the status is all that
    // is compared here.
    const int status = test::runUnprivileged([&] {
        if (LinuxSystemReader(temp_.path()).processTable() != expected) throw std::runtime_error("other facts");
    });
    // Opened again before the check, so that the folders and their contents can be removed
    // afterwards.
    for (const char* folder : {"proc/13", "proc/14/fd"}) ::chmod((temp_ / folder).c_str(), 0700);
    EXPECT_EQ(status, 0);
}

TEST_F(ProcessTableTest, AProcessThatCannotBeReadForAnotherReasonGivesNothing) {
    process(10, {.comm = "vim", .exe = "/usr/bin/vim", .cwd = "/", .maps = "", .descriptors = {}});
    process(11, {.comm = "cat", .exe = "/usr/bin/cat", .cwd = "/", .maps = "", .descriptors = {}});
    // Shows that the table can be read before the change, so the later failure is due to maps
    // alone.
    ASSERT_TRUE(table().has_value());
    std::filesystem::remove(temp_ / "proc/11/maps");
    temp_.makeDir("proc/11/maps");  // reading fails with EINVAL: no regular file
    // Refused permission would merely mark process 11; this error voids the table, with the
    // readable process 10 in it.
    EXPECT_FALSE(table().has_value());
}

TEST_F(ProcessTableTest, AStoppedReadingOrAMissingTableGivesNothing) {
    process(10, {.comm = "vim", .exe = "/usr/bin/vim", .cwd = "/", .maps = "", .descriptors = {}});
    ScanControl control;
    control.stop();
    // Process 10 is readable, so the stop alone accounts for the missing table.
    EXPECT_FALSE(LinuxSystemReader(temp_.path()).processTable(&control).has_value());

    const test::TempDir empty;
    // processTable gives nothing both for a missing table and for a failed reading;
    // hasProcessTable is what tells the two apart.
    EXPECT_FALSE(LinuxSystemReader(empty.path()).hasProcessTable());
    EXPECT_FALSE(LinuxSystemReader(empty.path()).processTable().has_value());
    EXPECT_TRUE(LinuxSystemReader(temp_.path()).hasProcessTable());
}

}  // namespace
}  // namespace tidvane
