/*
 * Checks the file operations on real files: descriptor ownership, opening folders without
 * following links, removing trees, telling what would hold an entry back, and reading or trimming
 * files. A typical test builds a tree in a temporary folder, calls the operation through a
 * descriptor of the parent folder, and then checks both what is gone and what had to stay. Where
 * permissions matter, the operation runs in an unprivileged child whose answer comes back as text
 * for the parent to parse or compare. Tests that need root, a mount or inode flags skip themselves
 * where these cannot be had.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/file_url.h"
#include "platform/platform_error.h"
#include "support/child_process.h"
#include "support/file_flags.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::exists;

// The count includes `.`, `..` and the descriptor that reads the listing, so it is three too high:
// with only 0, 1 and 2 open it gives 6. Compare two counts with each other, and do not use one as
// an absolute number.
int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// Turns a thrown std::system_error into its error number, so that a test can compare it with an
// errno constant; 0 means that the action came to its end. An exception of another type passes
// through.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

class FileOps : public ::testing::Test {
protected:
    // `dir` has to stay declared before `base`, because members are initialised in the order of
    // their declaration and `base` is resolved from the folder that `dir` has made. Links must be
    // gone from it, since openDirectoryNoFollow refuses one anywhere in the path.
    FileOps() : base(resolveSymlinks(dir.path())) {}

    // Each call opens a new descriptor that closes with the returned object. In a call such as
    // `removeTreeAt(openBase().get(), ...)` the temporary lives until the whole expression ends,
    // which is long enough.
    UniqueFd openBase() const { return UniqueFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

    test::TempDir dir;
    const std::string base;  // the folder's path without links, however /tmp is set up
};

TEST_F(FileOps, UniqueFdClosesOnceAndMovesOwnership) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(second.get(), raw);
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.get(), raw);
        // F_GETFD serves as a probe: it succeeds on an open descriptor and gives -1 on a closed
        // one. Here `third` still owns the number; after the block it must be closed, and nothing
        // opened in between could have taken the number again.
        EXPECT_GE(::fcntl(raw, F_GETFD), 0);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

TEST_F(FileOps, OpenDirectoryNoFollowOpensRealFolders) {
    dir.makeDir("a/b");
    UniqueFd fd = openDirectoryNoFollow(base + "/a/b");
    ASSERT_TRUE(fd);
    struct stat opened {};
    struct stat expected {};
    ASSERT_EQ(::fstat(fd.get(), &opened), 0);
    ASSERT_EQ(::stat((base + "/a/b").c_str(), &expected), 0);
    // The paths could differ in spelling and still name one folder, so the inode decides.
    EXPECT_EQ(opened.st_ino, expected.st_ino);
    EXPECT_TRUE(openDirectoryNoFollow("/"));
}

TEST_F(FileOps, OpenDirectoryNoFollowRefusesLinksAnywhereInThePath) {
    dir.makeDir("real/inner");
    dir.writeFile("file");
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/link").c_str()), 0);
    // The first path ends in a link, the second only passes through one. O_NOFOLLOW on a plain
    // open would catch the first alone, since it looks at the last component only.
    for (const char* path : {"/link", "/link/inner"}) {
        int error = errorOf([&] { openDirectoryNoFollow(base + path); });
        EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << path << ": " << error;
    }
    EXPECT_EQ(errorOf([&] { openDirectoryNoFollow(base + "/file"); }), ENOTDIR);
    EXPECT_EQ(errorOf([&] { openDirectoryNoFollow(base + "/missing"); }), ENOENT);
    // A relative path is refused for its form, with EINVAL, and not reported as a missing folder.
    EXPECT_EQ(errorOf([&] { openDirectoryNoFollow("relative/path"); }), EINVAL);
}

TEST_F(FileOps, RemoveTreeNeverFollowsLinksOutOfTheTree) {
    const std::string outsideFile = dir.writeFile("outside/keep.txt", "precious");
    dir.writeFile("tree/a.txt", "x");
    dir.writeFile("tree/sub/b.txt", "y");
    dir.makeDir("tree/sub/empty");
    ASSERT_EQ(::symlink((base + "/outside").c_str(), (base + "/tree/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(outsideFile.c_str(), (base + "/tree/sub/filelink").c_str()), 0);
    // A relative link resolves from the folder that holds it: from `tree/sub`, two steps up lead
    // to the base, and so to the same `outside` as the absolute link above.
    ASSERT_EQ(::symlink("../../outside", (base + "/tree/sub/relative").c_str()), 0);
    // The target does not exist, so a removal that looked through the link would get ENOENT. The
    // link itself still has to go, or `tree` could not be removed.
    ASSERT_EQ(::symlink("/nonexistent", (base + "/tree/dangling").c_str()), 0);

    auto parent = openBase();
    removeTreeAt(parent.get(), "tree");
    EXPECT_FALSE(exists(base + "/tree"));
    EXPECT_TRUE(exists(outsideFile));
    EXPECT_TRUE(exists(base + "/outside"));
}

TEST_F(FileOps, RemoveTreeOfALinkRemovesOnlyTheLink) {
    const std::string target = dir.writeFile("target/file", "keep");
    ASSERT_EQ(::symlink((base + "/target").c_str(), (base + "/link").c_str()), 0);
    auto parent = openBase();
    removeTreeAt(parent.get(), "link");
    EXPECT_FALSE(exists(base + "/link"));
    EXPECT_TRUE(exists(target));

    // A plain file is accepted as well; the entry need not be a folder.
    dir.writeFile("single", "x");
    removeTreeAt(parent.get(), "single");
    EXPECT_FALSE(exists(base + "/single"));
}

TEST_F(FileOps, RemoveTreeHandlesVeryDeepTrees) {
    constexpr int kDepth = 10'000;  // far past PATH_MAX and the descriptor limit
    {
        // Built through descriptors, because 10,000 levels of `/d` make a path of 20,000 bytes,
        // far more than a system call takes. Each assignment to `current` closes the folder above,
        // so the building itself stays within the descriptor limit.
        UniqueFd current = openBase();
        ASSERT_EQ(::mkdirat(current.get(), "deep", 0700), 0);
        current = UniqueFd(::openat(current.get(), "deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int level = 0; level < kDepth; ++level) {
            ASSERT_EQ(::mkdirat(current.get(), "d", 0700), 0) << level;
            UniqueFd file(::openat(current.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(file);
            current = UniqueFd(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(current);
        }
    }
    // Taken after the block above has closed its last folder. `parent` is opened later and given
    // up before the second count, so any difference would be a descriptor that the removal left
    // open.
    const int descriptorsBefore = openDescriptorCount();
    auto parent = openBase();
    removeTreeAt(parent.get(), "deep");
    EXPECT_FALSE(exists(base + "/deep"));
    parent = UniqueFd();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(FileOps, RemoveTreeHandlesWideFoldersWithManySubfolders) {
    // With `wide` itself this makes 1,201 entries: 300 files, and 300 subfolders that each hold a
    // folder with one file. The removal has to get through the long listing of one folder while it
    // goes down into its children.
    for (int i = 0; i < 300; ++i) {
        dir.writeFile("wide/file" + std::to_string(i));
        dir.writeFile("wide/sub" + std::to_string(i) + "/inner/file");
    }
    auto parent = openBase();
    removeTreeAt(parent.get(), "wide");
    EXPECT_FALSE(exists(base + "/wide"));
}

TEST_F(FileOps, RemoveTreeRefusesNamesThatAreNotOneEntry) {
    dir.writeFile("sub/file");
    auto parent = openBase();
    // The name must be one entry directly inside the parent. `..` or a name with a slash would let
    // a removal reach outside the folder it was given, so these fail with EINVAL before anything
    // is deleted. A proper name that does not exist gives ENOENT instead.
    for (const char* name : {"", ".", "..", "sub/file", "/"}) {
        EXPECT_EQ(errorOf([&] { removeTreeAt(parent.get(), name); }), EINVAL) << name;
    }
    EXPECT_TRUE(exists(base + "/sub/file"));
    EXPECT_EQ(errorOf([&] { removeTreeAt(parent.get(), "missing"); }), ENOENT);
}

// What removeTreeAt did as an ordinary user: the error it threw (0: none) with
// the path it named, and its tally.
struct RemovalOutcome {
    int error = 0;
    std::string path;
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
};

// removeTreeAt of `name` in `folder` in a child that owns `owned` (as nobody
// when the tests run as root, so that permissions bite), reporting as `shownAs`.
RemovalOutcome removeAsOrdinaryUser(const std::string& folder, const std::string& name,
                                    const std::vector<std::string>& owned, const std::string& shownAs) {
    const auto answer = test::answerUnprivileged(
        [&] {
            // Filled in the child's memory, which the parent does not see; that is why the counts
            // travel back as text.
            RemovalTally tally;
            int error = 0;
            std::string path;
            try {
                UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                removeTreeAt(parent.get(), name, {.tally = &tally, .shownAs = shownAs});
            } catch (const PlatformError& failure) {
                error = failure.error();
                path = failure.path();
            }
            // The path goes last because it may contain spaces: the three numbers are read with
            // `>>` and the rest of the line is the path. A refusal could read as 13, 2, 8192 and
            // then the path, each on its own line. A path with a line feed in it would be cut
            // there.
            return std::to_string(error) + "\n" + std::to_string(tally.entries.load()) + "\n" +
                   std::to_string(tally.bytes.load()) + "\n" + path;
        },
        owned);
    // No errno is negative, so a child that gave no answer cannot pass for a removal that
    // succeeded or for an expected refusal.
    if (!answer) return {.error = -1, .path = {}};
    std::istringstream lines(*answer);
    RemovalOutcome outcome;
    lines >> outcome.error >> outcome.entries >> outcome.bytes;
    // `>>` stops in front of the line feed after the byte count. Without skipping it, getline
    // would read an empty line and the path would be lost.
    lines.ignore(1);
    std::getline(lines, outcome.path);
    return outcome;
}

// Counts the root itself too, as the tally of a removal does, and gives 0 once the root is gone.
// Links to folders are counted but not entered. The walk throws at a folder it may not read, so
// closed folders have to be opened again before this is called.
std::size_t entriesBelow(const std::string& root) {
    if (!exists(root)) return 0;
    std::size_t count = 1;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it){}; ++it) ++count;
    return count;
}

// Go leaves its module cache read-only (chmod a-w); the user may still delete
// it, as "go clean -modcache" does, by giving each folder back its write bit.
TEST_F(FileOps, RemoveTreeDeletesTheUsersReadOnlyFoldersWhole) {
    std::string deep = "tree";
    std::vector<std::string> deepFolders{"tree"};
    // `+=` yields the path made so far, so the list holds every folder from `tree` down: `tree`,
    // `tree/d`, `tree/d/d` and so on, 41 in all.
    for (int i = 0; i < 40; ++i) deepFolders.push_back(deep += "/d");
    struct Case {
        const char* fault;
        std::vector<std::string> files;
        std::vector<std::string> readOnly;  // deepest first
        std::int64_t entries;
    } cases[] = {
        {"the removed folder itself lacks its write bit", {"tree/a.txt"}, {"tree"}, 2},
        {"a module folder with a read-only folder inside, as Go leaves them",
         {"tree/cache/download/x.zip", "tree/golang.org/x/mod@v0.1.0/go.mod",
          "tree/golang.org/x/mod@v0.1.0/zip/zip.go"},
         {"tree/golang.org/x/mod@v0.1.0/zip", "tree/golang.org/x/mod@v0.1.0"},
         10},
        {"read-only folders deeper than the folders kept open",
         {deep + "/file"},
         {deepFolders.rbegin(), deepFolders.rend()},
         42},
    };
    // Each row builds `tree` anew under the same name, which relies on the row before having
    // removed it whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        for (const auto& file : c.files) {
            dir.writeFile(file, "content");
            // A file's own mode does not matter for its deletion; the write bit of the folder that
            // holds it does. Go's files are read-only as well, so the rows copy that.
            ASSERT_EQ(::chmod((base + "/" + file).c_str(), 0444), 0);
        }
        for (const auto& folder : c.readOnly) ASSERT_EQ(::chmod((base + "/" + folder).c_str(), 0555), 0);
        const RemovalOutcome outcome =
            removeAsOrdinaryUser(base, "tree", test::pathsBelow(base), base + "/tree");
        EXPECT_EQ(outcome.error, 0) << outcome.path;
        EXPECT_FALSE(exists(base + "/tree"));
        EXPECT_EQ(outcome.entries, c.entries);
        // How many blocks a short file or a folder takes depends on the file system, so only a
        // positive amount can be asked for.
        EXPECT_GT(outcome.bytes, 0);
    }
}

// Only a folder of the user's own, reached without a link, changes its mode.
TEST_F(FileOps, RemoveTreeChangesNoModeOfWhatItDoesNotOwnOrReachesByALink) {
    dir.writeFile("outside/kept.txt", "keep");
    ASSERT_EQ(::chmod((base + "/outside").c_str(), 0555), 0);
    dir.writeFile("tree/a.txt");
    // If the removal gave the write bit back through this link, the mode of `outside` would change
    // from 0555. The check on its mode below would show that even though its file survives.
    ASSERT_EQ(::symlink((base + "/outside").c_str(), (base + "/tree/link").c_str()), 0);
    const RemovalOutcome linked = removeAsOrdinaryUser(base, "tree", test::pathsBelow(base), base + "/tree");
    EXPECT_EQ(linked.error, 0) << linked.path;
    EXPECT_FALSE(exists(base + "/tree"));
    EXPECT_TRUE(exists(base + "/outside/kept.txt"));
    struct stat outside {};
    ASSERT_EQ(::stat((base + "/outside").c_str(), &outside), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type,
    // which st_mode also holds.
    EXPECT_EQ(outside.st_mode & 07777, 0555u);

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    dir.writeFile("tree/foreign/file");
    dir.writeFile("tree/mine.txt");
    ASSERT_EQ(::chmod((base + "/tree/foreign").c_str(), 0555), 0);
    // The two paths listed here stay with root while the child owns the rest. It can read
    // `foreign` with mode 0555 but cannot write to it, so the listing works and the first unlink
    // inside fails; that is why the error names the file and not the folder.
    const RemovalOutcome foreign = removeAsOrdinaryUser(
        base, "tree", test::pathsBelow(base, {base + "/tree/foreign", base + "/tree/foreign/file"}),
        base + "/tree");
    EXPECT_EQ(foreign.error, EACCES);
    EXPECT_EQ(foreign.path, base + "/tree/foreign/file");
    struct stat kept {};
    ASSERT_EQ(::stat((base + "/tree/foreign").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0555u);
    EXPECT_TRUE(exists(base + "/tree/foreign/file"));
}

// A folder that cannot even be read stops the removal: the error names it by
// its whole path, and the tally holds what went before.
const char* obstacleName(RemovalObstacle obstacle) {
    // There is no default case, so that a compiler can warn when an enumerator is added without a
    // name. The return after the switch is for a value outside the enumeration.
    switch (obstacle) {
        case RemovalObstacle::none: return "none";
        case RemovalObstacle::othersFolder: return "othersFolder";
        case RemovalObstacle::stickyFolder: return "stickyFolder";
        case RemovalObstacle::immutable: return "immutable";
        case RemovalObstacle::appendOnly: return "appendOnly";
        case RemovalObstacle::mountPoint: return "mountPoint";
    }
    return "?";
}

// The rule's answer for each name in the open folder `parent`, one line each,
// asked by its name there and, for a folder, again as "." in its own
// descriptor: the two must agree. `keeping` as the walk passes it.
std::string obstaclesIn(int parent, const std::vector<std::string>& names, bool keeping) {
    std::string answers;
    for (const std::string& name : names) {
        struct statx status {};
        // A link is judged as itself and not as its target. A name that cannot be examined gets
        // its own line and the loop goes on, so one failure does not hide the answers for the
        // names after it.
        if (::statx(parent, name.c_str(), AT_SYMLINK_NOFOLLOW, obstacleStatusMask, &status) != 0) {
            answers += name + " unreadable\n";
            continue;
        }
        const RemovalObstacle byName = removalObstacle(parent, name.c_str(), status, keeping);
        answers += name + " " + obstacleName(byName);
        if (S_ISDIR(status.stx_mode)) {
            // O_PATH needs no read permission on the folder itself, so even one with mode 0000 can
            // be opened and asked about. O_NOFOLLOW keeps a link from being taken for the folder.
            const UniqueFd own(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct statx ownStatus {};
            // A failed open or statx counts as disagreement too. The mark it adds to the line
            // makes the exact comparison in the tests fail, so the second way of asking cannot
            // drop out unnoticed.
            if (!own || ::statx(own.get(), "", AT_EMPTY_PATH, obstacleStatusMask, &ownStatus) != 0 ||
                removalObstacle(own.get(), ".", ownStatus, keeping) != byName) {
                answers += " (not by \".\")";
            }
        }
        answers += "\n";
    }
    return answers;
}

// Folders and files of the user's own, however closed, hold nothing back: the
// removal gives a folder back its write bit.
TEST_F(FileOps, RemovalObstacleOfTheUsersOwnEntriesIsNone) {
    ::chmod(base.c_str(), 0755);
    dir.makeDir("own-read-only");
    dir.makeDir("own-closed");
    dir.writeFile("file", "x");
    // Gathered while the folders are still open: after the chmod to 0000 an ordinary user could no
    // longer list `own-closed`.
    const std::vector<std::string> owned = test::pathsBelow(base);
    ::chmod((base + "/own-read-only").c_str(), 0555);
    ::chmod((base + "/own-closed").c_str(), 0000);
    // openBase() runs inside the lambda, so the child opens the folder with its own rights and not
    // with those of the test.
    const auto answer = test::answerUnprivileged(
        [&] { return obstaclesIn(openBase().get(), {"own-read-only", "own-closed", "file"}, false); }, owned);
    ::chmod((base + "/own-read-only").c_str(), 0755);
    ::chmod((base + "/own-closed").c_str(), 0755);
    // Compared only after the modes are back, so a mismatch leaves no closed folder behind.
    EXPECT_EQ(answer, "own-read-only none\nown-closed none\nfile none\n");
}

// A folder left to root is one the user (nobody) cannot empty unless it may
// both write and search it.
TEST_F(FileOps, RemovalObstacleOfAnotherOwnersFolderIsWhatItLetsTheUserDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    struct Case {
        const char* name;
        mode_t mode;
        const char* obstacle;
    };
    // The user is not the owner, so the last digit of the mode decides: 5 lacks write, 7 has
    // everything, 6 has write but no search, 0 has nothing. Only 7 lets it unlink what is inside.
    const Case cases[] = {
        {"root-read-only", 0755, "othersFolder"},
        {"root-writable", 0777, "none"},
        {"root-writable-not-searchable", 0666, "othersFolder"},
        {"root-closed", 0700, "othersFolder"},
    };
    ::chmod(base.c_str(), 0755);
    std::vector<std::string> names;
    std::vector<std::string> foreign;
    std::string expected;
    for (const Case& c : cases) {
        // Two lists for two uses: full paths for the folders that keep root as owner, bare names
        // for the child, which asks relative to the open base. `expected` grows in the same order,
        // since the answers are compared as one text.
        foreign.push_back(dir.makeDir(c.name));
        names.push_back(c.name);
        expected += std::string(c.name) + " " + c.obstacle + "\n";
    }
    const std::vector<std::string> owned = test::pathsBelow(base, foreign);
    // chmod sets these modes exactly, whereas a mode given at creation would be trimmed by the
    // umask.
    for (const Case& c : cases) ::chmod((base + "/" + c.name).c_str(), c.mode);
    const auto answer = test::answerUnprivileged([&] { return obstaclesIn(openBase().get(), names, false); }, owned);
    for (const Case& c : cases) ::chmod((base + "/" + c.name).c_str(), 0755);
    EXPECT_EQ(answer, expected);
}

// In a sticky folder (chmod 1777) only the owner of an entry or of the folder,
// or root, deletes the entry: in root's, the user (nobody) deletes its own
// entries alone, whatever the mode of root's; in the user's own, any entry.
TEST_F(FileOps, RemovalObstacleInAStickyFolderIsAnotherOwnersEntry) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries another owner";
    struct Case {
        const char* name;
        bool folder;
        bool foreign;  // left to root
        const char* inRootsSticky;
        const char* inOwnSticky;
    };
    const Case cases[] = {
        {"roots-file", false, true, "stickyFolder", "none"},
        {"roots-open-folder", true, true, "stickyFolder", "none"},
        {"own-file", false, false, "none", "none"},
        {"own-folder", true, false, "none", "none"},
    };
    ::chmod(base.c_str(), 0755);
    // The sticky folder itself is left to root, not just some of its entries: its owner may delete
    // any entry, so the rule would hold nothing back if the user owned it.
    std::vector<std::string> foreign = {dir.makeDir("roots-sticky")};
    dir.makeDir("own-sticky");
    dir.makeDir("roots-plain");
    std::vector<std::string> names;
    std::string expectedInRoots;
    std::string expectedInOwn;
    for (const Case& c : cases) {
        // Each row exists twice, once in each sticky folder, so the two expected columns differ by
        // the owner of the folder alone.
        for (const char* folder : {"roots-sticky", "own-sticky"}) {
            const std::string relative = std::string(folder) + "/" + c.name;
            const std::string path = c.folder ? dir.makeDir(relative) : dir.writeFile(relative, "x");
            if (c.foreign) foreign.push_back(path);
            // With 0777 the user may write and search the folder whoever owns it. The sticky rule
            // is then the only thing left that can hold it back, and `othersFolder` cannot be the
            // answer.
            if (c.folder) ::chmod(path.c_str(), 0777);
        }
        names.push_back(c.name);
        expectedInRoots += std::string(c.name) + " " + c.inRootsSticky + "\n";
        expectedInOwn += std::string(c.name) + " " + c.inOwnSticky + "\n";
    }
    // Root's folder, writable by everyone but without the sticky bit: the contrast that shows
    // keepsOthersEntries does not go by the owner alone. It holds no entries, so the child asks
    // only about the folder.
    foreign.push_back(base + "/roots-plain");
    const std::vector<std::string> owned = test::pathsBelow(base, foreign);
    ::chmod((base + "/roots-sticky").c_str(), 01777);
    ::chmod((base + "/own-sticky").c_str(), 01777);
    ::chmod((base + "/roots-plain").c_str(), 0777);
    const auto answer = test::answerUnprivileged(
        [&] {
            std::string answers;
            // The order of the folders has to match the order in which the expected text is put
            // together at the end.
            for (const char* folder : {"roots-sticky", "own-sticky", "roots-plain"}) {
                const UniqueFd fd(::openat(openBase().get(), folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                struct statx status {};
                // Stops with the answers so far. The text is then shorter than expected and the
                // comparison fails, instead of a folder being passed over in silence.
                if (!fd || ::statx(fd.get(), "", AT_EMPTY_PATH, obstacleStatusMask, &status) != 0) return answers;
                // Found once per folder, from the status of the folder, and then passed along for
                // every entry in it. `own-sticky` lets go although its sticky bit is set, because
                // the user owns it.
                const bool keeping = keepsOthersEntries(status);
                answers += std::string(folder) + (keeping ? " keeps\n" : " lets go\n");
                if (std::string_view(folder) != "roots-plain") answers += obstaclesIn(fd.get(), names, keeping);
            }
            return answers;
        },
        owned);
    EXPECT_EQ(answer, "roots-sticky keeps\n" + expectedInRoots + "own-sticky lets go\n" + expectedInOwn +
                          "roots-plain lets go\n");
}

// chattr +i and +a keep a file, and a folder's entries, from everyone, root
// included.
TEST_F(FileOps, RemovalObstacleOfAFlaggedEntryHoldsRootToo) {
    struct Case {
        const char* name;
        bool folder;
        int flags;
        const char* obstacle;
    };
    const Case cases[] = {
        {"immutable-file", false, FS_IMMUTABLE_FL, "immutable"},
        {"append-only-file", false, FS_APPEND_FL, "appendOnly"},
        {"immutable-folder", true, FS_IMMUTABLE_FL, "immutable"},
        {"append-only-folder", true, FS_APPEND_FL, "appendOnly"},
        {"plain-file", false, 0, "none"},
    };
    ::chmod(base.c_str(), 0755);
    std::vector<std::string> names;
    std::string expected;
    // Keeps the flags objects alive until both answers have been taken. As a local it is destroyed
    // before the fixture's `dir`.
    std::vector<std::unique_ptr<test::ScopedFileFlags>> flags;
    for (const Case& c : cases) {
        const std::string path = c.folder ? dir.makeDir(c.name) : dir.writeFile(c.name, "x");
        names.push_back(c.name);
        expected += std::string(c.name) + " " + c.obstacle + "\n";
    }
    const std::vector<std::string> owned = test::pathsBelow(base);
    if (::geteuid() == 0) {
        // Given to nobody before the flags bar a change of owner.
        for (const std::string& path : owned) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    for (const Case& c : cases) {
        // A row without flags is the control: it shows that the obstacle comes from the flag and
        // not from the way the files were made.
        if (c.flags == 0) continue;
        flags.push_back(std::make_unique<test::ScopedFileFlags>(base + "/" + c.name, c.flags));
        // Needs both a file system that supports the flags and the right to set them. The first
        // failure skips the test, since the rows after it would most likely fail in the same way.
        if (!flags.back()->set()) GTEST_SKIP() << flags.back()->why();
    }
    EXPECT_EQ(obstaclesIn(openBase().get(), names, false), expected) << "as root";
    // No list of paths to hand over this time: the owner was changed above, and a flagged entry
    // would refuse a change now.
    EXPECT_EQ(test::answerUnprivileged([&] { return obstaclesIn(openBase().get(), names, false); }), expected)
        << "as nobody";
}

TEST_F(FileOps, RemoveTreeReportsWhereItStoppedAndWhatWentBefore) {
    dir.writeFile("tree/a.txt", "a");
    dir.writeFile("tree/more/b.txt", "b");
    dir.writeFile("tree/sealed/file", "kept");
    // Six here: tree, a.txt, more, b.txt, sealed and file.
    const std::int64_t before = static_cast<std::int64_t>(entriesBelow(base + "/tree"));
    const std::vector<std::string> owned = test::pathsBelow(base);
    ASSERT_EQ(::chmod((base + "/tree/sealed").c_str(), 0), 0);
    // The child works on the real folder but reports paths under the name given last, so the error
    // must begin with that name and not with the base.
    const RemovalOutcome outcome = removeAsOrdinaryUser(base, "tree", owned, "/shown/as/tree");
    // Opened again before the checks, which have to look inside `sealed`.
    ASSERT_EQ(::chmod((base + "/tree/sealed").c_str(), 0755), 0);
    EXPECT_EQ(outcome.error, EACCES);
    EXPECT_EQ(outcome.path, "/shown/as/tree/sealed");
    EXPECT_TRUE(exists(base + "/tree/sealed/file"));
    // The order of a listing is not fixed, so `sealed` may be met first or last and between none
    // and three entries may be gone by then. The tally is therefore compared with what is really
    // missing and not with a fixed number.
    EXPECT_EQ(outcome.entries, before - static_cast<std::int64_t>(entriesBelow(base + "/tree")));
}

// A file with several names is freed once, by the removal that takes the
// last of the names it had when first met, whatever order the removals of a
// selection read and delete them in.
TEST(LinkLedger, AFileIsFreedWithTheLastOfItsNames) {
    struct Case {
        const char* order;
        std::vector<nlink_t> linksRead;  // each removal's reading, right before its unlink
        std::vector<bool> freed;
    } cases[] = {
        {"a file with one name", {1}, {true}},
        {"two names, one removal after the other", {2, 1}, {false, true}},
        {"two names, both read before either went", {2, 2}, {false, true}},
        {"a third name outside the selection keeps it", {3, 2}, {false, false}},
        {"three names, all taken", {3, 3, 1}, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // A fresh ledger for each row, because all rows use the same device and inode and would
        // otherwise continue the count of the row before.
        LinkLedger ledger;
        std::vector<bool> freed;
        // The first reading sets how many names have to go. With readings 2 and 2, the second call
        // is the second name taken and frees the file, although its own reading still says 2. With
        // 3 and 2, only two of three names are taken, so neither call frees it.
        for (const nlink_t links : c.linksRead) {
            struct stat info {};
            info.st_dev = 7;
            info.st_ino = 42;
            info.st_mode = S_IFREG | 0644;
            info.st_nlink = links;
            freed.push_back(ledger.lastNameGone(info));
        }
        EXPECT_EQ(freed, c.freed);
    }
}

// The bytes on disk of everything below `roots` and the roots themselves,
// each object once however many names it has there, as du counts them.
std::int64_t bytesOnceEach(const std::vector<std::string>& roots) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::int64_t bytes = 0;
    const auto count = [&](const std::string& path) {
        struct stat info {};
        // `second` is false when the pair of device and inode is already in the set, so a further
        // name of the same file adds nothing. lstat makes a link count as itself. st_blocks is in
        // units of 512 bytes, whatever the block size of the file system.
        if (::lstat(path.c_str(), &info) == 0 && seen.emplace(info.st_dev, info.st_ino).second)
            bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
    };
    for (const auto& root : roots) {
        // The walk below yields what is inside the root but not the root, so that is counted on
        // its own.
        count(root);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) count(entry.path());
    }
    return bytes;
}

// Two items of one selection holding names of one file: the removals' tallies
// add up to what left the disk, each object once.
TEST_F(FileOps, RemovalsOfOneSelectionCountALinkedFileOnce) {
    const std::string shared = dir.writeFile("a/store/pkg.js", std::string(256 * 1024, 'p'));
    dir.writeFile("b/readme", "b");
    ASSERT_EQ(::link(shared.c_str(), (base + "/b/pkg.js").c_str()), 0);
    // Has to be measured before the removals, as nothing is left to measure afterwards.
    const std::int64_t together = bytesOnceEach({base + "/a", base + "/b"});
    // Makes sure that the shared file really takes up its 262,144 bytes on this disk. If it did
    // not, counting it twice or not at all might go unseen in the sum.
    ASSERT_GT(together, 256 * 1024);
    // Both tallies hold the same ledger. Removing `a` takes the first of two names and must not
    // count the file; removing `b` takes the last one and counts it. The sum then equals what was
    // measured above.
    const auto links = std::make_shared<LinkLedger>();
    std::int64_t freed = 0;
    for (const char* item : {"a", "b"}) {
        RemovalTally tally{.entries = {}, .bytes = {}, .links = links};
        removeTreeAt(openBase().get(), item, {.tally = &tally, .shownAs = {}});
        freed += tally.bytes.load();
    }
    EXPECT_EQ(freed, together);
}

// Gives -1 when the file cannot be examined, which differs from the time set in the test. Whole
// seconds are enough, since that time lies years back.
std::int64_t accessSeconds(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_atim.tv_sec : -1;
}

// Reading a file's contents leaves its access time alone, so that "last
// opened" keeps meaning the user's own opening; a file of another owner,
// for which the kernel refuses that, is still read.
TEST_F(FileOps, ReadingContentsLeavesTheAccessTimeAlone) {
    // On a mount with relatime a read moves the access time only when it is not later than the
    // last change, or is more than a day old. A time before the change makes sure that an ordinary
    // read would show.
    constexpr std::int64_t longAgo = 1672531200;  // 2023-01-01, before the file's last change
    const std::string control = dir.writeFile("control.mkv", "video");
    const std::string video = dir.writeFile("video.mkv", "video");
    for (const auto& path : {control, video}) {
        // The first entry is the access time, the second the modification time.
        const struct timespec times[2] = {{.tv_sec = longAgo, .tv_nsec = 0},
                                          {.tv_sec = 0, .tv_nsec = UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    {
        // An ordinary read of a separate file shows whether this file system records reads at all.
        // Where it does not, as with noatime, the check on `video` would pass without proving
        // anything, so the test is skipped.
        UniqueFd plain(::open(control.c_str(), O_RDONLY | O_CLOEXEC));
        char byte;
        ASSERT_EQ(::read(plain.get(), &byte, 1), 1);
    }
    if (accessSeconds(control) == longAgo) GTEST_SKIP() << "this file system keeps no access times";

    EXPECT_EQ(readRegularFilePrefix(video, 100).content, "video");
    EXPECT_EQ(readRegularFile(video, 100), "video");
    EXPECT_EQ(accessSeconds(video), longAgo);

    // Not the child's own file (nobody's, when the tests run as root).
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The child must be able to pass through the temporary folder, hence the chmod above. As
    // nobody it does not own the file, and the kernel grants O_NOATIME only to the owner or a
    // privileged process, so the read has to succeed without it.
    const auto answer = test::answerUnprivileged([&] { return readRegularFilePrefix(video, 100).content; });
    // Without root the child is the same user as the test and owns the file, so the case of
    // another owner does not arise.
    if (::geteuid() == 0) {
        EXPECT_EQ(answer, "video");
    }
}

TEST_F(FileOps, RemoveTreeNeverEntersAnotherFileSystem) {
    const std::string mountPoint = dir.makeDir("tree/mnt");
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    // Detaches the mount on every way out of the test, including a failed assertion. MNT_DETACH
    // works even while something still uses the mount. Being a local, this runs before the
    // fixture's `dir` is destroyed.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    // Written after the mount, so the file lies on the tmpfs and not in the folder beneath it.
    dir.writeFile("tree/mnt/other-volume.txt", "keep");

    auto parent = openBase();
    // Here the mount is met on the way down.
    EXPECT_EQ(errorOf([&] { removeTreeAt(parent.get(), "tree"); }), EXDEV);
    EXPECT_TRUE(exists(mountPoint + "/other-volume.txt"));
    auto tree = openDirectoryNoFollow(base + "/tree");
    // Here the mount point is itself the entry to remove, so the check cannot rest on comparing a
    // folder with the one the removal started in alone.
    EXPECT_EQ(errorOf([&] { removeTreeAt(tree.get(), "mnt"); }), EXDEV);
    EXPECT_TRUE(exists(mountPoint + "/other-volume.txt"));
}

// A bind mount of a folder of the same file system keeps the device number;
// only the mount itself tells it apart.
TEST_F(FileOps, RemoveTreeNeverEntersABindMount) {
    dir.writeFile("kept/precious.txt", "keep");
    const std::string mountPoint = dir.makeDir("tree/bound");
    if (::mount((base + "/kept").c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    auto parent = openBase();
    // Entering the mount would delete `kept` through its second path, although `kept` lies outside
    // the tree.
    EXPECT_EQ(errorOf([&] { removeTreeAt(parent.get(), "tree"); }), EXDEV);
    EXPECT_TRUE(exists(base + "/kept/precious.txt"));
    // Both paths lead to the same folder, with the same device and inode, and yet the answers
    // differ: what is asked is whether the descriptor was reached through the root of a mount.
    EXPECT_TRUE(isMountRoot(openDirectoryNoFollow(mountPoint).get()));
    EXPECT_FALSE(isMountRoot(openDirectoryNoFollow(base + "/kept").get()));
}

TEST_F(FileOps, IdentityAtDoesNotFollowLinks) {
    const std::string file = dir.writeFile("file");
    ASSERT_EQ(::symlink(file.c_str(), (base + "/link").c_str()), 0);
    auto parent = openBase();
    struct stat fileInfo {};
    struct stat linkInfo {};
    ASSERT_EQ(::stat(file.c_str(), &fileInfo), 0);
    ASSERT_EQ(::lstat((base + "/link").c_str(), &linkInfo), 0);

    auto identity = identityAt(parent.get(), "file");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device, static_cast<std::int64_t>(fileInfo.st_dev));
    EXPECT_EQ(identity->inode, fileInfo.st_ino);
    // The link has an inode of its own, the one lstat gives. A lookup that followed the link would
    // return the inode of `file`.
    EXPECT_EQ(identityAt(parent.get(), "link")->inode, linkInfo.st_ino);
    // A missing name gives an empty result and no exception.
    EXPECT_FALSE(identityAt(parent.get(), "missing"));
}

// Another object put under the name between the check and the removal is
// put back untouched; the checked one, wherever it went, is not removed.
TEST_F(FileOps, RemoveEntryIfSameRemovesOnlyTheExpectedObject) {
    dir.writeFile("box/item/a.txt", "checked");
    dir.writeFile("other/b.txt", "not yours");
    auto parent = UniqueFd(::open((base + "/box").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto checked = identityAt(parent.get(), "item");
    ASSERT_TRUE(checked);
    // Swaps the two folders in one step, so both names exist throughout. Afterwards `box/item` is
    // the folder with b.txt, and the checked one, still with its inode, is called `other`.
    ASSERT_EQ(::renameat2(AT_FDCWD, (base + "/box/item").c_str(), AT_FDCWD, (base + "/other").c_str(),
                          RENAME_EXCHANGE),
              0);

    EXPECT_FALSE(removeEntryIfSame(parent.get(), "item", *checked));
    EXPECT_TRUE(exists(base + "/box/item/b.txt"));
    EXPECT_TRUE(exists(base + "/other/a.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base + "/box"),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing is left under a name of our own";

    auto otherParent = openBase();
    // The identity belongs to the object and not to its path, so the same value now matches under
    // the new name and the removal goes ahead.
    EXPECT_TRUE(removeEntryIfSame(otherParent.get(), "other", *checked));
    EXPECT_FALSE(exists(base + "/other"));
    EXPECT_TRUE(exists(base + "/box/item/b.txt"));
    // A name that does not exist throws, so a caller can tell it from `false`, which means that
    // something else was found there.
    EXPECT_EQ(errorOf([&] { removeEntryIfSame(otherParent.get(), "missing", *checked); }), ENOENT);
}

// What a removal killed after its rename leaves is deleted by its private name
// alone: a link as the link, another user's entry and look-alike names not at all.
TEST_F(FileOps, RemoveRemovingLeftoversDeletesOnlyOurLeftovers) {
    const std::string uuidName = ".tidvane-removing-E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    dir.writeFile("box/" + uuidName, "a file put aside");
    dir.writeFile("box/.tidvane-removing-0b8a4d3c-52e1-4f7e-9a0e-6a1c2f3d4e5f/deep/part",
                  "a folder half deleted");
    dir.writeFile("outside/kept.txt", "kept");
    // Carries a leftover's name but points out of the box. The link has to go while the folder it
    // leads to keeps its file.
    std::filesystem::create_directory_symlink(
        base + "/outside", base + "/box/.tidvane-removing-9F3A1C55-8B2D-4E6F-A1B2-C3D4E5F60718");
    // Near misses: a word in place of the UUID, only its first group, a full UUID without the
    // leading dot, and an ordinary file. The prefix with its dot is 18 characters long, so
    // substr(18) is the bare UUID.
    const std::vector<std::string> kept = {".tidvane-removing-notes", ".tidvane-removing-E621E1F8",
                                           "tidvane-removing-" + uuidName.substr(18), "item.txt"};
    for (const auto& name : kept) dir.writeFile("box/" + name, "not a leftover");
    const std::string foreign = ".tidvane-removing-5D6C7B8A-1234-4ABC-8DEF-0123456789AB";
    dir.writeFile("box/" + foreign, "another user's");
    // Only root can give a file to another user. Otherwise the last leftover still belongs to the
    // user running the test and is rightly deleted with the others.
    const bool canGiveAway = ::geteuid() == 0;
    if (canGiveAway) {
        ASSERT_EQ(::lchown((base + "/box/" + foreign).c_str(), 65534, 65534), 0);
    }

    auto folder = UniqueFd(::open((base + "/box").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The file, the folder and the link make three, and the entry that could not be given away
    // makes four. The folder counts once, whatever it contains.
    EXPECT_EQ(removeRemovingLeftoversAt(folder.get()), canGiveAway ? 3U : 4U);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(base + "/box"))
        left.push_back(entry.path().filename().string());
    std::vector<std::string> expected = kept;
    if (canGiveAway) expected.push_back(foreign);
    // A folder lists its entries in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(exists(base + "/outside/kept.txt"));
}

// A file of exactly the limit is whole; one byte more is cut (or refused by
// the whole-file read) and says so.
TEST(ReadRegularFilePrefix, ReadsAtMostTheLimitAndSaysWhenMoreFollowed) {
    test::TempDir dir;
    // The edges matter here: an empty file is whole, while a limit of 0 on a file of 5 bytes keeps
    // nothing and still has to report that more followed.
    const struct {
        std::size_t size;
        std::size_t limit;
        std::size_t kept;
        bool truncated;
    } cases[] = {
        {0, 10, 0, false}, {10, 10, 10, false}, {11, 10, 10, true}, {100'000, 65'536, 65'536, true},
        {5, 0, 0, true},
    };
    for (const auto& c : cases) {
        const auto path = dir.writeFile("f" + std::to_string(c.size) + "-" + std::to_string(c.limit),
                                        std::string(c.size, 'a'));
        const auto read = readRegularFilePrefix(path, c.limit);
        // Success is separate from the content, so reading an empty file, or reading with a limit
        // of 0, still counts as read.
        ASSERT_TRUE(read) << c.size;
        EXPECT_EQ(read.content, std::string(c.kept, 'a')) << c.size << " of " << c.limit;
        EXPECT_EQ(read.truncated, c.truncated) << c.size << " of " << c.limit;
        // The whole-file read: the same bytes, or nothing when more followed.
        EXPECT_EQ(readRegularFile(path, c.limit),
                  c.truncated ? std::nullopt : std::optional<std::string>(std::string(c.size, 'a')));
    }
}

TEST(ReadRegularFilePrefix, RefusesWhatIsNoRegularFileAndALinkWhenAskedTo) {
    test::TempDir dir;
    const auto target = dir.writeFile("target", "content");
    const auto link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Links are followed unless the caller says otherwise. Failures come back in the result as an
    // error number and are not thrown: ELOOP for a refused link, EINVAL for something that is no
    // regular file, ENOENT for a missing one.
    EXPECT_EQ(readRegularFilePrefix(link, 100).content, "content");
    EXPECT_EQ(readRegularFilePrefix(link, 100, /*followLink=*/false).error, ELOOP);
    EXPECT_EQ(readRegularFilePrefix(fifo, 100).error, EINVAL)
        << "a FIFO without a writer must neither block nor be read";
    EXPECT_EQ(readRegularFilePrefix(dir.path(), 100).error, EINVAL);
    EXPECT_EQ(readRegularFilePrefix(dir / "missing", 100).error, ENOENT);
}

// Each row: the file's bytes, and what must be left of them. The long rows
// put the last line feed across the boundary of the backward reads.
TEST(CutTornLastLine, KeepsEverythingUpToTheLastLineFeed) {
    test::TempDir dir;
    const std::string longLine(200'000, 'x');
    const struct {
        const char* name;
        std::string content;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"complete", "a\nb\n", "a\nb\n"},
        {"torn", "a\nb\nhalf", "a\nb\n"},
        {"no line feed at all", "half", ""},
        {"feed far before a long torn line", "a\n" + longLine, "a\n"},
        {"long complete line", longLine + "\n", longLine + "\n"},
        {"long line torn", longLine + "\n" + longLine, longLine + "\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.writeFile(c.name, c.content);
        // Needs both directions: reading to find the last line feed and writing to shorten the
        // file.
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd);
        const TornLineCut result = cutTornLastLine(fd.get());
        EXPECT_EQ(result.readError, 0) << c.name;
        EXPECT_EQ(result.cutError, 0) << c.name;
        // True exactly when bytes went. The row `torn` shrinks from 8 bytes to 4, while a file
        // without any line feed shrinks to nothing.
        EXPECT_EQ(result.cut, c.kept.size() != c.content.size()) << c.name;
        // The limit of 1,048,576 bytes lies above the largest file here, which has 400,001, so the
        // read is not refused for its size.
        EXPECT_EQ(readRegularFile(path, 1 << 20), c.kept) << c.name;
    }
}

TEST(CutTornLastLine, ReportsAFileItCannotTruncate) {
    test::TempDir dir;
    const std::string path = dir.writeFile("torn", "a\nhalf");
    // Truncating through a descriptor opened for reading fails for root as well, which a read-only
    // file mode would not ensure. Reading still works, so it is the cut itself that fails.
    UniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const TornLineCut result = cutTornLastLine(readOnly.get());
    EXPECT_FALSE(result.cut);
    EXPECT_NE(result.cutError, 0);
    EXPECT_EQ(readRegularFile(path, 100), "a\nhalf");
}

TEST(ModificationDate, IsTheEntrysOwnAndAbsentWhenUnreadable) {
    test::TempDir dir;
    const auto target = dir.writeFile("target");
    const auto link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Access time first, then modification time. They differ by 500 nanoseconds, so the value
    // expected below shows both that the second one was used and that the nanoseconds survived the
    // conversion.
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 500}};
    // Sets the times of the link itself. The target keeps its recent time, which is what the
    // comparison of the two relies on.
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(toUnixNanoseconds(modificationDate(link).value()), 1'000'000'000'000'000'500);
    EXPECT_NE(modificationDate(target), modificationDate(link));
    EXPECT_FALSE(modificationDate(dir / "missing"));
}

}  // namespace
}  // namespace tidvane::platform
