#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/formatting.h"
#include "platform/file_url.h"
#include "platform/trash.h"
#include "readclient/read_inventory.h"
#include "readclient/size_meter.h"
#include "safety/guarded_removal.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/fake_engine.h"
#include "services/support/service_fixture.h"
#include "support/du_bytes.h"
#include "support/file_helpers.h"
#include "support/model_store_fixtures.h"
#include "support/file_stamps.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::exists;

std::string uid() { return std::to_string(::getuid()); }

// A home trash, a second volume's trash under a fake top folder, and a
// service that sees both.
class TrashServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.context.home = dir.makeDir("home");
        fixture.context.trash = trash;
        service = fixture.makeService();
    }
    void TearDown() override { service.reset(); }

    // An item in a trash's files/ folder with an info file written by hand,
    // the way other file managers write it.
    std::string handTrashed(const std::string& trashRoot, const std::string& name,
                            const std::string& pathLine) {
        const std::string item = dir.writeFile(trashRoot + "/files/" + name, std::string(5000, 'x'));
        dir.writeFile(trashRoot + "/info/" + name + ".trashinfo",
                      "[Trash Info]\nPath=" + pathLine + "\nDeletionDate=2026-12-01T10:20:30\n");
        return item;
    }

    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const auto& item : service->trashItems()) names.push_back(item.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    std::shared_ptr<const platform::Trash> trash = std::make_shared<const platform::Trash>(
        dir / "home/.local/share/Trash", std::vector<std::string>{dir / "volume"});
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> service;
};

TEST_F(TrashServiceTest, ListsEveryTrashAndEmptiesOnlyWhatIsStillTheListedItem) {
    const std::string ours = trash->trashItem(dir.writeFile("home/ours.txt", std::string(9000, 'o')));
    const std::string theirs =
        handTrashed("home/.local/share/Trash", "their file.txt", "/tmp/their%20file.txt");
    const std::string onVolume = handTrashed("volume/.Trash-" + uid(), "vol.txt", "docs/vol.txt");
    const std::string swapped = handTrashed("home/.local/share/Trash", "swapped.txt", "/tmp/swapped.txt");

    QCoro::waitFor(service->scanTrash(false));
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"ours.txt", "swapped.txt", "their file.txt", "vol.txt"}));
    EXPECT_TRUE(service->hasScannedTrash());
    for (const auto& item : service->trashItems()) {
        EXPECT_GE(item.sizeBytes, 4096) << item.name;
        EXPECT_TRUE(item.deletedDate.has_value()) << item.name;
    }
    EXPECT_GE(service->trashItems().front().sizeBytes, service->trashItems().back().sizeBytes);

    // Replaced after the listing, and a newcomer: neither may go.
    // (made before the old one goes, so that it cannot reuse its inode)
    ASSERT_EQ(::rename(dir.writeFile("replacement", "new").c_str(), swapped.c_str()), 0);
    const std::string newcomer = handTrashed("home/.local/share/Trash", "new.txt", "/tmp/new.txt");

    QCoro::waitFor(service->emptyTrashPermanently());
    EXPECT_FALSE(exists(ours));
    EXPECT_FALSE(exists(theirs));
    EXPECT_FALSE(exists(onVolume));
    EXPECT_FALSE(exists(dir / ("volume/.Trash-" + uid() + "/info/vol.txt.trashinfo")));
    EXPECT_TRUE(exists(swapped));
    EXPECT_TRUE(exists(newcomer));
    ASSERT_FALSE(service->cleanupActivities().empty());
    const auto& activity = service->cleanupActivities().front();
    EXPECT_EQ(activity.title, "Lixeira esvaziada");
    EXPECT_EQ(activity.rows.size(), 4U);
    const auto failed = std::count_if(activity.rows.begin(), activity.rows.end(),
                                      [](const CleanupResultRow& row) { return !row.success; });
    EXPECT_EQ(failed, 1);
    ASSERT_TRUE(service->lastStatusMessage().has_value());
    EXPECT_TRUE(service->lastStatusMessage()->starts_with("3 itens removidos; 1 não pôde ser apagado ("))
        << *service->lastStatusMessage();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"new.txt", "swapped.txt"}));
    EXPECT_FALSE(service->isCleaningJunk());
}

// A package store in the Trash names its files from several folders, and a
// project trashed beside it links one of them too: the Trash tells as its
// size what emptying it frees, each file once, and emptying it says and
// records what its removals counted gone, as du counts the Trash's files.
TEST_F(TrashServiceTest, TheTrashsSizeAndWhatEmptyingFreedCountEachFileOnce) {
    const std::string store = dir.writeFile("home/store/v3/files/01/index.json", std::string(300'000, 's'));
    ASSERT_EQ(::link(store.c_str(), (dir / "home/store/v3/files/02-index.json").c_str()), 0);
    const std::string project = dir.writeFile("home/project/own.js", "p");
    ASSERT_EQ(::link(store.c_str(), (dir / "home/project/index.json").c_str()), 0);
    const std::string trashedStore = trash->trashItem(dir / "home/store");
    trash->trashItem(dir / "home/project");
    const auto du = test::duBytes(trash->filesFolder());
    struct stat filesFolder {};
    ASSERT_TRUE(du.has_value());
    ASSERT_EQ(::stat(trash->filesFolder().c_str(), &filesFolder), 0);
    const std::int64_t items = *du - static_cast<std::int64_t>(filesFolder.st_blocks) * 512;

    QCoro::waitFor(service->scanTrash(false));
    ASSERT_EQ(service->trashItems().size(), 2U);
    const auto listed = std::find_if(service->trashItems().begin(), service->trashItems().end(),
                                     [&](const TrashItem& item) { return item.url == trashedStore; });
    ASSERT_NE(listed, service->trashItems().end());
    // Its two names in the store count once, and the project's name would
    // keep it: emptying the store alone frees the rest of the store.
    struct stat file {};
    ASSERT_EQ(::stat((trashedStore + "/v3/files/02-index.json").c_str(), &file), 0);
    EXPECT_EQ(listed->sizeBytes, *test::duBytes(trashedStore) - static_cast<std::int64_t>(file.st_blocks) * 512);
    // Each row alone leaves the file to the other's name; the Trash as a
    // whole holds all its names and frees it once.
    EXPECT_EQ(service->totalTrashBytes(), items);

    QCoro::waitFor(service->emptyTrashPermanently());
    ASSERT_FALSE(service->cleanupActivities().empty());
    EXPECT_EQ(freedBytesOf(service->cleanupActivities().front().rows), items);
    ASSERT_FALSE(service->cleanupHistory().empty());
    EXPECT_EQ(service->cleanupHistory().front().freedBytes, items);
    EXPECT_EQ(service->lastStatusMessage(), "Lixeira esvaziada: " + ByteFormatter::string(items) + " liberados.");
}

// A detached revision leaves the hub cache as its snapshot and the blobs
// only it linked, each trashed on its own under a hash: the Trash lists
// them as the one revision the review named, measured and emptied whole. A
// blob of the same model that the snapshot does not link stays a row of its own.
TEST_F(TrashServiceTest, ATrashedModelRevisionIsOneRowNamedAsTheRevision) {
    const std::string repository = dir / "home/.cache/huggingface/hub/models--acme--tiny-llm";
    test::hubModelWithDetachedRevisions(repository,
                                        {{'1', 8192}, {'2', 8192}, {'3', 40960}, {'4', 81920}, {'5', 8192}});
    const std::string snapshot = trash->trashItem(repository + "/snapshots/" + test::digestOf('c', 40));
    const std::vector<std::string> blobs{trash->trashItem(repository + "/blobs/" + test::digestOf('3')),
                                         trash->trashItem(repository + "/blobs/" + test::digestOf('4'))};
    const std::string unlinked = trash->trashItem(repository + "/blobs/" + test::digestOf('1'));
    const std::string ours = trash->trashItem(dir.writeFile("home/ours.txt", std::string(9000, 'o')));

    QCoro::waitFor(service->scanTrash(false));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{test::digestOf('1'),
                                                       "Hugging Face · acme/tiny-llm · revisão ccccccc destacada",
                                                       "ours.txt"}));
    const auto& items = service->trashItems();
    const auto revision = std::find_if(items.begin(), items.end(),
                                       [&](const TrashItem& item) { return item.url == snapshot; });
    ASSERT_NE(revision, items.end());
    EXPECT_EQ(revision->parts, blobs);
    EXPECT_TRUE(revision->isDirectory);
    // The snapshot's folders and links as the reader counts them, and its blobs whole.
    EXPECT_EQ(revision->sizeBytes, StorageMeter::measure(snapshot, 1000, 30).allocatedBytes +
                                       *test::duBytes(blobs[0]) + *test::duBytes(blobs[1]));

    QCoro::waitFor(service->emptyTrashPermanently());
    for (const auto& gone : {snapshot, blobs[0], blobs[1], unlinked, ours}) EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(std::filesystem::is_empty(trash->infoFolder()));
    ASSERT_FALSE(service->cleanupActivities().empty());
    const auto& rows = service->cleanupActivities().front().rows;
    EXPECT_EQ(rows.size(), 3U);
    for (const auto& row : rows) EXPECT_TRUE(row.success) << row.title << ": " << row.message;
}

// Two items that are names of one file (a download and its hard link, each
// trashed on its own): emptying deletes both and counts the file once, with
// whichever name went last, as du counts the Trash's files.
TEST_F(TrashServiceTest, EmptyingTwoItemsThatAreNamesOfOneFileCountsItOnce) {
    const std::string file = dir.writeFile("home/film.mkv", std::string(400'000, 'f'));
    ASSERT_EQ(::link(file.c_str(), (dir / "home/film-link.mkv").c_str()), 0);
    const std::string first = trash->trashItem(file);
    const std::string second = trash->trashItem(dir / "home/film-link.mkv");
    const auto du = test::duBytes(first);
    ASSERT_TRUE(du.has_value());

    QCoro::waitFor(service->scanTrash(false));
    ASSERT_EQ(service->trashItems().size(), 2U);
    QCoro::waitFor(service->emptyTrashPermanently());
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    ASSERT_FALSE(service->cleanupActivities().empty());
    const auto& rows = service->cleanupActivities().front().rows;
    ASSERT_EQ(rows.size(), 2U);
    for (const auto& row : rows) EXPECT_TRUE(row.success) << row.id << ": " << row.message;
    EXPECT_EQ(freedBytesOf(rows), *du);
    EXPECT_EQ(service->lastStatusMessage(),
              "Lixeira esvaziada: " + ByteFormatter::string(*du) + " liberados.");
}

// The same on a volume that keeps no birth time (ramfs), where an item's
// identity is its change time and removing one name of a file changes it for
// the other: the emptying, one ledger for all its items, knows that change
// for its own, and both names go.
TEST_F(TrashServiceTest, EmptyingTwoItemsThatAreNamesOfOneFileTakesBothWhereNoBirthTimeIsKept) {
    const std::string volume = dir.makeDir("volume");
    const test::ScopedMount ramfs(volume, "ramfs", "mode=0755");
    if (!ramfs.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    const std::string file = dir.writeFile("volume/film.mkv", std::string(100'000, 'f'));
    ASSERT_EQ(::link(file.c_str(), (volume + "/film-link.mkv").c_str()), 0);
    const std::string first = trash->trashItem(file);
    const std::string second = trash->trashItem(volume + "/film-link.mkv");
    QCoro::waitFor(service->scanTrash(false));
    ASSERT_EQ(service->trashItems().size(), 2U);
    // What the first removal changes is stamped after the listing.
    test::letFileStampsPass(platform::now());

    QCoro::waitFor(service->emptyTrashPermanently());
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    ASSERT_FALSE(service->cleanupActivities().empty());
    for (const auto& row : service->cleanupActivities().front().rows) {
        EXPECT_TRUE(row.success) << row.id << ": " << row.message;
    }
    EXPECT_TRUE(service->trashItems().empty());
}

// An item whose deletion stopped part way has still lost what went before:
// its row says so and counts it, the emptying records it, and the rest stays
// in the Trash. The deletion here takes one file of the item, counted in the
// tally it is given, and then stops as a real one stops.
TEST_F(TrashServiceTest, AnItemDeletedInPartCountsWhatWentAndStaysInTheTrash) {
    service.reset();
    fixture.context.removeTrashedItem = [](const std::string& path, const std::optional<FileIdentity>&,
                                           const platform::Trash&, platform::RemovalTally* tally) {
        const auto folder = platform::openDirectoryNoFollow(path);
        platform::removeTreeAt(folder.get(), "big.bin", {.tally = tally, .shownAs = {}});
        throw SafetyGuard::PartialRemovalError(tally->entries.load(), tally->bytes.load(), path + "/pinned",
                                               "Permission denied");
    };
    service = fixture.makeService();
    dir.writeFile("home/project/big.bin", std::string(300'000, 'b'));
    dir.writeFile("home/project/pinned/pinned.lock", "lock");
    const std::string trashed = trash->trashItem(dir / "home/project");
    const auto before = test::duBytes(trashed);
    ASSERT_TRUE(before.has_value());
    QCoro::waitFor(service->scanTrash(false));
    ASSERT_EQ(service->trashItems().size(), 1U);

    QCoro::waitFor(service->emptyTrashPermanently());
    const auto after = test::duBytes(trashed);
    ASSERT_TRUE(after.has_value());
    const std::int64_t went = *before - *after;
    EXPECT_GT(went, 300'000);
    ASSERT_FALSE(service->cleanupActivities().empty());
    const auto& rows = service->cleanupActivities().front().rows;
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_TRUE(rows[0].success);
    EXPECT_EQ(rows[0].partial, (PartialRemoval{.entries = 1, .bytes = went}));
    EXPECT_EQ(rows[0].freedBytes, went);
    const std::string partial =
        "Removido em parte: 1 item apagado (" + ByteFormatter::string(went) +
        " liberados); parou em ~/.local/share/Trash/files/project/pinned: Permission "
        "denied. O restante continua no lugar; o que foi apagado não pode ser restaurado.";
    EXPECT_EQ(rows[0].message, partial);
    ASSERT_FALSE(service->cleanupHistory().empty());
    EXPECT_EQ(service->cleanupHistory().front().freedBytes, went);
    EXPECT_EQ(service->lastStatusMessage(), "0 itens removidos; 1 não pôde ser apagado (" + partial + ").");
    EXPECT_FALSE(exists(trashed + "/big.bin"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"project"}));
}

// Emptying renames each item aside before deleting it; while it runs, the
// trash folders are listed so that a start after a kill can delete what a
// rename left there. The list goes when the emptying ends.
TEST_F(TrashServiceTest, WhileTheTrashEmptiesItsFoldersAreListed) {
    // The deletions wait until the list has been read: had they all ended
    // before the emptying first waited for them, it would run on to its end.
    const auto listRead = std::make_shared<test::Gate>();
    service.reset();
    fixture.context.removeTrashedItem = [listRead](const std::string& path,
                                                   const std::optional<FileIdentity>& expected,
                                                   const platform::Trash& trash, platform::RemovalTally* tally) {
        listRead->wait();
        SafetyGuard::removeFromTrash(path, expected, trash, tally);
    };
    service = fixture.makeService();
    trash->trashItem(dir.writeFile("home/ours.txt", "o"));
    handTrashed("volume/.Trash-" + uid(), "vol.txt", "docs/vol.txt");
    QCoro::waitFor(service->scanTrash(false));
    ASSERT_EQ(service->trashItems().size(), 2U);

    const std::string list = fixture.context.applicationSupport + "/removals-in-progress.txt";
    QCoro::Task<> emptying = service->emptyTrashPermanently();
    std::ifstream listed(list);
    EXPECT_EQ(
        std::string(std::istreambuf_iterator<char>(listed), {}),
        dir / "home/.local/share/Trash/files" + "\n" + dir / ("volume/.Trash-" + uid() + "/files") + "\n");
    listRead->open();
    QCoro::waitFor(std::move(emptying));
    EXPECT_TRUE(service->trashItems().empty());
    EXPECT_FALSE(exists(list));
}

// The folder a desktop without a Trash view opens is the home trash's own,
// never another volume's.
TEST_F(TrashServiceTest, TheTrashFolderIsTheHomeTrashsFiles) {
    EXPECT_EQ(service->trashFilesFolder(), dir / "home/.local/share/Trash/files");
}

TEST_F(TrashServiceTest, UndoRestoresWhatItSafelyCanAndSaysWhatStayed) {
    struct Case {
        std::string name;
        std::function<void(const std::string& original)> afterTrashing;
        bool restored;
        bool receiptKept;
        std::string message;
    };
    const std::string blocked = "O destino já existe ou contém um link. Nada foi sobrescrito.";
    const std::vector<Case> cases = {
        {"plain", [](const std::string&) {}, true, false, "Restaurado para a pasta original."},
        {"exists", [&](const std::string& original) { std::ofstream(original) << "new"; }, false, true,
         blocked},
        {"parent-link",
         [&](const std::string& original) {
             const std::string parent = std::filesystem::path(original).parent_path();
             std::filesystem::remove_all(parent);
             std::filesystem::create_directory_symlink(dir / "elsewhere", parent);
         },
         false, true, blocked},
        {"parent-gone",
         [&](const std::string& original) {
             std::filesystem::remove_all(std::filesystem::path(original).parent_path().parent_path());
         },
         true, false, "Restaurado para a pasta original."},
        {"gone-from-trash", {}, false, false, "Não encontrado na Lixeira. Restauração não confirmada."},
    };
    dir.makeDir("elsewhere");
    std::vector<TrashReceipt> receipts;
    for (const auto& c : cases) {
        // Every item has one name, as the caches of several apps do.
        const std::string original = dir.writeFile("home/" + c.name + "/sub/cache", c.name);
        const std::string trashed = trash->trashItem(original);
        if (c.afterTrashing) {
            c.afterTrashing(original);
        } else {
            std::filesystem::remove(trashed);
        }
        receipts.push_back({.id = platform::Uuid(), .originalURL = original, .trashURL = trashed});
    }
    service->recordTrashReceipts(platform::Uuid(), receipts);

    QCoro::waitFor(service->undoLastCleanup());
    const auto& activity = service->cleanupActivities().front();
    ASSERT_EQ(activity.rows.size(), cases.size());
    std::vector<TrashReceipt> expectedKept;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(activity.rows[i].success, cases[i].restored);
        EXPECT_EQ(activity.rows[i].message, cases[i].message);
        EXPECT_EQ(activity.rows[i].title, "~/" + cases[i].name + "/sub/cache");
        if (cases[i].restored) {
            std::ifstream in(receipts[i].originalURL);
            std::string content;
            in >> content;
            EXPECT_EQ(content, cases[i].name);
        }
        if (cases[i].receiptKept) expectedKept.push_back(receipts[i]);
    }
    EXPECT_TRUE(exists(dir / "elsewhere") && std::filesystem::is_empty(dir / "elsewhere"));
    EXPECT_EQ(service->lastTrashReceipts(), expectedKept);
    ASSERT_TRUE(service->lastStatusMessage().has_value());
    EXPECT_TRUE(service->lastStatusMessage()->starts_with(
        "2 itens restaurados; 3 restaurações não confirmadas. Consulte o Histórico. Não restaurados: "
        "~/exists/sub/cache ("))
        << *service->lastStatusMessage();
    EXPECT_FALSE(service->isRestoring());
}

TEST_F(TrashServiceTest, FullUndoMarksTheCleanupEvenWithRowsThatHadNoReceipt) {
    const std::string original = dir.writeFile("home/a.txt", "a");
    const TrashReceipt receipt{
        .id = platform::Uuid(), .originalURL = original, .trashURL = trash->trashItem(original)};
    CleanupActivity cleanup{.title = "Limpeza"};
    cleanup.rows = {{.id = original,
                     .title = "a.txt",
                     .success = true,
                     .message = std::string(DiskScannerService::movedToTrashText)},
                    {.id = "build-cache", .title = "Docker", .success = true, .message = "ok"}};
    service->setCleanupActivities({cleanup});
    service->recordTrashReceipts(cleanup.id, {receipt});
    // A later cleanup that moved nothing to the Trash leaves them undoable.
    service->recordTrashReceipts(platform::Uuid(), {});
    EXPECT_EQ(service->restorableActivityID(), cleanup.id);

    QCoro::waitFor(service->undoLastCleanup());
    EXPECT_TRUE(exists(original));
    ASSERT_EQ(service->cleanupActivities().size(), 2U);
    EXPECT_EQ(service->cleanupActivities()[1].restoredAt, fixture.now);
    EXPECT_FALSE(service->restorableActivityID().has_value());
}

// The file manager emptied the Trash, then the user trashed another
// report.pdf: the receipt's Trash name now holds another object.
TEST_F(TrashServiceTest, UndoLeavesAnotherItemUnderTheReceiptsNameAlone) {
    const std::string original = dir.writeFile("home/Downloads/report.pdf", "cleaned");
    const std::string trashed = trash->trashItem(original);
    const TrashReceipt receipt{.id = platform::Uuid(),
                               .originalURL = original,
                               .trashURL = trashed,
                               .identity = FileIdentity::read(trashed)};
    // A receipt stored before identities were kept, whose item went the same way.
    const std::string legacyOriginal = dir.writeFile("home/Downloads/notes.txt", "cleaned");
    const std::string legacyTrashed = trash->trashItem(legacyOriginal);
    const TrashReceipt legacy{
        .id = platform::Uuid(), .originalURL = legacyOriginal, .trashURL = legacyTrashed};
    service->recordTrashReceipts(platform::Uuid(), {receipt, legacy});

    trash->removeItem(trashed);
    trash->removeItem(legacyTrashed);
    const std::string other = dir.writeFile("home/Documents/report.pdf", "other");
    ASSERT_EQ(trash->trashItem(other), trashed);
    const std::string otherLegacy = dir.writeFile("home/Documents/notes.txt", "other");
    ASSERT_EQ(trash->trashItem(otherLegacy), legacyTrashed);

    QCoro::waitFor(service->undoLastCleanup());
    for (const auto& [from, original] :
         {std::pair{trashed, original}, std::pair{legacyTrashed, legacyOriginal}}) {
        SCOPED_TRACE(from);
        EXPECT_TRUE(exists(from));
        EXPECT_TRUE(exists(trash->infoFolder() + "/" + platform::lastPathComponent(from) + ".trashinfo"));
        EXPECT_FALSE(exists(original));
    }
    const auto& rows = service->cleanupActivities().front().rows;
    ASSERT_EQ(rows.size(), 2U);
    for (const auto& row : rows) {
        EXPECT_FALSE(row.success);
        EXPECT_EQ(
            row.message,
            "Outro item ocupa agora este nome na Lixeira; ele foi deixado onde está, com suas informações.");
    }
    EXPECT_TRUE(service->lastTrashReceipts().empty());
}

// One item back and one kept out: every count of the status reads in the singular.
TEST_F(TrashServiceTest, TheUndoStatusReadsInTheSingularForOneItem) {
    CleanupActivity cleanup{.title = "Limpeza"};
    std::vector<TrashReceipt> receipts;
    std::string blockedOriginal;
    for (const std::string name : {"a", "b"}) {
        const std::string original = dir.writeFile("home/" + name + ".txt", name);
        const std::string trashed = trash->trashItem(original);
        receipts.push_back({.id = platform::Uuid(),
                            .originalURL = original,
                            .trashURL = trashed,
                            .identity = FileIdentity::read(trashed)});
        cleanup.rows.push_back({.id = original,
                                .title = name + ".txt",
                                .success = true,
                                .message = std::string(DiskScannerService::movedToTrashText)});
        blockedOriginal = original;
    }
    service->setCleanupActivities({cleanup});
    service->recordTrashReceipts(cleanup.id, receipts);
    std::ofstream(blockedOriginal) << "new";  // b.txt's place is taken

    QCoro::waitFor(service->undoLastCleanup());
    ASSERT_TRUE(service->lastStatusMessage().has_value());
    EXPECT_EQ(
        *service->lastStatusMessage(),
        "1 item restaurado; 1 restauração não confirmada. Consulte o Histórico. Não restaurados: ~/b.txt (O "
        "destino já existe ou contém um link. Nada foi sobrescrito.). A limpeza continua restaurável para o "
        "item que resta.");
}

TEST_F(TrashServiceTest, ACleanupIsMarkedRestoredOnlyWhenOneUndoBroughtEverythingBack) {
    std::vector<std::string> originals;
    std::vector<TrashReceipt> receipts;
    CleanupActivity cleanup{.title = "Limpeza"};
    for (const std::string name : {"a", "b", "c", "d", "e"}) {
        originals.push_back(dir.writeFile("home/" + name + ".txt", name));
        const std::string trashed = trash->trashItem(originals.back());
        receipts.push_back({.id = platform::Uuid(),
                            .originalURL = originals.back(),
                            .trashURL = trashed,
                            .identity = FileIdentity::read(trashed)});
        cleanup.rows.push_back({.id = originals.back(),
                                .title = name + ".txt",
                                .success = true,
                                .message = std::string(DiskScannerService::movedToTrashText)});
    }
    service->setCleanupActivities({cleanup});
    service->recordTrashReceipts(cleanup.id, receipts);
    // Four of them are blocked by new files in their places.
    for (std::size_t i = 1; i < originals.size(); ++i) std::ofstream(originals[i]) << "new";

    QCoro::waitFor(service->undoLastCleanup());
    EXPECT_EQ(service->lastTrashReceipts().size(), 4U);
    EXPECT_EQ(service->restorableActivityID(), cleanup.id);
    EXPECT_FALSE(service->cleanupActivities().back().restoredAt.has_value());
    ASSERT_TRUE(service->lastStatusMessage().has_value());
    const std::string blocked = " (O destino já existe ou contém um link. Nada foi sobrescrito.)";
    EXPECT_EQ(
        *service->lastStatusMessage(),
        "1 item restaurado; 4 restaurações não confirmadas. Consulte o Histórico. Não restaurados: ~/b.txt" +
            blocked + "; ~/c.txt" + blocked + "; ~/d.txt" + blocked +
            " e mais 1. A limpeza continua restaurável para os 4 itens que restam.");

    for (std::size_t i = 1; i < originals.size(); ++i) std::filesystem::remove(originals[i]);
    QCoro::waitFor(service->undoLastCleanup());
    for (const auto& original : originals) EXPECT_TRUE(exists(original)) << original;
    EXPECT_TRUE(service->lastTrashReceipts().empty());
    // Not one undo covered every row, so the cleanup is not marked; nothing is left to undo.
    EXPECT_FALSE(service->cleanupActivities().back().restoredAt.has_value());
    EXPECT_FALSE(service->restorableActivityID().has_value());
}

TEST_F(TrashServiceTest, EmptyingAfterAnUnreadableListingSaysSoAndRecordsNothing) {
    trash->trashItem(dir.writeFile("home/kept.txt", "kept"));
    const std::string files = trash->filesFolder();
    std::filesystem::rename(files, dir / "aside");
    dir.writeFile("home/.local/share/Trash/files", "not a folder");

    QCoro::waitFor(service->scanTrash(true));
    EXPECT_FALSE(service->hasScannedTrash());
    QCoro::waitFor(service->emptyTrashPermanently());
    EXPECT_TRUE(service->cleanupActivities().empty());
    EXPECT_TRUE(service->cleanupHistory().empty());
    ASSERT_TRUE(service->lastStatusMessage().has_value());
    EXPECT_EQ(*service->lastStatusMessage(),
              "Não foi possível esvaziar a Lixeira: Listagem parcial ou sem acesso: " + files + ".");
    EXPECT_FALSE(service->isCleaningJunk());
    EXPECT_TRUE(exists(dir / "aside/kept.txt"));
}

}  // namespace
}  // namespace tidvane
