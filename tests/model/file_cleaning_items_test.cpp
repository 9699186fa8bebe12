/*
 * Checks the rules that the file cleaning rows apply to themselves: which junk rows can be cleaned
 * and start selected, how a path's extension picks its category, how ages become whole days, and
 * how much space a group of duplicates can give back. Most tests walk a table of inputs and
 * expected results. The day counts depend on the local calendar, so those tests hold a
 * ScopedTimeZone while they compute. The expected texts are the Portuguese ones shown to the user,
 * and they have to match exactly.
 */
#include "model/file_cleaning_items.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

TEST(JunkItem, ConstructionAppliesTheRowRules) {
    // The constructor may overrule what it is given: an open app turns canClean off, and a row
    // that cannot be cleaned drops even an explicit selection. A missing note becomes "App aberto"
    // for an open app, or else "Revisar" for a dotCache row, while a given note is kept.
    struct Case {
        std::string name;
        JunkCategory category;
        bool isRunningApp;
        bool canClean;
        std::optional<std::string> note;
        // nullopt leaves the choice to the category's default, which is selected for userCaches
        // and unselected for dotCache and browserClones.
        std::optional<bool> isSelected;
        bool expectedCanClean;
        std::optional<std::string> expectedNote;
        bool expectedSelected;
    };
    const std::vector<Case> cases{
        {"an open app is never cleanable nor selected", JunkCategory::userCaches, true, true, std::nullopt,
         true, false, "App aberto", false},
        {"an open app keeps a given note", JunkCategory::userCaches, true, true, "Em uso: x", std::nullopt,
         false, "Em uso: x", false},
        {"a dotCache row asks for review", JunkCategory::dotCache, false, true, std::nullopt, std::nullopt,
         true, "Revisar", false},
        {"a dotCache row keeps a given note", JunkCategory::dotCache, false, true, "nota", std::nullopt, true,
         "nota", false},
        {"an open dotCache app says so first", JunkCategory::dotCache, true, true, std::nullopt, std::nullopt,
         false, "App aberto", false},
        {"user caches start selected", JunkCategory::userCaches, false, true, std::nullopt, std::nullopt,
         true, std::nullopt, true},
        {"browser clones start unselected", JunkCategory::browserClones, false, true, std::nullopt,
         std::nullopt, true, std::nullopt, false},
        {"a given selection wins over the default", JunkCategory::browserClones, false, true, std::nullopt,
         true, true, std::nullopt, true},
        {"a given unselection wins over the default", JunkCategory::userCaches, false, true, std::nullopt,
         false, true, std::nullopt, false},
        {"what cannot be cleaned is never selected", JunkCategory::userCaches, false, false, std::nullopt,
         true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // c.isSelected and c.canClean are the requested values; the checks below compare the item
        // with the expected ones, which differ wherever a rule steps in.
        JunkItem item(platform::Uuid(), "/home/a/.cache/x", "x", c.category, 10, c.isRunningApp, c.note,
                      c.isSelected, c.canClean, false, FileIdentity{1, 2});
        EXPECT_EQ(item.canClean, c.expectedCanClean) << c.name;
        EXPECT_EQ(item.note, c.expectedNote) << c.name;
        EXPECT_EQ(item.isSelected, c.expectedSelected) << c.name;
        EXPECT_EQ(item.isRunningApp, c.isRunningApp) << c.name;
    }
}

TEST(LargeFileCategory, CategorizesByTheLastExtensionOnly) {
    // Matching ignores case and looks at the text after the last dot: "archive.tar.gz" is judged
    // by "gz" and "movie.mp4.part" by "part", which is no known type. A trailing dot leaves an
    // empty extension and gives other, and a trailing slash does not hide the extension of
    // "dir.zip/".
    const std::vector<std::pair<std::string, LargeFileCategory>> cases{
        {"/m/Movie.MOV", LargeFileCategory::video},
        {"/m/clip.webm", LargeFileCategory::video},
        {"/m/README", LargeFileCategory::other},
        {"/m/backup.SparseImage", LargeFileCategory::diskImage},
        {"/m/Install.pkg", LargeFileCategory::diskImage},
        {"/m/archive.tar.gz", LargeFileCategory::archive},
        {"/m/movie.mp4.part", LargeFileCategory::other},
        {"/m/song.FLAC", LargeFileCategory::audio},
        {"/m/photo.heic", LargeFileCategory::image},
        {"/m/shot.raw", LargeFileCategory::image},
        {"/m/book.epub", LargeFileCategory::document},
        {"/m/trailing.", LargeFileCategory::other},
        {"/m/dir.zip/", LargeFileCategory::archive},
    };
    for (const auto& [path, category] : cases) {
        EXPECT_EQ(categorizeLargeFile(path), category) << path;
        // The value all is listed among the categories, but no path in this table may be filed
        // under it.
        EXPECT_NE(categorizeLargeFile(path), LargeFileCategory::all) << path;
    }
}

TEST(LargeFileCategory, RawValuesAreTheShownTitles) {
    ASSERT_EQ(allLargeFileCategories().size(), 8u);
    EXPECT_EQ(allLargeFileCategories().front(), LargeFileCategory::all);
    for (LargeFileCategory category : allLargeFileCategories()) {
        // The raw value doubles as the shown title, so a changed wording must still parse back to
        // the same category.
        EXPECT_EQ(largeFileCategoryFromRawValue(rawValue(category)), category) << rawValue(category);
        EXPECT_FALSE(symbol(category).empty());
    }
    EXPECT_EQ(rawValue(LargeFileCategory::audio), "Áudio");
    EXPECT_EQ(largeFileCategoryFromRawValue("Vídeos"), LargeFileCategory::video);
    EXPECT_EQ(largeFileCategoryFromRawValue("vídeos"), std::nullopt);
}

TEST(FileAgeFilter, ParsesOnlyItsOwnTexts) {
    EXPECT_EQ(fileAgeFilterFromRawValue("90 dias"), FileAgeFilter::threeMonths);
    // The enumerator is called threeMonths, yet its text counts days, so "3 meses" does not parse.
    EXPECT_EQ(fileAgeFilterFromRawValue("3 meses"), std::nullopt);
    EXPECT_EQ(fileAgeFilterFromRawValue("Tanto faz"), FileAgeFilter::any);
    const std::vector<int> days{0, 90, 180, 365};
    // Stops the test on a size mismatch, because the loop below indexes the list of filters by the
    // positions of days.
    ASSERT_EQ(allFileAgeFilters().size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i) EXPECT_EQ(minimumDays(allFileAgeFilters()[i]), days[i]);
}

// The local calendar decides what a day is, so each case fixes the zone.
class ScopedTimeZone {
public:
    // tzset() makes the C library read TZ again; without it the local time functions could go on
    // using the previous zone.
    explicit ScopedTimeZone(const std::string& zone) : env_(std::make_unique<test::ScopedEnv>("TZ", zone)) {
        tzset();
    }
    ~ScopedTimeZone() {
        // The variable has to be restored before tzset() runs. Members are destroyed after the
        // destructor's body, so leaving this to env_ itself would make tzset() read the test's
        // zone again.
        env_.reset();
        tzset();
    }

private:
    std::unique_ptr<test::ScopedEnv> env_;
};

TEST(LargeFileItem, DaysSinceAccessCountsWholeDays) {
    ScopedTimeZone zone("UTC");
    const platform::Date now = platform::fromUnixSeconds(1'700'000'000);
    // Days are elapsed spans of 24 hours here, not changes of date: one second short of 24h is
    // still 0, and 3 days and 1 hour give 3. The negative age is an access one day ahead of now,
    // which counts as 0.
    const std::vector<std::pair<std::chrono::seconds, std::int64_t>> cases{
        {1min, 0}, {-24h, 0}, {24h - 1s, 0}, {24h, 1}, {3 * 24h + 1h, 3}, {365 * 24h, 365},
    };
    for (const auto& [age, days] : cases) {
        LargeFileItem item{.lastAccessed = now - age};
        EXPECT_EQ(item.daysSinceAccess(now), days) << age.count();
    }
}

// The age filter needs the signed count that daysSinceAccess clamps: a date
// ahead of now counts backwards, so it never reaches a minimum of days.
TEST(LargeFileItem, WholeDaysBetweenCountsBackwardsForADateAhead) {
    ScopedTimeZone zone("UTC");
    const platform::Date now = platform::fromUnixSeconds(1'700'000'000);
    // The count is cut towards zero on both sides: one second short of 90 days gives 89, one
    // second short of a day ahead gives 0 and not -1, and 3 days and 1 hour ahead give -3.
    const std::vector<std::pair<std::chrono::seconds, std::int64_t>> cases{
        {90 * 24h, 90}, {90 * 24h - 1s, 89}, {0s, 0}, {-(24h - 1s), 0}, {-24h, -1}, {-(3 * 24h + 1h), -3},
    };
    const auto to = localCalendarMoment(now);
    ASSERT_TRUE(to);
    for (const auto& [age, days] : cases) {
        const auto from = localCalendarMoment(now - age);
        ASSERT_TRUE(from);
        EXPECT_EQ(wholeDaysBetween(*from, *to), days) << age.count();
    }
}

TEST(LargeFileItem, ADayShortenedByDaylightSavingStillCounts) {
    if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no time zone data";
    ScopedTimeZone zone("Europe/Berlin");
    // 2024-03-30 12:00 CET to 2024-03-31 12:00 CEST: 23 hours, one calendar day.
    LargeFileItem item{.lastAccessed = platform::fromUnixSeconds(1'711'796'400)};
    EXPECT_EQ(item.daysSinceAccess(platform::fromUnixSeconds(1'711'879'200)), 1);
}

TEST(DuplicateGroup, ReclaimableBytes) {
    auto copy = [](bool selected) { return DuplicateFileEntry{.isSelectedForRemoval = selected}; };
    struct Case {
        std::vector<DuplicateFileEntry> files;
        std::int64_t selected;
        std::int64_t maximum;
    };
    // Each file has 1000 bytes. The maximum leaves one copy in place, so three files give 2000,
    // and an empty group gives 0 rather than a negative size. The selected sum has no such cap:
    // three selected copies count 3000.
    const std::vector<Case> cases{
        {{copy(true), copy(false), copy(false)}, 1000, 2000},
        {{copy(true), copy(true), copy(true)}, 3000, 2000},
        {{copy(false)}, 0, 0},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        DuplicateGroup group{.eachFileSizeBytes = 1000, .files = c.files};
        EXPECT_EQ(group.selectedReclaimableBytes(), c.selected) << c.files.size();
        EXPECT_EQ(group.maxReclaimableBytes(), c.maximum) << c.files.size();
    }
}

TEST(DiskNode, EqualityComparesTheWholeTree) {
    // The ids are made once and shared by every tree, since a newly made Uuid differs from the
    // last and would make two otherwise equal trees compare as different.
    const platform::Uuid rootId;
    const platform::Uuid childId;
    const platform::Uuid grandchildId;
    auto tree = [&](std::vector<std::string> grandchildIssues) {
        DiskNode grandchild{
            .id = grandchildId, .url = "/a/b/c", .name = "c", .issues = std::move(grandchildIssues)};
        DiskNode child{.id = childId, .url = "/a/b", .name = "b", .children = {grandchild}};
        return DiskNode{.id = rootId, .url = "/a", .name = "a", .children = {child}};
    };
    EXPECT_EQ(tree({"Sem acesso: /a/b/c"}), tree({"Sem acesso: /a/b/c"}));
    // The two trees differ only in the issues of the grandchild, two levels below the root, so a
    // comparison that stopped at the direct children's own fields would miss it.
    EXPECT_NE(tree({"Sem acesso: /a/b/c"}), tree({}));

    DiskNode renamed = tree({});
    renamed.id = platform::Uuid();
    EXPECT_NE(renamed, tree({}));
}

}  // namespace
}  // namespace tidvane
