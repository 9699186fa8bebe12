/*
 * Checks how installed desktop entries are matched with running processes, and how a chosen
 * application is asked to end. The pure parsers for entries and for the stat, status and
 * smaps_rollup texts are tried first on literal strings. A reader then works on a made-up tree of
 * /proc and two data folders, so grouping, user filtering and memory sums have fixed answers. The
 * quitting tests use the real /proc and real children instead, because a signal needs a live
 * target. A process is identified there by its pid together with its start time, since a pid alone
 * can be used again.
 */
#include "platform/running_applications.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/proc_files.h"
#include "platform/spawn.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(DesktopEntry, OnlyShownApplicationsWithAProgramOfTheirOwnCanBeMatched) {
    const auto entry = [](const std::string& body) { return parseDesktopEntry(body, "org.example.App"); };
    const std::string app = "[Desktop Entry]\nType=Application\n";

    // Keys count only inside the main group, so the action's Exec and Name must not replace the
    // earlier ones. The name expected is the Brazilian Portuguese one with each \s turned into a
    // blank, and the program is the last path component of the first Exec word: /usr/bin/nautilus
    // --new-window %U gives nautilus.
    const auto full = entry(
        "# comment\n" + app +
        "Name=Files\nName[pt_BR]=Arquivos\\sdo\\sSistema\nName[de]=Dateien\nIcon=org.example.App\n"
        "Exec=/usr/bin/nautilus --new-window %U\n[Desktop Action new]\nExec=/usr/bin/other\nName=Other\n");
    ASSERT_TRUE(full.application.has_value());
    EXPECT_EQ(*full.application, (DesktopApplication{.identifier = "org.example.App",
                                                     .name = "Arquivos do Sistema",
                                                     .icon = "org.example.App",
                                                     .program = "nautilus"}));
    // With no Name[pt_BR], the plain language key pt is the next choice before the untranslated
    // Name. An Icon key without a value reads as no icon at all, not as an empty icon name.
    const auto plain = entry(app + "Name=Files\nName[pt]=Ficheiros\nExec=nautilus\nIcon=\n");
    ASSERT_TRUE(plain.application.has_value());
    EXPECT_EQ(plain.application->name, "Ficheiros");
    EXPECT_EQ(plain.application->icon, std::nullopt);
    // A missing Name does not refuse the entry; the name is just left empty.
    const auto nameless = entry(app + "Exec=tool\n");
    ASSERT_TRUE(nameless.application.has_value());
    EXPECT_EQ(nameless.application->name, "");

    struct Refused {
        const char* why;
        std::string body;
        // Set only for Hidden=true. It is reported apart from the refusal because a hidden entry
        // must also mask an entry of the same id in a less important folder, while NoDisplay or an
        // unusable Exec does not raise it.
        bool hidden;
    };
    // The Exec cases refuse programs that run something else: many unrelated processes share the
    // name bash or python3, so matching by it would credit them to the wrong application. The env
    // case shows that the command behind env and its assignments is what gets judged, and that a
    // version suffix as in python3.11 does not hide an interpreter.
    const std::vector<Refused> refused{
        {"deleted entry", app + "Hidden=true\nExec=nautilus\n", true},
        {"not shown in menus", app + "NoDisplay=true\nExec=nautilus\n", false},
        {"a link, not an application", "[Desktop Entry]\nType=Link\nURL=https://example.org\nExec=nautilus\n",
         false},
        {"no Exec", app + "Name=Files\n", false},
        {"Exec outside the main group", app + "Name=Files\n[Desktop Action x]\nExec=nautilus\n", false},
        {"a shell runs anything", app + "Exec=bash -c \"cd ~ && tool\"\n", false},
        {"an interpreter runs any script", app + "Exec=/usr/bin/python3 /usr/share/tool/tool.py\n", false},
        {"env in front of an interpreter", app + "Exec=env A=1 python3.11 tool.py\n", false},
        {"a sandbox launcher", app + "Exec=/usr/bin/flatpak run org.example.App\n", false},
    };
    for (const auto& r : refused) {
        const auto parsed = entry(r.body);
        EXPECT_FALSE(parsed.application.has_value()) << r.why;
        EXPECT_EQ(parsed.hidden, r.hidden) << r.why;
    }
}

TEST(ProcFiles, StartTimesUserIdsAndProportionalSetSizes) {
    // A command name may hold blanks and parentheses.
    EXPECT_EQ(parseStartTicks("4242 (Web (Content) x) S 1 4242 4242 0 -1 4194560 1 0 0 0 5 6 0 0 20 0 30 0 "
                              "987654 1000 50 18446744073709551615\n"),
              987654u);
    // The start time is field 22 of the line, counted from the last closing parenthesis, where
    // field 3 is the state. Here the line ends at field 6, so there is no value rather than a
    // zero.
    EXPECT_EQ(parseStartTicks("4242 (short) S 1 2 3\n"), std::nullopt);
    EXPECT_EQ(parseStartTicks("no parenthesis at all"), std::nullopt);

    // The first number is the real user id and the second the effective one. A program of user
    // 1000 running with root's rights therefore still reads as 1000.
    EXPECT_EQ(
        parseRealUserId("Name:\tfirefox\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n"),
        1000u);
    EXPECT_EQ(parseRealUserId("Name:\tx\nUid:\tabc\t0\n"), std::nullopt);
    EXPECT_EQ(parseRealUserId("Name:\tx\n"), std::nullopt);

    // The kB value is multiplied by 1024: 1500 becomes 1,536,000 bytes. Pss_Anon and Rss stand
    // next to it and must not be taken for Pss.
    EXPECT_EQ(
        parseProportionalSetBytes("55d0-7ffe ---p 00000000 00:00 0 [rollup]\nRss:  2048 kB\nPss:  1500 kB\n"
                                  "Pss_Anon:  900 kB\n"),
        1'536'000);
    EXPECT_EQ(parseProportionalSetBytes("Rss: 2048 kB\nPss_Anon: 900 kB\n"), std::nullopt);
    EXPECT_EQ(parseProportionalSetBytes("Pss: lots kB\n"), std::nullopt);
}

// A /proc tree with processes and two data folders of desktop entries.
class RunningApplicationsTest : public ::testing::Test {
protected:
    static constexpr unsigned user = 1000;

    // Lays out one process folder as the reader finds it in /proc. Without a value for
    // pssKilobytes there is no smaps_rollup, and with an empty executable there is no exe link.
    void process(int pid, unsigned uid, const std::string& executable, std::optional<long> pssKilobytes,
                 unsigned long startTicks = 500) {
        const std::string folder = "proc/" + std::to_string(pid);
        temp_.writeFile(folder + "/status",
                        "Name:\tx\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t0\t0\n");
        // The blanks are counted so that startTicks lands in field 22, where parseStartTicks looks
        // for it. A field added or dropped before it would shift the value.
        temp_.writeFile(folder + "/stat", std::to_string(pid) +
                                              " (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " +
                                              std::to_string(startTicks) + " 1000 50\n");
        if (pssKilobytes)
            temp_.writeFile(folder + "/smaps_rollup",
                            "Rss: 1 kB\nPss: " + std::to_string(*pssKilobytes) + " kB\n");
        // The target need not exist, since only the link's text matters. The link comes last
        // because creating it does not create its folder, which the writes above have done.
        if (!executable.empty()) std::filesystem::create_symlink(executable, temp_ / (folder + "/exe"));
    }

    void desktop(const std::string& dataFolder, const std::string& id, const std::string& body) {
        temp_.writeFile(dataFolder + "/applications/" + id + ".desktop",
                        "[Desktop Entry]\nType=Application\n" + body);
    }

    // Gives a new reader on each call, so nothing one reader has cached reaches the next. The home
    // folder is listed before the system folder, and that order decides which entry wins.
    RunningApplicationReader reader() const {
        return RunningApplicationReader(temp_.path(), {temp_ / "home-data", temp_ / "system-data"}, user);
    }

    test::TempDir temp_;
};

TEST_F(RunningApplicationsTest, ProcessesOfTheUserAreGroupedPerInstalledApplication) {
    desktop("system-data", "firefox-esr",
            "Name=Firefox ESR\nIcon=firefox-esr\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
    desktop("home-data", "org.gnome.TextEditor",
            "Name=Text Editor\nName[pt_BR]=Editor de texto\nExec=gnome-text-editor\n");
    // A shell is refused as a program, so this entry must not claim process 304 below.
    desktop("system-data", "bash-here", "Name=Shell\nExec=bash\n");
    // The same id stands in both folders. The hidden one in the home folder wins and takes the
    // system one with it, so process 305 belongs to no application.
    desktop("system-data", "gimp", "Name=GIMP\nExec=gimp-2.10 %U\n");
    desktop("home-data", "gimp", "Hidden=true\n");  // the user removed it
    desktop("system-data", "old-editor",
            "Name=Old\nExec=/opt/old/gnome-text-editor\n");  // same program, less important

    process(300, user, "/usr/lib/firefox-esr/firefox-esr", 200'000);
    // Linux adds " (deleted)" to the exe link once the file is unlinked. The suffix has to be
    // dropped, or a program still running after its update would fall out of its group.
    process(301, user, "/usr/lib/firefox-esr/firefox-esr (deleted)", 50'000);  // replaced by an update
    process(150, user, "/usr/bin/gnome-text-editor", 30'000);
    process(302, 0, "/usr/lib/firefox-esr/firefox-esr", 999'999);          // another user's
    process(303, user, "/usr/lib/firefox-esr/firefox-esr", std::nullopt);  // ended meanwhile
    process(304, user, "/usr/bin/bash", 4'000);
    process(305, user, "/usr/bin/gimp-2.10", 80'000);
    process(306, user, "", 1'000);  // kernel thread: no program
    process(307, user, "/usr/bin/unlisted", 9'000);
    // An entry of /proc whose name is no pid, which must add no process.
    temp_.writeFile("proc/self/status", "Uid:\t1000\n");

    const auto running = reader().read();
    // Of the nine processes only 150, 300 and 301 count. Each of the others fails one condition:
    // the user, the memory reading, the program link or a usable entry.
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0], (RunningApplication{.id = 150,
                                              .name = "Editor de texto",
                                              .identifier = "org.gnome.TextEditor",
                                              .icon = std::nullopt,
                                              .memoryBytes = 30'000 * 1024,
                                              .processes = {{.pid = 150, .startTicks = 500}}}));
    // The two processes make one application: its id is the pid of the first, 300, and its memory
    // is the sum 200,000 + 50,000 kB, times 1024. Process 303 has no memory reading and is missing
    // from the list as well as from the sum.
    EXPECT_EQ(running[1], (RunningApplication{.id = 300,
                                              .name = "Firefox ESR",
                                              .identifier = "firefox-esr",
                                              .icon = "firefox-esr",
                                              .memoryBytes = 250'000 * 1024,
                                              .processes = {{.pid = 300, .startTicks = 500},
                                                            {.pid = 301, .startTicks = 500}}}));
}

TEST_F(RunningApplicationsTest, NewlyInstalledApplicationsAreSeenAndNoProcFolderGivesNone) {
    process(200, user, "/usr/bin/newapp", 10);
    EXPECT_TRUE(reader().read().empty());
    // One reader is kept this time, and its first read fills the cache while neither data folder
    // exists yet.
    const auto cached = reader();
    EXPECT_TRUE(cached.read().empty());
    // A new entry changes the folder: the cached list is read again.
    desktop("home-data", "newapp", "Name=New\nExec=newapp\n");
    // It must be the same reader as before the entry was written; a new one would find the entry
    // without proving that the cache is renewed.
    ASSERT_EQ(cached.read().size(), 1u);

    const RunningApplicationReader nowhere(temp_ / "missing", {temp_ / "home-data"}, user);
    EXPECT_TRUE(nowhere.read().empty());
}

// Quitting reaches real processes: each case starts a child of its own.
class QuitTest : public ::testing::Test {
protected:
    // Falls back to 0 when the stat file cannot be read or parsed.
    static std::uint64_t startTicksOf(int pid) {
        const auto stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
        return parseStartTicks(stat.content).value_or(0);
    }
    // The sleep is only an upper bound. ChildProcess kills and reaps its child when destroyed, so
    // a test that stops early leaves nothing running.
    static ChildProcess sleeper() {
        SpawnOptions options;
        options.executable = "/bin/sleep";
        options.arguments = {"60"};
        return ChildProcess::spawn(options);
    }
};

TEST_F(QuitTest, OnlyTheProcessSeenOfThisUserIsAskedToEnd) {
    const unsigned me = ::getuid();
    // No data folders are given: quit works from the application passed to it and needs no entry
    // for it.
    const RunningApplicationReader reader("/", {}, me);

    auto asked = sleeper();
    auto replaced = sleeper();
    const RunningApplication application{
        .id = asked.pid(),
        .name = "Sleep",
        .identifier = "sleep",
        .icon = std::nullopt,
        .memoryBytes = 1,
        .processes = {{.pid = asked.pid(), .startTicks = startTicksOf(asked.pid())},
                      // The pid now belongs to a process that started at another time.
                      {.pid = replaced.pid(), .startTicks = startTicksOf(replaced.pid()) + 1},
                      {.pid = ::getpid(), .startTicks = startTicksOf(::getpid())}}};
    // The result counts the processes asked, one of three. The second has a start time off by one
    // tick. The third is this test itself with its right start time, and a signal to it would end
    // the run.
    EXPECT_EQ(reader.quit(application), 1);
    const auto status = asked.waitFor(30s);
    ASSERT_TRUE(status.has_value());
    // SIGTERM shows that the process was asked to end and could have cleaned up, which SIGKILL
    // would not allow.
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_FALSE(replaced.waitFor(0ms).has_value()) << "a process that is not the one seen is left alone";

    // Pid and start time are right in this case, so only the differing user id can hold the signal
    // back.
    const RunningApplicationReader otherUser("/", {}, me + 1);
    const RunningApplication stillRunning{
        .id = replaced.pid(),
        .name = "Sleep",
        .identifier = "sleep",
        .icon = std::nullopt,
        .memoryBytes = 1,
        .processes = {{.pid = replaced.pid(), .startTicks = startTicksOf(replaced.pid())}}};
    EXPECT_EQ(otherUser.quit(stillRunning), 0) << "another user's application";
    EXPECT_FALSE(replaced.waitFor(0ms).has_value());
    // The same application with the right user is the counterpart: it shows that the refusal above
    // did not come from a stale pid or start time.
    EXPECT_EQ(reader.quit(stillRunning), 1);
    // Waiting also reaps the child. Until then its pid would still have a folder in /proc, as a
    // zombie, and the last check would not see an ended process.
    ASSERT_TRUE(replaced.waitFor(30s).has_value());
    EXPECT_EQ(reader.quit(stillRunning), 0) << "ended and reaped";
}

}  // namespace
}  // namespace tidvane::platform
