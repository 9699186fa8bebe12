#include "readclient/size_meter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "readclient/test_helpers.h"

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

TEST_F(SizeMeterTest, ReturnsTheReadClientsPartialSizeUnchanged) {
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

    // Without a worker a file is still measured; a folder is not.
    const ReadContext noWorker{.workerLocation = [missing = dir / "missing"] { return std::optional(missing); }};
    EXPECT_TRUE(StorageMeter::measure(plain, 4'000'000, 45, noWorker).complete);
    EXPECT_FALSE(StorageMeter::measure(tree, 4'000'000, 45, noWorker).complete);
    EXPECT_FALSE(StorageMeter::measure(tree + "/gone", 4'000'000, 45, noWorker).complete);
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

TEST_F(SizeMeterTest, ListingThatMayBeIncompleteSaysSo) {
    const auto missing = dir / "missing";
    EXPECT_EQ(StorageDirectory::list(missing, context),
              (StorageDirectoryListing{{}, "Listagem parcial ou sem acesso: " + missing}));

    chooseWorker(dir / "no-worker");
    EXPECT_EQ(StorageDirectory::list(tree, context).issue, "Listagem parcial ou sem acesso: " + tree);
}

TEST_F(SizeMeterTest, UnreadableFolderListsNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const auto locked = dir.makeDir("locked");
    dir.writeFile("locked/f", "x");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(StorageDirectory::list(locked, context),
              (StorageDirectoryListing{{}, "Listagem parcial ou sem acesso: " + locked}));
}

}  // namespace
}  // namespace tidvane
