/*
 * Checks how folders are opened when their path is longer than one system call accepts, when only
 * a name inside an open folder is given, and when the last component is a link. Inode numbers are
 * compared, so a test knows that the right folder was reached and not just some folder. The issue
 * texts are derived from the errno that a failed open leaves, so errno has to be read before
 * another call can change it.
 */
#include "readcore/folder_opener.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "readcore/summary_test_trees.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

TEST(FolderOpenerTest, OpensFoldersPastThePathLimitFromTheStartOrFromAKeptFolder) {
    TempDir dir;
    test::makeDeepChain(dir.path(), 60, 1000, 0);
    std::string deep = dir.path();
    std::string middle;
    for (int level = 1; level <= 60; ++level) {
        deep += "/" + std::string(200, 'd');
        if (level == 30) middle = deep;
    }
    // Each level adds 201 bytes: 60 levels make 12,060 and the 30 down to middle 6,030, both over
    // the 4,096 of PATH_MAX.
    ASSERT_GT(deep.size(), 12'000u);
    // The folder at the bottom, reached one level at a time.
    struct stat expected {};
    {
        platform::UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
        for (int level = 1; level <= 60 && folder; ++level) {
            folder = platform::UniqueFd(::openat(folder.get(), std::string(200, 'd').c_str(), O_RDONLY | O_DIRECTORY));
        }
        ASSERT_TRUE(folder);
        ASSERT_EQ(::fstat(folder.get(), &expected), 0);
    }
    FolderOpener opener;
    // After this, deep can be reached from the kept middle folder, only 30 levels further down.
    opener.keep(middle, opener.open(middle));
    for (const std::string& path : {deep, middle}) {
        platform::UniqueFd folder = opener.open(path);
        ASSERT_TRUE(folder) << std::strerror(errno);
        struct stat status {};
        ASSERT_EQ(::fstat(folder.get(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        if (path == deep) {
            EXPECT_EQ(status.st_ino, expected.st_ino);
        }
    }
    // A link as the last component is not followed, however long the path.
    ASSERT_EQ(::symlink("/", (dir / "link").c_str()), 0);
    // The link leads to a folder that can be opened, so a failure here can come only from refusing
    // the link.
    EXPECT_FALSE(opener.open(dir / "link"));
    EXPECT_EQ(folderOpenIssue("/x", errno), "Não foi possível ler: /x");
}

TEST(FolderOpenerTest, OpensAFolderByNameInAnOpenFolderWithoutFollowingALastLink) {
    TempDir dir;
    const std::string inner = dir.makeDir("outer/inner");
    dir.writeFile("outer/file", "x");
    ASSERT_EQ(::symlink(inner.c_str(), (dir / "outer/link").c_str()), 0);
    platform::UniqueFd outer(::open((dir / "outer").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(outer);
    struct stat expected {};
    ASSERT_EQ(::stat(inner.c_str(), &expected), 0);

    platform::UniqueFd opened = FolderOpener::openIn(outer.get(), "inner");
    ASSERT_TRUE(opened) << std::strerror(errno);
    struct stat status {};
    ASSERT_EQ(::fstat(opened.get(), &status), 0);
    EXPECT_EQ(status.st_ino, expected.st_ino);
    EXPECT_EQ(::fcntl(opened.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c : {Case{"link", ENOTDIR}, Case{"file", ENOTDIR}, Case{"absent", ENOENT}}) {
        // Cleared so that an error left by an earlier row cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(FolderOpener::openIn(outer.get(), c.name)) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
}

TEST(FolderOpenerTest, TheIssueTextNamesTheCause) {
    EXPECT_EQ(folderOpenIssue("/x", EACCES), "Sem acesso: /x");
    EXPECT_EQ(folderOpenIssue("/x", EPERM), "Sem acesso: /x");
    for (const int gone : {ENOENT, ENOTDIR, ELOOP}) EXPECT_EQ(folderOpenIssue("/x", gone), "Não foi possível ler: /x");
    // An error outside the causes above is quoted in parentheses after the path.
    EXPECT_THAT(folderOpenIssue("/x", EMFILE), ::testing::MatchesRegex("Falha ao abrir: /x \\(.+\\)"));
}

}  // namespace
}  // namespace tidvane
