/*
 * Checks the one-level size map of a folder against real files in a test folder. A scan lists the
 * folder and reads its children's summaries through worker runs, then returns a root node with its
 * children and the number of items found. The session passed in keeps the summaries, so the tests
 * compare the map both with it and with sizes taken by lstat. A folder that cannot be mapped still
 * gives a node, marked incomplete and carrying its reasons, so an empty or zero result means
 * nothing until isComplete is checked.
 */
#include "readclient/disk_map_scanner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_ops.h"
#include "readclient/test_helpers.h"

namespace tidvane {
namespace {

// st_blocks counts units of 512 bytes whatever the file system's block size. lstat measures a link
// itself, not its target, and the -1 of a failed call cannot equal a real size.
std::int64_t allocatedBytes(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_blocks * 512 : -1;
}

std::vector<std::string> names(const DiskNode& node) {
    std::vector<std::string> result;
    for (const auto& child : node.children) result.push_back(child.name);
    return result;
}

class DiskMapTest : public ReadClientTest {
protected:
    DiskMapScanner::Result scan(const std::string& folder, double seconds = 60) {
        return DiskMapScanner::scan(folder, seconds, *session, control);
    }

    // Held here so that a test can look into the session's summaries after a scan.
    std::shared_ptr<ReadInventory> session = ReadInventory::create(context);
};

TEST_F(DiskMapTest, MapsOneLevelLargestFirst) {
    // Same-size files keep their path order; the folder and the link follow the sizes.
    dir.writeFile("tree/b", std::string(4096, 'b'));
    // Written after b, so children left in creation order would fail the check of the names below.
    dir.writeFile("tree/a", std::string(4096, 'a'));
    dir.writeFile("tree/c", std::string(65536, 'c'));
    dir.writeFile("tree/d/inner", std::string(100'000, 'd'));
    ASSERT_EQ(::symlink("c", (tree + "/l").c_str()), 0);

    // The trailing slash must not reach the result: the root's url and the session's key are both
    // the path without it.
    const auto [root, count] = scan(tree + "/");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(root.url, tree);
    EXPECT_EQ(root.name, "tree");
    EXPECT_TRUE(root.isDirectory);
    EXPECT_EQ(root.itemCount, 5);
    EXPECT_TRUE(root.isComplete);
    EXPECT_TRUE(root.issues.empty());
    EXPECT_EQ(root.sizeBytes, session->summaries().at(tree).allocatedBytes);
    EXPECT_EQ(names(root), (std::vector<std::string>{"d", "c", "a", "b", "l"}));

    const auto& folder = root.children[0];
    EXPECT_TRUE(folder.isDirectory);
    // A folder's size is its own blocks plus those of what it holds.
    EXPECT_EQ(folder.sizeBytes, allocatedBytes(tree + "/d") + allocatedBytes(tree + "/d/inner"));
    EXPECT_TRUE(folder.isComplete);
    const auto& file = root.children[1];
    EXPECT_FALSE(file.isDirectory);
    EXPECT_EQ(file.sizeBytes, allocatedBytes(tree + "/c"));
    EXPECT_EQ(file.itemCount, 1);
    const auto& link = root.children[4];
    EXPECT_EQ(link.url, tree + "/l");
    // The link counts as 0, neither its own size nor the 65536 bytes of the file it points to.
    EXPECT_EQ(link.sizeBytes, 0);
    EXPECT_FALSE(link.isDirectory);
    EXPECT_TRUE(link.isComplete);
    EXPECT_TRUE(link.issues.empty());
    for (const auto& child : root.children) {
        EXPECT_TRUE(child.children.empty());
        EXPECT_FALSE(child.isSelectedForCleanup);
        EXPECT_NE(child.id, root.id);
    }
}

TEST_F(DiskMapTest, EmptyFolder) {
    const auto [root, count] = scan(tree);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(root.itemCount, 0);
    EXPECT_TRUE(root.children.empty());
    EXPECT_TRUE(root.isComplete);
    // An empty folder still has whatever blocks the file system gives the folder itself.
    EXPECT_EQ(root.sizeBytes, allocatedBytes(tree));
}

// What cannot be mapped gives one node with one issue, and nothing is read.
TEST_F(DiskMapTest, GivesAnEarlyNodeForWhatCannotBeMapped) {
    const auto file = dir.writeFile("file", "x");
    ASSERT_EQ(::symlink(tree.c_str(), (dir / "link").c_str()), 0);
    const std::string notAFolder = "Pasta não verificada. Escolha uma pasta direta; links não são percorridos.";
    struct Case {
        const char* name;
        std::string folder;
        double seconds;
        bool stopped;
        std::string issue;
    };
    const std::vector<Case> cases = {
        {"a file", file, 60, false, notAFolder},
        {"a link to a folder", dir / "link", 60, false, notAFolder},
        {"nothing there", dir / "missing", 60, false, notAFolder},
        {"no time", tree, 0, false,
         "Leitura parcial: há locais pendentes em " + tree + ". Continue a análise para retomar."},
        {"stopped", tree, 60, true,
         "Leitura parcial: há locais pendentes em " + tree + ". Continue a análise para retomar."},
    };
    // Nothing exists at this path, so a scan that reached for the worker would report it missing
    // instead of giving the expected issue.
    chooseWorker(dir / "must-not-run");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a control of its own, so stopping one does not stop the next.
        ScanControl caseControl;
        if (c.stopped) caseControl.stop();
        const auto [root, count] = DiskMapScanner::scan(c.folder, c.seconds, *session, caseControl);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(root.url, c.folder);
        EXPECT_TRUE(root.isDirectory);
        EXPECT_EQ(root.itemCount, 1);
        EXPECT_EQ(root.sizeBytes, 0);
        EXPECT_FALSE(root.isComplete);
        EXPECT_EQ(root.issues, std::vector<std::string>{c.issue});
        EXPECT_TRUE(session->summaries().empty());
    }
}

TEST_F(DiskMapTest, UnmeasuredFolderAndChildrenAreIncomplete) {
    dir.writeFile("tree/a", "x");
    chooseWorker(dir / "missing");
    const auto [root, count] = scan(tree);
    // Without a worker nothing is listed either.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(root.isComplete);
    EXPECT_EQ(root.issues, (std::vector<std::string>{"Auxiliar de leitura ausente. Reinstale o aplicativo completo.",
                                                    "Listagem parcial ou sem acesso: " + tree}));
}

// One listing and one summary read, whatever the number of children.
TEST_F(DiskMapTest, MapsAFolderWithManyChildrenInOneSummaryRead) {
    const auto folder = dir.makeDir("tree/many");
    // The files are created relative to this descriptor, which spares resolving the whole path
    // 5,000 times.
    const platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    constexpr int childCount = 5'000;
    for (int i = 0; i < childCount; ++i) {
        const platform::UniqueFd file(
            ::openat(fd.get(), std::to_string(i).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // The descriptor closes at the end of each turn, so the loop never holds more than one
        // file open.
        ASSERT_TRUE(file);
    }
    const std::string runLog = dir / "runs";
    // The script logs a line and then execs the real worker, which takes over the shell's process:
    // its exit status reaches the caller directly. A summary run for each child would add 5,000
    // lines to the log.
    chooseWorker(
        writeScript(dir, "counting", "echo run >> '" + runLog + "'\nexec '" TIDVANE_WORKER_PATH "' \"$@\""));
    // A generous budget: the scan takes seconds when each step is linear.
    const auto [root, count] = scan(folder, 120);
    EXPECT_EQ(readFile(runLog), "run\nrun\n");  // one listing, one summary
    EXPECT_EQ(count, childCount);
    EXPECT_TRUE(root.isComplete) << (root.issues.empty() ? "" : root.issues.front());
    const auto incomplete = std::count_if(root.children.begin(), root.children.end(),
                                          [](const DiskNode& child) { return !child.isComplete; });
    EXPECT_EQ(incomplete, 0);
}

}  // namespace
}  // namespace tidvane
