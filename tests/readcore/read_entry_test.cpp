/*
 * Checks how a path's lstat status becomes a ReadEntry, and how that entry is compared and written
 * as JSON. The filesystem tests make real files, folders, links and pipes in a temporary folder
 * and read them back; the others build entries by hand. ReadEntry::read takes the path and the
 * list of sensitive names, and gives an empty optional when the path can't be read, so a test that
 * expects an entry asserts it or dereferences it directly.
 */
#include "readcore/read_entry.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_fields.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

// GoogleTest builds a new fixture for each test, so names such as "f" or "link" can't collide
// between tests.
class ReadEntryTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(ReadEntryTest, ReadsAFileFromItsStatus) {
    const std::string path = dir.writeFile("a.txt", "hello");
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);

    auto entry = ReadEntry::read(path, {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, path);
    EXPECT_EQ(entry->kind, EntryKind::file);
    EXPECT_EQ(entry->logical, 5);
    // st_blocks counts units of 512 bytes, whatever block size the filesystem uses, so allocated
    // can differ widely from the 5 bytes of logical size.
    EXPECT_EQ(entry->allocated, status.st_blocks * 512);
    EXPECT_EQ(entry->device, static_cast<std::int64_t>(status.st_dev));
    EXPECT_EQ(entry->inode, status.st_ino);
    // Seconds and nanoseconds are joined in one 64-bit count: 2 s and 5 ns give 2,000,000,005. The
    // LL suffix makes the product 64 bits wide.
    EXPECT_EQ(entry->modified, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec);
    EXPECT_EQ(entry->changed, status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec);
    EXPECT_FALSE(entry->sensitive);
    EXPECT_FALSE(entry->dataless);
    // The identity is "device:inode", without the path, which is why it can outlast a rename.
    EXPECT_EQ(entry->identity(), std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino));
}

TEST_F(ReadEntryTest, NeverFollowsALinkAndNamesEachKind) {
    const std::string folder = dir.makeDir("folder");
    dir.writeFile("folder/inside", "x");
    ASSERT_EQ(symlink(folder.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

    auto link = ReadEntry::read(dir / "link", {});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, EntryKind::link);
    // The size of a symbolic link is the length of the target text it stores, here the folder's
    // path, and not the size of what it points to.
    EXPECT_EQ(link->logical, static_cast<std::int64_t>(folder.size()));
    EXPECT_EQ(ReadEntry::read(folder, {})->kind, EntryKind::directory);
    EXPECT_EQ(ReadEntry::read(dir / "pipe", {})->kind, EntryKind::other);
    EXPECT_FALSE(ReadEntry::read(dir / "missing", {}));
    // The link leads to a folder and "inside" is a plain file, so nothing can lie below it.
    // Failing in the middle of a path gives an empty result just as a missing name does.
    EXPECT_FALSE(ReadEntry::read(dir / "link/inside/deeper", {}));
}

TEST_F(ReadEntryTest, KeepsThePathAsGiven) {
    dir.makeDir("d");
    // The doubled slash and the "/./" must survive, since the entry has to carry the same text its
    // caller asked with.
    const std::string unstandardized = dir.path() + "//d/./";
    auto entry = ReadEntry::read(unstandardized, {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, unstandardized);
    EXPECT_EQ(entry->kind, EntryKind::directory);
}

TEST(SensitiveNameTest, TestsTheLowerCasedName) {
    // Only the tested name is lower-cased, not the list. "Credentials" in the list therefore
    // matches nothing: "Credentials" on disk is looked up as "credentials", which the list doesn't
    // hold. "ÇÀ" does match "çà", so the lowering reaches beyond ASCII.
    const SensitiveNames names = {"id_rsa", "Credentials", "çà"};
    struct Case {
        std::string name;
        bool sensitive;
    };
    // ".git", ".hg" and ".svn" count without being listed, but only as whole names, so
    // ".gitignore" doesn't. ".env." counts as a prefix, while a bare ".env" has to be listed.
    const std::vector<Case> cases = {
        {".git", true},         {".Git", true},     {".HG", true},         {".SVN", true},
        {".gitignore", false},  {".env.local", true}, {".ENV.Production", true}, {".env", false},
        {"ID_RSA", true},       {"id_rsa.pub", false}, {"credentials", false}, {"Credentials", false},
        {"ÇÀ", true},           {"", false},        {"plain.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSensitiveName(c.name, names), c.sensitive);
    }
    EXPECT_TRUE(isSensitiveName(".env", {".env"}));
    EXPECT_TRUE(isSensitiveName("", {""}));
}

TEST_F(ReadEntryTest, MarksSensitiveByTheLastPathComponent) {
    dir.makeDir(".Git");
    dir.writeFile("ID_RSA");
    EXPECT_TRUE(ReadEntry::read(dir / ".Git", {})->sensitive);
    EXPECT_TRUE(ReadEntry::read(dir / "ID_RSA", {"id_rsa"})->sensitive);
    EXPECT_FALSE(ReadEntry::read(dir / "ID_RSA", {})->sensitive);
    // The last component of "/" is the empty name, so the root is sensitive only if the list holds
    // "".
    EXPECT_FALSE(ReadEntry::read("/", {})->sensitive);
    EXPECT_TRUE(ReadEntry::read("/", {""})->sensitive);
}

TEST_F(ReadEntryTest, EqualityNoticesChangesAndKeepsIdentityAcrossRenames) {
    const std::string path = dir.writeFile("f", "one");
    auto first = ReadEntry::read(path, {});
    EXPECT_EQ(*first, *ReadEntry::read(path, {}));

    // The first pair is the access time and the second the modification time: 1,000,000 s and 5
    // ns, which is the 1,000,000,000,000,005 expected below.
    struct timespec times[2] = {{1'000'000, 5}, {1'000'000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto touched = ReadEntry::read(path, {});
    EXPECT_NE(*first, *touched);
    EXPECT_EQ(touched->modified, 1'000'000'000'000'005LL);
    EXPECT_EQ(touched->identity(), first->identity());

    ASSERT_EQ(rename(path.c_str(), (dir / "g").c_str()), 0);
    auto renamed = ReadEntry::read(dir / "g", {});
    EXPECT_EQ(renamed->identity(), first->identity());
    EXPECT_NE(renamed->path, touched->path);
}

TEST(ReadEntryEqualityTest, ComparesPathsAsCanonicallyEquivalentText) {
    // The same "é" is one code point, U+00E9, here and "e" with U+0301 below. The bytes differ,
    // yet the paths count as equal.
    ReadEntry composed{"/a/caf\xC3\xA9", 1, 2, 3, 4, 5, 6, EntryKind::file, false, false};
    ReadEntry decomposed = composed;
    decomposed.path = "/a/cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    decomposed.dataless = true;
    EXPECT_NE(composed, decomposed);
}

TEST(ReadEntryJsonTest, RoundTripsAllTenKeysAndRequiresEachOfThem) {
    // The inode is 2^64 - 1, which fits only an unsigned 64-bit field, while device and modified
    // are negative; a detour through a double or a signed type would lose one of them.
    const ReadEntry entry{"/x/ünï", -3, 18446744073709551615ull, 4096, 10, -5, 7, EntryKind::link, true, true};
    nlohmann::json encoded = entry;
    EXPECT_EQ(encoded.size(), 10u);
    EXPECT_EQ(readEntryFromJson(encoded), entry);

    // Unknown keys are ignored, so a line with more keys than these ten can still be read.
    nlohmann::json extra = encoded;
    extra["future"] = 1;
    EXPECT_EQ(readEntryFromJson(extra), entry);

    for (const auto& [key, value] : encoded.items()) {
        SCOPED_TRACE(key);
        nlohmann::json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(readEntryFromJson(missing), platform::JsonDecodingError);
    }
    // Types aren't converted: the number 1 is no boolean, and -1 doesn't wrap round to a huge
    // inode.
    nlohmann::json wrong = encoded;
    wrong["sensitive"] = 1;
    EXPECT_THROW(readEntryFromJson(wrong), platform::JsonDecodingError);
    wrong = encoded;
    wrong["inode"] = -1;
    EXPECT_THROW(readEntryFromJson(wrong), platform::JsonDecodingError);
}

TEST(EntryDateTest, ConvertsNanosecondsSince1970) {
    ReadEntry entry;
    entry.modified = 1'700'000'000'123'456'789LL;
    EXPECT_EQ(platform::toUnixNanoseconds(entry.date()), entry.modified);
}

}  // namespace
}  // namespace tidvane
