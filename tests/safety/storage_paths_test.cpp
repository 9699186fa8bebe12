#include "safety/storage_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "safety_test_home.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

TEST(StoragePathsContains, ComparesTextOnly) {
    struct Case {
        const char* container;
        const char* tested;
        bool expected;
    };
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

TEST(StoragePathsRepositoryAncestor, FindsTheWorkingCopyThatHoldsAPath) {
    TempDir dir;
    const std::string project = dir.makeDir("u/p");
    dir.makeDir("u/p/.git/objects");
    dir.makeDir("u/p/node_modules/x");
    dir.makeDir("u/both/.hg");
    dir.makeDir("u/both/.git");
    dir.makeDir("u/plain/y");
    dir.writeFile("u/linked/.git", "gitdir: /elsewhere\n");  // a linked worktree or submodule

    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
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
    for (const auto& c : cases) EXPECT_EQ(forwards.of(c.path), c.expected) << "forwards: " << c.path;
    StoragePaths::RepositoryAncestors backwards;
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        EXPECT_EQ(backwards.of(c->path), c->expected) << "backwards: " << c->path;
    }
    for (const auto& c : cases) EXPECT_EQ(StoragePaths::RepositoryAncestors().of(c.path), c.expected) << c.path;
}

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
    void SetUp() override {
        ASSERT_TRUE(ChromeClonePolicy::root(runtime_).has_value());
        root_ = *ChromeClonePolicy::root(runtime_);
    }

    // A clone folder at `relative` below the root whose bundle names `identifier`.
    std::string makeClone(const std::string& relative, const std::string& identifier = "com.google.Chrome") {
        const std::string clone = platform::appendPath(root_, relative);
        dir_.writeFile(clone.substr(dir_.path().size() + 1) + "/Google Chrome.app.bundle/Contents/Info.plist",
                       infoPlist(identifier));
        return clone;
    }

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
    ASSERT_EQ(::symlink(root_.c_str(), linkedRoot.c_str()), 0);
    makeClone("code_sign_clone.Ab12Z9");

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
    const std::string real = makeClone("code_sign_clone.real01");
    const std::string clone = dir_.makeDir(root_.substr(dir_.path().size() + 1) + "/code_sign_clone.link01");
    const std::string bundle = clone + "/Google Chrome.app.bundle";
    ASSERT_EQ(::symlink((real + "/Google Chrome.app.bundle").c_str(), bundle.c_str()), 0);
    EXPECT_FALSE(ChromeClonePolicy::isValid(clone, root_));

    const std::string broken = makeClone("code_sign_clone.brkn01");
    dir_.writeFile(broken.substr(dir_.path().size() + 1) + "/Google Chrome.app.bundle/Contents/Info.plist",
                   "<plist><dict><key>CFBundleIdentifier</key>");
    EXPECT_FALSE(ChromeClonePolicy::isValid(broken, root_));
}

TEST(ChromeClonePolicyRoot, AbsentWithoutAPerUserTemporaryParent) {
    EXPECT_FALSE(ChromeClonePolicy::root(std::nullopt).has_value());
    EXPECT_FALSE(ChromeClonePolicy::root("/").has_value());
    EXPECT_FALSE(ChromeClonePolicy::root("run/user").has_value());
}

}  // namespace
}  // namespace tidvane
