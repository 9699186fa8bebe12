/*
 * Checks how the text of a desktop entry is read and rewritten, whether such an entry starts at
 * login, and whether the program of a launcher is still there. Entry text is parsed into
 * DesktopEntryKeys, and the autostart tests hand those keys to autostartDecision with an
 * AutostartSession that describes the login. The lookup tests leave entries aside and give
 * isProgramGone a program, its search folders and a mount table. Session, folders and mounts are
 * arguments, so a row can describe another machine, but the lookup still looks at real files,
 * which is why those tests build a temporary folder first.
 */
#include "platform/desktop/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

// Quotes group a path that holds spaces, and an escaped quote inside them stays part of it. A
// leading env is passed over with its assignments and options: in "/usr/bin/env -u SESSION_MANAGER
// chromium" the -u takes a value, so the program is chromium and not SESSION_MANAGER.
TEST(DesktopEntry, ExecNamesTheProgramThroughQuotesEscapesAndEnv) {
    struct Case {
        const char* exec;
        const char* program;
    };
    // An env with nothing after it and an empty Exec both read as an empty string, which callers
    // must take as no program. A tab ends a word just as a space does.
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

// The ending has to close the name, so the backup app.desktop~ gives nothing, and something has to
// stand before it, so .desktop alone gives no value instead of an empty identifier.
TEST(DesktopEntry, FileIdentifiersNeedTheDesktopEnding) {
    EXPECT_EQ(desktopFileIdentifier("org.example.App.desktop"), "org.example.App");
    EXPECT_EQ(desktopFileIdentifier(".desktop"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("app.desktop~"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("desktop"), std::nullopt);
}

// What a key reads, one file and key per row: only the main group counts,
// escapes are undone, the first of a repeated key holds, and a localized
// read prefers the most specific locale present.
TEST(DesktopEntryKeys, ReadOnlyTheMainGroupWithEscapesUndoneAndTheFirstOfARepeat) {
    // The main group sits between two others, so a reader that ignored groups would take
    // Name=Action from above it or Hidden=true from below it. Inside it are a carriage return,
    // spaces around the equals sign, a repeated key and a line without an equals sign, none of
    // which may disturb the other keys.
    const std::string mixed =
        "# Name=comment\n"
        "[Desktop Action quit]\nExec=other\nName=Action\n"
        "[Desktop Entry]\r\n"
        "  Name = Sincronizador\\sde Fotos\r\n"
        "Name[pt]=Ficheiros\n"
        "Comment=a\\sb\\\\c\\q\n"
        "Exec=\"/opt/my app/bin/sync\" --quiet\n"
        "Name=Second\n"
        "X-GNOME-Autostart-enabled=false\n"
        "X-GNOME-Autostart-enabled=true\n"
        "no equals sign\n"
        "[Other]\nHidden=true\n";
    struct Case {
        std::string content;
        const char* key;
        bool localized;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {mixed, "Name", false, "Sincronizador de Fotos"},
        {mixed, "Name", true, "Ficheiros"},
        {mixed, "Comment", true, "a b\\c\\q"},
        {mixed, "Exec", false, "\"/opt/my app/bin/sync\" --quiet"},
        {mixed, "X-GNOME-Autostart-enabled", false, "false"},
        {mixed, "Hidden", false, std::nullopt},
        {"[Desktop Entry]\nName[pt_BR]=Arquivos\nName[pt]=Ficheiros\n", "Name", true, "Arquivos"},
    };
    for (const auto& c : cases) {
        const auto keys = DesktopEntryKeys::parse(c.content);
        EXPECT_EQ(c.localized ? keys.localized(c.key) : keys.value(c.key), c.expected)
            << c.key << (c.localized ? " (localized)" : "");
    }

    // This reading is strict, while the autostart decision tested further down takes Hidden=True
    // as deleted, so the two must not be swapped for each other.
    const auto flags = DesktopEntryKeys::parse("[Desktop Entry]\nHidden=True\nNoDisplay=true\n");
    EXPECT_FALSE(flags.isTrue("Hidden")) << "only the format's own lower-case true";
    EXPECT_TRUE(flags.isTrue("NoDisplay"));
    EXPECT_TRUE(DesktopEntryKeys::parse("[Desktop Action x]\nName=A\n").empty());
    EXPECT_TRUE(DesktopEntryKeys::parse("Name=outside any group\n").empty());
    // Two files that say the same, however they are written.
    EXPECT_EQ(DesktopEntryKeys::parse("[Desktop Entry]\nName=A\n# x\nExec=a\n"),
              DesktopEntryKeys::parse("[Desktop Entry]\nExec = a\r\n\nName=A\n"));
    // One more key is enough to make two files differ, even when the keys they share agree.
    EXPECT_FALSE(DesktopEntryKeys::parse("[Desktop Entry]\nName=A\n") ==
                 DesktopEntryKeys::parse("[Desktop Entry]\nName=A\nHidden=true\n"));
}

// Which autostart entries the desktop starts at login, one rule per row, read
// as systemd's autostart generator reads them.
TEST(Autostart, EachRuleOnItsOwnDecidesWhetherAnEntryStartsAtLogin) {
    // TryExec is checked against real files, so the folder holds one file with the executable bit
    // and one without it; the bit is the difference the rows rely on.
    test::TempDir dir;
    const std::string tool = dir.writeFile("bin/tool", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    dir.writeFile("bin/plain-file", "not executable");
    // A session can carry several desktop names and a match on one of them is enough:
    // NotShowIn=ubuntu keeps the entry out although the session is GNOME too.
    const AutostartSession gnome{.currentDesktops = {"ubuntu", "GNOME"}, .programFolders = {dir / "bin"}};
    // With no desktop known, OnlyShowIn can match nothing and keeps the entry out, while NotShowIn
    // excludes nothing and lets it start.
    const AutostartSession unknown{.currentDesktops = {}, .programFolders = {dir / "bin"}};

    using D = AutostartDecision;
    struct Case {
        const char* why;
        std::string keys;
        D inGnome;
        D inUnknownDesktop;
    };
    // Hidden and the GNOME key fail in opposite directions. A Hidden that is no boolean, such as
    // sim, still switches the entry off, so a reader that took unknown words as false would start
    // an entry the desktop leaves alone.
    const std::vector<Case> cases{
        {"a plain entry", "", D::starts, D::starts},
        {"deleted", "Hidden=true\n", D::switchedOff, D::switchedOff},
        {"deleted, in capitals", "Hidden=True\n", D::switchedOff, D::switchedOff},
        {"deleted by 1", "Hidden=1\n", D::switchedOff, D::switchedOff},
        {"deleted by yes", "Hidden=yes\n", D::switchedOff, D::switchedOff},
        {"deleted by on", "Hidden=on\n", D::switchedOff, D::switchedOff},
        {"a Hidden that is no boolean hides", "Hidden=sim\n", D::switchedOff, D::switchedOff},
        {"Hidden=false changes nothing", "Hidden=false\n", D::starts, D::starts},
        {"Hidden=0 changes nothing", "Hidden=0\n", D::starts, D::starts},
        {"Hidden=off changes nothing", "Hidden=off\n", D::starts, D::starts},
        {"switched off by GNOME's key", "X-GNOME-Autostart-enabled=false\n", D::switchedOff, D::switchedOff},
        {"switched off by 0", "X-GNOME-Autostart-enabled=0\n", D::switchedOff, D::switchedOff},
        {"switched off by no", "X-GNOME-Autostart-enabled=No\n", D::switchedOff, D::switchedOff},
        {"switched off by off", "X-GNOME-Autostart-enabled=off\n", D::switchedOff, D::switchedOff},
        {"GNOME's key on", "X-GNOME-Autostart-enabled=1\n", D::starts, D::starts},
        {"only for GNOME", "OnlyShowIn=GNOME;\n", D::starts, D::notThisSession},
        {"only for KDE", "OnlyShowIn=KDE;XFCE;\n", D::notThisSession, D::notThisSession},
        {"not for GNOME", "NotShowIn=ubuntu;\n", D::notThisSession, D::starts},
        {"not for KDE", "NotShowIn=KDE;\n", D::starts, D::starts},
        {"TryExec found along the path", "TryExec=tool\n", D::starts, D::starts},
        {"TryExec as an absolute path", "TryExec=" + tool + "\n", D::starts, D::starts},
        {"TryExec missing", "TryExec=gone-tool\n", D::notThisSession, D::notThisSession},
        {"TryExec not executable", "TryExec=plain-file\n", D::notThisSession, D::notThisSession},
        {"TryExec relative with a slash", "TryExec=bin/tool\n", D::notThisSession, D::notThisSession},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The rows add their keys to an entry that is otherwise complete, so the added key is what
        // changes the decision. Without Type and Exec the rows that expect a start would come out
        // invalid.
        const auto keys = DesktopEntryKeys::parse("[Desktop Entry]\nType=Application\nExec=tool\n" + c.keys);
        EXPECT_EQ(autostartDecision(keys, gnome), c.inGnome);
        EXPECT_EQ(autostartDecision(keys, unknown), c.inUnknownDesktop);
        EXPECT_EQ(startsAtLogin(keys, gnome), c.inGnome == D::starts);
    }
}

// An entry without Type=Application or Exec never starts as written; one that
// is switched off is switched off first.
TEST(Autostart, AnEntryWithoutTypeOrExecIsInvalid) {
    const AutostartSession gnome{.currentDesktops = {"GNOME"}, .programFolders = {}};
    struct Case {
        const char* why;
        std::string content;
        AutostartDecision decision;
    };
    // "Exec= " trims to nothing and counts as missing. The row with only Hidden=true has neither
    // Type nor Exec and is still switchedOff, which pins the order: the switch is looked at before
    // the entry's validity.
    const std::vector<Case> cases{
        {"no Type", "Exec=/bin/true\n", AutostartDecision::invalid},
        {"a link", "Type=Link\nExec=/bin/true\n", AutostartDecision::invalid},
        {"no Exec", "Type=Application\n", AutostartDecision::invalid},
        {"an empty Exec", "Type=Application\nExec= \n", AutostartDecision::invalid},
        {"only switched off", "Hidden=true\n", AutostartDecision::switchedOff},
        {"whole", "Type=Application\nExec=/bin/true\n", AutostartDecision::starts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(autostartDecision(DesktopEntryKeys::parse("[Desktop Entry]\n" + c.content), gnome),
                  c.decision);
    }
}

// What a launcher starts is gone only when it is found nowhere: a bare name
// along the session's path and the home's own program folders, a path on a
// volume only when that volume is mounted now.
TEST(ProgramLookup, AProgramIsGoneOnlyWhereItsPlaceIsThereWithoutIt) {
    test::TempDir dir;
    const std::string tool = dir.writeFile("bin/tool", "#!/bin/sh\n");
    dir.writeFile("home/.local/bin/mine", "#!/bin/sh\n");
    dir.writeFile("home/bin/old", "#!/bin/sh\n");
    // The session's path and the home's own folders are joined here, so mine in .local/bin and old
    // in bin are found although the path given holds only the first bin folder.
    const std::vector<std::string> folders = programSearchFolders({dir / "bin"}, dir / "home");
    // The table has /mnt/nas as an automount with nothing mounted behind it, and /net with a real
    // nfs mount at /net/host. A missing file below the first is unknown, while one below the
    // second is gone.
    const std::vector<MountEntry> mounts = {
        {"8:1", "/", "/", "ext4"},           {"8:17", "/", "/media/u/Disk", "ext4"},
        {"0:61", "/", "/mnt/nas", "autofs"}, {"0:62", "/", "/net", "autofs"},
        {"0:63", "/", "/net/host", "nfs"},
    };
    struct Case {
        const char* why;
        std::string program;
        bool gone;
        std::vector<std::string> searched = {};  // instead of `folders`
    };
    // False means either found or unable to tell, and only true permits calling a launcher broken.
    // One search folder on an absent volume is therefore enough to make an unfound bare name
    // undecided.
    const std::vector<Case> cases{
        {"an absolute program that is there", tool, false},
        {"an absolute program that is not", dir / "bin/removed", true},
        {"a bare name along the session's path", "tool", false},
        {"a bare name in ~/.local/bin", "mine", false},
        {"a bare name in ~/bin", "old", false},
        {"a bare name found nowhere", "tidvane-no-such-program", true},
        {"a bare name where a path folder lies on a volume not mounted",
         "tidvane-no-such-program",
         false,
         {dir / "bin", "/media/u/Other/bin"}},
        {"on a volume under /media that is not mounted", "/media/u/Other/app/run", false},
        {"under /run/media, not mounted", "/run/media/u/Other/run", false},
        {"under /mnt, not mounted", "/mnt/usb/app/run", false},
        {"behind an automount not mounted now", "/mnt/nas/apps/run", false},
        {"on a volume mounted now that lacks it", "/media/u/Disk/tidvane-no-such-program", true},
        {"behind an automount mounted now that lacks it", "/net/host/tidvane-no-such-program", true},
        {"a relative path depends on where it starts", "bin/tool-gone", false},
        {"no program at all", "", false},
        {"a path through a loop of links cannot be looked at (ELOOP)", dir / "loop/run", false},
        {"a bare name that a relative $PATH folder could hold",
         "tidvane-no-such-program",
         false,
         {dir / "bin", "relative/bin"}},
    };
    // The link points at its own name, so resolving loop/run fails with an error other than a
    // plain missing file, and that error must not be read as gone.
    std::filesystem::create_symlink("loop", dir / "loop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isProgramGone(c.program, c.searched.empty() ? folders : c.searched, &mounts), c.gone);
    }
    EXPECT_FALSE(isProgramGone(dir / "bin/removed", folders, nullptr))
        << "without a mount table nothing is gone";
    EXPECT_FALSE(isProgramGone("tidvane-no-such-program", {}, &mounts))
        << "a bare name with no folder to search";
}

// A folder that cannot be searched says nothing of what is in it.
TEST(ProgramLookup, AProgramThatCannotBeLookedAtIsNotGone) {
    // Root passes permission checks, so the locked folder would be readable and the missing
    // program would rightly count as gone.
    if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    test::TempDir dir;
    dir.writeFile("locked/app/run", "#!/bin/sh\n");
    // With no permission bits left on the outer folder, nothing below it can be looked up. The
    // mode has to be given back at the end, or the temporary folder could not be emptied.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    const std::vector<MountEntry> mounts = {{"8:1", "/", "/", "ext4"}};
    EXPECT_FALSE(isProgramGone(dir / "locked/app/gone", {}, &mounts)) << "EACCES";
    EXPECT_FALSE(isProgramGone("gone", {dir / "locked/app"}, &mounts)) << "EACCES on a search folder";
    ::chmod((dir / "locked").c_str(), 0700);
}

TEST(DesktopEntryKeys, ChangingAKeyKeepsEveryOtherLineAsWritten) {
    struct Case {
        const char* why;
        std::string before;
        // A value sets Hidden and nullopt removes it, so the table covers adding, replacing and
        // removing with one call.
        std::optional<std::string_view> hidden;
        std::string after;
    };
    // The new key goes after the last line that has content, so the blank line before the next
    // group stays where it was. Replacing writes to the first occurrence and drops later ones,
    // which keeps what a reader sees in step with the file. The last row shows that a missing
    // final newline is added even when there is nothing to remove.
    const std::vector<Case> cases{
        {"added at the end of the group, before the next one",
         "# mine\n[Desktop Entry]\nName=A\nExec=a %u\n\n[Desktop Action x]\nExec=b\n", "true",
         "# mine\n[Desktop Entry]\nName=A\nExec=a %u\nHidden=true\n\n[Desktop Action x]\nExec=b\n"},
        {"replaced in place, a repeat dropped", "[Desktop Entry]\nHidden=false\nName=A\n Hidden = x\n",
         "true", "[Desktop Entry]\nHidden=true\nName=A\n"},
        {"removed", "[Desktop Entry]\nName=A\nHidden=true\n[Desktop Action x]\nHidden=true\n", std::nullopt,
         "[Desktop Entry]\nName=A\n[Desktop Action x]\nHidden=true\n"},
        {"a commented key is no key", "[Desktop Entry]\n#Hidden=false\n", "true",
         "[Desktop Entry]\n#Hidden=false\nHidden=true\n"},
        {"the group made when missing", "# only a comment", "true",
         "# only a comment\n\n[Desktop Entry]\nHidden=true\n"},
        {"removing what is not there", "[Desktop Entry]\nName=A", std::nullopt, "[Desktop Entry]\nName=A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(withDesktopEntryKey(c.before, "Hidden", c.hidden), c.after);
    }
}

}  // namespace
}  // namespace tidvane::platform
