/*
 * Checks how files with equal content are found, grouped, marked and put up for removal, and that
 * a kept copy stands behind each removal. The first tests feed hand-made journals or groups
 * straight to DiskScannerService, so no disk is read. The later ones write 2 MiB files into a
 * generated home and run analyzeDuplicates, whose published groups are then marked with
 * setDuplicateSelection and turned into a cleanup request by cleanSelectedDuplicates. That order
 * matters: the review works on the published groups and their marks. The fixtures build on one
 * another, so a review test starts with a finished search.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "services/support/review_home.h"
#include "support/scoped_env.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {
namespace {

using std::chrono::hours;
using test::ReviewHomeTest;

// Expected when setDuplicateSelection refuses a mark; the longer text below belongs to
// cleanSelectedDuplicates, which refuses a whole review.
constexpr const char* kKeepOne = "Mantenha pelo menos uma cópia de cada grupo.";
constexpr const char* kKeepOneBeforeReview = "Mantenha pelo menos uma cópia de cada grupo antes de revisar.";
// The grouping tests compare hashes only for equality, so two strings that differ are all they
// need.
constexpr const char* kHashA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kHashB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr std::int64_t kTwoMiB = 2'097'152;

// ---- grouping a journal ----

struct JournalFile {
    std::string path;
    std::int64_t size;
    std::string hash;
    // Whole seconds; journalOf turns them into the nanoseconds that a ReadEntry holds.
    std::int64_t modifiedSeconds;
    // All entries get the same device, so two files with one inode number stand for hard links to
    // the same data.
    std::uint64_t inode;
    bool readError = false;
};

// Builds a journal without touching the disk. Paths are keys, so a path given twice would keep
// just its last values; each case therefore uses distinct paths.
ReadJournal journalOf(const std::vector<JournalFile>& files) {
    ReadJournal journal;
    for (const auto& file : files) {
        ReadEntry entry;
        entry.path = file.path;
        entry.device = 1;
        entry.inode = file.inode;
        entry.logical = file.size;
        entry.allocated = file.size;
        // Seconds become nanoseconds: 7 is stored as 7'000'000'000, which the test below reads
        // back as fromUnixSeconds(7).
        entry.modified = file.modifiedSeconds * 1'000'000'000;
        entry.kind = EntryKind::file;
        journal.entries.insert_or_assign(file.path, entry);
        journal.hashes.insert_or_assign(file.path, file.hash);
        // The error is added beside the entry and the hash, not in their place. A file left out of
        // its group is thus left out because of the error alone.
        if (file.readError) journal.errors.insert_or_assign(file.path, "Sem permissão: " + file.path);
    }
    return journal;
}

// The groups as (hash, size, paths in order), for comparison with a literal.
struct GroupShape {
    std::string hash;
    std::int64_t size;
    std::vector<std::string> paths;
    // Member by member, and the paths as a vector, so two shapes with the same paths in another
    // order are unequal. That is how the tests check sorting.
    bool operator==(const GroupShape&) const = default;
};

// Leaves out ids, dates and marks, which a literal could not state briefly; tests that care about
// them look at the groups directly.
std::vector<GroupShape> shapesOf(const std::vector<DuplicateGroup>& groups) {
    std::vector<GroupShape> shapes;
    for (const auto& group : groups) {
        GroupShape shape{group.hashHex, group.eachFileSizeBytes, {}};
        for (const auto& file : group.files) shape.paths.push_back(file.url);
        shapes.push_back(shape);
    }
    return shapes;
}

TEST(DuplicateGroupingTest, GroupsEqualSizeAndHashNewestFirstWithHardLinksCountedOnce) {
    struct Case {
        const char* situation;
        std::vector<JournalFile> files;
        std::vector<GroupShape> groups;
    };
    // In the first case inode 1 appears at 100 s and 300 s: the link from 300 s stands for both
    // and the copy with inode 2 comes second. In the last case keeping one copy frees 25 x (2 - 1)
    // = 25 bytes for kHashB and 10 x (3 - 1) = 20 for kHashA, so kHashB leads although it has
    // fewer copies.
    const Case cases[] = {
        {"two hard links and a real copy: the newest link and the copy",
         {{"/h/a", 10, kHashA, 100, 1}, {"/h/a-link", 10, kHashA, 300, 1}, {"/h/copy", 10, kHashA, 200, 2}},
         {{kHashA, 10, {"/h/a-link", "/h/copy"}}}},
        {"two hard links alone are one file", {{"/h/a", 10, kHashA, 100, 1}, {"/h/b", 10, kHashA, 200, 1}}, {}},
        {"equal hash but another size never shares a group",
         {{"/h/a", 10, kHashA, 100, 1}, {"/h/b", 11, kHashA, 200, 2}},
         {}},
        {"a copy with a read error is left out of every group",
         {{"/h/a", 10, kHashA, 100, 1}, {"/h/b", 10, kHashA, 200, 2, true}, {"/h/c", 10, kHashA, 300, 3}},
         {{kHashA, 10, {"/h/c", "/h/a"}}}},
        {"equal dates keep the order of the journal",
         {{"/h/z", 10, kHashA, 100, 1}, {"/h/a", 10, kHashA, 100, 2}},
         {{kHashA, 10, {"/h/z", "/h/a"}}}},
        {"the group that frees most comes first",
         {{"/h/s1", 10, kHashA, 1, 1},
          {"/h/s2", 10, kHashA, 2, 2},
          {"/h/s3", 10, kHashA, 3, 3},
          {"/h/b1", 25, kHashB, 1, 4},
          {"/h/b2", 25, kHashB, 2, 5}},
         {{kHashB, 25, {"/h/b2", "/h/b1"}}, {kHashA, 10, {"/h/s3", "/h/s2", "/h/s1"}}}},
    };
    for (const auto& c : cases) {
        const auto groups = DiskScannerService::duplicateGroups(journalOf(c.files));
        EXPECT_EQ(shapesOf(groups), c.groups) << c.situation;
        for (const auto& group : groups) {
            for (const auto& file : group.files) {
                // Grouping proposes nothing by itself; marks come from the user or from
                // autoSelectDuplicatesKeepingNewest.
                EXPECT_FALSE(file.isSelectedForRemoval) << c.situation;
                EXPECT_EQ(file.name, platform::lastPathComponent(file.url));
            }
        }
    }
}

TEST(DuplicateGroupingTest, EntriesWithoutAHashOrHashesWithoutAnEntryAreNotGrouped) {
    ReadJournal journal = journalOf({{"/h/a", 10, kHashA, 5, 1}, {"/h/b", 10, kHashA, 7, 2}});
    journal.hashes.insert_or_assign("/h/ghost", kHashA);  // no entry was recorded for it
    const auto groups = DiskScannerService::duplicateGroups(journal);
    ASSERT_EQ(shapesOf(groups), (std::vector<GroupShape>{{kHashA, 10, {"/h/b", "/h/a"}}}));
    EXPECT_EQ(groups[0].files[0].modifiedDate, platform::fromUnixSeconds(7));
    // Copies are addressed by id when they are marked, so two copies in a group must not share
    // one.
    EXPECT_NE(groups[0].files[0].id, groups[0].files[1].id);
}

// ---- keeping one copy ----

class DuplicateSelectionTest : public ReviewHomeTest {
protected:
    // One group of three copies: newest first unless dates say otherwise.
    static std::vector<DuplicateGroup> groupsWithDates(std::vector<std::int64_t> seconds) {
        // With 100 bytes a copy, the reclaimable total is the number of marks times 100. An empty
        // list of dates gives a group without files, for a test that adds its own.
        DuplicateGroup group{.hashHex = kHashA, .eachFileSizeBytes = 100};
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            group.files.push_back({.url = "/h/copy" + std::to_string(i),
                                   .name = "copy" + std::to_string(i),
                                   .modifiedDate = platform::fromUnixSeconds(static_cast<double>(seconds[i]))});
        }
        return {group};
    }
    // Reads the first group alone and needs at least one to be published, since front() on an
    // empty vector is undefined.
    static std::vector<bool> marks(const DiskScannerService& service) {
        std::vector<bool> result;
        for (const auto& file : service.duplicateGroups().front().files) result.push_back(file.isSelectedForRemoval);
        return result;
    }
};

TEST_F(DuplicateSelectionTest, NeverMarksTheLastCopyThatIsKept) {
    struct Case {
        const char* situation;
        // Its length also sets how many copies the group has.
        std::vector<bool> before;
        std::size_t file;
        bool select;
        std::vector<bool> after;
        // Kept apart from "nothing changed": marking a copy that is already marked leaves the
        // marks alone too, but must not show the refusal message.
        bool refused;
    };
    const Case cases[] = {
        {"marking one of three", {false, false, false}, 0, true, {true, false, false}, false},
        {"marking the second of three", {true, false, false}, 1, true, {true, true, false}, false},
        {"marking the last kept copy", {true, true, false}, 2, true, {true, true, false}, true},
        {"marking the second of two when the first is marked", {true, false}, 1, true, {true, false}, true},
        {"marking an already marked copy changes nothing", {true, false}, 0, true, {true, false}, false},
        {"keeping a copy is always allowed", {true, true, false}, 0, false, {false, true, false}, false},
        {"keeping an already kept copy changes nothing", {false, false}, 1, false, {false, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto service = makeService();
        // Equal dates for all copies, because the rule on the last kept copy must not depend on
        // which one is newest.
        auto groups = groupsWithDates(std::vector<std::int64_t>(c.before.size(), 1));
        for (std::size_t i = 0; i < c.before.size(); ++i) groups[0].files[i].isSelectedForRemoval = c.before[i];
        service->setDuplicateGroups(groups);
        // The spies are attached after the groups are published, so the signal from publishing is
        // not counted.
        QSignalSpy list(service.get(), &DiskScannerService::duplicateGroupsChanged);
        QSignalSpy changed(service.get(), &DiskScannerService::duplicateFileChanged);

        // The ids come from the local groups, so this also relies on setDuplicateGroups keeping
        // the ids it is given.
        service->setDuplicateSelection(groups[0].id, groups[0].files[c.file].id, c.select);

        EXPECT_EQ(marks(*service), c.after);
        EXPECT_EQ(service->lastStatusMessage(), c.refused ? std::optional<std::string>(kKeepOne) : std::nullopt);
        // One copy changed: that copy is announced, not the whole list.
        EXPECT_EQ(list.count(), 0);
        ASSERT_EQ(changed.count(), c.after == c.before ? 0 : 1);
        if (changed.count() == 1) {
            // The signal carries positions, first the group's and then the file's within it, not
            // ids.
            EXPECT_EQ(changed[0][0].toInt(), 0);
            EXPECT_EQ(changed[0][1].toInt(), static_cast<int>(c.file));
        }
        // For example, marks of true, true, false give 2 x 100 = 200 bytes. A refused mark adds
        // nothing to the total.
        const auto selectedCount = std::count(c.after.begin(), c.after.end(), true);
        EXPECT_EQ(service->selectedDuplicatesReclaimableBytes(), selectedCount * 100);
    }
}

// Each call pairs one real id with one that matches nothing, so the group lookup and the copy
// lookup are tested separately. The final comparison covers the marks as well.
TEST_F(DuplicateSelectionTest, AnUnknownGroupOrCopyChangesNothing) {
    auto service = makeService();
    const auto groups = groupsWithDates({1, 2});
    service->setDuplicateGroups(groups);
    service->setDuplicateSelection(platform::Uuid(), groups[0].files[0].id, true);
    service->setDuplicateSelection(groups[0].id, platform::Uuid(), true);
    EXPECT_EQ(service->duplicateGroups(), groups);
}

// A tie has no newest: where two or more copies share the latest time to the
// nanosecond, the group's marks stay as they were (nothing is selected for
// the user); one nanosecond apart, the later is the newest.
TEST_F(DuplicateSelectionTest, KeepingTheNewestLeavesExactlyTheLatestCopyAndNothingInATie) {
    struct Case {
        const char* situation;
        std::vector<std::int64_t> nanoseconds;  // in the group's order
        std::vector<bool> after;
    };
    constexpr std::int64_t s = 1'000'000'000;
    // Each group starts with its first copy kept and the others marked, which is why the tie rows
    // expect false followed by true. In the last row the dates differ by 1 in 30'000'000'001
    // nanoseconds, so a comparison in whole seconds would wrongly see a tie.
    const Case cases[] = {
        {"the newest is first", {30 * s, 20 * s, 10 * s}, {false, true, true}},
        {"the newest is in the middle (order is never changed)",
         {10 * s, 30 * s, 20 * s},
         {true, false, true}},
        {"equal newest dates: nothing changes", {10 * s, 30 * s, 30 * s}, {false, true, true}},
        {"all equal: nothing changes", {5 * s, 5 * s}, {false, true}},
        {"a nanosecond apart: the later is the newest", {10 * s, 30 * s, 30 * s + 1}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto service = makeService();
        auto groups = groupsWithDates({});
        for (std::size_t i = 0; i < c.nanoseconds.size(); ++i) {
            groups[0].files.push_back({.url = "/h/copy" + std::to_string(i),
                                       .name = "copy" + std::to_string(i),
                                       .modifiedDate = platform::fromUnixNanoseconds(c.nanoseconds[i])});
        }
        for (auto& file : groups[0].files) file.isSelectedForRemoval = true;  // an earlier choice is replaced
        // Leaves a pattern that a tie must preserve; if all copies started out marked, the tie
        // rows could not be told from a plain "mark everything".
        groups[0].files[0].isSelectedForRemoval = false;
        service->setDuplicateGroups(groups);
        service->autoSelectDuplicatesKeepingNewest();
        EXPECT_EQ(marks(*service), c.after);
        for (std::size_t i = 0; i < c.nanoseconds.size(); ++i) {
            EXPECT_EQ(service->duplicateGroups()[0].files[i].url, groups[0].files[i].url);
        }
    }
}

// ---- the search, with the real read worker ----

class DuplicateSearchTest : public ReviewHomeTest {
protected:
    // The desktop's folders come from this test's own user-dirs.dirs, if it writes one.
    DuplicateSearchTest() { env_.set("XDG_CONFIG_HOME", files_.makeDir("config")); }

    // Two identical 2 MiB files in Downloads and Music (the Music one newer),
    // and a third of the same size with other content.
    void makeCopies() {
        const std::string content(kTwoMiB, 'd');
        std::string other = content;
        // Only the last byte differs, so neither the size nor a comparison of the beginning can
        // tell this file from the copies.
        other.back() = 'e';
        // The third argument is the file's age: 5 hours here and 3 hours for the Music copy, so
        // newer_ sorts before older_.
        older_ = homeFile("Downloads/video.mp4", content, hours(5));
        newer_ = homeFile("Music/video copy.mp4", content, hours(3));
        homeFile("Pictures/almost.mp4", other, hours(4));
    }
    std::string older_, newer_;
    test::ScopedEnv env_;
};

TEST_F(DuplicateSearchTest, TheDefaultFoldersAreSearchedAndTheGroupIsPublished) {
    makeCopies();
    // Same content and the most recent date: if Documents were searched, this file would head the
    // group and the count of two would fail.
    homeFile("Documents/not searched.mp4", std::string(kTwoMiB, 'd'), hours(1));
    auto service = makeService();
    QSignalSpy scanning(service.get(), &DiskScannerService::isScanningDuplicatesChanged);

    QCoro::waitFor(service->analyzeDuplicates(false));

    // One change when the search starts and one when it ends.
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_FALSE(service->isScanningDuplicates());
    EXPECT_TRUE(service->hasScannedDuplicates());
    EXPECT_FALSE(service->canContinueDuplicates());
    EXPECT_EQ(service->duplicateScanIssues(), std::vector<std::string>{});
    EXPECT_FALSE(service->duplicateControl());
    ASSERT_TRUE(service->duplicateInventory());
    ASSERT_EQ(service->duplicateGroups().size(), 1u);
    const auto& group = service->duplicateGroups()[0];
    EXPECT_EQ(group.eachFileSizeBytes, kTwoMiB);
    EXPECT_EQ(group.hashHex.size(), 64u);
    ASSERT_EQ(group.files.size(), 2u);
    EXPECT_EQ(group.files[0].url, newer_);
    EXPECT_EQ(group.files[1].url, older_);
}

// The desktop's own folders are searched, by the names user-dirs.dirs gives
// them; without that file, by freedesktop's default names (Videos, not Movies).
TEST_F(DuplicateSearchTest, TheDesktopsOwnFoldersAreTheDefaultFolders) {
    struct Case {
        const char* situation;
        std::string userDirs;  // empty: no user-dirs.dirs
        std::vector<const char*> searched;
        std::vector<std::string> names;
    };
    // A name set in user-dirs.dirs replaces the default, and one that is not set falls back, so
    // Music is still searched in the first case. A folder set to $HOME itself counts as switched
    // off by the xdg-user-dirs convention, which keeps Public, and the whole home with it, out of
    // that search.
    const Case cases[] = {
        {"a Portuguese desktop", "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\nXDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n"
                                 "XDG_PUBLICSHARE_DIR=\"$HOME\"\n",
         {"Transferências", "Vídeos", "Music"}, {"Transferências", "Vídeos", "Música"}},
        {"no user-dirs.dirs", "", {"Downloads", "Videos", "Music", "Public"},
         {"Downloads", "Vídeos", "Música", "Público"}},
    };
    const std::string content(kTwoMiB, 'v');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        files_.writeFile("config/user-dirs.dirs", c.userDirs);
        // The position of the case in the array, 0 or 1; it works because c is a reference into
        // cases and not a copy.
        const std::string round = std::to_string(&c - cases);
        // One copy in every folder a desktop may name; only the searched ones are grouped.
        std::vector<std::string> expected;
        for (const char* folder : {"Downloads", "Transferências", "Movies", "Videos", "Vídeos", "Music", "Public"}) {
            // The round is part of the content as well as of the name, so copies from different
            // rounds have different hashes and never fall into one group.
            const std::string copy = homeFile(std::string(folder) + "/aniversario-" + round + ".mp4", content + round);
            // Converted to std::string to compare the text; comparing two const char* would
            // compare addresses.
            if (std::find_if(c.searched.begin(), c.searched.end(),
                             [&](const char* searched) { return std::string(searched) == folder; }) !=
                c.searched.end()) {
                expected.push_back(copy);
            }
        }
        auto service = makeService();

        EXPECT_EQ(service->defaultDuplicateFolderNames(), c.names);
        QCoro::waitFor(service->analyzeDuplicates(false));

        std::vector<std::string> grouped;
        for (const auto& group : service->duplicateGroups()) {
            for (const auto& file : group.files) {
                // Files of an earlier round stay on disk. In round 1 the round 0 copies in
                // Downloads, Videos, Music and Public form a group of their own, which this check
                // skips.
                if (file.url.ends_with("/aniversario-" + round + ".mp4")) grouped.push_back(file.url);
            }
        }
        // Groups list the newest copy first while expected follows the loop over the folders, so
        // both are sorted before they are compared.
        std::sort(grouped.begin(), grouped.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(grouped, expected);
    }
}

// The Music copy has the same content but lies outside the chosen folders, so the group holds the
// 1-hour-old Projects file followed by the 5-hour-old one in Downloads.
TEST_F(DuplicateSearchTest, OnlyTheChosenFoldersAreSearched) {
    makeCopies();
    homeFile("Projects/copy.mp4", std::string(kTwoMiB, 'd'), hours(1));
    auto service = makeService();
    service->setDuplicateRoots({home("Projects"), home("Downloads")});
    QCoro::waitFor(service->analyzeDuplicates(false));
    ASSERT_EQ(service->duplicateGroups().size(), 1u);
    ASSERT_EQ(service->duplicateGroups()[0].files.size(), 2u);
    EXPECT_EQ(service->duplicateGroups()[0].files[0].url, home("Projects/copy.mp4"));
    EXPECT_EQ(service->duplicateGroups()[0].files[1].url, older_);
}

TEST_F(DuplicateSearchTest, ASearchWhoseFoldersChangedPublishesNothing) {
    makeCopies();
    auto service = makeService();
    // An earlier result, there to show that changing the folders clears what was published and
    // does not just block the new groups.
    service->setDuplicateGroups({DuplicateGroup{.hashHex = kHashB}});
    auto search = service->analyzeDuplicates(false);  // suspended on the read
    ASSERT_TRUE(service->isScanningDuplicates());
    service->setDuplicateRoots({home("Music")});
    // The abandoned search is still awaited to its end, so the checks below see the state after it
    // had its chance to publish.
    QCoro::waitFor(std::move(search));

    EXPECT_TRUE(service->duplicateGroups().empty());
    EXPECT_FALSE(service->hasScannedDuplicates());
    EXPECT_FALSE(service->canContinueDuplicates());
    EXPECT_FALSE(service->isScanningDuplicates());
    EXPECT_FALSE(service->duplicateInventory());
    EXPECT_FALSE(service->duplicateControl());
}

TEST_F(DuplicateSearchTest, RefusesWhileACleanupOrAnUndoRunsButNotDuringAnAnalysis) {
    makeCopies();
    struct Case {
        const char* flag;
        void (DiskScannerService::*set)(bool);
        bool runs;
    };
    const Case cases[] = {
        {"isCleaningJunk", &DiskScannerService::setIsCleaningJunk, false},
        {"isRestoring", &DiskScannerService::setIsRestoring, false},
        {"isScanningJunk", &DiskScannerService::setIsScanningJunk, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        // A new service for each case, so a flag set in one does not carry over to the next.
        auto service = makeService();
        (service.get()->*c.set)(true);
        QCoro::waitFor(service->analyzeDuplicates(false));
        EXPECT_EQ(service->hasScannedDuplicates(), c.runs);
        EXPECT_EQ(service->duplicateGroups().size(), c.runs ? 1u : 0u);
    }
}

// ---- the review of the marked copies ----

class DuplicateReviewTest : public DuplicateSearchTest {
protected:
    void SetUp() override {
        makeCopies();
        // Four hours old, between the other two, which fixes the order that mark() relies on: 0 is
        // newer_, 1 is third_, 2 is older_.
        third_ = homeFile("Public/video (2).mp4", std::string(kTwoMiB, 'd'), hours(4));
        // The examination reads the usage snapshot first: holding it there
        // keeps a review suspended for as long as a test needs.
        context.captureUsage = [this] {
            // The gate is read through the fixture at each call, so a test can put a closed one in
            // place after the service has been built.
            examinationGate_.wait();
            return usage;
        };
        service_ = makeService();
        QCoro::waitFor(service_->analyzeDuplicates(false));
        ASSERT_EQ(service_->duplicateGroups().size(), 1u);
        ASSERT_EQ(service_->duplicateGroups()[0].files.size(), 3u);  // newer_, third_, older_
    }
    void mark(std::size_t index) {
        const auto& group = service_->duplicateGroups()[0];
        service_->setDuplicateSelection(group.id, group.files[index].id, true);
    }
    std::string third_;
    // Starts open so that reviews run straight through; a test that wants to suspend one assigns
    // its own gate before asking for the review.
    std::shared_future<void> examinationGate_ = readyGate();
    std::unique_ptr<DiskScannerService> service_;

private:
    // The shared state outlives the local promise and already has its value, so wait() returns at
    // once however often it is called.
    static std::shared_future<void> readyGate() {
        std::promise<void> opened;
        opened.set_value();
        return opened.get_future().share();
    }
};

TEST_F(DuplicateReviewTest, EveryMarkedCopyCarriesTheProofOfItsGroup) {
    mark(1);
    mark(2);
    const auto hash = service_->duplicateGroups()[0].hashHex;
    // The result is 0 because nothing is removed at this point: the marked copies are only put
    // into a request for the user to confirm.
    EXPECT_EQ(QCoro::waitFor(service_->cleanSelectedDuplicates()), 0);

    ASSERT_TRUE(service_->cleanupRequest());
    const auto& request = *service_->cleanupRequest();
    EXPECT_EQ(request.title, "Cópias selecionadas");
    const auto& findings = std::get<CleanupRequest::Files>(request.target).findings;
    ASSERT_EQ(findings.size(), 2u);
    for (const auto& finding : findings) {
        ASSERT_TRUE(finding.duplicateProof) << finding.url;
        EXPECT_EQ(finding.duplicateProof->expectedHash, hash);
        // The one unmarked copy is the proof for both findings. A marked copy must not vouch for
        // another, since both may be removed.
        EXPECT_EQ(finding.duplicateProof->retainedCopies, std::vector<std::string>{newer_});
        EXPECT_EQ(finding.explicitRemovalConsequence,
                  "Uma cópia escolhida será removida. O conteúdo e a existência de uma cópia preservada serão "
                  "conferidos novamente antes da remoção.");
    }
    EXPECT_EQ(request.initialSelection, (std::set<std::string>{older_, third_}));
    EXPECT_EQ(service_->lastStatusMessage(), std::nullopt);
}

TEST_F(DuplicateReviewTest, AGroupWithEveryCopyMarkedIsRefusedBeforeAnythingIsExamined) {
    auto groups = service_->duplicateGroups();
    for (auto& file : groups[0].files) file.isSelectedForRemoval = true;  // as a screen binding could leave it
    // Publishing whole groups goes around setDuplicateSelection, which would have refused the last
    // mark, so the review has to check the rule again itself.
    service_->setDuplicateGroups(groups);
    QCoro::waitFor(service_->cleanSelectedDuplicates());
    EXPECT_FALSE(service_->cleanupRequest());
    EXPECT_EQ(service_->lastStatusMessage(), kKeepOneBeforeReview);
}

// Having no marks is not a refusal: a request is still published, with no findings and nothing
// selected.
TEST_F(DuplicateReviewTest, NothingMarkedGivesAnEmptyRequest) {
    QCoro::waitFor(service_->cleanSelectedDuplicates());
    ASSERT_TRUE(service_->cleanupRequest());
    EXPECT_EQ(service_->cleanupRequest()->title, "Cópias selecionadas");
    EXPECT_TRUE(std::get<CleanupRequest::Files>(service_->cleanupRequest()->target).findings.empty());
    EXPECT_TRUE(service_->cleanupRequest()->initialSelection.empty());
}

// While the copies are examined the screen may change the marks or the
// folders; the proofs must describe the choice the review was asked for.
TEST_F(DuplicateReviewTest, ProofsComeFromTheGroupsAsTheyWereWhenTheReviewWasAsked) {
    mark(2);
    // Taken as a copy, because the published groups are gone by the time it is compared.
    const auto hash = service_->duplicateGroups()[0].hashHex;
    std::promise<void> examine;
    examinationGate_ = examine.get_future().share();
    // The call returns while the gate is still closed, so the usage snapshot has to be taken away
    // from the calling thread; otherwise the test would block here.
    auto reviewing = service_->cleanSelectedDuplicates();  // suspended on the examination
    ASSERT_TRUE(service_->isScanningJunk());
    mark(1);  // third_ is no longer a kept copy in the published groups
    service_->setDuplicateRoots({home("Elsewhere")});  // and then the groups are gone altogether
    // Must come before the wait below, which could not finish while the examination is held at the
    // gate.
    examine.set_value();
    QCoro::waitFor(std::move(reviewing));

    ASSERT_TRUE(service_->cleanupRequest());
    const auto& findings = std::get<CleanupRequest::Files>(service_->cleanupRequest()->target).findings;
    ASSERT_EQ(findings.size(), 1u);
    ASSERT_TRUE(findings[0].duplicateProof);
    EXPECT_EQ(findings[0].duplicateProof->expectedHash, hash);
    // third_ is still a retained copy, because it was unmarked when the review was asked for; the
    // later mark(1) does not reach this request.
    EXPECT_EQ(findings[0].duplicateProof->retainedCopies, (std::vector<std::string>{newer_, third_}));
    EXPECT_EQ(service_->cleanupRequest()->initialSelection, std::set<std::string>{older_});
}

TEST_F(DuplicateReviewTest, ARefusedPreparationLeavesAnUnrelatedOpenRequestAlone) {
    mark(2);
    // The open request holds older_, the very copy just marked. If proofs were attached to
    // whatever request is open, this one would get a proof it never asked for.
    const CleanupRequest open{.title = "Arquivos grandes",
                              .target = CleanupRequest::Files{{StorageFinding{.url = older_}}},
                              .initialSelection = {older_}};
    service_->setCleanupRequest(open);
    service_->setIsRestoring(true);
    QSignalSpy published(service_.get(), &DiskScannerService::cleanupRequestChanged);

    QCoro::waitFor(service_->cleanSelectedDuplicates());

    EXPECT_EQ(published.count(), 0);
    ASSERT_TRUE(service_->cleanupRequest());
    // The id shows that it is the same request and not a new one with equal contents.
    EXPECT_EQ(service_->cleanupRequest()->id, open.id);
    EXPECT_FALSE(std::get<CleanupRequest::Files>(service_->cleanupRequest()->target).findings[0].duplicateProof);
}

TEST(DuplicateProofAttachmentTest, AFindingWithoutAProofIsNeverPreselected) {
    const DuplicateGroup group{.hashHex = kHashA,
                               .eachFileSizeBytes = 10,
                               .files = {{.url = "/h/keep"}, {.url = "/h/drop", .isSelectedForRemoval = true}}};
    const DuplicateGroup allMarked{.hashHex = kHashB,
                                   .eachFileSizeBytes = 10,
                                   .files = {{.url = "/h/x", .isSelectedForRemoval = true}}};
    // All four paths start out selected, so whatever is missing from the selection afterwards was
    // taken out by attachDuplicateProofs.
    CleanupRequest request{
        .target = CleanupRequest::Files{{{.url = "/h/drop"}, {.url = "/h/stranger"}, {.url = "/h/x"}, {.url = "/h/keep"}}},
        .initialSelection = {"/h/drop", "/h/stranger", "/h/x", "/h/keep"}};
    DiskScannerService::attachDuplicateProofs(request, {group, allMarked});
    const auto& findings = std::get<CleanupRequest::Files>(request.target).findings;
    ASSERT_TRUE(findings[0].duplicateProof);
    EXPECT_EQ(findings[0].duplicateProof->retainedCopies, std::vector<std::string>{"/h/keep"});
    EXPECT_FALSE(findings[1].duplicateProof);  // not a copy of any group
    EXPECT_FALSE(findings[2].duplicateProof);  // no copy of its group stays
    EXPECT_FALSE(findings[3].duplicateProof);  // the kept copy itself proves nothing
    // A finding without a proof stays in the list but loses its preselection, so just the marked
    // copy with a kept twin remains selected.
    EXPECT_EQ(request.initialSelection, std::set<std::string>{"/h/drop"});
}

}  // namespace
}  // namespace tidvane
