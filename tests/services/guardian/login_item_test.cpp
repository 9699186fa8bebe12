// The autostart entry that opens the app at login, and how the guardian tells
// an installed app from a build tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "services/guardian/login_item.h"
#include "services/guardian/storage_guardian.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

using test::readFile;

TEST(LoginItemTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    test::TempDir dir;
    XdgAutostartLoginItem item(dir / "config/autostart", "/opt/tidvane/bin/tidvane");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);  // the folder does not exist yet
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(readFile(dir / "config/autostart/tidvane.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tidvane\nExec=\"/opt/tidvane/bin/tidvane\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "config/autostart/tidvane.desktop").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644U);
    // Nothing but the entry is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config/autostart"), fs::directory_iterator()), 1);

    item.setEnabled(false);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(fs::exists(dir / "config/autostart/tidvane.desktop"));
    item.setEnabled(false);  // already gone: nothing to do
}

TEST(LoginItemTest, TheRunningProgramsEntryLivesInTheConfigHome) {
    test::TempDir dir;
    test::ScopedEnv env("XDG_CONFIG_HOME", dir / "config");
    EXPECT_EQ(XdgAutostartLoginItem::forRunningProgram().entryPath(),
              dir / "config/autostart/tidvane.desktop");
}

TEST(LoginItemTest, TheExecLineKeepsEveryCharacterOfThePathLiteral) {
    struct Case {
        std::string executable;
        std::string execLine;
    };
    const Case cases[] = {
        {"/opt/My Apps/bin/tidvane", "Exec=\"/opt/My Apps/bin/tidvane\""},
        {"/opt/a\"b/bin/tidvane", "Exec=\"/opt/a\\\\\"b/bin/tidvane\""},
        {"/opt/$HOME/bin/tidvane", "Exec=\"/opt/\\\\$HOME/bin/tidvane\""},
        {"/opt/`id`/bin/tidvane", "Exec=\"/opt/\\\\`id\\\\`/bin/tidvane\""},
        {"/opt/a\\b/bin/tidvane", "Exec=\"/opt/a\\\\\\\\b/bin/tidvane\""},
        {"/opt/100%u/bin/tidvane", "Exec=\"/opt/100%%u/bin/tidvane\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        const std::string text = XdgAutostartLoginItem::entryText(c.executable);
        EXPECT_NE(text.find("\n" + c.execLine + "\n"), std::string::npos) << text;
    }
}

TEST(LoginItemTest, RefusesWhatItCannotWriteSafely) {
    test::TempDir dir;
    const std::string folder = dir.makeDir("autostart");
    for (const std::string executable : {"", "bin/tidvane", "/opt/a\nTerminal=true/bin/tidvane"}) {
        SCOPED_TRACE(executable);
        XdgAutostartLoginItem item(folder, executable);
        EXPECT_THROW(item.setEnabled(true), LoginItemError);
        EXPECT_FALSE(fs::exists(folder + "/tidvane.desktop"));
    }

    // A folder in the entry's place is neither counted nor replaced.
    dir.makeDir("autostart/tidvane.desktop");
    XdgAutostartLoginItem blocked(folder, "/opt/tidvane/bin/tidvane");
    EXPECT_FALSE(blocked.isEnabled());
    EXPECT_THROW(blocked.setEnabled(true), LoginItemError);
    EXPECT_TRUE(fs::is_directory(folder + "/tidvane.desktop"));
}

TEST(LoginItemTest, ALinkInTheEntrysPlaceIsReplacedNotWrittenThrough) {
    test::TempDir dir;
    const std::string folder = dir.makeDir("autostart");
    const std::string elsewhere = dir.writeFile("elsewhere.desktop", "keep");
    fs::create_symlink(elsewhere, folder + "/tidvane.desktop");
    XdgAutostartLoginItem item(folder, "/opt/tidvane/bin/tidvane");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(fs::is_symlink(folder + "/tidvane.desktop"));
    EXPECT_EQ(readFile(elsewhere), "keep");
}

TEST(LoginItemTest, AnEntryTheDesktopSwitchedOffCountsAsOff) {
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=tidvane\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", true},
        // Keys of another group are not the entry's.
        {"[Desktop Entry]\nExec=tidvane\n[Desktop Action Quit]\nHidden=true\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XdgAutostartLoginItem::entryIsEnabled(c.text), c.enabled);
    }

    test::TempDir dir;
    const std::string folder = dir.makeDir("autostart");
    XdgAutostartLoginItem item(folder, "/opt/tidvane/bin/tidvane");
    dir.writeFile("autostart/tidvane.desktop", std::string(XdgAutostartLoginItem::entryText("/opt/tidvane/bin/tidvane")) +
                                                   "Hidden=true\n");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);  // switched on again: written anew, enabled
    EXPECT_TRUE(item.isEnabled());
}

TEST(LoginItemTest, OnlyTheProgramOfAnInstalledPrefixCountsAsTheInstalledApp) {
    test::TempDir dir;
    dir.writeFile("prefix/share/tidvane/bundle-info.json",
                  R"({"identifier": "com.tidvane.Tidvane", "version": "1.0.0"})");
    dir.writeFile("prefix/bin/tidvane", "");
    dir.writeFile("anonymous/share/tidvane/bundle-info.json", R"({"version": "1.0.0"})");
    dir.writeFile("build/bin/tidvane", "");
    struct Case {
        std::string executable;
        bool installed;
    };
    const Case cases[] = {
        {dir / "prefix/bin/tidvane", true},      {dir / "prefix/bin/../bin/tidvane", true},
        {dir / "prefix/bin/tidvane-old", false}, {dir / "prefix/share/tidvane", false},
        {dir / "build/bin/tidvane", false},      // a build tree carries no bundle information
        {dir / "anonymous/bin/tidvane", false},  // information without an identifier
        {"prefix/bin/tidvane", false},           {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(StorageGuardian::runsFromInstalledPrefix(c.executable), c.installed);
    }
}

}  // namespace
}  // namespace tidvane
