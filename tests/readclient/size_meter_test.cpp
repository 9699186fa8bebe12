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
