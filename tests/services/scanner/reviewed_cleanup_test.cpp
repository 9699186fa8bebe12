// The reviewed cleanup over a generated home: what really leaves the disk,
// what is preserved and why, and what the completion records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <filesystem>
#include <functional>

#include "devtools/podman_tool.h"
#include "inspection/inspection_command.h"
#include "model/cleanup_preferences.h"
#include "model/disposition_reasons.h"
#include "model/formatting.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/du_bytes.h"
#include "support/file_helpers.h"
#include "support/file_stamps.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

using test::kDeleted;
using test::kReguard;
using test::kTrashed;
using test::ReviewedCleanupTest;

// Each selected finding is checked again; only those that still pass leave.
TEST_F(ReviewedCleanupTest, EverySelectedFindingIsVerifiedAgainAndEndsInOneRow) {
    struct Case {
        const char* situation;
        // Prepares the home and returns the finding as the review saw it.
        std::function<StorageFinding()> make;
        bool removed;
        std::string messageStart;  // empty: the mode's success text
    };
    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        const std::string tag = mode == RemovalMode::trash ? "t-" : "p-";
        const Case cases[] = {
            {"an unchanged file goes", [&] { return finding(homeFile(tag + "Caches/a.bin", "a")); }, true,
             ""},
            {"an unchanged folder goes with its content",
             [&] {
                 homeFile(tag + "Caches/dir/inner.bin", "i");
                 return finding(home(tag + "Caches/dir"));
             },
             true, ""},
            {"a file replaced since the analysis stays",
             [&] {
                 auto result = finding(homeFile(tag + "Caches/changed.bin", "old"));
                 // Renamed over the old one, so the new file cannot reuse its inode.
                 fs::rename(homeFile(tag + "Caches/changed.new", "new content"), result.url);
                 return result;
             },
             false, "O item mudou desde a varredura"},
            {"a file open in a program stays",
             [&] {
                 auto result = finding(homeFile(tag + "Caches/open.bin", "o"));
                 usage.openPaths.insert(platform::standardizePath(result.url));
                 return result;
             },
             false, "Arquivos abertos por um processo."},
            {"a file replaced by a link stays, and so does what the link names",
             [&] {
                 const auto target = homeFile(tag + "Documents/keep.txt", "keep");
                 auto result = finding(homeFile(tag + "Caches/link.bin", "l"));
                 fs::create_symlink(target, result.url + ".link");
                 fs::rename(result.url + ".link", result.url);
                 return result;
             },
             false, "O item mudou desde a varredura"},
            {"a file whose folder became a link to a protected folder stays there",
             [&] {
                 auto result = finding(homeFile(tag + "Caches/moved/item.bin", "m"));
                 fs::create_directories(home("Documents"));
                 fs::rename(home(tag + "Caches/moved"), home("Documents/" + tag + "moved"));
                 fs::create_directory_symlink(home("Documents/" + tag + "moved"), home(tag + "Caches/moved"));
                 return result;
             },
             false, "Caminho protegido"},
            {"a protected credential stays",
             [&] { return finding(homeFile(".ssh/" + tag + "id_ed25519", "secret")); }, false,
             "Caminho protegido"},
            {"an incomplete measurement stays",
             [&] {
                 auto result = finding(homeFile(tag + "Caches/partial.bin", "p"));
                 result.measurement.complete = false;
                 return result;
             },
             false, std::string(kReguard)},
            {"a finding without identity stays",
             [&] {
                 auto result = finding(homeFile(tag + "Caches/noid.bin", "n"));
                 result.identity.reset();
                 return result;
             },
             false, std::string(kReguard)},
            {"a finding in a never-clean folder stays",
             [&] {
                 auto result = finding(homeFile(tag + "Keep/never.bin", "k"));
                 CleanupPreferences::setExcludedPaths({home(tag + "Keep")});
                 return result;
             },
             false, std::string(kReguard)},
            {"a finding in a never-clean folder added by a link's name stays",
             [&] {
                 auto result = finding(homeFile(tag + "Kept/never.bin", "k"));
                 fs::create_directory_symlink(home(tag + "Kept"), home(tag + "KeptLink"));
                 CleanupPreferences::setExcludedPaths({home(tag + "Keep"), home(tag + "KeptLink")});
                 return result;
             },
             false, std::string(kReguard)},
            {"a folder holding a never-clean folder stays, with what is in it",
             [&] {
                 homeFile(tag + "gradle/caches/guardar/tese-final.odt", "tese");
                 auto result = finding(home(tag + "gradle/caches"));
                 CleanupPreferences::setExcludedPaths(
                     {home(tag + "Keep"), home(tag + "KeptLink"), home(tag + "gradle/caches/guardar")});
                 return result;
             },
             false,
             "Contém " + home(tag + "gradle/caches/guardar") +
                 ", uma pasta que você pediu para nunca limpar."},
        };
        std::vector<StorageFinding> findings;
        std::set<std::string> selection;
        for (const auto& c : cases) {
            findings.push_back(c.make());
            selection.insert(findings.back().url);
        }
        // Offered but not chosen: never touched.
        findings.push_back(finding(homeFile(tag + "Caches/unselected.bin", "u")));
        selection.insert(home("nothing-by-this-name"));

        auto service = makeService();
        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, mode));

        ASSERT_EQ(outcome.rows.size(), std::size(cases)) << rawValue(mode);
        std::size_t trashedCount = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const auto& row = outcome.rows[i];
            SCOPED_TRACE(std::string(rawValue(mode)) + ": " + c.situation);
            EXPECT_EQ(row.id, findings[i].url);
            EXPECT_EQ(row.success, c.removed) << row.message;
            EXPECT_EQ(fs::exists(fs::symlink_status(findings[i].url)), !c.removed);
            if (c.removed) {
                EXPECT_EQ(row.message, mode == RemovalMode::trash ? kTrashed : kDeleted);
                trashedCount += mode == RemovalMode::trash;
            } else if (!c.messageStart.empty()) {
                EXPECT_TRUE(row.message.starts_with(c.messageStart)) << row.message;
            }
        }
        EXPECT_TRUE(fs::exists(home(tag + "Documents/keep.txt")));
        EXPECT_TRUE(fs::exists(home("Documents/" + tag + "moved/item.bin")));
        EXPECT_TRUE(fs::exists(findings.back().url));
        EXPECT_FALSE(service->isCleaningJunk());
        EXPECT_EQ(service->cleanupProgress(), "");

        const auto receipts = service->lastTrashReceipts();
        if (mode == RemovalMode::trash) {
            ASSERT_EQ(receipts.size(), trashedCount);
            for (const auto& receipt : receipts) {
                EXPECT_TRUE(fs::exists(receipt.trashURL)) << receipt.trashURL;
                EXPECT_EQ(receipt.channelTitle, "Arquivos grandes");
                // The undo puts back only the object that was moved.
                ASSERT_TRUE(receipt.identity.has_value());
                EXPECT_EQ(receipt.identity, FileIdentity::read(receipt.trashURL));
            }
        }
        CleanupPreferences::setExcludedPaths({});
        usage.openPaths.clear();
    }
}

// A request that lists one path twice, once in use and once selectable, in
// either order: the path stays, refused as the in-use finding it also is.
TEST_F(ReviewedCleanupTest, APathListedTwiceStaysWhenEitherFindingIsBlocked) {
    for (const bool inUseFirst : {true, false}) {
        SCOPED_TRACE(inUseFirst ? "in-use finding first" : "selectable finding first");
        const std::string twice =
            homeFile(std::string("Caches/twice-") + (inUseFirst ? "a" : "b") + ".bin", "x");
        StorageFinding inUse = finding(twice);
        inUse.disposition = StorageDisposition::inUse;
        std::vector<StorageFinding> findings{finding(twice)};
        findings.insert(inUseFirst ? findings.begin() : findings.end(), inUse);
        auto service = makeService();
        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest(findings), {twice}, RemovalMode::trash));
        ASSERT_EQ(outcome.rows.size(), 1u);
        EXPECT_FALSE(outcome.rows[0].success);
        EXPECT_EQ(outcome.rows[0].message, kReguard);
        EXPECT_TRUE(fs::exists(twice));
    }
}

// Two caches idle for ten days were ticked; their apps wrote a file into
// each after the analysis. Neither goes, in either mode: each row keeps the
// analysis' reason, and the record says so.
TEST_F(ReviewedCleanupTest, WhatWasWrittenToSinceTheReviewStaysWithTheReason) {
    using std::chrono::hours;
    using std::chrono::minutes;
    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        const std::string tag = mode == RemovalMode::trash ? "t-" : "p-";
        std::vector<StorageFinding> findings;
        std::set<std::string> selection;
        const std::vector<std::string> caches{tag + "Caches/editor", tag + "Caches/browser"};
        for (const auto& cache : caches) {
            homeFile(cache + "/data_0", "old", hours(24 * 10));
            findings.push_back(finding(home(cache)));
            selection.insert(findings.back().url);
        }
        // After the analysis.
        for (const auto& cache : caches) homeFile(cache + "/f_000001", "new", minutes(5));
        auto service = makeService();

        const auto outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, mode));

        ASSERT_EQ(outcome.rows.size(), 2U);
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_FALSE(outcome.rows[i].success);
            EXPECT_EQ(outcome.rows[i].message,
                      "Modificado na última hora; pode pertencer a uma tarefa recente. " + findings[i].url);
            EXPECT_TRUE(fs::exists(findings[i].url + "/data_0"));
        }
        EXPECT_EQ(service->cleanupActivities().at(0).rows, outcome.rows);
        EXPECT_TRUE(service->lastTrashReceipts().empty());
    }
}

// A row the review showed as changed in the last hour, and that the user
// chose as such, goes: only what changed since the review is held back.
// Without a record of when the review read it, it is judged again.
TEST_F(ReviewedCleanupTest, ARowShownAsChangedLatelyAndChosenAsSuchGoes) {
    struct Case {
        const char* name;
        bool read;
        bool goes;
    };
    const Case cases[] = {{"read by the review", true, true}, {"no reading recorded", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cache = std::string("Caches/fresh-") + (c.read ? "read" : "unread");
        homeFile(cache + "/data_0", "new", std::chrono::minutes(5));
        StorageFinding fresh = finding(home(cache));
        fresh.disposition = StorageDisposition::review;
        fresh.reason = disposition_reason::recentChange;
        if (!c.read) fresh.readAt.reset();
        auto service = makeService();

        const auto outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest({fresh}), {fresh.url}, RemovalMode::permanent));

        ASSERT_EQ(outcome.rows.size(), 1U);
        EXPECT_EQ(outcome.rows[0].success, c.goes) << outcome.rows[0].message;
        EXPECT_EQ(fs::exists(fresh.url), !c.goes);
    }
}

// Written into a chosen row after the review read it, whatever times it
// carries: an archive unpacked into a cache with its old modification times
// (tar keeps them; the change time it cannot set back) holds the whole row
// back; into a row the review showed as changed lately, and chosen as such,
// a 1 MB export stays, with the folder it came into (its change time says
// something came), while the rest goes. In both modes the outcome names what
// stayed and counts what went, as du measured the sheet's part before.
TEST_F(ReviewedCleanupTest, WhatWasWrittenAfterTheReviewReadARowStaysWhateverItsTimes) {
    if (!fs::exists("/usr/bin/tar")) GTEST_SKIP() << "tar is not installed";
    using std::chrono::hours;
    using std::chrono::minutes;
    const platform::Date old = platform::now() - hours(24 * 40);
    // The archive, made before the review from files last written long ago.
    const std::string source = files_.makeDir("archive-source");
    for (const char* name : {"lib/a.so", "lib/b.so", "share/c.dat"}) {
        const std::string file = source + "/" + name;
        fs::create_directories(fs::path(file).parent_path());
        test::writeFile(file, std::string(700 * 1024, 'z'));
        test::setModified(file, old);
    }
    const std::string archive = files_.path() + "/unpack.tar";
    ASSERT_EQ(InspectionCommand::run("/usr/bin/tar", {"-cf", archive, "-C", source, "."}, 60).exitCode, 0);

    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        const std::string tag = mode == RemovalMode::trash ? "t-" : "p-";
        SCOPED_TRACE(tag);
        // A cache idle for weeks, offered as any other.
        const std::string idle = home("Caches/" + tag + "idle");
        for (int i = 0; i < 2; ++i) {
            fs::create_directories(idle);
            test::writeFile(idle + "/old_" + std::to_string(i), std::string(1024 * 1024, 'o'));
            test::setModified(idle + "/old_" + std::to_string(i), old);
        }
        // An export folder written half an hour ago, shown as changed lately.
        const std::string fresh = home("Exports/" + tag + "fresh");
        for (int i = 0; i < 2; ++i) {
            fs::create_directories(fresh + "/sub");
            test::writeFile(fresh + "/part_" + std::to_string(i), std::string(1024 * 1024, 'f'));
            test::setModified(fresh + "/part_" + std::to_string(i), platform::now() - minutes(30));
        }
        test::writeFile(fresh + "/sub/old.bin", std::string(64 * 1024, 's'));
        // What the sheet showed of it, as du counts it, that goes.
        std::int64_t shown = 0;
        for (const char* part : {"/part_0", "/part_1"})
            shown += test::duBytes(fresh + part).value();
        StorageFinding idleRow = finding(idle);
        StorageFinding freshRow = finding(fresh);
        freshRow.reason = disposition_reason::recentChange;

        // While the review is open.
        test::letFileStampsPass(std::max(*idleRow.readAt, *freshRow.readAt));
        ASSERT_EQ(InspectionCommand::run("/usr/bin/tar", {"-xf", archive, "-C", idle}, 60).exitCode, 0);
        test::writeFile(fresh + "/sub/export.csv", std::string(1024 * 1024, 'e'));

        auto service = makeService();
        const auto outcome = QCoro::waitFor(service->performReviewedCleanup(
            filesRequest({idleRow, freshRow}), {idleRow.url, freshRow.url}, mode));

        ASSERT_EQ(outcome.rows.size(), 2U);
        EXPECT_FALSE(outcome.rows[0].success);
        EXPECT_EQ(outcome.rows[0].message,
                  "Modificado na última hora; pode pertencer a uma tarefa recente. " + idle);
        EXPECT_TRUE(fs::exists(idle + "/old_0") && fs::exists(idle + "/lib/a.so"));
        EXPECT_EQ(outcome.rows[0].freedBytes, 0);

        EXPECT_TRUE(outcome.rows[1].success) << outcome.rows[1].message;
        EXPECT_EQ(outcome.rows[1].message, std::string(mode == RemovalMode::trash ? kTrashed : kDeleted) +
                                               " ~/Exports/" + tag + "fresh/sub ficou: Modificado depois da revisão.");
        // Only the export and the folder it came into are left.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(fresh))
            left.push_back(fs::relative(entry.path(), fresh).string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"sub", "sub/export.csv", "sub/old.bin"}));
        if (mode == RemovalMode::permanent) {
            EXPECT_EQ(outcome.rows[1].freedBytes, shown);
            EXPECT_EQ(freedBytesOf(outcome.rows), shown);
        } else {
            EXPECT_EQ(outcome.rows[1].freedBytes, 0);
            std::int64_t trashed = 0;
            std::vector<std::string> originals;
            for (const auto& receipt : service->lastTrashReceipts()) {
                trashed += receipt.sizeBytes;
                originals.push_back(receipt.originalURL);
                EXPECT_TRUE(fs::exists(receipt.trashURL)) << receipt.trashURL;
            }
            std::sort(originals.begin(), originals.end());
            EXPECT_EQ(originals, (std::vector<std::string>{fresh + "/part_0", fresh + "/part_1"}));
            EXPECT_EQ(trashed, shown);
        }
    }
}

// ~/Documents/thesis moved (mv, one disk) into a chosen cache between the
// review and the confirmation keeps its files' old times: it stays, and is
// not counted as freed. A cache offered as any other stays whole; one the
// review showed as changed lately and chosen as such loses the rest, and
// the outcome names the folder that stayed.
TEST_F(ReviewedCleanupTest, AFolderMovedIntoAChosenCacheAfterTheReviewStays) {
    const platform::Date old = platform::now() - std::chrono::hours(24 * 40);
    for (const bool chosenAsRead : {false, true}) {
        SCOPED_TRACE(chosenAsRead ? "chosen as read" : "offered as any other");
        const std::string tag = chosenAsRead ? "read" : "other";
        const std::string thesis = home("Documents/thesis-" + tag);
        for (const char* name : {"/tese.odt", "/figuras/grafico.png"}) {
            fs::create_directories(fs::path(thesis + name).parent_path());
            test::writeFile(thesis + name, std::string(512 * 1024, 't'));
            test::setModified(thesis + name, old);
        }
        const std::string cache = home("Caches/" + tag);
        fs::create_directories(cache);
        test::writeFile(cache + "/data_0", std::string(1024 * 1024, 'c'));
        test::setModified(cache + "/data_0", old);
        const std::int64_t cacheBytes = test::duBytes(cache + "/data_0").value();
        StorageFinding row = finding(cache);
        if (chosenAsRead) row.reason = disposition_reason::recentChange;

        test::letFileStampsPass(*row.readAt);
        ASSERT_EQ(InspectionCommand::run("/usr/bin/mv", {thesis, cache + "/thesis"}, 30).exitCode, 0);

        auto service = makeService();
        const auto outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest({row}), {row.url}, RemovalMode::permanent));

        ASSERT_EQ(outcome.rows.size(), 1U);
        EXPECT_TRUE(fs::exists(cache + "/thesis/tese.odt") && fs::exists(cache + "/thesis/figuras/grafico.png"));
        if (chosenAsRead) {
            EXPECT_TRUE(outcome.rows[0].success);
            EXPECT_EQ(outcome.rows[0].message,
                      std::string(kDeleted) + " ~/Caches/read/thesis ficou: Modificado depois da revisão.");
            EXPECT_FALSE(fs::exists(cache + "/data_0"));
            EXPECT_EQ(outcome.rows[0].freedBytes, cacheBytes);
        } else {
            EXPECT_FALSE(outcome.rows[0].success);
            EXPECT_EQ(outcome.rows[0].message,
                      "Modificado na última hora; pode pertencer a uma tarefa recente. " + cache);
            EXPECT_TRUE(fs::exists(cache + "/data_0"));
            EXPECT_EQ(outcome.rows[0].freedBytes, 0);
        }
        EXPECT_EQ(freedBytesOf(outcome.rows), outcome.rows[0].freedBytes);
    }
}

// What its own tool removes never passes through the Trash: a run of nothing
// else is recorded as that tool's removal, whatever the picker said.
TEST_F(ReviewedCleanupTest, WhatItsOwnToolRemovesIsRecordedAsThatToolsRemoval) {
    test::ScopedEnv env;
    env.unset("CONTAINERS_STORAGE_CONF").unset("XDG_CONFIG_HOME");
    const std::string storage = PodmanTool::storagePath(home());
    const std::string layer = storage + "/overlay/bb22/diff/lib/old.so";
    context.runTool = [layer](const std::string&, const std::vector<std::string>&, double) {
        fs::remove(layer);
        return InspectionCommandResult{.output = "bb22\n", .error = "", .exitCode = 0, .timedOut = false};
    };
    struct Case {
        const char* situation;
        RemovalMode mode;
        bool withAFile;
        std::string destination;
    };
    const Case cases[] = {
        {"the prune alone, the picker on the Trash", RemovalMode::trash, false, "Removido pelo Podman"},
        {"the prune alone, deleted at once", RemovalMode::permanent, false, "Removido pelo Podman"},
        {"the prune and a file, the picker on the Trash", RemovalMode::trash, true, "Destino: Lixeira"},
        {"the prune and a file, deleted at once", RemovalMode::permanent, true, "Exclusão permanente"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::create_directories(fs::path(layer).parent_path());
        test::writeFile(layer, std::string(300'000, 'l'));
        StorageFinding images = finding(storage);
        images.removal = RemovalMethod::podmanImages();
        std::vector<StorageFinding> findings{images};
        if (c.withAFile)
            findings.push_back(finding(homeFile("Caches/" + std::string(c.situation) + ".bin", "x")));
        std::set<std::string> selection;
        for (const auto& item : findings) selection.insert(item.url);
        auto service = makeService();

        const auto outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, c.mode));

        ASSERT_EQ(outcome.rows.size(), findings.size());
        EXPECT_TRUE(outcome.rows[0].success) << outcome.rows[0].message;
        EXPECT_EQ(service->cleanupActivities().at(0).destination, c.destination);
        if (!c.withAFile) {
            EXPECT_EQ(outcome.note,
                      "A variação do espaço livre também depende de outros aplicativos e de blocos "
                      "compartilhados.");
        }
    }
}

// The completion: the lists forget only what left, and the records follow what happened.
TEST_F(ReviewedCleanupTest, CompletionRecordsWhatReallyHappenedAndSurvivesARestart) {
    const auto gone = homeFile("Caches/gone.bin", "g");
    const auto kept = homeFile("Caches/kept.bin", "k");
    auto service = makeService();
    StorageReport report;
    report.findings = {finding(gone), finding(kept)};
    service->setStorageReport(report);
    service->setLargeFiles({LargeFileItem{.url = gone}, LargeFileItem{.url = kept}});

    auto keptFinding = finding(kept);
    keptFinding.measurement.complete = false;  // fails the re-check
    const auto trashRun = QCoro::waitFor(service->performReviewedCleanup(
        filesRequest({finding(gone), keptFinding}), {gone, kept}, RemovalMode::trash));
    ASSERT_EQ(trashRun.rows.size(), 2U);
    ASSERT_EQ(service->storageReport().findings.size(), 1U);
    EXPECT_EQ(service->storageReport().findings[0].url, kept);
    ASSERT_EQ(service->largeFiles().size(), 1U);
    EXPECT_EQ(service->largeFiles()[0].url, kept);
    ASSERT_EQ(service->lastTrashReceipts().size(), 1U);
    ASSERT_EQ(service->cleanupActivities().size(), 1U);
    const CleanupActivity trashActivity = service->cleanupActivities()[0];
    EXPECT_EQ(trashActivity.destination, "Destino: Lixeira");
    EXPECT_EQ(
        trashActivity.note,
        "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada. Você pode usar Desfazer para "
        "restaurá-los.");
    EXPECT_EQ(service->restorableActivityID(), trashActivity.id);
    EXPECT_EQ(service->lastStatusMessage(), "1 operação confirmada; 1 item preservado ou não confirmado.");

    // A run in which nothing passed: no list changes, no undo offered, the old receipts stay.
    const auto failedRun = QCoro::waitFor(
        service->performReviewedCleanup(filesRequest({keptFinding}), {kept}, RemovalMode::trash));
    ASSERT_EQ(failedRun.rows.size(), 1U);
    EXPECT_FALSE(failedRun.rows[0].success);
    EXPECT_EQ(service->storageReport().findings.size(), 1U);
    ASSERT_EQ(service->cleanupActivities().size(), 2U);
    EXPECT_EQ(service->cleanupActivities()[0].note, "Nenhum item foi removido; nada a desfazer.");
    EXPECT_EQ(service->restorableActivityID(), trashActivity.id);
    EXPECT_EQ(service->lastTrashReceipts().size(), 1U);
    EXPECT_EQ(service->lastStatusMessage(), "Nenhum item foi removido; 1 item preservado ou não confirmado.");

    // A permanent run: its wording, and the undo still refers to the trash run.
    const auto other = homeFile("Caches/other.bin", "o");
    QCoro::waitFor(
        service->performReviewedCleanup(filesRequest({finding(other)}), {other}, RemovalMode::permanent));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(service->cleanupActivities()[0].destination, "Exclusão permanente");
    EXPECT_EQ(service->restorableActivityID(), trashActivity.id);

    const auto receipts = service->lastTrashReceipts();
    const auto activities = service->cleanupActivities();
    service.reset();
    const auto restarted = makeService();
    EXPECT_EQ(restarted->lastTrashReceipts(), receipts);
    EXPECT_EQ(restarted->cleanupActivities(), activities);
    EXPECT_EQ(restarted->restorableActivityID(), trashActivity.id);
}

// A permanent removal that stopped partway counts as an operation and says
// what went, in figures, and where it stopped, in the row, the note, the
// status and the stored record; the item stays listed, as the rest of it is
// still there, and nothing of it is offered to Undo.
TEST_F(ReviewedCleanupTest, ARemovalThatStoppedPartwaySaysWhatWentAndKeepsTheItemListed) {
    homeFile("Caches/mod/sub/v1.8.1.info", "i");
    const auto folder = home("Caches/mod");
    const auto whole = homeFile("Caches/whole.bin", "w");
    context.removeReviewedItem =
        [&](const std::string& path, RemovalMode mode, const std::optional<FileIdentity>& identity,
            const std::optional<FileUsageSnapshot>& snapshot, const std::function<void()>& finalValidation,
            const SafetyGuard::RemovalContext& removal) -> std::optional<std::string> {
        if (path == folder) {
            throw SafetyGuard::PartialRemovalError(81, 12'345'678, folder + "/sub/v1.8.1.info",
                                                   "Permission denied");
        }
        return SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
    };
    const std::int64_t wholeBytes = test::duBytes(whole).value_or(-1);
    auto service = makeService();
    StorageReport report;
    report.findings = {finding(folder), finding(whole)};
    service->setStorageReport(report);
    StorageFinding modules = finding(folder);
    modules.title = "Módulos do Go";

    const auto outcome = QCoro::waitFor(service->performReviewedCleanup(
        filesRequest({modules, finding(whole)}), {folder, whole}, RemovalMode::permanent));
    const std::string said =
        "Removido em parte: 81 itens apagados (12,3 MB liberados); parou em ~/Caches/mod/sub/v1.8.1.info: "
        "Permission denied. O restante continua no lugar; o que foi apagado não pode ser restaurado.";
    ASSERT_EQ(outcome.rows.size(), 2U);
    EXPECT_TRUE(outcome.rows[0].success);
    EXPECT_EQ(outcome.rows[0].partial, (PartialRemoval{.entries = 81, .bytes = 12'345'678}));
    EXPECT_EQ(outcome.rows[0].message, said);
    EXPECT_FALSE(outcome.rows[1].partial.has_value());
    EXPECT_EQ(outcome.note,
              "Houve item removido só em parte: o que foi apagado não pode ser restaurado, e o restante "
              "continua no "
              "lugar. Consulte o resultado de cada item.");
    // What went of the folder and all of the file, as the removals counted them.
    EXPECT_EQ(outcome.rows[0].freedBytes, 12'345'678);
    EXPECT_EQ(outcome.rows[1].freedBytes, wholeBytes);
    EXPECT_EQ(service->lastStatusMessage(), "2 operações confirmadas (" +
                                                ByteFormatter::string(12'345'678 + wholeBytes) +
                                                " liberados); 0 itens preservados ou não confirmados. "
                                                "Módulos do Go — " +
                                                said);
    ASSERT_EQ(service->storageReport().findings.size(), 1U);
    EXPECT_EQ(service->storageReport().findings[0].url, folder);
    EXPECT_TRUE(service->lastTrashReceipts().empty());
    EXPECT_FALSE(service->restorableActivityID().has_value());

    const auto activities = service->cleanupActivities();
    ASSERT_EQ(activities.size(), 1U);
    EXPECT_EQ(activities[0].rows, outcome.rows);
    EXPECT_EQ(activities[0].note, outcome.note);
    service.reset();
    EXPECT_EQ(makeService()->cleanupActivities(), activities);
}

// Only what really left the disk leaves the lists; what lay inside a removed
// folder stays until its list is built again.
// The status after a run counts the confirmed and the preserved items, each
// in the singular only when it is one.
TEST_F(ReviewedCleanupTest, TheStatusCountsReadInTheSingularOnlyForOne) {
    const struct {
        int removed;
        int kept;
        const char* status;
    } cases[] = {
        {1, 0, "1 operação confirmada; 0 itens preservados ou não confirmados."},
        {2, 1, "2 operações confirmadas; 1 item preservado ou não confirmado."},
        {0, 2, "Nenhum item foi removido; 2 itens preservados ou não confirmados."},
    };
    auto service = makeService();
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<StorageFinding> findings;
        std::set<std::string> selection;
        for (int i = 0; i < c.removed + c.kept; ++i) {
            const std::string path = homeFile("Caches/status-" + std::to_string(file++) + ".bin", "s");
            StorageFinding item = finding(path);
            item.measurement.complete = i < c.removed;  // an incomplete one fails the re-check
            findings.push_back(item);
            selection.insert(path);
        }
        // To the Trash: nothing is freed yet, so the counts stand alone.
        QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::trash));
        EXPECT_EQ(service->lastStatusMessage(), c.status);
    }
}

// Two selected folders holding names of one file (a package store and a
// project linked to it): the file counts once, when its last name goes, and
// the rows add up to what left the disk as du counts both; the Trash frees
// nothing yet. The outcome, the status line and the stored activity carry it.
TEST_F(ReviewedCleanupTest, WhatIsToldFreedIsWhatTheRemovalsCountedGone) {
    for (const RemovalMode mode : {RemovalMode::permanent, RemovalMode::trash}) {
        SCOPED_TRACE(mode == RemovalMode::permanent ? "permanent" : "trash");
        const std::string store = homeFile("Caches/store/pkg.js", std::string(512 * 1024, 'p'));
        homeFile("Caches/project/own.js", "o");
        ASSERT_EQ(::link(store.c_str(), home("Caches/project/pkg.js").c_str()), 0);
        const auto du = InspectionCommand::run("/usr/bin/du", {"-s", "-c", "-B1", home("Caches/store"), home("Caches/project")}, 60);
        ASSERT_EQ(du.exitCode, 0);
        const std::string total = du.output.substr(du.output.rfind('\n', du.output.size() - 2) + 1);
        const std::int64_t onDisk = std::stoll(total.substr(0, total.find('\t')));
        const std::int64_t expected = mode == RemovalMode::permanent ? onDisk : 0;

        auto service = makeService();
        const auto outcome = QCoro::waitFor(service->performReviewedCleanup(
            filesRequest({finding(home("Caches/store")), finding(home("Caches/project"))}),
            {home("Caches/store"), home("Caches/project")}, mode));
        ASSERT_EQ(outcome.rows.size(), 2U);
        EXPECT_TRUE(outcome.rows[0].success && outcome.rows[1].success);
        EXPECT_EQ(freedBytesOf(outcome.rows), expected);
        const std::string figure =
            expected > 0 ? " (" + ByteFormatter::string(expected) + " liberados)" : std::string();
        EXPECT_EQ(service->lastStatusMessage(),
                  "2 operações confirmadas" + figure + "; 0 itens preservados ou não confirmados.");
        ASSERT_FALSE(service->cleanupActivities().empty());
        EXPECT_EQ(freedBytesOf(service->cleanupActivities().front().rows), expected);
    }
}

TEST_F(ReviewedCleanupTest, TheListsForgetExactlyTheRemovedPaths) {
    const auto a = homeFile("Caches/a.bin", "a");
    const auto b = homeFile("Caches/b.bin", "b");
    homeFile("Caches/dir/inner.bin", "i");
    const auto dir = home("Caches/dir");
    const auto inner = home("Caches/dir/inner.bin");
    const auto c = homeFile("Caches/c.bin", "c");  // offered, but fails its re-check
    const auto file = [](const std::string& path) {
        AppRelatedFile related;
        related.url = path;
        return related;
    };
    const auto entry = [](const std::string& path) {
        DuplicateFileEntry copy;
        copy.url = path;
        return copy;
    };
    auto service = makeService();
    InstalledApp gone;
    gone.bundleURL = a;
    InstalledApp trimmed;
    trimmed.bundleURL = c;
    trimmed.relatedFiles = {file(b), file(inner)};
    service->setInstalledApps({gone, trimmed});
    OrphanedLeftoverGroup emptied;
    emptied.files = {file(a), file(b)};
    OrphanedLeftoverGroup kept;
    kept.files = {file(b), file(c)};
    service->setLeftoverGroups({emptied, kept});
    DuplicateGroup ofThree;
    ofThree.files = {entry(a), entry(c), entry(inner)};
    DuplicateGroup ofTwo;
    ofTwo.files = {entry(b), entry(c)};
    service->setDuplicateGroups({ofThree, ofTwo});
    TrashedAppAlert allGone;
    allGone.leftoverFiles = {file(a), file(dir)};
    TrashedAppAlert oneLeft;
    oneLeft.leftoverFiles = {file(a), file(c)};
    service->setTrashedAppAlerts({allGone, oneLeft});

    auto failing = finding(c);
    failing.identity.reset();
    const auto outcome = QCoro::waitFor(
        service->performReviewedCleanup(filesRequest({finding(a), finding(b), finding(dir), failing}),
                                        {a, b, dir, c}, RemovalMode::permanent));
    ASSERT_EQ(outcome.rows.size(), 4U);
    EXPECT_FALSE(outcome.rows[3].success);

    ASSERT_EQ(service->installedApps().size(), 1U);
    EXPECT_EQ(service->installedApps()[0].bundleURL, c);
    ASSERT_EQ(service->installedApps()[0].relatedFiles.size(), 1U);
    EXPECT_EQ(service->installedApps()[0].relatedFiles[0].url, inner);
    ASSERT_EQ(service->leftoverGroups().size(), 1U);
    ASSERT_EQ(service->leftoverGroups()[0].files.size(), 1U);
    EXPECT_EQ(service->leftoverGroups()[0].files[0].url, c);
    ASSERT_EQ(service->duplicateGroups().size(), 1U);
    ASSERT_EQ(service->duplicateGroups()[0].files.size(), 2U);
    EXPECT_EQ(service->duplicateGroups()[0].files[0].url, c);
    EXPECT_EQ(service->duplicateGroups()[0].files[1].url, inner);
    ASSERT_EQ(service->trashedAppAlerts().size(), 1U);
    EXPECT_EQ(service->trashedAppAlerts()[0].leftoverFiles.size(), 2U);
}

// Nothing selected still records the run; the list keeps the 100 newest.
TEST_F(ReviewedCleanupTest, AnEmptyRunIsRecordedAndTheOldestActivityMakesRoom) {
    auto service = makeService();
    std::vector<CleanupActivity> stored(100);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i].title = "run " + std::to_string(i);
    service->setCleanupActivities(stored);
    const auto file = homeFile("Caches/a.bin", "a");

    const auto outcome = QCoro::waitFor(
        service->performReviewedCleanup(filesRequest({finding(file)}), {}, RemovalMode::trash));
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_TRUE(fs::exists(file));
    const auto& activities = service->cleanupActivities();
    ASSERT_EQ(activities.size(), 100U);
    EXPECT_EQ(activities[0].title, "Arquivos grandes");
    EXPECT_TRUE(activities[0].rows.empty());
    EXPECT_EQ(activities[1].title, "run 0");
    EXPECT_EQ(activities[99].title, "run 98");
    EXPECT_EQ(service->lastStatusMessage(),
              "Nenhum item foi removido; 0 itens preservados ou não confirmados.");
    EXPECT_FALSE(service->restorableActivityID().has_value());
}

TEST_F(ReviewedCleanupTest, ACleanupIsRefusedWhileAnotherOperationOrAnUndoRuns) {
    const auto file = homeFile("Caches/busy.bin", "b");
    for (const auto operation : {ScannerOperation::undoLastCleanup, ScannerOperation::reviewedCleanup,
                                 ScannerOperation::prepareFileReview}) {
        auto service = makeService();
        auto running = BusyGuard::tryStart(*service, operation);
        ASSERT_TRUE(running);
        const auto outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest({finding(file)}), {file}, RemovalMode::permanent));
        const CleanupOutcome busy{
            .rows = {{.id = "busy",
                      .title = "Operação em andamento",
                      .success = false,
                      .message = "Aguarde a análise ou limpeza atual."}},
            .freeBefore = 0,
            .freeAfter = 0,
            .note =
                "A variação do espaço livre também depende de outros aplicativos e de blocos "
                "compartilhados."};
        EXPECT_EQ(outcome, busy);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_TRUE(service->cleanupActivities().empty());
    }
}

// A build-cache review confirmed without its one item: nothing is asked of
// Docker, nothing is recorded, and the service is free again at once.
TEST_F(ReviewedCleanupTest, ABuildCacheReviewWithoutItsItemReturnsAtOnce) {
    auto service = makeService();
    service->setLastStatusMessage("anterior");
    QSignalSpy cleaning(service.get(), &DiskScannerService::isCleaningJunkChanged);
    const CleanupRequest request{.title = "Cache de builds Docker",
                                 .target = CleanupRequest::BuildCache{DockerInventory{}, {"old-1"}}};

    const auto outcome =
        QCoro::waitFor(service->performReviewedCleanup(request, {"old-1"}, RemovalMode::permanent));

    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_GT(outcome.freeBefore, 0);
    EXPECT_EQ(outcome.freeAfter, outcome.freeBefore);
    EXPECT_EQ(outcome.note,
              "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados.");
    EXPECT_EQ(cleaning.count(), 2);
    EXPECT_FALSE(service->isCleaningJunk());
    EXPECT_EQ(service->cleanupProgress(), "");
    EXPECT_TRUE(service->cleanupActivities().empty());
    EXPECT_EQ(service->lastStatusMessage(), "anterior");
}

}  // namespace
}  // namespace tidvane
