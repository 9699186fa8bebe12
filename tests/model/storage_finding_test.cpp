/*
 * Checks the values that describe something found on disk and how it may be removed. Titles and
 * raw values are parsed back into their cases, a fresh StorageFinding is checked for its defaults,
 * and FileIdentity::read() is compared with what lstat() reports. The identity tests work on real
 * files in a test::TempDir and show when two paths count as the same object: hard links do, a link
 * and its target don't.
 */
#include "model/storage_finding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane {
namespace {

TEST(StorageDisposition, EveryTitleParsesBackToItsCase) {
    for (StorageDisposition disposition : allStorageDispositions()) {
        // The round trip also proves the titles distinct, since two cases with one title couldn't
        // both parse back to themselves.
        EXPECT_EQ(storageDispositionFromTitle(title(disposition)), disposition) << title(disposition);
    }
}

TEST(StorageDisposition, ParsingIsExact) {
    EXPECT_EQ(storageDispositionFromTitle("Revisar"), StorageDisposition::review);
    EXPECT_EQ(storageDispositionFromTitle("revisar"), std::nullopt);
    EXPECT_EQ(storageDispositionFromTitle("Revisar "), std::nullopt);
    EXPECT_EQ(storageDispositionFromTitle(""), std::nullopt);
}

TEST(StorageDisposition, OnlyCandidatesAndReviewsMayBeSelected) {
    const std::vector<std::pair<StorageDisposition, bool>> cases{
        {StorageDisposition::candidate, true},   {StorageDisposition::review, true},
        {StorageDisposition::inUse, false},      {StorageDisposition::protected_, false},
        {StorageDisposition::unverified, false},
    };
    // A new disposition fails here until it has a row saying whether it may be selected.
    ASSERT_EQ(cases.size(), allStorageDispositions().size());
    for (const auto& [disposition, selectable] : cases) {
        EXPECT_EQ(allowsSelection(disposition), selectable) << title(disposition);
    }
}

TEST(RemovalMode, ParsesItsTextValueAndKeepsItsOrder) {
    ASSERT_EQ(allRemovalModes().size(), 2u);
    EXPECT_EQ(allRemovalModes()[0], RemovalMode::trash);
    EXPECT_EQ(removalModeFromRawValue("trash"), RemovalMode::trash);
    EXPECT_EQ(removalModeFromRawValue("permanent"), RemovalMode::permanent);
    EXPECT_EQ(removalModeFromRawValue("Mover para a Lixeira"), std::nullopt);
    EXPECT_EQ(title(RemovalMode::permanent), "Apagar permanentemente");
}

TEST(JunkCategory, TitlesAreDistinctAndParseBack) {
    std::unordered_set<std::string_view> titles;
    for (JunkCategory category : allJunkCategories()) {
        // insert() gives false in second when the title is already there, so the message names the
        // repeated one.
        EXPECT_TRUE(titles.insert(title(category)).second) << title(category);
        EXPECT_EQ(junkCategoryFromTitle(title(category)), category);
        EXPECT_FALSE(symbol(category).empty());
        EXPECT_FALSE(description(category).empty());
    }
    EXPECT_EQ(titles.size(), 11u);
    EXPECT_EQ(allJunkCategories().front(), JunkCategory::userCaches);
    EXPECT_EQ(allJunkCategories().back(), JunkCategory::projectArtifacts);
}

TEST(JunkCategory, CategoriesThatNeedReviewStartUnticked) {
    std::vector<JunkCategory> unticked;
    for (JunkCategory category : allJunkCategories()) {
        if (!selectedByDefault(category)) unticked.push_back(category);
    }
    // The vectors are compared element by element, so the expected list has to follow the order of
    // allJunkCategories().
    EXPECT_EQ(unticked,
              (std::vector{JunkCategory::dotCache, JunkCategory::browserClones, JunkCategory::installers,
                           JunkCategory::aiTools, JunkCategory::projectArtifacts}));
}

TEST(RemovalMethod, SimulatorsAreEqualOnlyWithTheSameUdid) {
    EXPECT_EQ(RemovalMethod::simulator("A1"), RemovalMethod::simulator("A1"));
    EXPECT_NE(RemovalMethod::simulator("A1"), RemovalMethod::simulator("B2"));
    // An empty udid still makes a simulator removal: the kind of removal counts as well as the
    // udid.
    EXPECT_NE(RemovalMethod::simulator(""), RemovalMethod::file());
    EXPECT_NE(RemovalMethod::file(), RemovalMethod::androidAVD());
    EXPECT_EQ(RemovalMethod::androidAVD(), RemovalMethod::androidAVD());
}

TEST(StorageFinding, IdIsThePathAsStoredWithoutStandardizing) {
    StorageFinding plain{.url = "/Users/a/Library/Caches/x"};
    StorageFinding dotted{.url = "/Users/a/Library/../Library/Caches/x"};
    EXPECT_EQ(plain.id(), "/Users/a/Library/Caches/x");
    EXPECT_NE(plain.id(), dotted.id());
}

TEST(StorageFinding, StartsUnselectableAndRemovedAsFiles) {
    StorageFinding finding;
    EXPECT_FALSE(allowsSelection(finding.disposition));
    EXPECT_EQ(finding.removal, RemovalMethod::file());
}

class FileIdentityTest : public ::testing::Test {
protected:
    // Gives an independent reading to compare with, of a link itself and not its target. EXPECT is
    // used because ASSERT needs a function that returns void. The cast is spelled out since braces
    // refuse a narrowing conversion, which this would be where st_dev is unsigned, as on Linux.
    static platform::DeviceInode lstatIdentity(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return {static_cast<std::int64_t>(status.st_dev), status.st_ino};
    }

    // GoogleTest builds the fixture anew for each test, so each starts with its own folder.
    test::TempDir dir;
};

TEST_F(FileIdentityTest, MissingPathHasNoIdentity) {
    EXPECT_EQ(FileIdentity::read(dir / "missing"), std::nullopt);
    EXPECT_EQ(FileIdentity::read(dir / "missing/child"), std::nullopt);
    EXPECT_EQ(FileIdentity::read(""), std::nullopt);
}

TEST_F(FileIdentityTest, ReadsTheObjectItself) {
    std::string file = dir.writeFile("file", "content");
    auto identity = FileIdentity::read(file);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->deviceInode(), lstatIdentity(file));
}

TEST_F(FileIdentityTest, IdentifiesALinkNotItsTarget) {
    std::string target = dir.writeFile("target");
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);

    auto link = FileIdentity::read(dir / "link");
    auto dangling = FileIdentity::read(dir / "dangling");
    ASSERT_TRUE(link);
    ASSERT_TRUE(dangling);
    EXPECT_NE(*link, *FileIdentity::read(target));
    EXPECT_EQ(dangling->deviceInode(), lstatIdentity(dir / "dangling"));
}

TEST_F(FileIdentityTest, NoticesAReplacedFile) {
    std::string file = dir.writeFile("file", "old");
    auto before = FileIdentity::read(file);
    // The replacement is made while the old file still exists, so the two can't have the same
    // inode number; deleting the old one first could let the number be reused. Equal contents
    // leave the identity to tell them apart.
    std::string replacement = dir.writeFile("replacement", "old");
    ASSERT_EQ(::rename(replacement.c_str(), file.c_str()), 0);
    EXPECT_NE(FileIdentity::read(file), before);
}

TEST_F(FileIdentityTest, HardLinksShareAnIdentity) {
    std::string file = dir.writeFile("file");
    ASSERT_EQ(::link(file.c_str(), (dir / "hard").c_str()), 0);
    EXPECT_EQ(FileIdentity::read(file), FileIdentity::read(dir / "hard"));
}

TEST_F(FileIdentityTest, UnsearchableParentHasNoIdentity) {
    // Root passes the permission check on folders, so the read would succeed and prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    std::string locked = dir.makeDir("locked");
    dir.writeFile("locked/file");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // EXPECT lets the test go on after a failure, so the folder still gets its permissions back
    // below.
    EXPECT_EQ(FileIdentity::read(locked + "/file"), std::nullopt);
    ::chmod(locked.c_str(), 0700);
}

TEST(FileIdentity, SameInodeOnAnotherDeviceIsAnotherObject) {
    FileIdentity a{.device = 1, .inode = 42};
    FileIdentity b{.device = 2, .inode = 42};
    FileIdentity wide{.device = std::int64_t{1} << 40, .inode = 42};
    EXPECT_NE(a, b);
    EXPECT_NE(a, wide);  // 64-bit devices are not cut to 32 bits
    // The fourth entry equals a and is dropped, which leaves 3. That needs equal identities to
    // have equal hashes.
    std::unordered_set<FileIdentity> set{a, b, wide, FileIdentity{1, 42}};
    EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace tidvane
