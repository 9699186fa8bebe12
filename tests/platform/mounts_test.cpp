/*
 * Checks how the kernel's mount table is read, kept current and searched. Text in mountinfo form
 * goes through readMountTable, which yields entries of device, root within the file system, mount
 * point and type. The path lookups run on tables written by hand, so their answers do not depend
 * on the machine. The test of currentMountTable makes a real mount, in a forked child whose exit
 * status carries the result back.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

TEST(MountTable, ReadsEachMountsFileSystemFolderAndPlace) {
    test::TempDir dir;
    // The optional fields such as shared:1 vary in number and can be missing, as in the third
    // line, so the type is the field after the lone dash. Octal escapes are undone in both paths:
    // \040 becomes a space, \134 a backslash and \011 a tab.
    const std::string file = dir.writeFile(
        "mountinfo",
        "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "2 1 8:1 /home/u/My\\040Documents /home/u/Down\\134loads/docs rw master:3 - ext4 /dev/sda1 rw\n"
        "3 1 0:40 / /home/u/tab\\011here rw - tmpfs tmpfs rw\n");
    EXPECT_EQ(readMountTable(file), (std::vector<MountEntry>{
                                        {"8:1", "/", "/", "ext4"},
                                        {"8:1", "/home/u/My Documents", "/home/u/Down\\loads/docs", "ext4"},
                                        {"0:40", "/", "/home/u/tab\there", "tmpfs"},
                                    }));
    // One line cut short voids the whole table, though the line before it is complete; the caller
    // gets no partial list.
    dir.writeFile("broken", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n1 0 8:1\n");
    EXPECT_EQ(readMountTable(dir / "broken"), std::nullopt);
    EXPECT_EQ(readMountTable(dir / "missing"), std::nullopt);
    EXPECT_TRUE(readMountTable().has_value()) << "this process's own table";
}

// A null table counts as not listing the mount point.
bool lists(const std::shared_ptr<const std::vector<MountEntry>>& table, const std::string& mountPoint) {
    return table && std::any_of(table->begin(), table->end(),
                                [&](const MountEntry& entry) { return entry.mountPoint == mountPoint; });
}

// The kept table must never hide a mount made or removed since it was read.
// A child process with mount and user namespaces of its own makes and removes
// one; where such namespaces are not allowed, the test is skipped.
TEST(MountTable, TheCurrentTableFollowsEveryMountChange) {
    const auto own = currentMountTable();
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, readMountTable().value());

    test::TempDir dir;
    const std::string point = dir.makeDir("point");
    constexpr int unsupported = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new user namespace gives the child the right to mount, and the new mount namespace
        // keeps that mount out of the parent's view. Leaving by _exit skips destructors, so the
        // child does not run that of the TempDir it inherited.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(unsupported);
        const bool before = lists(currentMountTable(), point);
        if (::mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(unsupported);
        // Asked twice on purpose: the first answer has to notice the change, the second has to go
        // on showing it.
        const bool mounted = lists(currentMountTable(), point) && lists(currentMountTable(), point);
        const bool unmounted = ::umount(point.c_str()) == 0 && !lists(currentMountTable(), point);
        ::_exit(!before && mounted && unmounted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == unsupported) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MountTable, FindsMountsAtOrBelowAPath) {
    // "diskette" starts with the same letters as "disk" but is not below it, so a match must end
    // at a slash or at the end of the path.
    const std::vector<MountEntry> table = {{"8:1", "/", "/", "ext4"},
                                           {"0:40", "/", "/home/u/disk", "ext4"},
                                           {"0:41", "/", "/home/u/diskette", "ext4"},
                                           {"8:1", "/x", "/home/u/disk/in", "ext4"}};
    EXPECT_EQ(mountPointsAtOrBelow(table, "/home/u/disk"),
              (std::vector<std::string>{"/home/u/disk", "/home/u/disk/in"}));
    EXPECT_EQ(mountPointsAtOrBelow(table, "/home/u/Downloads"), std::vector<std::string>{});
}

TEST(MountTable, APlaceBehindAMountIsWhereTheSameFolderShowsMoreOfItsFileSystem) {
    const std::vector<MountEntry> table = {
        {"8:1", "/", "/", "ext4"},
        {"8:2", "/", "/home", "ext4"},
        {"8:2", "/u/Documents", "/home/u/Downloads/docs", "ext4"},  // a bind mount of ~/Documents
        {"0:40", "/", "/home/u/.cache", "ext4"},                    // a disk of its own, shown only here
        {"0:50", "/srv", "/home/u/a", "ext4"},                      // the same part of one file system
        {"0:50", "/srv", "/home/u/b", "ext4"},                      // mounted twice
        {"8:1", "/", "/home/u/Downloads/docs/deeper", "ext4"},      // the root file system again
    };
    struct Case {
        std::string path;
        std::optional<std::string> place;
    };
    // For docs/notes.txt the deepest mount shows 8:2 from /u/Documents, so the file is
    // /u/Documents/notes.txt on that file system; /home shows 8:2 from its root, which gives
    // /home/u/Documents/notes.txt. Where two mounts show the same part, the earlier entry wins:
    // b/x leads to a/x, but a/x leads nowhere.
    const Case cases[] = {
        {"/home/u/Downloads/docs/notes.txt", "/home/u/Documents/notes.txt"},
        {"/home/u/Downloads/docs", "/home/u/Documents"},
        {"/home/u/Downloads/docs/deeper/etc/passwd", "/etc/passwd"},
        {"/home/u/Downloads/x", std::nullopt},
        {"/home/u/.cache/x", std::nullopt},
        {"/home/u/b/x", "/home/u/a/x"},
        {"/home/u/a/x", std::nullopt},
        {"/etc/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(placeBehindMount(table, c.path), c.place) << c.path;
}

}  // namespace
}  // namespace tidvane::platform
