/*
 * Checks the readers that list a folder's members from an open descriptor. DirectoryReader works
 * in batches: fill loads one, batch walks it, and forEach wraps both around a visitor.
 * DirectoryStream hands out one member at a time and can be rewound, and directoryNames takes a
 * path and returns just the names.
 */
#include "platform/directory_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

// O_DIRECTORY makes the open fail on anything but a folder.
UniqueFd openFolder(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

using Type = DirectoryEntry::Type;

// A folder of many long names needs many reads with a small buffer: every
// member must come once, with the type the kernel gives, across batches.
TEST(DirectoryReader, ListsEveryMemberOnceAcrossManySmallReads) {
    test::TempDir dir;
    std::map<std::string, Type> expected;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "file-with-a-rather-long-name-" + std::to_string(i);
        dir.writeFile(name);
        expected[name] = Type::file;
    }
    dir.makeDir("sub");
    expected["sub"] = Type::folder;
    ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
    expected["link"] = Type::link;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    expected["pipe"] = Type::other;

    UniqueFd folder = openFolder(dir.path());
    ASSERT_TRUE(folder);
    // The 300 long names alone take over 9000 bytes, so a buffer of 1024 can't hold them in a few
    // reads. That is what the check for more than five relies on.
    DirectoryReader reader(1024);
    std::map<std::string, Type> seen;
    int reads = 0;
    for (;;) {
        // A positive count means a batch is ready, zero the end of the folder, and a negative one
        // a failure.
        const long count = reader.fill(folder.get());
        ASSERT_GE(count, 0);
        if (count == 0) break;
        ++reads;
        for (const DirectoryEntry entry : reader.batch()) {
            // emplace reports false for a name already seen, which catches a member repeated
            // across batches. The map's key is its own copy of the name.
            EXPECT_TRUE(seen.emplace(entry.nameView(), entry.type()).second) << entry.name();
            struct stat info {};
            // The link must not be followed, or the inode compared would be that of "sub".
            ASSERT_EQ(::fstatat(folder.get(), entry.name(), &info, AT_SYMLINK_NOFOLLOW), 0);
            EXPECT_EQ(entry.inode(), info.st_ino) << entry.name();
        }
    }
    EXPECT_GT(reads, 5);
    // Some file systems give no types: the caller stats those.
    for (auto& [name, type] : seen) {
        if (type == Type::unknown) type = expected[name];
    }
    EXPECT_EQ(seen, expected);
}

TEST(DirectoryReader, ForEachStopsWhenTheVisitorSaysSoAndReportsFailures) {
    test::TempDir dir;
    for (const char* name : {"a", "b", "c"}) dir.writeFile(name);
    UniqueFd folder = openFolder(dir.path());
    DirectoryReader reader;
    int visits = 0;
    // The visitor returns true at the first member and false at the second. Stopping early is no
    // error, so the result is still 0.
    EXPECT_EQ(reader.forEach(folder.get(), [&](const DirectoryEntry&) { return ++visits < 2; }), 0);
    EXPECT_EQ(visits, 2);

    const std::string file = dir.writeFile("plain");
    UniqueFd notAFolder(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(reader.forEach(notAFolder.get(), [](const DirectoryEntry&) { return true; }), ENOTDIR);
}

TEST(DirectoryStream, ReadsOneMemberAtATimeAndAgainAfterRewind) {
    test::TempDir dir;
    std::set<std::string> expected;
    // writeFile returns the full path, so the folder and its slash are cut off to leave the bare
    // name.
    for (int i = 0; i < 50; ++i) expected.insert(dir.writeFile("member-" + std::to_string(i)).substr(dir.path().size() + 1));
    DirectoryStream stream(openFolder(dir.path()));
    for (int pass = 0; pass < 2; ++pass) {
        std::set<std::string> seen;
        while (const auto entry = stream.next()) seen.emplace(entry->nameView());
        // The end of the folder and a failed read both end the loop above, and error tells them
        // apart.
        EXPECT_EQ(stream.error(), 0);
        EXPECT_EQ(seen, expected) << "pass " << pass;
        ASSERT_TRUE(stream.rewind());
    }
}

TEST(DirectoryNames, AreTheMembersOrNothingWhenTheFolderCannotBeRead) {
    test::TempDir dir;
    dir.writeFile("one");
    dir.makeDir("two");
    auto names = directoryNames(dir.path());
    ASSERT_TRUE(names);
    // A folder's members come in no fixed order.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"one", "two"}));
    // nullopt stands for a folder that can't be read, whether it is missing or not a folder at
    // all.
    EXPECT_EQ(directoryNames(dir / "missing"), std::nullopt);
    EXPECT_EQ(directoryNames(dir / "one"), std::nullopt);
}

}  // namespace
}  // namespace tidvane::platform
