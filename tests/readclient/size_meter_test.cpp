#include "readclient/size_meter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "readclient/test_helpers.h"
#include "support/child_process.h"

namespace tidvane {
namespace {

class SizeMeterTest : public ReadClientTest {};

TEST_F(SizeMeterTest, MeasuresOnePathWithASessionOfItsOwn) {
    dir.writeFile("tree/a", std::string(20'000, 'a'));
    dir.writeFile("tree/sub/b", std::string(1'000, 'b'));
    dir.writeFile("tree/.env", "SECRET=1");
    for (const auto& given : {tree, tree + "/", tree + "/./sub/.."}) {
        SCOPED_TRACE(given);
        const auto measurement = StorageMeter::measure(given, 4'000'000, 45, context);
        EXPECT_TRUE(measurement.complete);
        EXPECT_EQ(measurement.logicalBytes, 20'000 + 1'000 + 8);
        EXPECT_TRUE(measurement.containsSecrets);
    }
    EXPECT_TRUE(std::filesystem::is_empty(privateRoot)) << "each measurement removes its session";
}

// More entries than a walk in this process takes on: the worker measures it.
void fillWithManyFiles(const test::TempDir& dir, const std::string& folder) {
    for (int i = 0; i < 1'001; ++i) dir.writeFile(folder + "/f" + std::to_string(i), "");
}

TEST_F(SizeMeterTest, ReturnsTheReadClientsPartialSizeUnchanged) {
    fillWithManyFiles(dir, "tree");
    chooseWorker(dir / "missing");
    const auto measurement = StorageMeter::measure(tree, 4'000'000, 45, context);
    EXPECT_EQ(measurement,
              (StorageMeasurement{0, 0, false, {"Auxiliar de leitura ausente. Reinstale o aplicativo completo."}}));
}

// An item that is no folder is measured without a worker; what it reports
// must be what the worker reports for the same item.
TEST_F(SizeMeterTest, AnItemThatIsNoFolderMeasuresAsTheWorkerSaysWithoutOne) {
    const auto plain = dir.writeFile("tree/plain.bin", std::string(20'000, 'p'));
    const auto sparse = dir.writeFile("tree/sparse.img", "");
    ASSERT_EQ(::truncate(sparse.c_str(), 1 << 20), 0);
    const auto linked = dir.writeFile("tree/linked.txt", "two names");
    std::filesystem::create_hard_link(linked, tree + "/other-name.txt");
    const auto link = tree + "/link";
    std::filesystem::create_symlink(plain, link);
    const auto fifo = tree + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> items = {
        plain, sparse, linked, link, fifo,
        dir.writeFile("tree/empty", ""),
        dir.writeFile("tree/Id_RSA", "key"),           // a credential whatever its case
        dir.writeFile("tree/.env.preview", "A=1"),     // any ".env." name
        dir.writeFile("tree/.git", "gitdir: ../x"),    // a worktree's pointer file
        dir.writeFile("tree/.HG", "x"),                // protected, and secret with a capital
        dir.writeFile("tree/Ñandú.txt", "unicode"),
        tree + "/./plain.bin",
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item);
        const auto byWorker = ReadInventory::create()->summarize({item}, 45, 45, 4'000'000, control);
        ASSERT_EQ(byWorker.size(), 1U);
        EXPECT_EQ(StorageMeter::measure(item, 4'000'000, 45), byWorker.begin()->second);
    }

    // One name of two frees nothing; a file of one name frees its blocks.
    EXPECT_EQ(StorageMeter::measure(linked, 4'000'000, 45).freedBytes, std::optional<std::int64_t>(0));
    EXPECT_EQ(StorageMeter::measure(plain, 4'000'000, 45).freedBytes, std::nullopt);

    // Without a worker a file is still measured; a missing item is not.
    const ReadContext noWorker{.workerLocation = [missing = dir / "missing"] { return std::optional(missing); }};
    EXPECT_TRUE(StorageMeter::measure(plain, 4'000'000, 45, noWorker).complete);
    EXPECT_FALSE(StorageMeter::measure(tree + "/gone", 4'000'000, 45, noWorker).complete);
}

// The file systems where a small folder is walked in this process; elsewhere
// (network, FUSE, overlay) every folder goes to the worker.
bool onLocalDisk(const std::string& path) {
    struct statfs disk {};
    if (::statfs(path.c_str(), &disk) != 0) return false;
    const auto type = static_cast<std::uint32_t>(disk.f_type);
    return type == 0xEF53 || type == 0x01021994 || type == 0x9123683E || type == 0x58465342;
}

// A small folder on a local disk is walked without a worker; what it reports
// must be what the worker reports for the same folder.
TEST_F(SizeMeterTest, ASmallFolderMeasuresAsTheWorkerSaysWithoutOne) {
    if (!onLocalDisk(tree)) GTEST_SKIP() << "temporary folders are not on a local disk file system";
    const auto folder = [&](const std::string& name) { return dir.makeDir("tree/" + name); };

    const auto nested = folder("nested");
    dir.writeFile("tree/nested/a.bin", std::string(20'000, 'a'));
    dir.writeFile("tree/nested/deeper/still/b.txt", "b");
    dir.makeDir("tree/nested/empty");
    const auto sparse = dir.writeFile("tree/nested/deeper/sparse.img", "");
    ASSERT_EQ(::truncate(sparse.c_str(), 1 << 20), 0);

    const auto links = folder("links");
    const auto twice = dir.writeFile("tree/links/twice.txt", std::string(9'000, 't'));
    std::filesystem::create_hard_link(twice, links + "/again.txt");                  // counted once
    std::filesystem::create_hard_link(dir.writeFile("tree/outside.txt", "o"), links + "/in.txt");  // a name outside
    std::filesystem::create_symlink(twice, links + "/link");
    std::filesystem::create_symlink("/nowhere", links + "/dangling");
    ASSERT_EQ(::mkfifo((links + "/fifo").c_str(), 0600), 0);

    const auto credential = folder("credential");
    dir.writeFile("tree/credential/config/Id_RSA", "key");
    const auto environment = folder("environment");
    dir.writeFile("tree/environment/.env.local", "A=1");
    const auto repository = folder("repository");
    dir.writeFile("tree/repository/.git/HEAD", "ref: refs/heads/main");
    const auto capital = folder("capital");
    dir.writeFile("tree/capital/.HG/store", "x");
    const auto gitItself = folder("project/.git");
    dir.writeFile("tree/project/.git/config", "[core]");
    const auto unicode = folder("Ñandú");
    dir.writeFile("tree/Ñandú/ção.txt", "unicode");

    const std::vector<std::string> folders = {
        folder("empty"), nested, links,     credential, environment, repository, capital,
        gitItself,       unicode, nested + "/", tree + "/./links/../capital",
    };
    const ReadContext noWorker{.workerLocation = [missing = dir / "missing"] { return std::optional(missing); },
                               .temporaryRoot = privateRoot};
    for (const auto& item : folders) {
        SCOPED_TRACE(item);
        const auto byWorker =
            ReadInventory::create({.temporaryRoot = privateRoot})->summarize({item}, 45, 45, 4'000'000, control);
        ASSERT_EQ(byWorker.size(), 1U);
        ASSERT_TRUE(byWorker.begin()->second.complete);
        EXPECT_EQ(StorageMeter::measure(item, 4'000'000, 45, noWorker), byWorker.begin()->second);
    }
    EXPECT_TRUE(std::filesystem::is_empty(privateRoot)) << "each walk removes its output";
}

// A folder the walk here would not finish, or that the caller's budget cuts
// short, is measured by the worker, whose answer is returned unchanged.
TEST_F(SizeMeterTest, AFolderBeyondTheWalkHereIsTheWorkers) {
    const auto many = dir.makeDir("tree/many");
    fillWithManyFiles(dir, "tree/many");
    const auto few = dir.makeDir("tree/few");
    for (const auto* name : {"a", "b", "c", "d"}) dir.writeFile(std::string("tree/few/") + name, "x");

    struct Case {
        std::string folder;
        std::int64_t maxEntries;
    };
    for (const auto& [folder, maxEntries] : {Case{many, 4'000'000}, Case{few, 2}}) {
        SCOPED_TRACE(folder);
        const auto byWorker = ReadInventory::create()->summarize({folder}, 45, 45, maxEntries, control);
        ASSERT_EQ(byWorker.size(), 1U);
        EXPECT_EQ(StorageMeter::measure(folder, maxEntries, 45, context), byWorker.begin()->second);
        chooseWorker(dir / "missing");
        EXPECT_EQ(StorageMeter::measure(folder, maxEntries, 45, context).issues,
                  std::vector<std::string>{"Auxiliar de leitura ausente. Reinstale o aplicativo completo."});
        useBuiltWorker();
    }
}

// A folder of another owner that the measuring user may not write is named
// by the measurement, whether this process walks the place or the worker
// does and hands it over in its stream. Measured as nobody, owning all but
// the folders given to root.
TEST_F(SizeMeterTest, NamesTheFolderThisUserCannotEmptyHereAndFromTheWorker) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    ::chmod(dir.path().c_str(), 0755);
    chooseWorker(test::workerForUnprivileged(dir.path()));
    const std::string few = dir.makeDir("tree/few");
    dir.writeFile("tree/few/sub/kept.bin", "x");
    const std::string many = dir.makeDir("tree/many");
    fillWithManyFiles(dir, "tree/many/sub");
    std::vector<std::string> foreign = test::pathsBelow(few + "/sub");
    for (std::string& path : test::pathsBelow(many + "/sub")) foreign.push_back(std::move(path));
    const std::vector<std::string> owned = test::pathsBelow(dir.path(), foreign);
    const auto answer = test::answerUnprivileged(
        [&] {
            std::string named;
            for (const std::string& folder : {few, many}) {
                const auto measurement = StorageMeter::measure(folder, 4'000'000, 45, context);
                named += measurement.unremovable ? measurement.unremovable->path : "-";
                named += "\n";
            }
            return named;
        },
        owned);
    EXPECT_EQ(answer, few + "/sub\n" + many + "/sub\n");
}

TEST_F(SizeMeterTest, ListsTheDirectChildrenInPathOrder) {
    for (const auto* name : {"b", "a", "c", "B"}) dir.writeFile(std::string("tree/") + name, "x");
    dir.writeFile("tree/d/deeper", "x");
    const auto listing = StorageDirectory::list(tree + "/", context);
    EXPECT_EQ(listing.children,
              (std::vector<std::string>{tree + "/B", tree + "/a", tree + "/b", tree + "/c", tree + "/d"}));
    EXPECT_EQ(listing.issue, std::nullopt);

    EXPECT_EQ(StorageDirectory::list(dir.makeDir("empty"), context), StorageDirectoryListing{});
}

// Listed together, folders answer as each listed alone, with one worker run
// for those none of which holds another and one more for those inside them.
TEST_F(SizeMeterTest, FoldersListedTogetherAnswerAsEachAloneInTwoRuns) {
    for (const auto* file : {"a/x", "a/inner/y", "a/inner/deeper/z", "b/z", "b-c/w"})
        dir.writeFile("tree/" + std::string(file), "x");
    const std::vector<std::string> folders = {tree + "/a",       tree + "/b/",    tree + "/b-c",
                                              tree + "/a/inner", dir / "missing", dir.makeDir("tree/empty")};
    std::map<std::string, StorageDirectoryListing> alone;
    for (const auto& folder : folders) alone.emplace(folder, StorageDirectory::list(folder, context));
    ASSERT_EQ(alone.at(tree + "/a/inner").children,
              (std::vector<std::string>{tree + "/a/inner/deeper", tree + "/a/inner/y"}));

    int runs = 0;
    useRunner([&runs](const std::string& executable, const std::vector<std::string>& arguments,
                      double seconds, const ScanControl& control, const std::function<void()>& tick) {
        ++runs;
        return ReadProcess::run(executable, arguments, seconds, control, tick);
    });
    EXPECT_EQ(StorageDirectory::listAll(folders, context), alone);
    EXPECT_EQ(runs, 2);
}

TEST_F(SizeMeterTest, ListingThatMayBeIncompleteSaysSo) {
    const auto missing = dir / "missing";
    EXPECT_EQ(StorageDirectory::list(missing, context),
              (StorageDirectoryListing{{}, "Listagem parcial ou sem acesso: " + missing}));

    chooseWorker(dir / "no-worker");
    EXPECT_EQ(StorageDirectory::list(tree, context).issue, "Listagem parcial ou sem acesso: " + tree);
}

TEST_F(SizeMeterTest, UnreadableFolderListsNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    const auto locked = dir.makeDir("locked");
    dir.writeFile("locked/f", "x");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(StorageDirectory::list(locked, context),
              (StorageDirectoryListing{{}, "Listagem parcial ou sem acesso: " + locked}));
}

}  // namespace
}  // namespace tidvane
