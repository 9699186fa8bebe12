/*
 * Checks how the user's folders are derived from the environment and how private temporary folders
 * are chosen and guarded. The first tests set HOME and the XDG variables and compare the paths
 * that result. The PrivateRoot tests choose a root from a temporary environment, prepare it and
 * look at its mode, owner and refusals; the process's own root is a separate value that later
 * changes to the environment must not move. The remaining tests parse the desktop's user-dirs.dirs
 * file and turn errno values into text.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type. If lstat fails, the test is marked
// failed and the zeroed struct gives 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Looks up the real user id; a user without an entry gives an empty string.
std::string passwordHome() {
    struct passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

TEST(Home, ComesFromHomeWhenAbsolute) {
    test::ScopedEnv env("HOME", "/some/where/");
    EXPECT_EQ(homeDirectory(), "/some/where");
}

TEST(Home, FallsBackToThePasswordDatabase) {
    // A relative or empty HOME counts the same as an unset one, which is tried below.
    for (const char* value : {"relative/home", ""}) {
        test::ScopedEnv env("HOME", value);
        EXPECT_EQ(homeDirectory(), passwordHome()) << '"' << value << '"';
    }
    test::ScopedEnv env;
    env.unset("HOME");
    EXPECT_EQ(homeDirectory(), passwordHome());
}

TEST(Home, XdgFoldersHonourAbsoluteVariablesOnly) {
    test::ScopedEnv env;
    // One variable of each kind: absolute is used, relative is ignored, unset falls back to the
    // default below HOME.
    env.set("HOME", "/h")
        .set("XDG_CONFIG_HOME", "/c")
        .set("XDG_DATA_HOME", "relative")
        .unset("XDG_CACHE_HOME");
    EXPECT_EQ(configHome(), "/c");
    EXPECT_EQ(dataHome(), "/h/.local/share");
    EXPECT_EQ(cacheHome(), "/h/.cache");
    EXPECT_EQ(applicationSupportDirectory(), "/h/.local/share/Tidvane");
}

TEST(Home, DataDirectoriesPutTheUsersFirstAndKeepAbsoluteSharedOnes) {
    struct Case {
        std::optional<std::string> shared;  // $XDG_DATA_DIRS; nothing: unset
        std::vector<std::string> expected;
    };
    // Trailing slashes go before duplicates are compared, so /usr/share/ merges with /usr/share.
    // The built-in pair stands in only when no absolute entry is left: the flatpak row has two, so
    // /usr/local/share is not added. The last row shows that the user's own folder is not repeated
    // either.
    const std::vector<Case> cases{
        {std::nullopt, {"/h/.local/share", "/usr/local/share", "/usr/share"}},
        {"", {"/h/.local/share", "/usr/local/share", "/usr/share"}},
        {"relative:also/relative", {"/h/.local/share", "/usr/local/share", "/usr/share"}},
        {"/var/lib/flatpak/exports/share/:relative::/usr/share:/usr/share/",
         {"/h/.local/share", "/var/lib/flatpak/exports/share", "/usr/share"}},
        {"/h/.local/share:/opt/share", {"/h/.local/share", "/opt/share"}},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env;
        env.set("HOME", "/h").unset("XDG_DATA_HOME");
        if (c.shared) {
            env.set("XDG_DATA_DIRS", *c.shared);
        } else {
            env.unset("XDG_DATA_DIRS");
        }
        EXPECT_EQ(dataDirectories(), c.expected) << c.shared.value_or("(unset)");
    }
}

// Chooses the private root afresh from the environment as each test sets it;
// the process's own root, fixed at start-up, is left alone.
class PrivateRoot : public ::testing::Test {
protected:
    // With the runtime variable unset, the cache folder is the fallback. Neither home nor cache is
    // created here, so preparing the root has to make the missing parents too.
    PrivateRoot() { env.set("HOME", dir / "home").set("XDG_CACHE_HOME", dir / "cache").unset("XDG_RUNTIME_DIR"); }

    // The mode is set by chmod because the umask can cut the mode given at creation.
    std::string makeRuntimeDir(mode_t mode) {
        std::string path = dir.makeDir("run");
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        env.set("XDG_RUNTIME_DIR", path);
        return path;
    }
    std::string cacheRoot() const { return dir / "cache/tidvane/tmp"; }
    // The root the environment chooses now, made and checked as at first use.
    static PrivateRootChoice chosen() {
        // Choosing names the root, preparing makes and checks it. A PlatformError from either step
        // passes through to the test.
        PrivateRootChoice choice = choosePrivateTemporaryRoot();
        preparePrivateFolder(choice.root);
        return choice;
    }

    // Must stay ahead of env: the constructor uses it to fill the variables, and members are
    // destroyed in reverse order, so env goes first.
    test::TempDir dir;
    test::ScopedEnv env;
};

TEST_F(PrivateRoot, UsesThePrivateRuntimeFolder) {
    const std::string runtime = makeRuntimeDir(0700);
    const auto choice = chosen();
    EXPECT_EQ(choice.root, runtime + "/tidvane");
    // The parent is filled in when the root lies in the runtime folder; for the cache fallback it
    // stays empty.
    EXPECT_EQ(choice.parent, runtime);
    EXPECT_EQ(modeOf(runtime + "/tidvane"), 0700U);
}

// A runtime folder with loose permissions is passed over, not repaired, and the choice moves on to
// the cache.
TEST_F(PrivateRoot, RefusesARuntimeFolderOthersCanEnter) {
    makeRuntimeDir(0755);
    const auto choice = chosen();
    EXPECT_EQ(choice.root, cacheRoot());
    EXPECT_FALSE(choice.parent);
    EXPECT_EQ(modeOf(cacheRoot()), 0700U);
}

TEST_F(PrivateRoot, RefusesARuntimeFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
    const std::string runtime = makeRuntimeDir(0700);
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    EXPECT_EQ(chosen().root, cacheRoot());
}

TEST_F(PrivateRoot, RefusesALinkAsRuntimeFolderAndIgnoresRelativeOnes) {
    // The link's target is a folder that would pass with mode 0700, so being a link is the one
    // reason left to refuse it.
    const std::string real = makeRuntimeDir(0700);
    ASSERT_EQ(::symlink(real.c_str(), (dir / "runlink").c_str()), 0);
    env.set("XDG_RUNTIME_DIR", dir / "runlink");
    EXPECT_EQ(chosen().root, cacheRoot());

    env.set("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(chosen().root, cacheRoot());
}

TEST_F(PrivateRoot, IsNeverTakenFromTmpdir) {
    env.set("TMPDIR", dir.makeDir("tmpdir"));
    EXPECT_EQ(chosen().root, cacheRoot());
}

// Unlike a runtime folder, an existing root of the same user is corrected: 0755 becomes 0700 and
// the root is kept.
TEST_F(PrivateRoot, TightensTheModeOfAnExistingRootOfOurs) {
    const std::string root = dir.makeDir("cache/tidvane/tmp");
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(chosen().root, root);
    EXPECT_EQ(modeOf(root), 0700U);
}

TEST_F(PrivateRoot, RefusesARootThatIsALink) {
    // Only the parent is made, which leaves the name tmp free for the link.
    dir.makeDir("cache/tidvane");
    const std::string elsewhere = dir.makeDir("elsewhere");
    ASSERT_EQ(::symlink(elsewhere.c_str(), cacheRoot().c_str()), 0);
    // There is no further fallback after the cache root, so a bad one throws.
    EXPECT_THROW(chosen(), PlatformError);
}

TEST_F(PrivateRoot, RefusesARootOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
    const std::string root = dir.makeDir("cache/tidvane/tmp");
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    EXPECT_THROW(chosen(), PlatformError);
}

TEST_F(PrivateRoot, StaysFixedOnceChosen) {
    const std::string first = privateTemporaryRoot();
    const std::string runtime = makeRuntimeDir(0700);
    env.set("XDG_CACHE_HOME", dir / "other-cache");
    // Shows that a fresh choice would now differ; without this, the check below could pass with
    // nothing having changed.
    ASSERT_EQ(chosen().root, runtime + "/tidvane") << "the environment now names another root";
    EXPECT_EQ(privateTemporaryRoot(), first);
}

TEST_F(PrivateRoot, MakesPrivateFoldersInsideTheRoot) {
    const std::string root = chosen().root;
    // The text is a prefix and the rest of the name is made unique, so the same call twice gives
    // two folders.
    const std::string a = makePrivateFolder(root, "Tidvane-read-");
    const std::string b = makePrivateFolder(root, "Tidvane-read-");
    EXPECT_NE(a, b);
    for (const auto& path : {a, b}) {
        EXPECT_EQ(path.rfind(root + "/Tidvane-read-", 0), 0U) << path;
        EXPECT_EQ(modeOf(path), 0700U);
    }
    const std::string named = makePrivateFolderNamed(root, "session-1");
    EXPECT_EQ(named, root + "/session-1");
    EXPECT_EQ(modeOf(named), 0700U);
    // A named folder must be new: an existing one is refused, not reused. The next line shows that
    // a missing root is refused as well, not created.
    EXPECT_THROW(makePrivateFolderNamed(root, "session-1"), PlatformError);
    EXPECT_THROW(makePrivateFolderNamed(dir / "missing", "session-1"), PlatformError);

    // Without a root named: in the process's own.
    const std::string own = makePrivateFolder("Tidvane-read-");
    EXPECT_EQ(own.rfind(privateTemporaryRoot() + "/Tidvane-read-", 0), 0U) << own;
    EXPECT_EQ(modeOf(own), 0700U);
    // This folder lies in the process's own root, outside the test's temporary folder, so it is
    // removed by hand.
    std::filesystem::remove(own);
}

TEST_F(PrivateRoot, PrivateFolderNamesCannotLeaveTheRoot) {
    const std::string root = chosen().root;
    // The empty name and "." would mean the root itself, ".." its parent, and a slash would reach
    // into another folder. Both overloads have to refuse them, and the prefixes below follow the
    // same rule.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_THROW(makePrivateFolderNamed(root, name), PlatformError) << name;
        EXPECT_THROW(makePrivateFolderNamed(name), PlatformError) << name;
    }
    EXPECT_THROW(makePrivateFolder(root, "../escape-"), PlatformError);
    EXPECT_THROW(makePrivateFolder("../escape-"), PlatformError);
}

TEST(XdgUserDirectory, ReadsTheDesktopsOwnNames) {
    test::TempDir dir;
    test::ScopedEnv env("XDG_CONFIG_HOME", dir.path());
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> documents;
    };
    // $HOME stands for the folder passed as the second argument. Lines may be indented, but the
    // value must be quoted, closed, and absolute once $HOME is replaced. A trailing slash is
    // dropped, so "$HOME/" gives /home/u.
    const Case cases[] = {
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", "/home/u/Documentos"},
        {"spaces and accents", "  XDG_DOCUMENTS_DIR=\"$HOME/Área de trabalho/x\"\n",
         "/home/u/Área de trabalho/x"},
        {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", "/home/u/a\"b"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
        {"the last one counts", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
         "/home/u/B"},
        {"comment", "# XDG_DOCUMENTS_DIR=\"$HOME/A\"\n", std::nullopt},
        {"another key", "XDG_DOCUMENTS_DIRX=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", std::nullopt},
        {"relative", "XDG_DOCUMENTS_DIR=\"Documents\"\n", std::nullopt},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/A\n", std::nullopt},
        {"unclosed", "XDG_DOCUMENTS_DIR=\"$HOME/A\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each round overwrites the same file, so no earlier content carries over.
        dir.writeFile("user-dirs.dirs", c.content);
        EXPECT_EQ(xdgUserDirectory("XDG_DOCUMENTS_DIR", "/home/u"), c.documents) << c.name;
    }
    ::unlink((dir / "user-dirs.dirs").c_str());
    EXPECT_EQ(xdgUserDirectory("XDG_DOCUMENTS_DIR", "/home/u"), std::nullopt) << "no file";
}

// Several keys from one reading: each as it is read alone, in the keys' order.
TEST(XdgUserDirectory, SeveralKeysAnswerAsEachAlone) {
    test::TempDir dir;
    test::ScopedEnv env("XDG_CONFIG_HOME", dir.path());
    dir.writeFile("user-dirs.dirs",
                  "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/A\"\n"
                  "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                  "XDG_MUSIC_DIR=Music\n");
    using Folders = std::vector<std::optional<std::string>>;
    // A key without a usable value keeps its place as an empty entry, so results can be matched to
    // keys by position. The documents key occurs twice, and its later line wins.
    EXPECT_EQ(xdgUserDirectories({"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_MUSIC_DIR"}, "/home/u"),
              (Folders{"/srv/docs", "/home/u/Área de trabalho", std::nullopt}));
    EXPECT_EQ(xdgUserDirectories({"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"}, "/home/u"),
              (Folders{"/home/u/Área de trabalho", "/srv/docs"}));
    EXPECT_EQ(xdgUserDirectories({}, "/home/u"), Folders{});
}

TEST(ErrnoDescription, GivesTheSystemText) {
    EXPECT_EQ(errnoDescription(ENOENT), "No such file or directory");
    // A number the system does not know still gives some text.
    EXPECT_FALSE(errnoDescription(99999).empty());
}

}  // namespace
}  // namespace tidvane::platform
