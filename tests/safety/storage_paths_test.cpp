/*
 * Checks how StoragePaths and ChromeClonePolicy judge a path: what contains it, which repository
 * holds it, how it meets a never-clean folder, whether repositories may be nested in it, and
 * whether it is a genuine Chrome clone. Where an answer depends on the disk, a test first builds
 * the folders, links, repositories or mounts in a temporary directory. Most tests then walk a
 * table that pairs a path with its expected answer and print the failing entry. Repository
 * ancestors are asked both of the plain function and of a remembering walker, which must agree.
 * The clone tests share a fixture that derives the root from a temporary per-user folder.
 */
#include "safety/storage_paths.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "support/child_process.h"
#include "git_repo.h"
#include "safety/git_command.h"
#include "safety_test_home.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

// None of these paths is created, because the answer must come from the strings alone. Letter case
// counts, and ".." is left as it stands.
TEST(StoragePathsContains, ComparesTextOnly) {
    struct Case {
        const char* container;
        const char* tested;
        bool expected;
    };
    // A prefix match must end at a path separator: "/Users/a" is a prefix of both "/Users/a/b" and
    // "/Users/ab", yet contains only the first. A path contains itself, with or without a trailing
    // slash, and "/" needs no further separator.
    const Case cases[] = {
        {"/", "/Users", true},
        {"/", "/", true},
        {"/Users/a", "/Users/a", true},
        {"/Users/a", "/Users/a/", true},
        {"/Users/a", "/Users/a/b", true},
        {"/Users/a", "/Users/ab", false},
        {"/Users/a", "/Users", false},
        {"/Users/a", "/Users/A/b", false},
        {"/Users/a", "/Users/a/../b", true},  // nothing is standardized here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoragePaths::contains(c.container, c.tested), c.expected)
            << c.container << " ⊇ " << c.tested;
    }
}

// The expected nullopt for u/plain/y holds only while no parent of the temporary directory is
// itself a working copy, since the search climbs beyond the test's own folders.
TEST(StoragePathsRepositoryAncestor, FindsTheWorkingCopyThatHoldsAPath) {
    TempDir dir;
    const std::string project = dir.makeDir("u/p");
    dir.makeDir("u/p/.git/objects");
    dir.makeDir("u/p/node_modules/x");
    dir.makeDir("u/both/.hg");
    dir.makeDir("u/both/.git");
    dir.makeDir("u/plain/y");
    // Here .git is a file instead of a folder, and it must mark the working copy just the same.
    // Its target does not exist, so the answer cannot depend on following it.
    dir.writeFile("u/linked/.git", "gitdir: /elsewhere\n");  // a linked worktree or submodule

    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    // Some of these paths are absent on disk, such as missing/deeper and linked/src; the search
    // still has to climb to a parent that exists. In the entry with "..",
    // .git/objects/../../node_modules/ reduces to node_modules directly under the project, which
    // gives the project.
    const Case cases[] = {
        {project + "/node_modules/x", project},
        {project, project},  // a folder that holds .git is its own ancestor
        {project + "/.git/objects", project},
        {project + "/.git/objects/../../node_modules/", project},  // standardized first
        {project + "/missing/deeper", project},
        {dir / "u/both", dir / "u/both"},
        {dir / "u/linked/src", dir / "u/linked"},
        {dir / "u/plain/y", std::nullopt},
        {"/", std::nullopt},
        {"relative/path", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StoragePaths::repositoryAncestor(c.path), c.expected) << c.path;

    // The remembering walk answers the same, whichever paths warmed it first:
    // forwards, backwards and one fresh memo per path.
    StoragePaths::RepositoryAncestors forwards;
    // One memo serves the whole table, so later answers may rest on folders remembered from
    // earlier paths. A nullopt remembered for one path must not leak into another that has a
    // repository, nor the other way round.
    for (const auto& c : cases) EXPECT_EQ(forwards.of(c.path), c.expected) << "forwards: " << c.path;
    StoragePaths::RepositoryAncestors backwards;
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        EXPECT_EQ(backwards.of(c->path), c->expected) << "backwards: " << c->path;
    }
    for (const auto& c : cases) EXPECT_EQ(StoragePaths::RepositoryAncestors().of(c.path), c.expected) << c.path;
}

// Repositories without a working copy ("git init --bare", "git clone --bare")
// hold their history in the open: the folder and everything in it belong to
// the repository, as git itself takes the folder for one.
TEST(StoragePathsRepositoryAncestor, ABareRepositoryHoldsWhatIsInIt) {
    TempDir dir;
    const std::string source = dir.makeDir("Downloads/source");
    // The commit needs at least one file, and the mirror cloned from it needs an object to pack.
    dir.writeFile("Downloads/source/readme", "x");
    test::initRepository(source);
    test::commitAll(source);
    const std::string bare = dir.makeDir("Downloads/project.git");
    test::runGit(bare, {"init", "-q", "--bare", "."});
    const std::string mirror = dir / "Downloads/mirror.git";
    // With --no-local git sends the objects through its normal transport instead of copying or
    // hard-linking the object files, so the mirror receives a pack. --mirror implies a bare
    // repository.
    test::runGit(dir / "Downloads", {"clone", "-q", "--mirror", "--no-local", source, mirror});
    std::string pack;
    // The pack's file name contains a hash, so it has to be looked up by extension.
    for (const auto& entry : std::filesystem::directory_iterator(mirror + "/objects/pack")) {
        if (entry.path().extension() == ".pack") pack = entry.path();
    }
    // The table below uses this path; an empty one would test nothing about files deep inside a
    // bare repository.
    ASSERT_FALSE(pack.empty()) << "git wrote no pack";
    // Only HEAD and objects: git does not take it for a repository.
    dir.writeFile("Downloads/almost.git/HEAD", "ref: refs/heads/main\n");
    dir.makeDir("Downloads/almost.git/objects");

    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    // The pack lies several levels below the mirror, so the climb must pass objects/pack and
    // objects before it recognises the repository. For the source, the climb passes through .git,
    // which must not be reported as a bare repository of its own.
    const Case cases[] = {
        {bare, bare},
        {bare + "/objects", bare},
        {mirror, mirror},
        {pack, mirror},
        {dir / "Downloads/almost.git/objects", std::nullopt},
        {source + "/.git/objects", source},  // a working copy's .git stays its working copy's
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoragePaths::repositoryAncestor(c.path), c.expected) << c.path;
        EXPECT_EQ(StoragePaths::RepositoryAncestors().of(c.path), c.expected) << c.path;
    }
    // git's own answer for the three folders.
    for (const auto& [folder, bareAnswer] : {std::pair{bare, "true\n"}, std::pair{mirror, "true\n"}}) {
        const auto result = GitCommand::run({"-C", folder, "rev-parse", "--is-bare-repository"}, 30, nullptr);
        EXPECT_EQ(result.output, bareAnswer) << folder << ": " << result.error;
    }
    // Compared with "not true" because git may print nothing and fail here, or print "false" if
    // some parent folder is a working copy. Both mean that the folder is not a bare repository.
    EXPECT_NE(GitCommand::run({"-C", dir / "Downloads/almost.git", "rev-parse", "--is-bare-repository"}, 30,
                              nullptr)
                  .output,
              "true\n");
}

// A never-clean folder covers what really lies in it and what really holds
// it, by whichever name either is reached: a link's name for the folder, the
// real name of the item.
TEST(StoragePathsOverlappingFolder, MatchesTheNeverCleanListWhereThingsReallyLie) {
    // Two real folders, Kept and .gradle/caches/guardar, each get a link beside them, and so does
    // the caches folder that holds guardar. This lets the table name either side of a comparison
    // by its real path or by a link.
    TempDir dir;
    const std::string kept = dir.makeDir("home/Kept");
    dir.writeFile("home/Kept/photo.raw", "raw");
    dir.writeFile("home/Downloads/free.raw", "raw");
    const std::string caches = dir.makeDir("home/.gradle/caches");
    const std::string guarded = dir.makeDir("home/.gradle/caches/guardar");
    ASSERT_EQ(::symlink(kept.c_str(), (dir / "home/KeptLink").c_str()), 0);
    ASSERT_EQ(::symlink(guarded.c_str(), (dir / "home/GuardLink").c_str()), 0);
    ASSERT_EQ(::symlink(caches.c_str(), (dir / "home/CachesLink").c_str()), 0);

    enum class Meets { no, liesIn, holds };
    // The expected folder stays empty for entries that should find no overlap, where it is not
    // compared.
    struct Case {
        const char* situation;
        std::vector<std::string> folders;
        std::string path;
        Meets expected;
        std::string folder = {};
    };
    // The reported folder is the one from the list, spelled as it was given there, even when the
    // match was found through a link. In the entry with two folders, caches holds guardar, which
    // comes first in the list, but also lies in home; lying in wins whatever the order.
    const Case cases[] = {
        {"the folder and the item by their own names", {kept}, kept + "/photo.raw", Meets::liesIn, kept},
        {"the folder added by a link's name", {dir / "home/KeptLink"}, kept + "/photo.raw", Meets::liesIn,
         dir / "home/KeptLink"},
        {"the item reached through the link", {kept}, dir / "home/KeptLink/photo.raw", Meets::liesIn, kept},
        {"the folder itself through the link", {dir / "home/KeptLink"}, kept, Meets::liesIn, dir / "home/KeptLink"},
        {"an item elsewhere", {dir / "home/KeptLink"}, dir / "home/Downloads/free.raw", Meets::no},
        {"a sibling whose name begins with the folder's", {dir / "home/Kep"}, kept + "/photo.raw", Meets::no},
        {"no never-clean folder", {}, kept + "/photo.raw", Meets::no},
        {"a folder holding the never-clean folder", {dir / "home/Kept", guarded}, caches, Meets::holds, guarded},
        {"a folder holding one added by a link's name", {dir / "home/GuardLink"}, caches, Meets::holds,
         dir / "home/GuardLink"},
        {"a folder reached through a link holding it", {guarded}, dir / "home/CachesLink", Meets::holds, guarded},
        {"lying in one folder counts before holding another", {guarded, dir / "home"}, caches, Meets::liesIn,
         dir / "home"},
        {"a sibling of the never-clean folder", {guarded}, dir / "home/.gradle/caches/other", Meets::no},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto overlap = StoragePaths::overlappingFolder(c.folders, c.path);
        // This has to be an ASSERT: it ends the test on a mismatch, so the lines below never
        // compare an overlap that was not expected.
        ASSERT_EQ(overlap.has_value(), c.expected != Meets::no);
        if (!overlap) continue;
        EXPECT_EQ(overlap->pathHoldsFolder, c.expected == Meets::holds);
        EXPECT_EQ(overlap->folder, c.folder);
    }
}

// A bind mount shows a never-clean folder under another name: what is reached
// through it is still in the folder, and a folder added under the mount's
// name covers the real one.
TEST(StoragePathsOverlappingFolder, SeesThroughABindMount) {
    TempDir dir;
    const std::string kept = dir.makeDir("home/Kept");
    dir.writeFile("home/Kept/photo.raw", "raw");
    dir.makeDir("home/Kept/inner");
    const std::string view = dir.makeDir("home/Downloads/view");
    // The checks inside report by number instead of by gtest assertions, so the value in the final
    // comparison tells which one failed: 1 to 4 in order, 0 when all passed.
    const int outcome = test::runWithPrivateMounts([&] {
        // A bind mount needs rights that the machine may not grant, so this result leads to a skip
        // and not to a failure.
        if (::mount(kept.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return test::kNoMountHere;
        const auto liesIn = [](const std::vector<std::string>& folders, const std::string& path) {
            const auto overlap = StoragePaths::overlappingFolder(folders, path);
            return overlap && !overlap->pathHoldsFolder;
        };
        if (!liesIn({kept}, view + "/photo.raw")) return 1;
        if (!liesIn({view}, kept + "/photo.raw")) return 2;
        // A folder that is neither the mount nor its source must not match, or the first two
        // checks would prove nothing.
        if (StoragePaths::overlappingFolder({dir / "home/Other"}, view + "/photo.raw")) return 3;
        // The inner folder is named through the mount while the tested path is the real Kept, so
        // the holding direction must also see that both names mean one place.
        const auto holds = StoragePaths::overlappingFolder({view + "/inner"}, kept);
        if (!holds || !holds->pathHoldsFolder) return 4;
        return 0;
    });
    if (outcome == test::kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);
}

// DerivedData itself is refused and only what lies below it is allowed. The two node_modules paths
// differ only in the package.json beside the first; neither folder is created, so the project file
// next to it decides.
TEST(StoragePathsAllowsNestedRepositories, OnlyInsideDerivedDataOrARecognisedArtifact) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string derivedData = dir.makeDir("home/Library/Developer/Xcode/DerivedData");
    dir.writeFile("home/Projects/app/package.json", "{}");
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {derivedData, false},
        {derivedData + "/App-abc/SourcePackages/checkouts", true},
        {home + "/Projects/app/node_modules", true},
        {home + "/Projects/other/node_modules", false},
        {home + "/Documents", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoragePaths::allowsNestedRepositories(c.path, home), c.expected) << c.path;
}

class ChromeClonePolicyTest : public test::SafetyHomeTest {
protected:
    // The root is read once from the fixture's per-user folder. If it is absent, the failed ASSERT
    // keeps the test body from running with an empty root_.
    void SetUp() override {
        ASSERT_TRUE(ChromeClonePolicy::root(runtime_).has_value());
        root_ = *ChromeClonePolicy::root(runtime_);
    }

    // A clone folder at `relative` below the root whose bundle names `identifier`.
    std::string makeClone(const std::string& relative, const std::string& identifier = "com.google.Chrome") {
        const std::string clone = platform::appendPath(root_, relative);
        // writeFile takes a path relative to the temporary directory, so the directory's path and
        // the slash after it are cut off. This works only while root_ lies inside dir_.
        dir_.writeFile(clone.substr(dir_.path().size() + 1) + "/Google Chrome.app.bundle/Contents/Info.plist",
                       infoPlist(identifier));
        return clone;
    }

    // The identifier is inserted as it is, so it must not contain characters that XML would need
    // escaped.
    static std::string infoPlist(const std::string& identifier) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
               identifier + "</string></dict></plist>\n";
    }

    std::string root_;
};

TEST_F(ChromeClonePolicyTest, RootLiesInThePerUserTemporaryParent) {
    EXPECT_EQ(root_, runtime_ + "/X/com.google.Chrome.code_sign_clone");
}

TEST_F(ChromeClonePolicyTest, AcceptsOnlyGenuineClonesDirectlyInTheRoot) {
    struct Case {
        std::string path;
        bool expected;
    };
    const std::string linkedRoot = dir_ / "linked-root";
    // A symbolic link may be made before its target exists, so it does not matter that the first
    // clone is only written afterwards.
    ASSERT_EQ(::symlink(root_.c_str(), linkedRoot.c_str()), 0);
    makeClone("code_sign_clone.Ab12Z9");

    // The clones are created while the table is being filled, so all exist before the loop starts.
    // Exactly six characters must follow the dot: abc123 passes, while abc12 and abc1234 fail
    // despite a valid bundle. The identifier must match in full and in letter case, and the last
    // path has a fitting name but no bundle.
    const Case cases[] = {
        {makeClone("code_sign_clone.abc123"), true},
        {makeClone("code_sign_clone.abc12"), false},
        {makeClone("code_sign_clone.abc1234"), false},
        {makeClone("Code_sign_clone.abc123"), false},
        {makeClone("code_sign_clone-abc123"), false},
        {makeClone("nested/code_sign_clone.abc123"), false},
        {makeClone("code_sign_clone.zzz999", "com.google.Chrome.helper"), false},
        {makeClone("code_sign_clone.yyy999", "com.google.chrome"), false},
        {root_ + "/code_sign_clone.nobndl", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChromeClonePolicy::isValid(c.path, root_), c.expected) << c.path;

    // The same genuine clone named through a link is not accepted, with either root.
    EXPECT_FALSE(ChromeClonePolicy::isValid(linkedRoot + "/code_sign_clone.Ab12Z9", linkedRoot));
    EXPECT_FALSE(ChromeClonePolicy::isValid(linkedRoot + "/code_sign_clone.Ab12Z9", root_));
}

TEST_F(ChromeClonePolicyTest, RefusesABundleThatIsALinkOrAnUnreadablePropertyList) {
    // Both folder names fit the pattern and the linked bundle names the right identifier, so the
    // link alone is the reason for refusal.
    const std::string real = makeClone("code_sign_clone.real01");
    const std::string clone = dir_.makeDir(root_.substr(dir_.path().size() + 1) + "/code_sign_clone.link01");
    const std::string bundle = clone + "/Google Chrome.app.bundle";
    ASSERT_EQ(::symlink((real + "/Google Chrome.app.bundle").c_str(), bundle.c_str()), 0);
    EXPECT_FALSE(ChromeClonePolicy::isValid(clone, root_));

    const std::string broken = makeClone("code_sign_clone.brkn01");
    // The good property list is written over with one that breaks off after the key, so no
    // identifier can be read and the clone must be refused.
    dir_.writeFile(broken.substr(dir_.path().size() + 1) + "/Google Chrome.app.bundle/Contents/Info.plist",
                   "<plist><dict><key>CFBundleIdentifier</key>");
    EXPECT_FALSE(ChromeClonePolicy::isValid(broken, root_));
}

// Besides a missing parent, the file system root and a relative path are refused as parents, so no
// clone root is ever derived from them.
TEST(ChromeClonePolicyRoot, AbsentWithoutAPerUserTemporaryParent) {
    EXPECT_FALSE(ChromeClonePolicy::root(std::nullopt).has_value());
    EXPECT_FALSE(ChromeClonePolicy::root("/").has_value());
    EXPECT_FALSE(ChromeClonePolicy::root("run/user").has_value());
}

}  // namespace
}  // namespace tidvane
