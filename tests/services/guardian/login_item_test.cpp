// The autostart entry that opens the app at login, the menu entry of a prefix
// install, and how the guardian tells an installed app from a build tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>

#include "platform/spawn.h"
#include "services/guardian/login_item.h"
#include "services/guardian/storage_guardian.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/slowness.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

using test::readFile;

TEST(LoginItemTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    test::TempDir dir;
    // Neither config nor autostart exists in the fresh temporary folder, so enabling has to create
    // both levels before it can write the entry.
    XdgAutostartLoginItem item(dir / "config/autostart", "/opt/tidvane/bin/tidvane");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);  // the folder does not exist yet
    EXPECT_TRUE(item.isEnabled());
    // The whole text is compared, so a changed key, order or line end fails here. Exec is quoted
    // because it is a command line; TryExec holds a bare path and takes no quotes.
    EXPECT_EQ(readFile(dir / "config/autostart/tidvane.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tidvane\nExec=\"/opt/tidvane/bin/tidvane\"\n"
              "TryExec=/opt/tidvane/bin/tidvane\nX-GNOME-Autostart-enabled=true\n");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "config/autostart/tidvane.desktop").c_str(), &status), 0);
    // The mask keeps the setuid, setgid and sticky bits as well as the permissions, so the mode
    // must be exactly 0644: readable by everyone, writable by the owner, not executable.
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
    // Has to be set before forRunningProgram() is called, which takes the folder from it. The test
    // only asks for the path and never enables the item, so no entry is written.
    test::ScopedEnv env("XDG_CONFIG_HOME", dir / "config");
    EXPECT_EQ(XdgAutostartLoginItem::forRunningProgram().entryPath(),
              dir / "config/autostart/tidvane.desktop");
}

TEST(LoginItemTest, TheExecLineKeepsEveryCharacterOfThePathLiteral) {
    struct Case {
        std::string executable;
        std::string execLine;
    };
    // Two layers of escaping add up. Inside the quoted argument a quote, dollar, backtick or
    // backslash gets a backslash; then each backslash is doubled again, as desktop files require
    // in string values. A quote thus ends up behind two backslashes, and one backslash in the path
    // becomes four. A percent sign is doubled instead, since %u alone would be a field code that
    // the launcher replaces. A space needs nothing beyond the quotes.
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
        // The line breaks on both sides make this match a complete line, so extra text before or
        // after the expected Exec line fails too.
        EXPECT_NE(text.find("\n" + c.execLine + "\n"), std::string::npos) << text;
    }
}

TEST(LoginItemTest, RefusesWhatItCannotWriteSafely) {
    test::TempDir dir;
    const std::string folder = dir.makeDir("autostart");
    // A relative path would depend on the folder the session starts in, and a line break would end
    // the Exec line and let the rest of the path stand as a key of its own, here Terminal=true.
    // Each must throw and leave no file behind, not even a partial one.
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
    // The link leads to a readable file whose text has no key that switches an entry off, so the
    // false answer is about the link itself and not about what it points to.
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(fs::is_symlink(folder + "/tidvane.desktop"));
    // Writing through the link would have changed this file; its old text shows that the link was
    // replaced by a regular entry instead.
    EXPECT_EQ(readFile(elsewhere), "keep");
}

TEST(LoginItemTest, AnEntryTheDesktopSwitchedOffCountsAsOff) {
    struct Case {
        const char* text;
        bool enabled;
    };
    // Only an explicit Hidden=true or X-GNOME-Autostart-enabled=false in the [Desktop Entry] group
    // switches an entry off. Spaces around the equals sign and a carriage return at the line end
    // are ignored, and when a key is repeated the last value wins: false followed by true counts
    // as on.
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

    // The same rule on a real file: the generated text has a single group, so the appended
    // Hidden=true belongs to it and overrides the enabled key above. Enabling must therefore
    // rewrite an existing file; finding one there is not enough.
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
    // The program must be given as an absolute path that, once its dots are resolved, has the form
    // prefix/bin/tidvane, with share/tidvane/bundle-info.json under the same prefix naming an
    // identifier.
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

// The menu entry of a prefix install: written when missing, or when written
// for another prefix whose program is gone and left as the app wrote it;
// anyone else's entry, another installation's still there or edited by the
// user, and a link in its place, stay.
TEST(PrefixMenuEntryTest, WritesItsOwnEntryAndLeavesEveryOtherAlone) {
    // Unlike the app's own entries, this one has no X-Tidvane-Prefix line, which marks an entry as
    // written for a given prefix.
    const std::string packaged = "[Desktop Entry]\nType=Application\nName=Tidvane\nExec=tidvane\n";
    const std::string edited =
        "[Desktop Entry]\nName=Tidvane\nExec=\"/opt/tidvane/bin/tidvane\"\n"
        "X-Tidvane-Prefix=/opt/tidvane\nNoDisplay=true\n";
    struct Case {
        const char* name;
        // The entry there beforehand, given the folder of the case's other
        // prefixes; nothing: none.
        std::function<std::optional<std::string>(const std::string&)> before;
        // Both the result expected from keep() and the choice of checks below: a written entry is
        // examined line by line, any other must be unchanged.
        bool writes;
    };
    const Case cases[] = {
        {"no entry yet", [](const std::string&) { return std::nullopt; }, true},
        {"its own, for this prefix, edited by the user", [&](const std::string&) { return edited; }, false},
        {"as written for a prefix the app was moved from",
         [](const std::string& others) { return PrefixMenuEntry::entryText(others + "/moved"); }, true},
        {"as written for another prefix still installed",
         [](const std::string& others) {
             // The program must really exist for this prefix to count as still installed. The
             // cases named "moved" create nothing, which is what makes their program gone.
             fs::create_directories(others + "/first/bin");
             test::writeFile(others + "/first/bin/tidvane", "#!/bin/sh\n", 0755);
             return PrefixMenuEntry::entryText(others + "/first");
         },
         false},
        {"written for a prefix that is gone, then edited by the user",
         [](const std::string& others) {
             // The extra line makes the text differ from what entryText() gives for that prefix.
             // That alone turns a replaceable entry into one that stays, although its program is
             // gone. The optional can be dereferenced because the prefix is absolute and has no
             // line break.
             return *PrefixMenuEntry::entryText(others + "/moved") + "NoDisplay=true\n";
         },
         false},
        {"the one a cmake --install or a package put there", [&](const std::string&) { return packaged; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string folder = dir / "data/applications";
        const std::string entry = folder + "/com.tidvane.Tidvane.desktop";
        // Called once per case, since it may also create the other prefix on disk; it must run
        // before keep(), which looks for that prefix's program.
        const std::optional<std::string> before = c.before(dir.makeDir("others"));
        if (before) dir.writeFile("data/applications/com.tidvane.Tidvane.desktop", *before);
        EXPECT_EQ(PrefixMenuEntry::keep(folder, "/opt/tidvane"), c.writes);
        const std::string text = readFile(entry);
        if (!c.writes) {
            // Each case that expects no write supplies an entry beforehand, so the optional holds
            // a value here.
            EXPECT_EQ(text, *before);
            continue;
        }
        for (const std::string line :
             {"Name=Tidvane", "Exec=\"/opt/tidvane/bin/tidvane\"", "TryExec=/opt/tidvane/bin/tidvane",
              "Icon=/opt/tidvane/share/icons/hicolor/scalable/apps/com.tidvane.Tidvane.svg",
              "X-Tidvane-Prefix=/opt/tidvane", "Categories=System;Filesystem;"}) {
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << text;
        }
        // A bare program name would be looked up in PATH and could start another installation; the
        // entry must name this prefix's program in full.
        EXPECT_EQ(text.find("Exec=tidvane"), std::string::npos);
        struct stat status {};
        ASSERT_EQ(::stat(entry.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644U);
        // The desktop's own checker takes it.
        if (fs::exists("/usr/bin/desktop-file-validate")) {
            // Runs only where the tool is installed. Its output goes to a file so that a failure
            // can show what it objected to.
            platform::SpawnOptions validate;
            validate.executable = "/usr/bin/desktop-file-validate";
            validate.arguments = {entry};
            validate.stdoutPath = dir / "validate.txt";
            const auto status = platform::ChildProcess::spawn(validate).waitFor(
                tidvane::test::scaled(std::chrono::seconds(30)));
            ASSERT_TRUE(status && status->exited);
            EXPECT_EQ(status->code, 0) << readFile(dir / "validate.txt");
        }
    }
}

TEST(PrefixMenuEntryTest, RefusesWhatItCannotWriteSafely) {
    test::TempDir dir;
    dir.writeFile("elsewhere.desktop", "[Desktop Entry]\nName=Outro\n");
    fs::create_directories(dir / "data/applications");
    fs::create_symlink(dir / "elsewhere.desktop", dir / "data/applications/com.tidvane.Tidvane.desktop");
    // A link in the entry's place is neither followed nor replaced.
    EXPECT_FALSE(PrefixMenuEntry::keep(dir / "data/applications", "/opt/tidvane"));
    EXPECT_EQ(readFile(dir / "elsewhere.desktop"), "[Desktop Entry]\nName=Outro\n");
    EXPECT_TRUE(fs::is_symlink(dir / "data/applications/com.tidvane.Tidvane.desktop"));
    // A prefix that is relative or would break its lines.
    for (const std::string& prefix :
         {std::string("opt/tidvane"), std::string("/opt/a\nExec=x"), std::string()}) {
        SCOPED_TRACE(prefix);
        // Nothing can be generated for such a prefix, and keep() gives up before it even creates
        // the target folder.
        EXPECT_FALSE(PrefixMenuEntry::entryText(prefix).has_value());
        EXPECT_FALSE(PrefixMenuEntry::keep(dir / "other", prefix));
        EXPECT_FALSE(fs::exists(dir / "other"));
    }
}

// Started by a path that reaches an installed prefix through a link, the app
// names that prefix, as the user reaches it, even though the path it resolves
// to is an installed prefix too; started by a path that is no prefix's, it
// names the prefix it resolves to.
TEST(PrefixMenuEntryTest, NamesThePrefixItWasStartedFromBeforeTheOneItResolvesTo) {
    test::TempDir dir;
    dir.writeFile("physical/share/tidvane/bundle-info.json",
                  R"({"identifier": "com.tidvane.Tidvane", "version": "1.0.0"})");
    dir.makeDir("physical/bin");
    const std::string program = dir / "physical/bin/tidvane";
    // The program is copied because it works out its prefix from the path it runs under; started
    // from the build folder, it would not belong to the prefix made here.
    fs::copy_file(TIDVANE_PREFIX_MENU_ENTRY_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory_symlink(dir / "physical", dir / "reached");
    dir.makeDir("launcher");
    // Links the program alone, not its prefix: the launcher folder is not called bin and has no
    // bundle information beside it, so only resolving the link leads to a prefix.
    fs::create_symlink(program, dir / "launcher/tidvane");
    const struct {
        const char* name;
        std::string startedAs;
        std::string prefix;
    } cases[] = {
        {"a prefix reached through a linked folder", dir / "reached/bin/tidvane", dir / "reached"},
        {"a link that is no prefix's program", dir / "launcher/tidvane", dir / "physical"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case, taken from its address in the array, gives data-0 and data-1.
        // With a shared folder the second start would find the first one's entry, whose program
        // still exists, and leave it alone.
        const std::string data = dir.makeDir(std::string("data-") + std::to_string(&c - cases));
        platform::SpawnOptions start;
        start.executable = c.startedAs;
        // The copy must come first: it fills the optional that the next two lines write into. They
        // point HOME and the data folder into the temporary folder, so the started program keeps
        // its menu entry there and not in the user's own.
        start.environment = platform::currentEnvironment();
        (*start.environment)["HOME"] = dir / "home";
        (*start.environment)["XDG_DATA_HOME"] = data;
        start.stderrPath = dir / "program.log";
        const auto status =
            platform::ChildProcess::spawn(start).waitFor(tidvane::test::scaled(std::chrono::seconds(60)));
        // A timeout gives no status, so that is tested before its fields are read; the program's
        // error output explains a failure.
        ASSERT_TRUE(status && status->exited && status->code == 0) << readFile(dir / "program.log");
        const std::string text = readFile(data + "/applications/com.tidvane.Tidvane.desktop");
        // In the first case the resolved path would give the physical folder instead, so this
        // tells the two ways of naming the prefix apart.
        EXPECT_NE(text.find("\nX-Tidvane-Prefix=" + c.prefix + "\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tidvane
