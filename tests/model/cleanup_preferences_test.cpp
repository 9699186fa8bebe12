/*
 * Checks how CleanupPreferences reads, corrects and writes the idle days and the excluded folders
 * in the process-wide default store. The fixture installs an in-memory store and keeps a pointer
 * to it, so a test can plant raw values or inspect what was written without going through the
 * class under test. Values are cached after the first access. A raw value must therefore be
 * planted before the first read, or another store installed, for it to be seen.
 */
#include "model/cleanup_preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/user_defaults.h"

namespace tidvane {
namespace {

using PathList = std::vector<std::string>;

class CleanupPreferencesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the member store is new and empty
    // every time it is installed here.
    void SetUp() override { platform::UserDefaults::setStandard(store); }

    const std::string idleKey{CleanupPreferences::idleDaysKey};
    const std::string excludedKey{CleanupPreferences::excludedPathsKey};
    std::shared_ptr<platform::InMemoryUserDefaults> store =
        std::make_shared<platform::InMemoryUserDefaults>();
};

// With an empty store the defaults apply: 30 days and no excluded folder, so not even the root
// counts as excluded.
TEST_F(CleanupPreferencesTest, NothingStored) {
    EXPECT_EQ(CleanupPreferences::idleDays(), 30);
    EXPECT_TRUE(CleanupPreferences::excludedPaths().empty());
    EXPECT_FALSE(CleanupPreferences::isExcluded("/"));
    EXPECT_FALSE(CleanupPreferences::isExcluded("/home/a"));
    EXPECT_FALSE(store->value(idleKey)) << "reading writes nothing back";
}

TEST_F(CleanupPreferencesTest, StoredIdleDaysOutsideTheOptionsReadAs30) {
    const std::vector<std::pair<std::int64_t, int>> cases{{45, 30}, {14, 14}, {90, 90}, {0, 30}, {-7, 30}};
    for (const auto& [stored, read] : cases) {
        // Each case needs its own store: in a shared one, the first value read would be cached and
        // returned for the later cases too.
        const auto caseStore = std::make_shared<platform::InMemoryUserDefaults>();
        caseStore->set(idleKey, stored);
        platform::UserDefaults::setStandard(caseStore);
        EXPECT_EQ(CleanupPreferences::idleDays(), read) << stored;
        // A stored 45 reads as 30 but stays 45 in the store.
        EXPECT_EQ(caseStore->integerValue(idleKey), stored) << "the store is corrected only on the next write";
    }
}

// Here the value is corrected on the way in, so 45 and 0 are stored as 30. One store serves all
// cases, because the setter also replaces the cached value.
TEST_F(CleanupPreferencesTest, WritingIdleDaysKeepsOnlyTheOptions) {
    const std::vector<std::pair<int, std::int64_t>> cases{{45, 30}, {14, 14}, {7, 7}, {60, 60}, {0, 30}};
    for (const auto& [written, stored] : cases) {
        CleanupPreferences::setIdleDays(written);
        EXPECT_EQ(store->integerValue(idleKey), stored) << written;
        EXPECT_EQ(CleanupPreferences::idleDays(), stored) << written;
    }
}

// Paths are standardized, then relative ones and the root are dropped, then those equal to or
// inside another, and the rest is sorted. So "/x/../y//z" becomes "/y/z", which also takes in
// "/y/z/w" and the second "/y/z". "/Users/a/Proj" does not swallow "/Users/a/Projects", since only
// whole components count.
TEST_F(CleanupPreferencesTest, WritingExcludedPathsNormalizesThem) {
    struct Case {
        PathList written;
        PathList stored;
    };
    const std::vector<Case> cases{
        {{"/Users/a/Projects/", "/Users/a/Projects/x", "relative", "/", "/Users/a/./Downloads"},
         {"/Users/a/Downloads", "/Users/a/Projects"}},
        {{"/b/c", "/a", "/b"}, {"/a", "/b"}},
        {{"/Users/a/Proj", "/Users/a/Projects"}, {"/Users/a/Proj", "/Users/a/Projects"}},
        {{"/x/../y//z", "/y/z/w", "/y/z"}, {"/y/z"}},
        {{"", "/", "//"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        CleanupPreferences::setExcludedPaths(c.written);
        EXPECT_EQ(store->stringArray(excludedKey), c.stored);
        EXPECT_EQ(CleanupPreferences::excludedPaths(), c.stored);
    }
}

// The asked path is standardized before it is compared: "/Users/a/Other/../ProjectsX" is
// "/Users/a/ProjectsX", which merely shares a prefix with the excluded folder. A relative path
// matches nothing.
TEST_F(CleanupPreferencesTest, ExcludedFoldersCoverThemselvesAndWhatIsInside) {
    CleanupPreferences::setExcludedPaths({"/Users/a/Projects"});
    const std::vector<std::pair<std::string, bool>> cases{
        {"/Users/a/Projects", true},
        {"/Users/a/Projects/", true},
        {"/Users/a/Projects/app/node_modules", true},
        {"/Users/a/Projects/../Projects/app", true},
        {"/Users/a/ProjectsOld", false},
        {"/Users/a", false},
        {"/Users/a/Other/../ProjectsX", false},
        {"Users/a/Projects", false},
    };
    for (const auto& [path, excluded] : cases)
        EXPECT_EQ(CleanupPreferences::isExcluded(path), excluded) << path;
}

TEST_F(CleanupPreferencesTest, EntriesWrittenElsewhereAreStandardizedWhenRead) {
    // Written straight to the store, past the setter. Reading standardizes the entries and drops
    // the relative one but keeps the stored order, so "/x" stays ahead of "/a/b". "/c/../d"
    // excludes "/d" and leaves "/c" alone.
    store->set(excludedKey, PathList{"/x/", "relative", "/a/./b", "/c/../d"});
    EXPECT_EQ(CleanupPreferences::excludedPaths(), (PathList{"/x", "/a/b", "/d"}));
    const std::vector<std::pair<std::string, bool>> cases{
        {"/x", true}, {"/x/", true}, {"/x/y", true}, {"/xy", false}, {"/a/b/c", true}, {"/c", false},
    };
    for (const auto& [path, excluded] : cases)
        EXPECT_EQ(CleanupPreferences::isExcluded(path), excluded) << path;
}

TEST_F(CleanupPreferencesTest, StoredRootCoversEverything) {
    // The setter would drop the root, so only a direct write can put it there. Once stored, it is
    // honoured and excludes every absolute path.
    store->set(excludedKey, PathList{"/"});
    EXPECT_TRUE(CleanupPreferences::isExcluded("/home/a"));
    EXPECT_TRUE(CleanupPreferences::isExcluded("/"));
}

TEST_F(CleanupPreferencesTest, AnythingButAStringArrayReadsAsEmpty) {
    const std::vector<platform::UserDefaults::Value> values{
        platform::UserDefaults::Value{std::int64_t{3}},
        platform::UserDefaults::Value{std::string("/x")},
        platform::UserDefaults::Value{true},
    };
    for (const auto& value : values) {
        // A new store per value, as the empty list read for the first one would otherwise be
        // cached for the rest.
        const auto caseStore = std::make_shared<platform::InMemoryUserDefaults>();
        caseStore->set(excludedKey, value);
        platform::UserDefaults::setStandard(caseStore);
        EXPECT_TRUE(CleanupPreferences::excludedPaths().empty());
        EXPECT_FALSE(CleanupPreferences::isExcluded("/x"));
    }
}

TEST_F(CleanupPreferencesTest, CachesAfterTheFirstAccess) {
    store->set(idleKey, std::int64_t{14});
    store->set(excludedKey, PathList{"/a"});
    EXPECT_EQ(CleanupPreferences::idleDays(), 14);
    EXPECT_EQ(CleanupPreferences::excludedPaths(), PathList{"/a"});

    // These writes bypass CleanupPreferences, so the values read above stay in force.
    store->set(idleKey, std::int64_t{60});
    store->set(excludedKey, PathList{"/b"});
    EXPECT_EQ(CleanupPreferences::idleDays(), 14);
    EXPECT_EQ(CleanupPreferences::excludedPaths(), PathList{"/a"});
    EXPECT_FALSE(CleanupPreferences::isExcluded("/b"));

    // The setter does replace the cached folders, and the "/a" from before is gone.
    CleanupPreferences::setExcludedPaths({"/c"});
    EXPECT_TRUE(CleanupPreferences::isExcluded("/c/d"));
    EXPECT_FALSE(CleanupPreferences::isExcluded("/a"));

    const auto replacement = std::make_shared<platform::InMemoryUserDefaults>();
    replacement->set(idleKey, std::int64_t{60});
    replacement->set(excludedKey, PathList{"/b"});
    platform::UserDefaults::setStandard(replacement);
    EXPECT_EQ(CleanupPreferences::idleDays(), 60) << "another store is read afresh";
    EXPECT_TRUE(CleanupPreferences::isExcluded("/b"));
    EXPECT_FALSE(CleanupPreferences::isExcluded("/c/d"));
}

}  // namespace
}  // namespace tidvane
