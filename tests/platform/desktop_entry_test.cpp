/*
 * Checks how desktop entries are read, judged and edited. DesktopEntryKeys::parse turns the text
 * of the main group into keys, which the tests query directly or hand to startsAtLogin with an
 * AutostartSession that describes the desktop and its program folders. execProgram works on an
 * Exec value alone, and withDesktopEntryKey edits the raw text without going through the parsed
 * keys, so that comments and layout survive. Only the autostart test touches the disk, because
 * TryExec depends on real files and their modes.
 */
#include "platform/desktop_entry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

TEST(DesktopEntry, ExecNamesTheProgramThroughQuotesEscapesAndEnv) {
    struct Case {
        const char* exec;
        const char* program;
    };
    // A leading env is passed over together with its assignments and options: in "env -u
    // SESSION_MANAGER chromium" the option takes the next word as its argument, so the program is
    // chromium. An env with nothing to run gives an empty string, as an empty Exec does. Quotes
    // keep spaces in the path, and an escaped quote inside them becomes a plain one.
    const std::vector<Case> cases{
        {"firefox-esr %u", "firefox-esr"},
        {"/usr/bin/gimp-2.10 %U", "/usr/bin/gimp-2.10"},
        {"\"/opt/My App/bin/my app\" --new-window %F", "/opt/My App/bin/my app"},
        {"\"/opt/quote\\\"d/app\"", "/opt/quote\"d/app"},
        {"env GDK_BACKEND=x11 LANG=C /usr/bin/editor %F", "/usr/bin/editor"},
        {"/usr/bin/env -u SESSION_MANAGER chromium", "chromium"},
        {"   spaced\targs", "spaced"},
        {"env", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
}

TEST(DesktopEntry, KeysComeFromTheMainGroupWithEscapesUndone) {
    // The first Name wins over the later repeat, and the spaces around it and the carriage return
    // are trimmed. In Comment, \s becomes a space and a double backslash a single one, while the
    // unknown \q stays as written.
    const auto keys = DesktopEntryKeys::parse(
        "# comment\n[Desktop Action new]\nName=Action\n[Desktop Entry]\n  Name = Files\r\n"
        "Name[pt]=Ficheiros\nComment=a\\sb\\\\c\\q\nName=Second\nHidden=True\nNoDisplay=true\n"
        "[Other]\nExec=elsewhere\n");
    EXPECT_EQ(keys.value("Name"), "Files");
    EXPECT_EQ(keys.localized("Name"), "Ficheiros");
    // Comment has no translation, so localized falls back to the plain value.
    EXPECT_EQ(keys.localized("Comment"), "a b\\c\\q");
    // Exec exists only in [Other], so it must be absent here, not empty.
    EXPECT_EQ(keys.value("Exec"), std::nullopt);
    EXPECT_FALSE(keys.isTrue("Hidden")) << "only the format's own lower-case true";
    EXPECT_TRUE(keys.isTrue("NoDisplay"));
    EXPECT_FALSE(keys.empty());
    EXPECT_TRUE(DesktopEntryKeys::parse("[Desktop Action x]\nName=A\n").empty());
    // When both are given, the regional pt_BR is chosen over pt.
    EXPECT_EQ(DesktopEntryKeys::parse("[Desktop Entry]\nName[pt_BR]=Arquivos\nName[pt]=Ficheiros\n")
                  .localized("Name"),
              "Arquivos");
}

// The identifier is the name without its ending, and it may not be empty. A backup such as
// app.desktop~ has another ending and gives nothing.
TEST(DesktopEntry, FileIdentifiersNeedTheDesktopEnding) {
    EXPECT_EQ(desktopFileIdentifier("org.example.App.desktop"), "org.example.App");
    EXPECT_EQ(desktopFileIdentifier(".desktop"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("app.desktop~"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("desktop"), std::nullopt);
}

TEST(DesktopEntryKeys, OnlyTheMainGroupWithEscapesDecodedAndTheFirstOfARepeat) {
    const auto keys = DesktopEntryKeys::parse(
        "# Name=comment\n"
        "[Desktop Action quit]\nExec=other\n"
        "[Desktop Entry]\r\n"
        "Name = Sincronizador\\sde Fotos\r\n"
        "Name[pt_BR]=Fotos\n"
        "Exec=\"/opt/my app/bin/sync\" --quiet\n"
        "X-GNOME-Autostart-enabled=false\n"
        "X-GNOME-Autostart-enabled=true\n"
        "no equals sign\n"
        "[Other]\nHidden=true\n");
    EXPECT_EQ(keys.value("Name"), "Sincronizador de Fotos");
    EXPECT_EQ(keys.localized("Name"), "Fotos");
    // The value keeps its quotes and arguments: splitting a command is left to execProgram.
    EXPECT_EQ(keys.value("Exec"), "\"/opt/my app/bin/sync\" --quiet");
    // The first line of a repeated key decides, so the later true does not switch the entry back
    // on.
    EXPECT_EQ(keys.value("X-GNOME-Autostart-enabled"), "false");
    EXPECT_EQ(keys.value("Hidden"), std::nullopt);
    EXPECT_TRUE(DesktopEntryKeys::parse("Name=outside any group\n").empty());
    // Two files that say the same, however they are written.
    EXPECT_EQ(DesktopEntryKeys::parse("[Desktop Entry]\nName=A\n# x\nExec=a\n"),
              DesktopEntryKeys::parse("[Desktop Entry]\nExec = a\r\n\nName=A\n"));
    EXPECT_FALSE(DesktopEntryKeys::parse("[Desktop Entry]\nName=A\n") ==
                 DesktopEntryKeys::parse("[Desktop Entry]\nName=A\nHidden=true\n"));
}

// Which autostart entries the desktop starts at login, one rule per row.
TEST(Autostart, EachRuleOnItsOwnDecidesWhetherAnEntryStartsAtLogin) {
    test::TempDir dir;
    const std::string tool = dir.writeFile("bin/tool", "#!/bin/sh\n");
    // TryExec asks for an executable file, so the mode is part of the setup. plain-file is left
    // without it on purpose for the row that must fail.
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    dir.writeFile("bin/plain-file", "not executable");
    // A session can carry several desktop names, and a match with any one of them is enough: GNOME
    // satisfies OnlyShowIn and ubuntu triggers NotShowIn.
    const AutostartSession gnome{.currentDesktops = {"ubuntu", "GNOME"}, .programFolders = {dir / "bin"}};
    // With no desktop known, OnlyShowIn can't match and keeps the entry out, while NotShowIn has
    // nothing to exclude and lets it start.
    const AutostartSession unknown{.currentDesktops = {}, .programFolders = {dir / "bin"}};

    struct Case {
        const char* why;
        std::string keys;
        bool inGnome;
        bool inUnknownDesktop;
    };
    // A bare TryExec name is looked up in programFolders and an absolute path is used as it is.
    // bin/tool is neither, so it fails even though that file exists under the test's folder.
    const std::vector<Case> cases{
        {"a plain entry", "Exec=tool\n", true, true},
        {"deleted", "Hidden=true\n", false, false},
        {"Hidden=false changes nothing", "Hidden=false\n", true, true},
        {"switched off by GNOME's key", "X-GNOME-Autostart-enabled=false\n", false, false},
        {"only for GNOME", "OnlyShowIn=GNOME;\n", true, false},
        {"only for KDE", "OnlyShowIn=KDE;XFCE;\n", false, false},
        {"not for GNOME", "NotShowIn=ubuntu;\n", false, true},
        {"not for KDE", "NotShowIn=KDE;\n", true, true},
        {"TryExec found along the path", "TryExec=tool\n", true, true},
        {"TryExec as an absolute path", "TryExec=" + tool + "\n", true, true},
        {"TryExec missing", "TryExec=gone-tool\n", false, false},
        {"TryExec not executable", "TryExec=plain-file\n", false, false},
        {"TryExec relative with a slash", "TryExec=bin/tool\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The header comes first so that the row's keys fall in the main group; outside it they
        // would be ignored.
        const auto keys = DesktopEntryKeys::parse("[Desktop Entry]\nType=Application\n" + c.keys);
        EXPECT_EQ(startsAtLogin(keys, gnome), c.inGnome);
        EXPECT_EQ(startsAtLogin(keys, unknown), c.inUnknownDesktop);
    }
}

TEST(DesktopEntryKeys, ChangingAKeyKeepsEveryOtherLineAsWritten) {
    struct Case {
        const char* why;
        std::string before;
        // A value sets the key and nullopt removes it.
        std::optional<std::string_view> hidden;
        std::string after;
    };
    // A new key goes after the group's last key, before the blank line that separates the groups.
    // A replaced key keeps the place of its first line, and later repeats go. Hidden in another
    // group is left alone. A last line without a newline gets one, even when there is nothing to
    // remove.
    const std::vector<Case> cases{
        {"added at the end of the group, before the next one",
         "# mine\n[Desktop Entry]\nName=A\nExec=a %u\n\n[Desktop Action x]\nExec=b\n", "true",
         "# mine\n[Desktop Entry]\nName=A\nExec=a %u\nHidden=true\n\n[Desktop Action x]\nExec=b\n"},
        {"replaced in place, a repeat dropped", "[Desktop Entry]\nHidden=false\nName=A\n Hidden = x\n", "true",
         "[Desktop Entry]\nHidden=true\nName=A\n"},
        {"removed", "[Desktop Entry]\nName=A\nHidden=true\n[Desktop Action x]\nHidden=true\n", std::nullopt,
         "[Desktop Entry]\nName=A\n[Desktop Action x]\nHidden=true\n"},
        {"a commented key is no key", "[Desktop Entry]\n#Hidden=false\n", "true",
         "[Desktop Entry]\n#Hidden=false\nHidden=true\n"},
        {"the group made when missing", "# only a comment", "true", "# only a comment\n\n[Desktop Entry]\nHidden=true\n"},
        {"removing what is not there", "[Desktop Entry]\nName=A", std::nullopt, "[Desktop Entry]\nName=A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(withDesktopEntryKey(c.before, "Hidden", c.hidden), c.after);
    }
}

}  // namespace
}  // namespace tidvane::platform
