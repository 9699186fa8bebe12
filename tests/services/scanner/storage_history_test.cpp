/*
 * Checks how a storage analysis is compared with earlier ones, from bare snapshots up to the
 * scanner service. Findings go into a report, a report becomes a snapshot, and an update reads the
 * stored history, picks a baseline, computes growth against it and writes the history back.
 * Baseline choice, pruning, growth and encoding are tested on values in memory; the fixture then
 * repeats the path over a real file, including unreadable and unwritable ones. The last tests
 * cover reads that stopped short, which must not become a baseline. Ages are counted back from one
 * fixed analysis time.
 */
#include <gtest/gtest.h>
#include <QCoroTask>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/scanner/file_size_limit.h"
#include "platform/date.h"
#include "platform/file_url.h"
#include "services/support/fake_engine.h"
#include "services/support/service_fixture.h"
#include "services/scanner/storage_history.h"
#include "services/scanner/unfinished_read.h"
#include "support/byte_units.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// In the stored form this is 819622800, as the encoding test shows, so a JSON date is judged by
// its distance from that number: 819500000 lies 122800 seconds, about 34.1 hours, earlier.
const platform::Date now = test::fixedNow();
using test::GB;

// The defaults describe a fully measured, unshared location, so a plain path and size is one whose
// size counts. Setting either flag the other way keeps the size out of snapshots and growth.
struct Location {
    std::string path;
    std::int64_t bytes;
    bool complete = true;
    bool shared = false;
};

// Findings keep the order of the list, which matters where equal growth must stay in report order.
// Allocated and logical bytes are the same number, so these tests do not tell which of the two is
// used.
StorageReport reportOf(const std::vector<Location>& locations, std::int64_t freeBytes = 0,
                       platform::Date scannedAt = now) {
    StorageReport report;
    for (const Location& location : locations) {
        report.findings.push_back(StorageFinding{
            .url = location.path,
            .title = platform::lastPathComponent(location.path),
            .measurement = {.allocatedBytes = location.bytes,
                            .logicalBytes = location.bytes,
                            .complete = location.complete},
            .sharedBlocks = location.shared,
        });
    }
    // Zero stands for a report without a free-space figure: a snapshot made from it has no
    // freeBytes at all.
    report.freeBytes = freeBytes;
    report.scannedAt = scannedAt;
    return report;
}

// The default is an empty list of known paths, not an absent one. With an empty list a path the
// baseline lacks counts as new; with nullopt nothing can be called new.
StorageSnapshot snapshotAt(platform::Date date, std::map<std::string, std::int64_t> sizes = {},
                           std::optional<std::vector<std::string>> knownIDs = std::vector<std::string>{}) {
    StorageSnapshot snapshot;
    snapshot.date = date;
    snapshot.sizes = std::move(sizes);
    snapshot.knownIDs = std::move(knownIDs);
    return snapshot;
}

// Ages are fractional hours before the analysis, in the order given, so a caller can check the
// order as well as the choice.
std::vector<double> agesInHours(const std::vector<StorageSnapshot>& snapshots) {
    std::vector<double> ages;
    for (const auto& snapshot : snapshots)
        ages.push_back(std::chrono::duration<double, std::ratio<3600>>(now - snapshot.date).count());
    return ages;
}

using test::readFile;

// ---- baseline and pruning ----

TEST(StorageHistory, TheBaselineIsTheNewestSnapshotTwentyHoursOldElseTheOldestPlausibleOne) {
    struct Case {
        const char* name;
        std::vector<seconds> ages;  // oldest first; negative: dated after the analysis
        std::optional<seconds> expected;
    };
    // Twenty hours are 72'000 seconds, and the limit itself qualifies. With ages of 30, 25, 10 and
    // 1 hours, the first two are old enough and 25 is the newer. With 10 and 2 neither is, so the
    // oldest, 10, serves. Snapshots dated at or after the analysis are passed over in both steps.
    const Case cases[] = {
        {"the newest of those old enough", {hours(30), hours(25), hours(10), hours(1)}, hours(25)},
        {"none old enough: the oldest", {hours(10), hours(2)}, hours(10)},
        {"exactly twenty hours qualifies", {seconds(72'001), seconds(72'000), hours(1)}, seconds(72'000)},
        {"just under twenty hours does not", {seconds(71'999), hours(1)}, seconds(71'999)},
        {"no snapshots", {}, std::nullopt},
        {"a clock set back: only snapshots after the analysis", {-hours(1), -hours(30)}, std::nullopt},
        {"a clock set back: the older ones still count", {hours(25), hours(5), -hours(40)}, hours(25)},
        {"one dated exactly at the analysis is not earlier", {hours(0)}, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<StorageSnapshot> snapshots;
        // Subtracting a negative age gives a date after the analysis, which is how a clock set
        // back is played.
        for (const seconds age : row.ages) snapshots.push_back(snapshotAt(now - age));
        // Hands over the snapshots ascending by date, however a row is written.
        std::stable_sort(snapshots.begin(), snapshots.end(),
                         [](const auto& a, const auto& b) { return a.date < b.date; });
        const auto base = StorageHistory::baseline(snapshots, now);
        // Stops here on a mismatch, so that a baseline found below implies an expected age to
        // dereference.
        ASSERT_EQ(base.has_value(), row.expected.has_value());
        if (base) {
            EXPECT_EQ(base->date, now - *row.expected);
        }
    }
}

TEST(StorageHistory, PruningKeepsTheNewestSnapshotOfEachThreeHourAndDayBucket) {
    struct Case {
        const char* name;
        std::vector<double> ageHours;      // any order
        std::vector<double> keptAgeHours;  // oldest first
    };
    // Up to 48 hours the buckets are three hours wide, from there a day wide, each including its
    // younger edge. So 2.9 falls in 0 to 3, 3.0 and 5.9 share 3 to 6 where 3.0 is newer, and 6.0
    // opens the next. Likewise 48.0 and 48.5 share the day from 48 to 72, while 72.0 starts
    // another. Past 720 hours a snapshot goes, even when its bucket holds nothing newer.
    const Case cases[] = {
        {"one three-hour bucket", {1.0, 2.0, 2.9}, {1.0}},
        {"neighbouring buckets", {2.9, 3.0, 5.9, 6.0}, {6.0, 3.0, 2.9}},
        {"the last recent bucket and the first day bucket", {47.9, 48.0, 48.5}, {48.0, 47.9}},
        {"one day bucket", {50.0, 60.0, 71.9, 72.0}, {72.0, 50.0}},
        {"exactly thirty days stays, a second more goes", {720.0, 720.0 + 1.0 / 3600, 800.0}, {720.0}},
        {"the analysis's own snapshot", {0.0, 0.5}, {0.0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<StorageSnapshot> snapshots;
        for (const double age : row.ageHours) {
            // The cast cuts the fractional hours down to whole clock ticks; 1.0 / 3600 of an hour
            // is the one second that crosses the thirty-day limit.
            snapshots.push_back(snapshotAt(now - std::chrono::duration_cast<platform::Date::duration>(
                                                     std::chrono::duration<double, std::ratio<3600>>(age))));
        }
        // The rows go in as written, mostly newest first, but the result must come back oldest
        // first, since it is compared position by position.
        const auto kept = StorageHistory::pruned(snapshots, now);
        const auto ages = agesInHours(kept);
        ASSERT_EQ(ages.size(), row.keptAgeHours.size());
        // The tolerance of 1e-6 hours, 3.6 milliseconds, absorbs the rounding through double and
        // is far below the one-second step tested above.
        for (std::size_t i = 0; i < ages.size(); ++i) EXPECT_NEAR(ages[i], row.keptAgeHours[i], 1e-6);
    }
}

// ---- growth ----

TEST(StorageHistory, GrowthListsWhatGrewOrAppearedLargestFirstWithoutExplainedParents) {
    struct Case {
        const char* name;
        StorageSnapshot baseline;
        std::vector<Location> current;
        std::vector<StorageGrowth> expected;
    };
    // Builds a baseline that knows every path it has a size for, plus the extra ones passed in,
    // which it knows without a size. The keys must be copied before sizes is moved away.
    const auto base = [](std::map<std::string, std::int64_t> sizes, std::vector<std::string> known = {}) {
        for (const auto& [path, bytes] : sizes) known.push_back(path);
        return snapshotAt(now - hours(30), std::move(sizes), std::move(known));
    };
    // A parent is dropped when a child accounts for at least seven tenths of its growth: 7 GB of
    // 10 GB drops it, 6.9 GB does not. Being a child takes a whole path component, so "/ab" does
    // not explain "/a". The root needs care because its path already ends in the separator: "/x"
    // does not begin with "//". A path known earlier without a size yields nothing, as there is
    // neither a size to subtract nor a reason to call it new.
    const Case cases[] = {
        {"grown, equal and shrunk",
         base({{"/h/a", 100}, {"/h/b", 100}, {"/h/c", 100}}),
         {{"/h/a", 150}, {"/h/b", 100}, {"/h/c", 10}},
         {{"/h/a", "a", 50, false}}},
        {"new locations, but not empty ones",
         base({}),
         {{"/h/new", 7}, {"/h/empty", 0}},
         {{"/h/new", "new", 7, true}}},
        {"known then without a size (incomplete or shared)",
         base({}, {"/h/partial"}),
         {{"/h/partial", 900}},
         {}},
        {"a baseline without the list of known paths tells nothing new",
         snapshotAt(now - hours(30), {{"/h/a", 1}}, std::nullopt),
         {{"/h/a", 5}, {"/h/new", 9}},
         {{"/h/a", "a", 4, false}}},
        {"incomplete or shared now",
         base({{"/h/a", 1}, {"/h/b", 1}}),
         {{"/h/a", 500, false}, {"/h/b", 500, true, true}},
         {}},
        {"a child that explains its parent",
         base({{"/a", 0}, {"/a/b", 0}}),
         {{"/a", 10 * GB}, {"/a/b", 7 * GB}},
         {{"/a/b", "b", 7 * GB, false}}},
        {"a child that does not",
         base({{"/a", 0}, {"/a/b", 0}}),
         {{"/a", 10 * GB}, {"/a/b", 6'900'000'000}},
         {{"/a", "a", 10 * GB, false}, {"/a/b", "b", 6'900'000'000, false}}},
        {"a sibling whose name only begins alike",
         base({{"/a", 0}, {"/ab", 0}}),
         {{"/a", 10 * GB}, {"/ab", 9 * GB}},
         {{"/a", "a", 10 * GB, false}, {"/ab", "ab", 9 * GB, false}}},
        {"a dropped child still drops its own parent",
         base({{"/a", 0}, {"/a/b", 0}, {"/a/b/c", 0}}),
         {{"/a", 10 * GB}, {"/a/b", 9 * GB}, {"/a/b/c", 8 * GB}},
         {{"/a/b/c", "c", 8 * GB, false}}},
        {"everything lies inside the root folder",
         base({{"/", 0}, {"/x", 0}}),
         {{"/", 10}, {"/x", 7}},
         {{"/x", "x", 7, false}}},
        {"equal growth keeps report order",
         base({{"/h/b", 0}, {"/h/a", 0}, {"/h/c", 0}}),
         {{"/h/b", 5}, {"/h/a", 5}, {"/h/c", 6}},
         {{"/h/c", "c", 6, false}, {"/h/b", "b", 5, false}, {"/h/a", "a", 5, false}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Called without a reader of file times, so sizes alone decide. The comparison includes
        // the order: largest first, ties as in the report.
        EXPECT_EQ(row.baseline.growth(reportOf(row.current)), row.expected);
    }
}

TEST(StorageHistory, ASnapshotKeepsSizesOfCompleteUnsharedFindingsAndKnowsEveryPath) {
    // The path "/h/a" comes twice on purpose, with 10 and then 99 bytes, to pin down what a
    // duplicate does.
    const StorageSnapshot snapshot(
        reportOf({{"/h/a", 10}, {"/h/partial", 20, false}, {"/h/shared", 30, true, true}, {"/h/a", 99}}, 0));
    // The first size of a duplicate stays, so 99 does not replace 10; the incomplete and the
    // shared finding leave no size.
    EXPECT_EQ(snapshot.sizes, (std::map<std::string, std::int64_t>{{"/h/a", 10}}));
    // Known paths are not deduplicated, and they include those without a size, so that a later
    // full measurement of them does not look like a new location.
    EXPECT_EQ(snapshot.knownIDs, (std::vector<std::string>{"/h/a", "/h/partial", "/h/shared", "/h/a"}));
    EXPECT_FALSE(snapshot.freeBytes.has_value());
    EXPECT_EQ(snapshot.date, now);

    // Pins the exact text on disk: compact, members in this order, the date in whole seconds, and
    // no freeBytes member when there is no figure. Histories already stored rely on this form
    // being readable.
    EXPECT_EQ(StorageHistory::encode({snapshot}),
              R"({"snapshots":[{"measurementVersion":2,"date":819622800,"sizes":{"/h/a":10},)"
              R"("knownIDs":["/h/a","/h/partial","/h/shared","/h/a"]}]})");
}

// ---- the file ----

class HistoryFile : public ::testing::Test {
protected:
    test::TempDir folder;
    // Initialised from folder, which therefore has to be declared before it.
    std::string file = folder / "Tidvane/storage-snapshot.json";

    void write(const std::string& text) { folder.writeFile("Tidvane/storage-snapshot.json", text); }
    // An archive that does not decode fails the test at value() and is not taken for an empty
    // history.
    std::vector<StorageSnapshot> stored() { return StorageHistory::decode(readFile(file)).value(); }
};

TEST_F(HistoryFile, AMissingEmptyOrBrokenFileIsAnEmptyHistoryThatTheUpdateStartsAfresh) {
    for (const std::optional<std::string>& content :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("{não é JSON"), std::optional<std::string>(R"({"snapshots":"x"})")}) {
        SCOPED_TRACE(content.value_or("(no file)"));
        ::unlink(file.c_str());
        // The unlink above clears what the previous pass stored, so a nullopt row really starts
        // without a file.
        if (content) write(*content);
        const auto update = StorageHistory::update(reportOf({{"/h/a", 5}}, 3 * GB), file);
        EXPECT_FALSE(update.baselineDate.has_value());
        // Without a baseline there is nothing to compare with, so "/h/a" is not reported as new
        // either.
        EXPECT_TRUE(update.growth.empty());
        EXPECT_FALSE(update.freeBytesChange.has_value());
        // Starting afresh is no cause for a warning; that is kept for a history that could not be
        // saved.
        EXPECT_FALSE(update.warning.has_value());
        ASSERT_EQ(stored().size(), 1U);
        EXPECT_EQ(stored()[0].freeBytes, 3 * GB);
    }
}

TEST_F(HistoryFile, OneBareSnapshotServesAsTheHistoryAndIsRewrittenAsAnArchive) {
    // The snapshot stands at the top level, without the "snapshots" list around it, and has no
    // list of known paths.
    write(R"({"measurementVersion":2,"date":819500000,"sizes":{"/h/a":100},"freeBytes":5000000000})");
    const auto update = StorageHistory::update(reportOf({{"/h/a", 400}}, 4 * GB), file);
    EXPECT_EQ(update.baselineDate, platform::fromReferenceSeconds(819500000));
    EXPECT_EQ(update.growth, (std::vector<StorageGrowth>{{"/h/a", "a", 300, false}}));
    // 4 GB now less 5000000000 bytes then; the sign is negative when space was lost.
    EXPECT_EQ(update.freeBytesChange, -1 * GB);
    const auto archive = nlohmann::json::parse(readFile(file));
    // The old snapshot and the new one, oldest first, so index 0 below is the one read from the
    // bare form.
    ASSERT_EQ(archive.at("snapshots").size(), 2U);
    EXPECT_FALSE(archive.at("snapshots")[0].contains("knownIDs"));  // kept as it was read
}

TEST_F(HistoryFile, OnlyPlausibleVersionTwoSnapshotsSurviveAnUpdate) {
    // Oldest first by date, though not in file order; one from an older
    // measurement, two from a clock that was ahead, one that cannot be read.
    write(R"({"snapshots":[)"
          R"({"measurementVersion":2,"date":819500000,"sizes":{"/h/a":1},"knownIDs":["/h/a"]},)"
          R"({"measurementVersion":1,"date":819600000,"sizes":{"/h/a":2}},)"
          R"({"measurementVersion":2,"date":819400000,"sizes":{"/h/a":3},"knownIDs":["/h/a"]},)"
          R"({"measurementVersion":2,"date":819622800,"sizes":{"/h/a":4}},)"
          R"({"measurementVersion":2,"date":819700000,"sizes":{"/h/a":5}},)"
          R"({"measurementVersion":2,"date":819450000,"sizes":{"/h/a":"muito"}}]})");
    // The two expected survivors also pass pruning: 819500000 is about 34 hours old, in a
    // three-hour bucket, and 819400000 about 62, in a day bucket. The unreadable one would be
    // exactly 48 hours old; had it counted, it would have taken that day bucket from 819400000.
    const auto update = StorageHistory::update(reportOf({{"/h/a", 10}}), file);

    // 819500000 is 34 hours before the analysis: the newest old enough.
    EXPECT_EQ(update.baselineDate, platform::fromReferenceSeconds(819500000));
    // 10 bytes less the 1 that the chosen snapshot holds; the other sizes in the file would give
    // other differences.
    EXPECT_EQ(update.growth, (std::vector<StorageGrowth>{{"/h/a", "a", 9, false}}));
    std::vector<double> dates;
    for (const auto& snapshot : stored()) dates.push_back(platform::toReferenceSeconds(snapshot.date));
    // The analysis date appears once, although the file already held a snapshot with that date.
    EXPECT_EQ(dates, (std::vector<double>{819400000, 819500000, 819622800}));
}

TEST_F(HistoryFile, FreeSpaceChangeNeedsFreeBytesOnBothSides) {
    struct Case {
        const char* name;
        // Starts with a comma so that it can be spliced in after the sizes or left out without
        // breaking the JSON.
        const char* baselineFree;  // JSON member or ""
        std::int64_t reportFree;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"space lost", R"(,"freeBytes":9000000000)", 7 * GB, -2 * GB},
        {"space gained", R"(,"freeBytes":1000000000)", 7 * GB, 6 * GB},
        {"the report has none", R"(,"freeBytes":9000000000)", 0, std::nullopt},
        {"the baseline has none", "", 7 * GB, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The file is written anew for each row, so the snapshot stored by the previous row does
        // not become a baseline.
        write(std::string(R"({"snapshots":[{"measurementVersion":2,"date":819500000,"sizes":{})") +
              row.baselineFree + "}]}");
        EXPECT_EQ(StorageHistory::update(reportOf({}, row.reportFree), file).freeBytesChange, row.expected);
        // The last stored snapshot is the one this update added. It carries free bytes only when
        // the report had some, so an unknown figure is not later read as a full disk.
        EXPECT_EQ(stored().back().freeBytes.has_value(), row.reportFree > 0);
    }
}

TEST_F(HistoryFile, AHistoryThatCannotBeWrittenWarnsLeavesTheFileAndStillAnswers) {
    const std::string history =
        R"({"snapshots":[{"measurementVersion":2,"date":819500000,"sizes":{"/h/a":1},"knownIDs":["/h/a"],)"
        R"("freeBytes":9000000000}]})";
    write(history);
    // Many paths make the new file far larger than the old one.
    std::vector<Location> locations{{"/h/a", 5}};
    // Each path has at least ten characters, so the list of known paths alone passes 20'000 bytes,
    // well over the limit set below.
    for (int i = 0; i < 2'000; ++i) locations.push_back({"/h/pasta-" + std::to_string(i), 1});
    // Declared outside the block so that the answer outlives the size limit, which ends with it.
    StorageHistory::Update update;
    {
        test::FileSizeLimit limit(history.size() + 4'096);
        update = StorageHistory::update(reportOf(locations, 7 * GB), file);
    }
    EXPECT_EQ(update.warning, "Histórico não salvo; comparação pode ficar desatualizada.");
    EXPECT_EQ(update.baselineDate, platform::fromReferenceSeconds(819500000));
    // Guards the index below: an empty list would make reading its first element undefined.
    ASSERT_FALSE(update.growth.empty());
    // Comes first because it grew by 4 bytes while the new folders have 1 each.
    EXPECT_EQ(update.growth[0], (StorageGrowth{"/h/a", "a", 4, false}));
    EXPECT_EQ(update.freeBytesChange, -2 * GB);
    // The old history must be intact byte for byte; a write cut off at the limit may not leave a
    // shortened file in its place.
    EXPECT_EQ(readFile(file), history);

    // A folder that cannot be made: a file stands where it should be.
    folder.writeFile("blocked", "");
    EXPECT_EQ(
        StorageHistory::update(reportOf(locations), folder / "blocked/Tidvane/storage-snapshot.json").warning,
        "Histórico não salvo; comparação pode ficar desatualizada.");
}

// Growth is judged by the files' own times as well as by sizes: a location
// none of whose files was written since the baseline has not grown, whatever
// the sizes say (what our own cleanup took and a restore brought back, or a
// folder moved in whole). A time that cannot be read leaves the sizes to decide.
TEST(StorageHistory, OnlyALocationWithFilesWrittenSinceTheBaselineHasGrown) {
    const StorageSnapshot baseline = snapshotAt(now - hours(30), {{"/h/a", 100}, {"/h/b", 100}}, {{"/h/a", "/h/b"}});
    const StorageReport report = reportOf({{"/h/a", 150}, {"/h/b", 150}, {"/h/new", 70}, {"/h/back", 90}});
    std::vector<std::pair<std::string, platform::Date>> asked;
    // Three answers are possible: written since, not written since, and unknown. The paths cover a
    // known and an unknown location for each of the first two.
    const auto written = [&](const std::string& path, platform::Date since) -> std::optional<bool> {
        asked.emplace_back(path, since);
        if (path == "/h/a" || path == "/h/new") return true;
        if (path == "/h/b" || path == "/h/back") return false;
        return std::nullopt;
    };
    // By size alone "/h/b" would show 50 bytes and "/h/back" would be new with 90; the answer
    // false removes both.
    EXPECT_EQ(baseline.growth(report, written),
              (std::vector<StorageGrowth>{{"/h/new", "new", 70, true}, {"/h/a", "a", 50, false}}));
    // The question must be asked with the baseline's date, not the report's, or writes between the
    // two analyses would be missed.
    for (const auto& [path, since] : asked) EXPECT_EQ(since, now - hours(30)) << path;

    const auto unknown = [](const std::string&, platform::Date) -> std::optional<bool> { return std::nullopt; };
    // Unknown times must give the same result as no reader of times at all.
    EXPECT_EQ(baseline.growth(report, unknown), baseline.growth(report));
}

// Over the file and the disk: an analysis before a cleanup, one after it
// (the folder gone) and one after its restore (the folder back, its files as
// they were) show no growth; a folder with a file written since does.
TEST_F(HistoryFile, AFolderThatACleanupTookAndARestoreBroughtBackHasNotGrown) {
    // Sets access and modification time of the path itself, without following a link. The lambda
    // returns nothing because ASSERT_EQ needs a void function, and a failure leaves only the
    // lambda.
    const auto writtenAt = [](const std::string& path, platform::Date when) {
        const std::int64_t ns = platform::toUnixNanoseconds(when);
        // A timespec wants whole seconds and the nanoseconds left over, hence the quotient and the
        // remainder.
        const timespec stamp{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    // Both old files are dated before the first analysis, 30 hours back, so they count as
    // unwritten since either snapshot.
    writtenAt(folder.writeFile("home/cache/restored/blob.bin", std::string(8192, 'r')), now - hours(48));
    writtenAt(folder.writeFile("home/cache/growing/old.bin", std::string(8192, 'g')), now - hours(48));
    const std::string restored = folder / "home/cache/restored";
    const std::string growing = folder / "home/cache/growing";

    (void)StorageHistory::update(reportOf({{restored, 8192}, {growing, 8192}}, 0, now - hours(30)), file);
    (void)StorageHistory::update(reportOf({{growing, 8192}}, 0, now - hours(25)), file);
    // The restore puts the folder back under its name: the folder above it
    // gets a new time, the files in it keep theirs.
    writtenAt(folder / "home/cache", now - hours(1));
    // Two hours ago is after the baseline of 25 hours ago, so this file makes the folder count as
    // grown.
    writtenAt(folder.writeFile("home/cache/growing/new.bin", std::string(8192, 'n')), now - hours(2));

    const auto update = StorageHistory::update(reportOf({{restored, 8192}, {growing, 16384}}, 0, now), file);
    EXPECT_EQ(update.baselineDate, now - hours(25));
    // The baseline does not know the restored folder, so by size it would be new with 8192 bytes;
    // its only file is 48 hours old, which rules it out. The growing one shows 16384 less 8192.
    EXPECT_EQ(update.growth, (std::vector<StorageGrowth>{{growing, "growing", 8192, false}}));
}

// The reader could not run: the report knows its locations but measured
// none of them. Neither that analysis nor one that stopped early becomes the
// baseline, so the next complete analysis shows no growth it did not see.
TEST(StorageHistoryOverTheScanner, AReadThatStoppedShortIsNeverABaseline) {
    test::ServiceFixture fixture;
    StorageReport next;
    // The engine holds next by reference and returns what it contains at the time of a run, so
    // next is declared first and outlives it.
    test::FakeEngine engine([&next](const StorageAnalysisRun&) { return next; });
    fixture.context.analysisEngine = engine.engine();
    // Made after the fake engine is placed in the context, so that the service works with it.
    auto service = fixture.makeService();
    // Stamps the report with the fixture's clock and sets it as the engine's answer before the run
    // starts, then waits for the analysis to end. Moving the clock between calls is what gives the
    // snapshots their ages.
    const auto analyse = [&](StorageReport report) {
        report.scannedAt = fixture.now;
        next = std::move(report);
        QCoro::waitFor(service->analyzeStorage(false));
    };

    StorageReport unread = reportOf({{"/h/.android/avd", 0, false}, {"/h/.gradle/caches", 0, false}}, 9 * GB);
    unread.issues = {"Auxiliar de leitura ausente. Reinstale o aplicativo completo."};
    analyse(unread);
    // Twenty-one hours is past the twenty a baseline needs, so age is not what keeps the earlier
    // analyses out.
    fixture.now += hours(21);
    // The avd folder is absent here. Were this analysis the baseline, the next one would report
    // that folder as new with 16'800'000 bytes.
    StorageReport paused = reportOf({{"/h/.gradle/caches", 4 * GB}}, 9 * GB);
    paused.issues = {"Leitura parcial: há locais pendentes em /h/.android/avd. Continue a análise para retomar."};
    analyse(paused);
    fixture.now += hours(21);
    analyse(reportOf({{"/h/.android/avd", 16'800'000}, {"/h/.gradle/caches", 4 * GB}}, 9 * GB));
    // At this point the two earlier analyses are 42 and 21 hours old, and still neither is offered
    // as the previous one.
    EXPECT_FALSE(service->previousScanDate().has_value());
    EXPECT_TRUE(service->storageGrowth().empty());

    // The complete one is a baseline: growth after it is real.
    fixture.now += hours(21);
    analyse(reportOf({{"/h/.android/avd", 216'800'000}, {"/h/.gradle/caches", 4 * GB}}, 9 * GB));
    EXPECT_EQ(service->previousScanDate(), fixture.now - hours(21));
    // 216'800'000 less 16'800'000 bytes; the caches folder kept its size and is not listed.
    EXPECT_EQ(service->storageGrowth(), (std::vector<StorageGrowth>{{"/h/.android/avd", "avd", 200'000'000, false}}));
}

// Only the reader's own failures and a read left with pending locations
// stop short; a location without a result or an unreadable folder leaves
// the rest of the read whole.
TEST(UnfinishedRead, OnlyAReadThatStoppedShortCounts) {
    // The opening "Leitura parcial:" does not decide by itself, since a location without a result
    // begins the same way; the text about pending locations does. Where both occur, the first
    // issue is passed over and the second is returned word for word.
    const struct {
        std::vector<std::string> issues;
        std::optional<std::string> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{"Leitura parcial: /h/Library", "Listagem parcial ou sem acesso: /h/x"}, std::nullopt},
        {{"Tamanho parcial (leitura seletiva): /h/y"}, std::nullopt},
        {{"Leitura parcial: /h/Library",
          "Leitura parcial: há locais pendentes em /h/a b. Continue a análise para retomar."},
         "Leitura parcial: há locais pendentes em /h/a b. Continue a análise para retomar."},
        {{"O auxiliar não concluiu a leitura: sinal 9"}, "O auxiliar não concluiu a leitura: sinal 9"},
        {{"Não foi possível iniciar a leitura: sem memória"}, "Não foi possível iniciar a leitura: sem memória"},
        {{"Auxiliar de leitura ausente. Reinstale o aplicativo completo."},
         "Auxiliar de leitura ausente. Reinstale o aplicativo completo."},
    };
    for (const auto& c : cases) {
        StorageReport report;
        report.issues = c.issues;
        EXPECT_EQ(unfinishedReadIssue(report), c.expected) << testing::PrintToString(c.issues);
    }
}

}  // namespace
}  // namespace tidvane
