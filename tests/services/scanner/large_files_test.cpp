// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/journal_walk.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/large_file_walk.h"
#include "services/support/user_home.h"
#include "support/byte_units.h"

namespace tidvane {
namespace {

using test::UserHome;

using test::MiB;

platform::Date at(double unixSeconds) { return platform::fromUnixSeconds(unixSeconds); }

// Allocated and logical size are equal. The modification time is fixed at 1'700'000'000 seconds,
// stored in nanoseconds; a test that cares about it overwrites it.
ReadEntry fileEntry(const std::string& path, std::int64_t allocated, EntryKind kind = EntryKind::file) {
    ReadEntry entry;
    entry.path = path;
    entry.allocated = allocated;
    entry.logical = allocated;
    entry.kind = kind;
    entry.modified = platform::toUnixNanoseconds(at(1'700'000'000));
    return entry;
}

using test::urlsOf;

// Checks three results against one table: the folders with their names, the bare paths, and the
// folders searched for duplicates. The order counts as much as the content.
TEST(LargeFileWalk, TheRootsAreTheDesktopsUserFoldersEachOnce) {
    struct Case {
        const char* name;
        std::string userDirs;  // empty: no user-dirs.dirs at all
        // Relative to the home folder, and the name a text gives each.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The order is downloads, videos, music, pictures, public, then Developer. In the case with
    // repeats, downloads and videos are both Media, so the second is dropped; music is Developer,
    // which therefore stands second and is not added again at the end. Pictures and public keep
    // their defaults, leaving four folders. A folder outside the defaults is named by its last
    // path component, as Media/Filmes is by "Filmes".
    const std::vector<Case> cases{
        {"no file: freedesktop's default folders, named in Portuguese",
         "",
         {{"Downloads", "Downloads"}, {"Videos", "Vídeos"}, {"Music", "Música"}, {"Pictures", "Imagens"},
          {"Public", "Público"}, {"Developer", "Developer"}}},
        {"a Portuguese desktop: its folders by their own names",
         "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\nXDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Música\"\nXDG_PICTURES_DIR=\"$HOME/Imagens\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Público\"\n",
         {{"Transferências", "Transferências"}, {"Vídeos", "Vídeos"}, {"Música", "Música"}, {"Imagens", "Imagens"},
          {"Público", "Público"}, {"Developer", "Developer"}}},
        {"an English desktop's folders bear the default names",
         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\nXDG_MUSIC_DIR=\"$HOME/Media/Filmes\"\n",
         {{"Downloads", "Downloads"}, {"Videos", "Vídeos"}, {"Media/Filmes", "Filmes"}, {"Pictures", "Imagens"},
          {"Public", "Público"}, {"Developer", "Developer"}}},
        {"a folder named twice is kept at its first place",
         "XDG_DOWNLOAD_DIR=\"$HOME/Media\"\nXDG_VIDEOS_DIR=\"$HOME/Media\"\nXDG_MUSIC_DIR=\"$HOME/Developer\"\n",
         {{"Media", "Media"}, {"Developer", "Developer"}, {"Pictures", "Imagens"}, {"Public", "Público"}}},
        {"a folder set to the home folder means none",
         "XDG_PUBLICSHARE_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME\"\n",
         {{"Downloads", "Downloads"}, {"Videos", "Vídeos"}, {"Pictures", "Imagens"}, {"Developer", "Developer"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so the settings of one cannot reach the next.
        UserHome home;
        // With an empty text the file is not written at all, which is a different case from an
        // empty file.
        if (!c.userDirs.empty()) home.writeUserDirs(c.userDirs);
        std::vector<LargeFileWalk::UserFolder> expected;
        std::vector<std::string> expectedRoots;
        for (const auto& [relative, name] : c.expected) {
            expected.push_back({home.path(relative), name});
            expectedRoots.push_back(home.path(relative));
        }
        EXPECT_EQ(LargeFileWalk::searchedFolders(home.path()), expected);
        EXPECT_EQ(LargeFileWalk::roots(home.path()), expectedRoots);
        // The duplicates search the same desktop folders, without Developer
        // unless the desktop named it.
        std::vector<std::string> duplicateRoots = DiskScannerService::defaultDuplicateRoots(home.path());
        const std::string developer = home.path("Developer");
        // Runs after the check of the roots, because it alters their expected list. Developer
        // stays only where the settings contain "$HOME/Developer", as in the case that makes it
        // the music folder; in the others the duplicate search must lack it.
        if (c.userDirs.find("$HOME/Developer") == std::string::npos) std::erase(expectedRoots, developer);
        EXPECT_EQ(duplicateRoots, expectedRoots);
    }
}

// Entries go into a journal in memory, so the rules are tested on paths and sizes alone, with no
// such files on disk. The limit is inclusive: exactly 15 MiB is listed, one byte less is not. A
// parent folder with ".photoslibrary" anywhere in its name hides its content, but only in that
// lower-case spelling, and a file with that ending is still listed.
TEST(LargeFileWalk, KeepsRegularFilesFromFifteenMebibytesOutsidePhotoLibraries) {
    const std::vector<std::string> roots{"/h/Downloads", "/h/Movies"};
    struct Case {
        ReadEntry entry;
        bool listed;
        // Expected for two separate reasons: a "Mobile Documents" folder in the path, or an entry
        // marked dataless.
        bool inICloud = false;
    };
    // Lies in an ordinary folder, so only the dataless mark can make it count as being in iCloud.
    ReadEntry cloudOnly = fileEntry("/h/Movies/cloud.mov", 20 * MiB);
    cloudOnly.dataless = true;
    const std::vector<Case> cases{
        {fileEntry("/h/Downloads/exact.bin", 15 * MiB), true},
        {fileEntry("/h/Downloads/below.bin", 15 * MiB - 1), false},
        {fileEntry("/h/Downloads/folder", 40 * MiB, EntryKind::directory), false},
        {fileEntry("/h/Downloads/link", 40 * MiB, EntryKind::link), false},
        {fileEntry("/h/Downloads/Lib.photoslibrary/originals/a.heic", 30 * MiB), false},
        {fileEntry("/h/Downloads/Old.photoslibrary-copy/a.heic", 30 * MiB), false},
        {fileEntry("/h/Downloads/Old.PhotosLibrary/a.heic", 30 * MiB), true},
        {fileEntry("/h/Downloads/export.photoslibrary", 30 * MiB), true},  // a file so named is a file
        {fileEntry("/h/Documents/outside.bin", 30 * MiB), false},
        {fileEntry("/h/Movies/Mobile Documents/shared.mov", 16 * MiB), true, true},
        {cloudOnly, true, true},
    };
    ReadJournal journal;
    // Entries are keyed by path and `try_emplace` keeps the first, so each case needs a path of
    // its own.
    for (const auto& c : cases) journal.entries.try_emplace(c.entry.path, c.entry);

    // The access date lookup returns nothing, which keeps the test off the disk.
    const auto items = LargeFileWalk::collect(journal, roots, [](const std::string&) { return std::nullopt; },
                                              at(1'800'000'000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.path);
        // Looked up by path, since `collect` returns the items in its own order and without the
        // rejected ones.
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const LargeFileItem& item) { return item.url == c.entry.path; });
        // Must stop on a mismatch: the lines below dereference `found`, which would be the end
        // iterator for a file wrongly left out.
        ASSERT_EQ(found != items.end(), c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(found->sizeBytes, c.entry.allocated);
        EXPECT_EQ(found->isInICloud, c.inICloud);
        // Nothing comes selected from the walk; selecting is left to the user.
        EXPECT_FALSE(found->isSelected);
        EXPECT_EQ(found->name, ReadJournal::name(c.entry.path));
    }
}

// Size decides first, then the position of the root, then the path. The 90 MiB file leads; of the
// three with 20 MiB, the one under /h/Zz comes first because its root does, and a.mov precedes
// b.mov within /h/Movies.
TEST(LargeFileWalk, LargestFirstAndEqualSizesInTheOrderOfTheRoots) {
    // "Zz" sorts after "Movies" by path, yet its root comes first.
    const std::vector<std::string> roots{"/h/Zz", "/h/Movies"};
    ReadJournal journal;
    // Given in an order unlike the expected one, so the result cannot simply echo the input.
    for (const auto& entry : {fileEntry("/h/Movies/b.mov", 20 * MiB), fileEntry("/h/Zz/b.bin", 20 * MiB),
                              fileEntry("/h/Movies/a.mov", 20 * MiB), fileEntry("/h/Movies/big.mov", 90 * MiB)}) {
        journal.entries.try_emplace(entry.path, entry);
    }
    const auto items = LargeFileWalk::collect(journal, roots, [](const std::string&) { return std::nullopt; },
                                              at(1'800'000'000));
    EXPECT_EQ(urlsOf(items),
              (std::vector<std::string>{"/h/Movies/big.mov", "/h/Zz/b.bin", "/h/Movies/a.mov", "/h/Movies/b.mov"}));
    // Items get identifiers of their own, which selecting by identifier relies on.
    EXPECT_NE(items[0].id, items[1].id);
}

// Each case takes away one more source: 1'600'000'000 from the access date, 1'700'000'000 from the
// modification, and 1'800'000'000 from the "now" passed to `collect`. The three differ so that the
// source can be told from the value.
TEST(LargeFileWalk, TheLastAccessFallsBackToTheModificationThenToNow) {
    struct Case {
        const char* name;
        std::optional<platform::Date> accessed;
        // Zero stands for an unknown modification time, not for 1970.
        std::int64_t modifiedNanoseconds;
        platform::Date expected;
    };
    const std::vector<Case> cases{
        {"access date", at(1'600'000'000), 1'700'000'000'000'000'000, at(1'600'000'000)},
        {"no access date", std::nullopt, 1'700'000'000'000'000'000, at(1'700'000'000)},
        {"neither", std::nullopt, 0, at(1'800'000'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadEntry entry = fileEntry("/h/Downloads/a.iso", 20 * MiB);
        entry.modified = c.modifiedNanoseconds;
        ReadJournal journal;
        journal.entries.try_emplace(entry.path, entry);
        const auto items = LargeFileWalk::collect(
            journal, {"/h/Downloads"}, [&](const std::string&) { return c.accessed; }, at(1'800'000'000));
        // The items are indexed below, so an empty result has to end the test here.
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items[0].lastAccessed, c.expected);
        EXPECT_EQ(items[0].category, LargeFileCategory::diskImage);
    }
}

// Linux has no cloud-only files; the worker's entry reader is where they
// would show, so a stand-in reader marks one and the walk must flag it.
TEST(LargeFileWalk, ACloudOnlyFileFromTheWorkersEntryReaderIsInICloud) {
    UserHome home;
    // Both files are above the 15 MiB limit and alike in all but name, so only the mark set by the
    // reader can tell them apart.
    home.allocatedFile("Downloads/cloud.mov", 16 * MiB);
    home.allocatedFile("Downloads/local.mov", 16 * MiB);
    test::TempDir journalDir;

    ReadRequest request;
    request.root = home.path("Downloads");
    request.journal = journalDir / "journal";
    request.mode = ReadMode::largeFiles;
    // Limits far beyond what two files need, so neither cuts the walk short.
    request.seconds = 60;
    request.maxEntries = 1'000'000;
    JournalWalkOptions options;
    // Wraps the real reader and changes one field of one entry; everything else the walk sees
    // comes from the disk. An entry may be absent, hence the check before it is used.
    options.readEntry = [](int folder, const char* name, std::string path, const SensitiveNames& names) {
        auto entry = readEntryAt(folder, name, std::move(path), names);
        if (entry && ReadJournal::name(entry->path) == "cloud.mov") entry->dataless = true;
        return entry;
    };
    // The whole walk is done before the reader opens the journal, so a single update is meant to
    // bring in both files.
    runJournalWalk(request, options);
    JournalReader reader;
    reader.update(request.journal, 1 << 30);

    const auto items = LargeFileWalk::collect(reader.state(), {request.root}, &LargeFileWalk::lastAccessDate,
                                              platform::now());
    ASSERT_EQ(items.size(), 2U);
    // Compares both ways: the marked file must be flagged and the local one must not.
    for (const auto& item : items) EXPECT_EQ(item.isInICloud, item.name == "cloud.mov") << item.name;
}

// Runs the whole scan over real files: folders from the desktop's settings, the walk, the filter
// and the final order. Most of the files exist to be left out, each for one reason.
TEST(LargeAndOldFiles, WalksTheUserFoldersWithTheWorkerAndPublishesTheWholeList) {
    UserHome home;
    home.writeUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\nXDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n");
    const auto film = home.allocatedFile("Vídeos/filme.mp4", 40 * MiB);
    const auto installer = home.allocatedFile("Transferências/instalador.iso", 20 * MiB);
    const auto data = home.allocatedFile("Developer/projeto/dados.zip", 16 * MiB);
    // Below the 15 MiB limit. The hidden file and the file in a hidden folder that follow are
    // large enough, so only being hidden keeps them out.
    home.allocatedFile("Transferências/pequeno.bin", 2 * MiB);
    home.allocatedFile("Transferências/.oculto.bin", 20 * MiB);
    home.allocatedFile("Transferências/.cache/dentro.bin", 20 * MiB);
    // Content of a folder named like a package is not listed, for .app and .bundle alike.
    home.allocatedFile("Vídeos/Editor.app/Contents/recurso.bin", 20 * MiB);
    home.allocatedFile("Vídeos/Sons.bundle/Contents/recurso.bin", 20 * MiB);
    // Files named like packages are files: a bundle made by git, a saved app.
    const auto bundle = home.allocatedFile("Transferências/repo.bundle", 20 * MiB);
    const auto saved = home.allocatedFile("Vídeos/gravação.app", 17 * MiB);
    home.allocatedFile("Downloads/nao-procurado.bin", 20 * MiB);  // renamed by the desktop: not searched
    // Large enough, but Documents is not among the searched folders.
    home.allocatedFile("Documents/fora.bin", 20 * MiB);
    home.makeDir("Vídeos/vazio");
    // Set by hand to a date that neither creating the file nor the current time could give, so the
    // check below proves it was read from the file.
    test::setLastAccess(installer, at(1'500'000'000));

    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    auto service = fixture.makeService();
    // An earlier result, to show that a running scan does not empty the list on the screen.
    const std::vector<LargeFileItem> previous{LargeFileItem{.url = "/anterior"}};
    service->setLargeFiles(previous);
    QSignalSpy flag(service.get(), &DiskScannerService::isScanningLargeFilesChanged);

    // Holds the scan back so the state between its start and its end can be checked.
    auto hold = fixture.held.hold();
    auto scan = service->scanLargeAndOldFiles();
    EXPECT_TRUE(service->isScanningLargeFiles());
    EXPECT_EQ(service->largeFiles(), previous);  // kept while the walk runs
    // Released before the wait, which returns only once the scan has finished.
    hold.release();
    QCoro::waitFor(scan);

    const auto& items = service->largeFiles();
    // By size 40, 20, 20, 17 and 16 MiB. The two of 20 share a root, so their paths decide:
    // instalador.iso before repo.bundle.
    EXPECT_EQ(urlsOf(items), (std::vector<std::string>{film, installer, bundle, saved, data}));
    ASSERT_EQ(items.size(), 5U);
    EXPECT_EQ(items[0].sizeBytes, 40 * MiB);
    EXPECT_EQ(items[0].category, LargeFileCategory::video);
    EXPECT_EQ(items[1].lastAccessed, at(1'500'000'000));
    EXPECT_EQ(items[4].category, LargeFileCategory::archive);
    EXPECT_FALSE(service->isScanningLargeFiles());
    // Once when the scan starts and once when it ends.
    EXPECT_EQ(flag.count(), 2);
}

// Only the selected files go to the review, in list order, and nothing is
// removed by the hand-over itself.
TEST(LargeAndOldFiles, TheSelectedFilesAreHandedToAReviewAndNothingIsRemoved) {
    UserHome home;
    const auto film = home.allocatedFile("Videos/filme.mp4", 40 * MiB);
    const auto installer = home.allocatedFile("Downloads/instalador.iso", 20 * MiB);
    // Its size puts it between the other two in the list, so the selection has a gap and the
    // review must skip the middle item.
    const auto kept = home.allocatedFile("Music/album.flac", 30 * MiB);

    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    // An empty snapshot, so the outcome does not hang on the state of the machine running the
    // test.
    fixture.context.captureUsage = [] { return FileUsageSnapshot{}; };
    auto service = fixture.makeService();
    QCoro::waitFor(service->scanLargeAndOldFiles());
    // A copy: the flags set below reach the service only through `setLargeFiles`.
    auto items = service->largeFiles();
    ASSERT_EQ(urlsOf(items), (std::vector<std::string>{film, kept, installer}));
    items[0].isSelected = true;
    items[2].isSelected = true;
    service->setLargeFiles(items);

    // The result is 0 because this call only prepares a request; nothing has been removed when it
    // returns.
    EXPECT_EQ(QCoro::waitFor(service->cleanSelectedLargeFiles()), 0);

    ASSERT_TRUE(service->cleanupRequest().has_value());
    EXPECT_EQ(service->cleanupRequest()->title, "Arquivos selecionados");
    // The target is a variant, and `get_if` gives null if it holds another kind of request.
    const auto* files = std::get_if<CleanupRequest::Files>(&service->cleanupRequest()->target);
    ASSERT_NE(files, nullptr);
    std::vector<std::string> offered;
    for (const auto& finding : files->findings) {
        offered.push_back(finding.url);
        // The warning is attached to each finding, not just to the request as a whole.
        EXPECT_EQ(finding.explicitRemovalConsequence,
                  std::optional<std::string>("São arquivos pessoais. Confirme que não precisa deles antes de remover."));
    }
    EXPECT_EQ(offered, (std::vector<std::string>{film, installer}));
    // Covers the selected files as well as the unselected one: all three are still on disk after
    // the hand-over.
    for (const auto& path : {film, installer, kept}) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// Missing folders are an ordinary case: the scan ends normally and its empty result replaces the
// earlier list, so no stale item remains.
TEST(LargeAndOldFiles, AHomeWithoutTheFoldersPublishesAnEmptyList) {
    UserHome home;
    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    auto service = fixture.makeService();
    service->setLargeFiles({LargeFileItem{.url = "/anterior"}});
    QCoro::waitFor(service->scanLargeAndOldFiles());
    EXPECT_TRUE(service->largeFiles().empty());
    EXPECT_FALSE(service->isScanningLargeFiles());
}

}  // namespace
}  // namespace tidvane
