// The startup-items section over fixture autostart and systemd folders and a
// fake systemctl: what is listed and how, and what pausing, activating and
// moving to the Trash really do to the rows and the files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "inspection/startup_items.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "services/support/review_home.h"
#include "services/support/startup_fixture.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

using test::exists;

// Builds a desktop entry with the Type line that an entry needs in order to start. Tests of an
// absent or different Type write their text out by hand. The keys should end in a newline, since
// callers append further lines and groups.
std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys; }

// The refusals are compared word for word, so a change of wording in the service has to be made
// here too. This one answers an attempt to move to the Trash something that is not the user's own
// file, be it an entry or a unit.
constexpr std::string_view manualText =
    "Entradas globais e serviços do sistema ou da distribuição não vão para a Lixeira por aqui: pause uma "
    "entrada "
    "global com o botão Pausar; um serviço sai com o pacote que o instalou.";
// The answer to switching a unit of the system manager, whichever way it is switched.
constexpr std::string_view systemServiceText =
    "Serviços do sistema só mudam com privilégios de administrador: use sudo systemctl disable ou enable no "
    "terminal.";
// The answer to switching a unit that runs in the user's session but whose file the distribution
// installed.
constexpr std::string_view machineUnitText =
    "Serviços da distribuição não são alterados por aqui: no terminal, systemctl --user disable (ou mask) "
    "impede "
    "que iniciem com a sessão.";

// Gives each test a home and a machine root below files_, a systemctl that can be replaced, and a
// service built over them. Tests write entries and units first, then call list(), then find rows
// with listed(). Files written after list() show up in the rows only when something reads them
// again.
class StartupAgentsTest : public test::ReviewHomeTest {
protected:
    // With XDG_DATA_HOME inside the fixture, files moved to the Trash land in data/Trash/files,
    // where the tests look for them.
    StartupAgentsTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        // Stands in for the check of which files are in use. The hook runs before the snapshot is
        // taken, so a test can change the disk in the middle of a removal. `usage` is copied at
        // each call, so a test may alter it between removals.
        context.captureUsage = [this] {
            if (duringChecks) duringChecks();
            FileUsageSnapshot snapshot = usage;
            snapshot.capturedAt = platform::now();
            return snapshot;
        };
        // The service gets its own constant copy, which must be in the context before
        // makeService() runs.
        context.startupFolders = std::make_shared<const platform::StartupFolders>(folders);
        service = makeService();
    }

    // Puts a fake systemctl in place for the calls that follow. emplace() ends the previous
    // override before the new one begins, so they do not nest. A new fake also starts a new call
    // log: read the old one first if its calls matter.
    void fakeSystemctl(const test::FakeSystemctl& fake) {
        tools.systemctl = test::writeFakeSystemctl(files_.makeDir("tools"), fake);
        scopedTools_.emplace(tools);
    }
    // The calls that change something (list-unit-files only reads).
    std::vector<std::vector<std::string>> changes() const {
        std::vector<std::vector<std::string>> calls;
        for (auto& call : test::readFakeToolCalls(tools.systemctl)) {
            // A call is its list of arguments, such as {"--user", "disable", "--",
            // "backup.service"}, so the verb is the second element. The size is checked first
            // because a call may have fewer.
            if (call.size() > 1 && (call[1] == "enable" || call[1] == "disable")) calls.push_back(call);
        }
        return calls;
    }

    std::string userEntry(const std::string& name, const std::string& content) {
        return files_.writeFile("home/.config/autostart/" + name, content);
    }
    // The path is taken below the fixture's machine root, so "etc/xdg/autostart/x.desktop" stands
    // for the real /etc/xdg/autostart/x.desktop.
    std::string machineFile(const std::string& relative, const std::string& content) {
        return files_.writeFile("machine/" + relative, content);
    }
    // A unit file in the user's own folder, enabled by a link from default.target.wants when `linked`.
    std::string userUnit(const std::string& name, const std::string& content, bool linked) {
        const std::string file = files_.writeFile("home/.config/systemd/user/" + name, content);
        // The link always goes into default.target.wants, even for a unit whose WantedBy names
        // another target. A timer enabled this way is still expected to read as enabled.
        if (linked) enableUnit(name, file);
        return file;
    }
    // The link that enables `unit` (an instance, say) with `file` from default.target.wants; its path.
    std::string enableUnit(const std::string& unit, const std::string& file) {
        files_.makeDir("home/.config/systemd/user/default.target.wants");
        const std::string link = files_ / ("home/.config/systemd/user/default.target.wants/" + unit);
        EXPECT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        return link;
    }
    // Returns a reference into the service's list, which a later listing or change may replace.
    // Tests that act on an item after that copy it first. An unknown label throws, which fails the
    // test with the label in its message and lets a test assert that something is not listed.
    const StartupAgentItem& listed(const std::string& label) const {
        for (const auto& item : service->startupAgents()) {
            if (item.label == label) return item;
        }
        throw std::runtime_error("not listed: " + label);
    }
    // Runs the event loop until the scan has finished, so the rows are complete when it returns.
    void list() { QCoro::waitFor(service->scanStartupAgents()); }

    test::ScopedEnv xdg_;
    platform::StartupFolders folders = test::startupFoldersIn(files_ / "home", files_ / "machine");
    // The path leads nowhere on purpose. It takes effect only once it is put into scopedTools_:
    // tests that do so without a fake run as on a machine without systemctl.
    platform::SystemTools tools{.systemctl = "/nonexistent/systemctl"};
    std::optional<platform::ScopedSystemTools> scopedTools_;
    std::function<void()> duringChecks;  // runs while a removal checks its item
    // Declared last and therefore destroyed first, while the tools, folders and environment
    // variable it worked with are still in place.
    std::unique_ptr<DiskScannerService> service;
};

TEST_F(StartupAgentsTest, ListsEveryItemWithItsFieldsAndThoseThatStartFirst) {
    // pipewire.socket is reported as enabled but has no unit file in the fixture, so it must get
    // no row below.
    fakeSystemctl({.enabled = {"pipewire.service", "pipewire.socket"}});
    // The program that the TryExec of sync.desktop names. It is made executable because TryExec
    // asks for a program that can be run, and without it the entry would read as paused, as "Gone"
    // does.
    machineFile("usr/bin/present", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((files_ / "machine/usr/bin/present").c_str(), 0755), 0);

    // Checks several readings at once. The pt_BR name wins over the plain one, and its "\s" stands
    // for a space, giving "Sincronizador de Fotos". The quoted part of Exec keeps its space, and
    // the argument and the %U after it are dropped, leaving /opt/Foto Sync/bin/sync.
    const std::string quoted = userEntry(
        "sync.desktop", entry("Name=Sincronizador\nName[pt_BR]=Sincronizador\\sde Fotos\n"
                              "Exec=\"/opt/Foto Sync/bin/sync\" --minimized %U\nTryExec=present\n"));
    const std::string hidden = userEntry("chat.desktop", entry("Name=Chat\nExec=chat\nHidden=true\n"));
    const std::string kdeOnly =
        userEntry("kde.desktop", entry("Name=Painel KDE\nExec=plasma-thing\nOnlyShowIn=KDE;\n"));
    // With neither Name nor Exec the row falls back on the file: the label is the file name
    // without ".desktop", the program is the path of the entry itself.
    const std::string noExec = userEntry("org.example.Notes.desktop", entry(""));
    const std::string gone =
        userEntry("gone.desktop", entry("Name=Gone\nExec=gone-tool\nTryExec=gone-tool\n"));
    // Neither a name that begins with a dot nor one without the .desktop ending may produce a row.
    userEntry(".hidden.desktop", entry("Name=Oculto\nExec=x\n"));
    userEntry("notes.txt", "not an entry");
    // A machine entry, and one the user's copy of the same name switches off.
    const std::string applet =
        machineFile("etc/xdg/autostart/applet.desktop", entry("Name=Applet\nExec=/usr/bin/applet\n"));
    const std::string overridden = machineFile("etc/xdg/autostart/tracker.desktop",
                                               entry("Name=Tracker\nExec=/usr/bin/tracker daemon\n"));
    // The two files of this name make one row. It shows the machine's path and scope, while the
    // user's copy decides that it is paused.
    userEntry("tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker daemon\nHidden=true\n"));

    // The "-" before the program tells systemd to ignore a failure and is no part of the path, so
    // the program reads /home/al/bin/backup. Restart=on-failure is what makes keepAlive true.
    const std::string backup = userUnit(
        "backup.service",
        "[Unit]\nDescription=Cópia\n[Service]\nExecStart=-/home/al/bin/backup --daily\nRestart=on-failure\n"
        "[Install]\nWantedBy=default.target\n",
        true);
    // An [Install] section without an enabling link: the unit could be enabled, so it is listed as
    // paused. The next unit has neither and is left out.
    const std::string idle = userUnit(
        "idle.service", "[Service]\nExecStart=/usr/bin/idle\n[Install]\nWantedBy=default.target\n", false);
    userUnit("oneshot.service", "[Service]\nExecStart=/usr/bin/oneshot\n",
             false);  // cannot be enabled: not listed
    // A timer runs its service; a socket that takes each connection, its template's.
    const std::string timer =
        userUnit("backup.timer", "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n", true);
    // Accept=yes makes systemd start one instance of a template for each connection, so the socket
    // leads to echo@.service and not to echo.service.
    const std::string socket =
        userUnit("echo.socket",
                 "[Socket]\nListenStream=%t/echo\nAccept=yes\n[Install]\nWantedBy=sockets.target\n", true);
    const std::string echoTemplate =
        userUnit("echo@.service", "[Service]\nExecStart=/usr/bin/echo-reply\n", false);
    // An instance of a template whose program names the home and the instance.
    const std::string folders = userUnit(
        "pastas@.service",
        "[Service]\nExecStart=%h/.local/opt/%i/sync --user %u\n[Install]\nWantedBy=default.target\n", false);
    // The instance name is what stands between "@" and ".service". %i becomes "docs" and %h the
    // home, giving home/.local/opt/docs/sync. Only the instance gets a row, with the template as
    // its file.
    enableUnit("pastas@docs.service", folders);
    // A unit that a program of the user's installed among the user's data.
    const std::string reminders = files_.writeFile("home/.local/share/systemd/user/lembretes.service",
                                                   "[Service]\nExecStart=/usr/bin/lembretes\n");
    enableUnit("lembretes.service", reminders);
    // The distribution's unit, enabled for the user by systemctl's listing.
    const std::string pipewire = machineFile("usr/lib/systemd/user/pipewire.service",
                                             "[Service]\nExecStart=/usr/bin/pipewire\nRestart=always\n");
    const std::string ssh =
        machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd -D\n");
    const std::string aptTimer =
        machineFile("usr/lib/systemd/system/apt-daily.timer", "[Timer]\nOnCalendar=daily\n");
    // Gives the timer its program. Unlike the user's triggered services, this one gets no row of
    // its own.
    machineFile("usr/lib/systemd/system/apt-daily.service",
                "[Service]\nExecStart=/usr/lib/apt/apt.systemd.daily\n");
    const std::string cupsSocket =
        machineFile("usr/lib/systemd/system/cups.socket", "[Socket]\nListenStream=631\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    files_.makeDir("machine/etc/systemd/system/timers.target.wants");
    files_.makeDir("machine/etc/systemd/system/sockets.target.wants");
    const std::string systemWants = files_ / "machine/etc/systemd/system/";
    ASSERT_EQ(::symlink(ssh.c_str(), (systemWants + "multi-user.target.wants/ssh.service").c_str()), 0);
    ASSERT_EQ(::symlink(aptTimer.c_str(), (systemWants + "timers.target.wants/apt-daily.timer").c_str()), 0);
    // The machine's sockets start nothing of their own to list.
    ASSERT_EQ(::symlink(cupsSocket.c_str(), (systemWants + "sockets.target.wants/cups.socket").c_str()), 0);
    files_.writeFile(
        "machine/etc/systemd/system/multi-user.target.wants/missing.service");  // no unit file anywhere

    list();
    // What a row must show. triggeredBy comes last with a default, so a row that leaves it out
    // expects no trigger at all.
    struct Expected {
        std::string label, file, program;
        StartupAgentScope scope;
        bool keepAlive;
        StartupState state;
        std::optional<std::string> unit;
        std::vector<std::string> triggeredBy = {};
    };
    using S = StartupAgentScope;
    using T = StartupState;
    // The order is part of the check. The eleven items that start come first and the six others
    // after them, each run sorted by label without regard to case, so "Sincronizador" comes before
    // "ssh". The invalid item has no block of its own: it sorts among the paused ones.
    const std::vector<Expected> expected{
        {"Applet", applet, "/usr/bin/applet", S::globalAgent, false, T::starts, std::nullopt},
        {"apt-daily.timer", aptTimer, "/usr/lib/apt/apt.systemd.daily", S::systemDaemon, false, T::starts,
         "apt-daily.timer"},
        {"backup.service",
         backup,
         "/home/al/bin/backup",
         S::userAgent,
         true,
         T::starts,
         "backup.service",
         {"backup.timer"}},
        {"backup.timer", timer, "/home/al/bin/backup", S::userAgent, false, T::starts, "backup.timer"},
        {"echo.socket", socket, "/usr/bin/echo-reply", S::userAgent, false, T::starts, "echo.socket"},
        // The template whose instances the socket starts, one per connection.
        {"echo@.service",
         echoTemplate,
         "/usr/bin/echo-reply",
         S::userAgent,
         false,
         T::starts,
         "echo@.service",
         {"echo.socket"}},
        {"lembretes.service", reminders, "/usr/bin/lembretes", S::userAgent, false, T::starts,
         "lembretes.service"},
        {"pastas@docs.service", folders, files_ / "home/.local/opt/docs/sync", S::userAgent, false, T::starts,
         "pastas@docs.service"},
        {"pipewire.service", pipewire, "/usr/bin/pipewire", S::globalAgent, true, T::starts,
         "pipewire.service"},
        {"Sincronizador de Fotos", quoted, "/opt/Foto Sync/bin/sync", S::userAgent, false, T::starts,
         std::nullopt},
        {"ssh.service", ssh, "/usr/sbin/sshd", S::systemDaemon, false, T::starts, "ssh.service"},
        {"Chat", hidden, "chat", S::userAgent, false, T::paused, std::nullopt},
        {"Gone", gone, "gone-tool", S::userAgent, false, T::paused, std::nullopt},
        {"idle.service", idle, "/usr/bin/idle", S::userAgent, false, T::paused, "idle.service"},
        // No Exec: the session never starts it.
        {"org.example.Notes", noExec, noExec, S::userAgent, false, T::invalid, std::nullopt},
        {"Painel KDE", kdeOnly, "plasma-thing", S::userAgent, false, T::paused, std::nullopt},
        {"Tracker", overridden, "/usr/bin/tracker", S::globalAgent, false, T::paused, std::nullopt},
    };
    const auto& items = service->startupAgents();
    // Gathered so that a wrong number of rows prints the labels found and not just two numbers.
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    // Must stop the test, because the loop below uses the same index for both lists.
    ASSERT_EQ(items.size(), expected.size()) << ::testing::PrintToString(labels);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto& want = expected[index];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(item.label, want.label);
        EXPECT_EQ(item.plistURL, want.file);
        EXPECT_EQ(item.programPath, want.program);
        EXPECT_EQ(item.scope, want.scope);
        // Holds for the paused and the invalid rows too: whether an item really starts is told by
        // state, not by this field.
        EXPECT_TRUE(item.runAtLoad);
        EXPECT_EQ(item.keepAlive, want.keepAlive);
        EXPECT_EQ(item.state, want.state);
        EXPECT_EQ(item.unitName, want.unit);
        EXPECT_EQ(item.triggeredBy, want.triggeredBy);
        struct stat info {};
        // lstat measures the listed path itself, so a link there would count with its own size and
        // not with that of its target.
        ASSERT_EQ(::lstat(want.file.c_str(), &info), 0);
        EXPECT_EQ(item.sizeBytes, info.st_size);
    }
    EXPECT_NE(items[0].id, items[1].id);
}

// An entry whose program is found nowhere is what a removed app left; one
// found by name in the session's path or the home's bin folders, or lying on
// a volume not mounted now, is not.
TEST_F(StartupAgentsTest, AnEntryWhoseProgramIsFoundNowhereIsShownAsSuch) {
    // Points HOME at the fixture while the test runs, so that "mine", written below into
    // .local/bin, can be found by its bare name.
    const test::ScopedEnv homeVariable("HOME", files_ / "home");
    machineFile("usr/bin/present", "#!/bin/sh\n");
    files_.writeFile("home/.local/bin/mine", "#!/bin/sh\n");
    userEntry("present.desktop", entry("Name=Present\nExec=present --tray\n"));
    userEntry("mine.desktop", entry("Name=Mine\nExec=mine\n"));
    userEntry("volume.desktop", entry("Name=Volume\nExec=/media/tidvane-no-such-volume/run\n"));
    userEntry("gone-name.desktop", entry("Name=Gone name\nExec=tidvane-no-such-program %U\n"));
    // An absolute path below a folder that does exist. Nothing suggests a volume that might come
    // back, so the program counts as gone, unlike the /media path above.
    userEntry("gone-path.desktop", entry("Name=Gone path\nExec=" + (files_ / "home/opt/gone/run") + "\n"));
    machineFile("etc/xdg/autostart/machine.desktop", entry("Name=Machine\nExec=tidvane-no-such-program\n"));

    list();
    for (const auto& [label, missing] : std::vector<std::pair<std::string, bool>>{{"Present", false},
                                                                                  {"Mine", false},
                                                                                  {"Volume", false},
                                                                                  {"Gone name", true},
                                                                                  {"Gone path", true},
                                                                                  {"Machine", true}}) {
        EXPECT_EQ(listed(label).programMissing, missing) << label;
    }
}

TEST_F(StartupAgentsTest, WithoutSystemctlOnlyTheUsersLinksEnableUnits) {
    // Installs the path that leads nowhere, so the listing has to do with links alone.
    scopedTools_.emplace(tools);
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n",
             true);
    machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");

    list();
    // pipewire.service is left out: its file is there, but no link enables it and there is no
    // systemctl to say otherwise.
    ASSERT_EQ(service->startupAgents().size(), 1U);
    EXPECT_EQ(service->startupAgents()[0].label, "backup.service");
    EXPECT_TRUE(service->startupAgents()[0].isLoadedInLaunchd());
    // Failing to run systemctl must not leave the section marked as busy.
    EXPECT_FALSE(service->isScanningStartupAgents());
}

// A paused unit of the user's data folder is still the user's own, listed so
// that it can be activated again; the config folder's unit of the same name
// is the one systemd reads.
TEST_F(StartupAgentsTest, APausedUnitOfTheUsersDataFolderStaysListed) {
    scopedTools_.emplace(tools);
    const std::string install = "[Install]\nWantedBy=default.target\n";
    const std::string sync = files_.writeFile("home/.local/share/systemd/user/sync.service",
                                              "[Service]\nExecStart=/bin/sync-a\n" + install);
    // An older unit of the same name in the data folder. It is hidden by the one in the config
    // folder, so two rows come out of three files.
    files_.writeFile("home/.local/share/systemd/user/backup.service",
                     "[Service]\nExecStart=/bin/old\n" + install);
    const std::string backup =
        userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n" + install, false);

    list();
    ASSERT_EQ(service->startupAgents().size(), 2U);
    EXPECT_EQ(listed("sync.service").plistURL, sync);
    EXPECT_EQ(listed("sync.service").scope, StartupAgentScope::userAgent);
    EXPECT_FALSE(listed("sync.service").isLoadedInLaunchd());
    EXPECT_EQ(listed("backup.service").plistURL, backup);
}

// Pausing and activating change only the user's files or ask systemctl, and
// the row follows what is read afterwards; the machine's files are never written.
TEST_F(StartupAgentsTest, PausingAndActivatingThroughTheUsersFilesAndSystemctl) {
    const std::string machineTracker =
        machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker\n"));
    // Does not exist at first. Pausing the machine's entry creates this copy, and activating it
    // takes the copy away again.
    const std::string trackerCopy = files_ / "home/.config/autostart/tracker.desktop";
    // The leading comment line and the second group are there to show that switching edits a
    // single key and does not write the entry anew.
    const std::string sync = userEntry("sync.desktop", "# mine\n" + entry("Name=Sync\nExec=sync\n") +
                                                           "\n[Desktop Action quit]\nExec=sync --quit\n");
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n",
             true);
    const std::string idle = userUnit(
        "idle.service", "[Service]\nExecStart=/bin/idle\n[Install]\nWantedBy=default.target\n", false);
    const std::string wants = files_ / "home/.config/systemd/user/default.target.wants/";

    // One switch: the behaviour of systemctl during it, and what the row, the status message and
    // the call log must show afterwards. An empty `change` means that no enabling or disabling
    // call may be made.
    struct Case {
        std::string label;
        test::FakeSystemctl systemctl;
        bool startsAfter;
        std::string message;
        std::vector<std::string> change;  // the systemctl call, if any
    };
    // The rows run in order on the same files. Sync and Tracker are paused by one row and
    // activated by the next; backup.service stays enabled through two failed attempts until the
    // third removes its link. The refused attempt shows how an error is quoted: the newline at its
    // end is cut off and a full stop added, so "Access denied\n" ends the message as "Access
    // denied."
    const std::vector<Case> cases{
        {"Sync", {}, false, "Item de inicialização Sync pausado.", {}},
        {"Sync", {}, true, "Item de inicialização Sync ativado.", {}},
        {"Tracker", {}, false, "Item de inicialização Tracker pausado.", {}},
        {"Tracker", {}, true, "Item de inicialização Tracker ativado.", {}},
        {"backup.service",
         {.changeExit = 1, .changeError = "Failed to disable unit: Access denied\n"},
         true,
         "Não foi possível pausar o item de inicialização backup.service: Failed to disable unit: Access "
         "denied.",
         {"--user", "disable", "--", "backup.service"}},
        // systemctl said yes, but the unit is still enabled: the row says so.
        {"backup.service",
         {},
         true,
         "Não foi possível pausar o item de inicialização backup.service: ele continua ativo.",
         {"--user", "disable", "--", "backup.service"}},
        {"backup.service",
         {.changeRemoves = wants + "backup.service"},
         false,
         "Item de inicialização backup.service pausado.",
         {"--user", "disable", "--", "backup.service"}},
        {"idle.service",
         {.changeLinks = wants + "idle.service", .changeLinkTarget = idle},
         true,
         "Item de inicialização idle.service ativado.",
         {"--user", "enable", "--", "idle.service"}},
    };
    const std::string machineText = test::readFile(machineTracker);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " -> " + c.message);
        // Replaced before list(), because the listing asks systemctl as well and must meet the
        // same fake as the switch.
        fakeSystemctl(c.systemctl);
        list();
        // A copy, since the switch updates the rows that a reference would point into.
        const StartupAgentItem item = listed(c.label);
        const auto before = changes().size();

        QCoro::waitFor(service->toggleLaunchAgent(item));
        EXPECT_EQ(listed(c.label).isLoadedInLaunchd(), c.startsAfter);
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        const auto calls = changes();
        if (c.change.empty()) {
            EXPECT_EQ(calls.size(), before);
        } else {
            // Stops here when there was no call, as back() needs a log that is not empty.
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back(), c.change);
        }
        EXPECT_EQ(test::readFile(machineTracker), machineText);
        // A fresh listing reads what the change left behind.
        list();
        EXPECT_EQ(listed(c.label).isLoadedInLaunchd(), c.startsAfter);
    }
    // The user's entry kept its comment and its other group through both changes.
    EXPECT_EQ(test::readFile(sync),
              "# mine\n" + entry("Name=Sync\nExec=sync\n") + "\n[Desktop Action quit]\nExec=sync --quit\n");
    // The copy that only switched the machine's entry off went with the activation.
    EXPECT_FALSE(exists(trackerCopy));
}

// Activating either deletes the user's copy or edits it. This copy has an Exec of its own with
// --quiet, so deleting it would lose the user's words. Only the switching key goes, and the line
// is removed instead of being set to true.
TEST_F(StartupAgentsTest, ACopyThatSaysMoreThanTheMachinesEntryStaysWhenActivated) {
    machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker\n"));
    const std::string copy =
        userEntry("tracker.desktop",
                  entry("Name=Tracker\nExec=/usr/bin/tracker --quiet\nX-GNOME-Autostart-enabled=false\n"));
    list();
    QCoro::waitFor(service->toggleLaunchAgent(listed("Tracker")));
    EXPECT_TRUE(listed("Tracker").isLoadedInLaunchd());
    EXPECT_EQ(test::readFile(copy), entry("Name=Tracker\nExec=/usr/bin/tracker --quiet\n"));
}

// An entry meant for another desktop stays off whatever its file says: the
// row keeps it paused and says why instead of claiming success.
TEST_F(StartupAgentsTest, AnEntryForAnotherDesktopCannotBeActivated) {
    userEntry("kde.desktop", entry("Name=Painel\nExec=panel\nOnlyShowIn=KDE;\nHidden=true\n"));
    list();
    // Activating can lift Hidden but not OnlyShowIn. Read again, the entry still does not start in
    // this session, and the message is drawn from that reading, not from the write having worked.
    QCoro::waitFor(service->toggleLaunchAgent(listed("Painel")));
    EXPECT_FALSE(listed("Painel").isLoadedInLaunchd());
    EXPECT_EQ(service->lastStatusMessage(),
              "Não foi possível ativar o item de inicialização Painel: ele não inicia nesta sessão.");
}

TEST_F(StartupAgentsTest, SystemServicesAndMachineEntriesAreNeverChangedOrMovedHere) {
    fakeSystemctl({});
    const std::string applet =
        machineFile("etc/xdg/autostart/applet.desktop", entry("Name=Applet\nExec=applet\n"));
    const std::string ssh =
        machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(::symlink(ssh.c_str(),
                        (files_ / "machine/etc/systemd/system/multi-user.target.wants/ssh.service").c_str()),
              0);
    // A unit the packages provide, enabled by the user: its file is not the user's.
    const std::string pipewire =
        machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");
    // Takes the place of the first fake, so that the listing reports the distribution's unit as
    // enabled.
    fakeSystemctl({.enabled = {"pipewire.service"}});
    list();
    ASSERT_EQ(service->startupAgents().size(), 3U);

    QCoro::waitFor(service->toggleLaunchAgent(listed("ssh.service")));
    EXPECT_EQ(service->lastStatusMessage(), systemServiceText);
    EXPECT_TRUE(listed("ssh.service").isLoadedInLaunchd());
    QCoro::waitFor(service->toggleLaunchAgent(listed("pipewire.service")));
    EXPECT_EQ(service->lastStatusMessage(), machineUnitText);
    EXPECT_TRUE(listed("pipewire.service").isLoadedInLaunchd());
    for (const std::string label : {"Applet", "ssh.service", "pipewire.service"}) {
        SCOPED_TRACE(label);
        // Cleared each time because all three labels expect the same text. The refusal of one
        // could otherwise pass for that of the next.
        service->setLastStatusMessage(std::nullopt);
        QCoro::waitFor(service->removeStartupAgentToTrash(listed(label)));
        EXPECT_EQ(service->lastStatusMessage(), manualText);
    }
    EXPECT_TRUE(exists(applet));
    EXPECT_TRUE(exists(ssh));
    EXPECT_TRUE(exists(pipewire));
    // Not even a failed attempt may reach systemctl: the refusals come before any enable or
    // disable.
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(service->startupAgents().size(), 3U);
}

TEST_F(StartupAgentsTest, TheUsersEntryAndAnEnabledUnitAreMovedToTheTrash) {
    fakeSystemctl({});
    const std::string sync = userEntry("sync.desktop", entry("Name=Sync\nExec=sync\n"));
    const std::string backup = userUnit(
        "backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    list();

    // The check before a move asks systemd once for a unit, never for an entry.
    const auto listings = [&] {
        const auto calls = test::readFakeToolCalls(tools.systemctl);
        return std::count_if(calls.begin(), calls.end(), [](const std::vector<std::string>& call) {
            return call.size() > 1 && call[1] == "list-unit-files";
        });
    };
    // Counted after list(), which has made a call of its own, so the differences below belong to
    // the removals.
    const auto listedBefore = listings();
    QCoro::waitFor(service->removeStartupAgentToTrash(listed("Sync")));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização Sync movido para a Lixeira.");
    EXPECT_FALSE(exists(sync));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/sync.desktop"));
    // An autostart entry is unknown to systemd, so moving one neither disables anything nor asks
    // for a listing.
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(listings(), listedBefore);

    QCoro::waitFor(service->removeStartupAgentToTrash(listed("backup.service")));
    EXPECT_EQ(listings(), listedBefore + 1);
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização backup.service movido para a Lixeira.");
    EXPECT_FALSE(exists(backup));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/backup.service"));
    // The unit is disabled exactly once. This fake answers with success but leaves the enabling
    // link where it is, and the row has to go all the same.
    EXPECT_EQ(changes(),
              (std::vector<std::vector<std::string>>{{"--user", "disable", "--", "backup.service"}}));
    EXPECT_TRUE(service->startupAgents().empty());
}

// Nothing is done to the unit before its file has passed every check of the
// removal, and a failed disable keeps the file where it was.
TEST_F(StartupAgentsTest, ARefusedOrFailedRemovalLeavesTheUnitAndTheFile) {
    // One way in which a removal stops. disableRuns tells how far it may get: a check that fails
    // must stop it before systemctl is asked to disable, while a failing disable has of course
    // been tried.
    struct Case {
        std::string name;
        int disableExit;
        bool somethingInUse;
        bool disableRuns;
        std::string messageStart;
        bool replacedSinceListed = false;  // another file put in its place after the listing
    };
    // The second row has an exit code but no error text, so the message names the code 3 instead
    // of quoting systemctl. Messages are compared by their beginning, as the rest may carry
    // details.
    const std::vector<Case> cases{
        {"usage unverified", 0, true, false, "Não foi possível verificar"},
        {"disable fails", 3, false, true,
         "Não foi possível pausar o item de inicialização backup.service: o systemctl terminou com o código "
         "3. O "
         "arquivo não foi movido."},
        {"another file in its place", 0, false, false, "O item mudou desde a varredura", true},
    };
    // Written once for all rows, since each of them must leave the unit in place for the next.
    const std::string backup = userUnit(
        "backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeSystemctl({.changeExit = c.disableExit});
        // `usage` belongs to the fixture and lives through the loop, so the issue of an earlier
        // row has to be taken out first.
        usage.issues.clear();
        if (c.somethingInUse) usage.issues.emplace_back(FileUsageSnapshot::openFilesIssue);
        list();
        // Copied before the file is replaced: the removal compares what was listed with what now
        // lies at that path.
        const StartupAgentItem item = listed("backup.service");
        const std::size_t earlier = changes().size();
        if (c.replacedSinceListed) {
            // Renamed over it, so the new file cannot reuse the listed one's inode.
            const std::string other = files_.writeFile("home/.config/systemd/user/other.new", "[Service]\n");
            ASSERT_EQ(::rename(other.c_str(), backup.c_str()), 0);
        }

        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_TRUE(exists(backup));
        // The row must still say that the unit starts. This covers the failed disable too, where
        // nothing has really been switched off.
        EXPECT_TRUE(listed("backup.service").isLoadedInLaunchd());
        ASSERT_TRUE(service->lastStatusMessage());
        EXPECT_TRUE(service->lastStatusMessage()->starts_with(c.messageStart))
            << *service->lastStatusMessage();
        EXPECT_EQ(changes().size() > earlier, c.disableRuns);
    }
}

TEST_F(StartupAgentsTest, ASecondChangeOfTheSameItemWhileOneRunsIsRefused) {
    // Half a second for each change keeps the first one running while the later requests come in.
    // Success removes the link, which is what the final check of the row relies on.
    fakeSystemctl(
        {.changeSeconds = 0.5,
         .changeRemoves = files_ / "home/.config/systemd/user/default.target.wants/backup.service"});
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n",
             true);
    userUnit("other.service", "[Service]\nExecStart=/bin/other\n[Install]\nWantedBy=default.target\n", true);
    list();
    // Copies, because the rows may change while these requests are still under way.
    const StartupAgentItem backup = listed("backup.service");
    const StartupAgentItem other = listed("other.service");

    auto hold = held.hold();
    // A QCoro task begins to run as soon as it is called. The first request has therefore claimed
    // backup.service before the next two ask for it, though none has been waited for yet.
    auto first = service->toggleLaunchAgent(backup);
    auto second = service->toggleLaunchAgent(backup);
    auto removal = service->removeStartupAgentToTrash(backup);
    // A different item, which must go through: the refusal is kept per item and does not block the
    // whole section.
    auto another = service->toggleLaunchAgent(other);
    hold.release();
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(removal));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(another));

    EXPECT_EQ(changes().size(), 2U) << "one call for backup, one for other";
    EXPECT_FALSE(listed("backup.service").isLoadedInLaunchd());
    // Shows that the removal asked for during the switch was refused and not merely put off until
    // later.
    EXPECT_TRUE(exists(backup.plistURL));
}

TEST_F(StartupAgentsTest, AChangeOfAnOlderListingRunsButChangesNoRow) {
    const std::string sync = userEntry("sync.desktop", entry("Name=Sync\nExec=sync\n"));
    list();
    // Taken from the first listing, and out of date as soon as the second list() has run.
    const StartupAgentItem old = listed("Sync");
    list();

    QCoro::waitFor(service->toggleLaunchAgent(old));
    // The change reaches the file, as the last check shows, but its result belongs to a listing
    // that has been replaced. The newer rows stay as they were read and no message is published.
    EXPECT_TRUE(listed("Sync").isLoadedInLaunchd());
    EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
    EXPECT_NE(test::readFile(sync).find("Hidden=true"), std::string::npos);
}

// The refusal lives in the switch itself, not only in the service that calls it.
TEST_F(StartupAgentsTest, SetStartsRefusesTheMachinesUnitsOnItsOwn) {
    fakeSystemctl({});
    const std::string ssh =
        machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(::symlink(ssh.c_str(),
                        (files_ / "machine/etc/systemd/system/multi-user.target.wants/ssh.service").c_str()),
              0);
    machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");
    fakeSystemctl({.enabled = {"pipewire.service"}});
    list();
    const std::pair<std::string, std::string_view> cases[] = {{"ssh.service", systemServiceText},
                                                              {"pipewire.service", machineUnitText}};
    for (const auto& [label, refusal] : cases) {
        // Both directions are tried, so the refusal cannot come from the unit already being in the
        // wanted state.
        for (const bool starts : {false, true}) {
            SCOPED_TRACE(label + (starts ? " on" : " off"));
            // setStarts answers with the reason when it refuses. Called here without the service
            // in between, it must give the same text that the service shows.
            EXPECT_EQ(StartupItems::setStarts(listed(label), starts, folders), std::string(refusal));
        }
    }
    EXPECT_TRUE(changes().empty());
}

// A machine entry of the same name put in after the listing makes the user's
// entry a copy that switches it: it is not the user's own file any more, be
// the machine's entry there before the removal or come while it checks.
TEST_F(StartupAgentsTest, AUserEntryThatNowHidesAMachineEntryIsNotMovedToTheTrash) {
    fakeSystemctl({});
    const std::string mine = userEntry("tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker\n"));
    const std::string machineEntry = files_ / "machine/etc/xdg/autostart/tracker.desktop";
    // The text has no Exec on purpose. A machine file of the same name is enough to turn the
    // user's entry into a copy, whatever it contains.
    const auto installMachineEntry = [&] {
        machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\n"));
    };
    const bool duringTheChecks[] = {false, true};
    // The first pass leaves the machine's entry behind, so each pass starts by deleting it and
    // listing again. Otherwise the second would not begin with an entry that is the user's own.
    for (const bool during : duringTheChecks) {
        SCOPED_TRACE(during ? "while it checks" : "before the removal");
        ::unlink(machineEntry.c_str());
        list();
        const StartupAgentItem item = listed("Tracker");
        ASSERT_EQ(item.scope, StartupAgentScope::userAgent);
        if (during) {
            // Called from captureUsage, that is, after the removal has begun and before the file
            // is moved.
            duringChecks = installMachineEntry;
        } else {
            installMachineEntry();
        }
        service->setLastStatusMessage(std::nullopt);
        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        // Taken out again so that the next pass does not install the machine's entry before its
        // time.
        duringChecks = nullptr;
        EXPECT_EQ(service->lastStatusMessage(), manualText);
        EXPECT_TRUE(exists(mine));
        EXPECT_FALSE(exists(files_ / "data/Trash/files/tracker.desktop"));
        // The user's file and the machine's share a name and therefore a row.
        EXPECT_EQ(service->startupAgents().size(), 1U);
    }
}

// A unit whose name begins with "-" is a unit to systemctl too, never an option.
TEST_F(StartupAgentsTest, AUnitNamedLikeAnOptionIsPausedActivatedAndMovedLikeAnyOther) {
    const std::string file =
        userUnit("-H.service", "[Service]\nExecStart=/bin/h\n[Install]\nWantedBy=default.target\n", true);
    // The calls that name it, of each fake systemctl in turn.
    std::vector<std::vector<std::string>> namingIt;
    // Collects the calls that carry the unit's name as an argument of its own. It has to run
    // before the next fakeSystemctl(), which starts a new log, and once per fake, or calls would
    // be counted twice.
    const auto readCalls = [&] {
        for (auto& call : test::readFakeToolCalls(tools.systemctl)) {
            if (std::find(call.begin(), call.end(), "-H.service") != call.end())
                namingIt.push_back(std::move(call));
        }
    };
    const std::string link = files_ / "home/.config/systemd/user/default.target.wants/-H.service";
    fakeSystemctl({.changeRemoves = link});
    list();
    QCoro::waitFor(service->toggleLaunchAgent(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Item de inicialização -H.service pausado.");
    readCalls();

    // From here on a change creates the link again. There is no new list() in between, so the next
    // switch works from the row that the pause updated.
    fakeSystemctl({.changeLinks = link, .changeLinkTarget = file});
    QCoro::waitFor(service->toggleLaunchAgent(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Item de inicialização -H.service ativado.");

    QCoro::waitFor(service->removeStartupAgentToTrash(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização -H.service movido para a Lixeira.");
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/-H.service"));
    readCalls();
    // The "--" before the name ends the options in each call. Without it systemctl would read
    // "-H.service" as its option -H with a value.
    EXPECT_EQ(namingIt, (std::vector<std::vector<std::string>>{
                            {"--user", "disable", "--", "-H.service"},
                            {"--user", "enable", "--", "-H.service"},
                            {"--user", "disable", "--", "-H.service"},
                        }));
}

// Moving an instance to the Trash disables that instance; the template's file
// goes only when no other unit uses it.
TEST_F(StartupAgentsTest, AnInstanceGoesAloneWhileItsTemplatesFileIsShared) {
    // One template with the instance "a" enabled, and whatever else uses the same file. An empty
    // message stands for the case in which the file may go.
    struct Case {
        std::string why;
        std::string name;                     // of the template: "<name>@.service"
        std::vector<std::string> otherLinks;  // enabled beside "<name>@a.service", or aliases
        std::vector<std::string> enabledBySystemctl;
        std::string message;  // empty: moved to the Trash
    };
    // Each row has a template name of its own, so files and links left by earlier rows cannot
    // count as other users of the file. In the third row the other user is not an instance but a
    // second name for the template.
    const std::vector<Case> cases{
        {"another instance enabled",
         "one",
         {"default.target.wants/one@b.service"},
         {},
         "Item de inicialização one@a.service pausado. O arquivo one@.service não foi movido para a Lixeira: "
         "one@b.service também o usa."},
        {"another instance that systemctl names",
         "two",
         {},
         {"two@c.service"},
         "Item de inicialização two@a.service pausado. O arquivo two@.service não foi movido para a Lixeira: "
         "two@c.service também o usa."},
        {"an alias of the file",
         "three",
         {"alias@.service"},
         {},
         "Item de inicialização three@a.service pausado. O arquivo three@.service não foi movido para a "
         "Lixeira: "
         "alias@.service também o usa."},
        {"the only instance", "four", {}, {}, ""},
    };
    const std::string units = files_ / "home/.config/systemd/user/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string file =
            userUnit(c.name + "@.service",
                     "[Service]\nExecStart=/bin/worker %i\n[Install]\nWantedBy=default.target\n", false);
        enableUnit(c.name + "@a.service", file);
        for (const auto& link : c.otherLinks) ASSERT_EQ(::symlink(file.c_str(), (units + link).c_str()), 0);
        // The real systemctl takes the instance's link away as it disables it.
        test::FakeSystemctl fake{.enabled = c.enabledBySystemctl};
        // Only the link of instance "a" is removed, so the other users of the template are still
        // there when the file is considered.
        fake.changeRemoves = units + "default.target.wants/" + c.name + "@a.service";
        fakeSystemctl(fake);
        list();
        const std::string instance = c.name + "@a.service";
        const auto before = changes().size();

        QCoro::waitFor(service->removeStartupAgentToTrash(listed(instance)));
        // One disabling call in each case, also where the file stays: the instance is switched off
        // before it is settled whether its file can go.
        ASSERT_EQ(changes().size(), before + 1);
        EXPECT_EQ(changes().back(), (std::vector<std::string>{"--user", "disable", "--", instance}));
        if (c.message.empty()) {
            EXPECT_EQ(service->lastStatusMessage(),
                      "Agente de inicialização " + instance + " movido para a Lixeira.");
            EXPECT_FALSE(exists(file));
            continue;
        }
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_TRUE(exists(file));
        // The instance keeps its row, now paused, because the template it comes from is still
        // there.
        EXPECT_FALSE(listed(instance).isLoadedInLaunchd());
        for (const auto& other : c.enabledBySystemctl) EXPECT_TRUE(listed(other).isLoadedInLaunchd());
    }
}

// Each item reads what the session or systemd will do with it, by the one
// rule of its kind: starts, paused, masked, invalid or unknown, with what may
// be switched and moved.
TEST_F(StartupAgentsTest, EachItemReadsWhatTheSessionWillDoWithIt) {
    fakeSystemctl({});
    const std::string install = "[Install]\nWantedBy=default.target\n";
    // Autostart entries, Hidden and GNOME's key read as systemd's booleans.
    userEntry("hidden-caps.desktop", entry("Name=Hidden caps\nExec=/bin/true\nHidden=True\n"));
    // systemd's booleans go beyond true and false: "1", "on" and "True" switch off here, and "no"
    // does not. The same reading holds for GNOME's key, where "0" means paused and "yes" means
    // started.
    userEntry("hidden-one.desktop", entry("Name=Hidden one\nExec=/bin/true\nHidden=1\n"));
    userEntry("hidden-on.desktop", entry("Name=Hidden on\nExec=/bin/true\nHidden=on\n"));
    userEntry("shown-no.desktop", entry("Name=Shown no\nExec=/bin/true\nHidden=no\n"));
    userEntry("gnome-off.desktop", entry("Name=Gnome off\nExec=/bin/true\nX-GNOME-Autostart-enabled=0\n"));
    userEntry("gnome-on.desktop", entry("Name=Gnome on\nExec=/bin/true\nX-GNOME-Autostart-enabled=yes\n"));
    // Without a Type the entry never starts, even though it has an Exec, and so it reads as
    // invalid and not as paused.
    userEntry("no-type.desktop", "[Desktop Entry]\nName=No type\nExec=/bin/true\n");
    userEntry("a-link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.org\n");
    // Switched off and incomplete: activating could never make it start.
    userEntry("no-exec.desktop", entry("Name=No exec\nHidden=true\n"));
    // Entries that cannot be read whole are not known to be paused.
    userEntry("huge.desktop",
              entry("Name=Huge\nExec=/bin/true\nComment=" + std::string(300 * 1024, 'x') + "\n"));
    // \xe9 is "é" in Latin-1. In UTF-8 that byte opens a sequence of three, and the newline after
    // it cannot continue one, so the text is not valid.
    userEntry("latin1.desktop", entry("Name=Latin\xe9\nExec=/bin/true\n"));
    // The usual copy that switches the machine's entry off: named by the machine's words.
    machineFile("etc/xdg/autostart/indexer.desktop", entry("Name=Indexador\nExec=/usr/bin/indexer\n"));
    // The copy has no Name of its own, so the row takes both its label and its program from the
    // machine's entry.
    userEntry("indexer.desktop", "[Desktop Entry]\nHidden=true\n");

    // Units: masked ones, names systemd rejects, a template without an instance.
    const std::string units = files_ / "home/.config/systemd/user/";
    machineFile("usr/lib/systemd/user/tracker.service", "[Service]\nExecStart=/usr/bin/tracker\n" + install);
    files_.makeDir("home/.config/systemd/user/default.target.wants");
    // A link to /dev/null is how systemd masks a unit. The enabling link made next stays in place,
    // so that nothing but the mask can stop the unit from reading as started.
    ASSERT_EQ(::symlink("/dev/null", (units + "tracker.service").c_str()), 0);
    ASSERT_EQ(::symlink((files_ / "machine/usr/lib/systemd/user/tracker.service").c_str(),
                        (units + "default.target.wants/tracker.service").c_str()),
              0);
    // An empty unit file masks the unit just as a link to /dev/null does.
    userUnit("emptied.service", "", true);
    userUnit("my backup.service", "[Service]\nExecStart=/bin/backup\n" + install, true);
    userUnit("cópia.service", "[Service]\nExecStart=/bin/backup\n" + install, false);
    // The template itself is enabled, with nothing between "@" and ".service". There is no
    // instance to start, so it is invalid in spite of its link.
    userUnit("worker@.service", "[Service]\nExecStart=/bin/worker %i\n" + install, true);
    // A timer and a path that start services of their own, and a paused timer.
    userUnit("report.timer", "[Timer]\nOnCalendar=weekly\n[Install]\nWantedBy=timers.target\n", true);
    userUnit("report.service", "[Service]\nExecStart=/bin/report\n", false);
    // Unit= names the service to start. Without that line the path unit would start inbox.service,
    // after its own name.
    userUnit("inbox.path",
             "[Path]\nPathChanged=%h/inbox\nUnit=sorter.service\n[Install]\nWantedBy=paths.target\n", true);
    userUnit("sorter.service", "[Service]\nExecStart=/bin/sorter\n", false);
    userUnit("weekly.timer", "[Timer]\nOnCalendar=weekly\n[Install]\nWantedBy=timers.target\n", false);
    userUnit("weekly.service", "[Service]\nExecStart=/bin/weekly\n", false);

    list();
    using T = StartupState;
    // Whether an item may be switched and whether it may be moved are separate questions, and the
    // table holds all four combinations.
    struct Case {
        std::string label;
        T state;
        bool canToggle;
        bool mayMove;
    };
    // Invalid and unread items cannot be switched but may be moved, as they are the user's own
    // files. "Indexador" is the reverse: the copy can be switched, but moving it would bring the
    // machine's entry back. Masked units and services started by an active trigger allow neither.
    const std::vector<Case> cases{
        {"Hidden caps", T::paused, true, true},
        {"Hidden one", T::paused, true, true},
        {"Hidden on", T::paused, true, true},
        {"Shown no", T::starts, true, true},
        {"Gnome off", T::paused, true, true},
        {"Gnome on", T::starts, true, true},
        {"No type", T::invalid, false, true},
        {"A link", T::invalid, false, true},
        {"No exec", T::invalid, false, true},
        // Unread: named by their file.
        {"huge", T::unknown, false, true},
        {"latin1", T::unknown, false, true},
        {"Indexador", T::paused, true, false},
        {"tracker.service", T::masked, false, false},
        {"emptied.service", T::masked, false, false},
        {"my backup.service", T::invalid, false, true},
        {"cópia.service", T::invalid, false, true},
        {"worker@.service", T::invalid, false, true},
        {"report.timer", T::starts, true, true},
        {"report.service", T::starts, false, false},
        {"inbox.path", T::starts, true, true},
        {"sorter.service", T::starts, false, false},
        {"weekly.timer", T::paused, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A reference will do here, because nothing in the loop lists again or changes a row.
        const StartupAgentItem& item = listed(c.label);
        EXPECT_EQ(item.state, c.state);
        EXPECT_EQ(item.isLoadedInLaunchd(), c.state == T::starts);
        EXPECT_EQ(item.canBeToggled(), c.canToggle);
        EXPECT_EQ(!item.moveRefusal.has_value(), c.mayMove);
        // The reason and the answer must agree: toggleRefusal gives a text exactly when
        // canBeToggled() says no.
        EXPECT_EQ(StartupItems::toggleRefusal(item).has_value(), !c.canToggle);
    }
    EXPECT_EQ(listed("Indexador").programPath, "/usr/bin/indexer");
    EXPECT_EQ(listed("report.service").triggeredBy, (std::vector<std::string>{"report.timer"}));
    EXPECT_EQ(listed("sorter.service").triggeredBy, (std::vector<std::string>{"inbox.path"}));
    // A service whose timer is paused and that cannot be enabled itself starts nothing to list.
    EXPECT_THROW(listed("weekly.service"), std::runtime_error);
    // The mask, not the packaged file under it, is what is listed.
    EXPECT_EQ(listed("tracker.service").plistURL, units + "tracker.service");
}

// An entry that cannot be read whole (past the size limit, not UTF-8) is
// not known to start or not: it never reads as paused, wherever it lies and
// whatever the readable file beside it says, and nothing switches it.
TEST_F(StartupAgentsTest, AnEntryThatCannotBeReadWholeIsUnknownNeverPaused) {
    fakeSystemctl({});
    // 300 * 1024 is 307,200 characters in one line, enough to take the entry past the size limit
    // whatever else it holds.
    const std::string huge = "Comment=" + std::string(300 * 1024, 'x') + "\n";
    const std::string latin1 = "Comment=Caf\xe9\n";
    // A pair of files of the same name, either of which may be absent, and the state that the one
    // row for them must show.
    struct Case {
        std::string why;
        std::optional<std::string> machineText;  // nothing: no machine entry of that name
        std::optional<std::string> userText;     // nothing: no user's file of that name
        StartupState state;
    };
    const std::vector<Case> cases{
        {"the user's own entry, too large", std::nullopt, entry("Name=A\nExec=/bin/true\n" + huge),
         StartupState::unknown},
        {"the user's own entry, not UTF-8, that starts", std::nullopt, entry("Name=B\nExec=/bin/true\n" + latin1),
         StartupState::unknown},
        {"the machine's entry, too large", entry("Name=C\nExec=/bin/true\n" + huge), std::nullopt,
         StartupState::unknown},
        {"a copy too large over a machine entry that starts", entry("Name=D\nExec=/bin/true\n"),
         entry("Name=D\nExec=/bin/true\nHidden=true\n" + huge), StartupState::unknown},
        {"a copy not UTF-8 over a machine entry that starts", entry("Name=E\nExec=/bin/true\n"),
         "[Desktop Entry]\nHidden=true\n" + latin1, StartupState::unknown},
        {"a copy that only switches off a machine entry too large", entry("Name=F\nExec=/bin/true\n" + huge),
         "[Desktop Entry]\nName=F\nHidden=true\n", StartupState::unknown},
        {"a copy that only switches off a machine entry not UTF-8", entry("Name=G\nExec=/bin/true\n" + latin1),
         "[Desktop Entry]\nName=G\nHidden=true\n", StartupState::unknown},
        // The session reads the copy alone: the machine's file does not count.
        {"a whole copy that starts over a machine entry too large", entry("Name=H\nExec=/bin/true\n" + huge),
         entry("Name=H\nExec=/bin/true\n"), StartupState::starts},
        {"a whole copy switched off over a machine entry too large", entry("Name=I\nExec=/bin/true\n" + huge),
         entry("Name=I\nExec=/bin/true\nHidden=true\n"), StartupState::paused},
    };
    // Kept to show at the end that no file was altered by a single byte, on either side of a pair.
    std::vector<std::pair<std::string, std::string>> written;  // every file and its text
    // The index gives each case a file name of its own and the machine's and the user's file of
    // one case the same name, which is what makes one a copy of the other.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::string name = "entry" + std::to_string(index) + ".desktop";
        if (const auto& text = cases[index].machineText)
            written.emplace_back(machineFile("etc/xdg/autostart/" + name, *text), *text);
        if (const auto& text = cases[index].userText) written.emplace_back(userEntry(name, *text), *text);
    }
    list();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.why);
        const std::string name = "entry" + std::to_string(index) + ".desktop";
        const auto& items = service->startupAgents();
        // Looked up by file name and not by label, since an entry that cannot be read is labelled
        // after its file and not by its Name.
        const auto found = std::find_if(items.begin(), items.end(), [&](const StartupAgentItem& item) {
            return platform::lastPathComponent(item.plistURL) == name;
        });
        ASSERT_NE(found, items.end());
        const StartupAgentItem item = *found;
        EXPECT_EQ(item.state, c.state);
        EXPECT_EQ(item.canBeToggled(), c.state != StartupState::unknown);
        // Entries that can be read are not switched here, because that would rewrite them and
        // upset the comparison of the files below.
        if (c.state != StartupState::unknown) continue;
        QCoro::waitFor(service->toggleLaunchAgent(item));
        EXPECT_EQ(service->lastStatusMessage(), StartupItems::toggleRefusal(item));
    }
    for (const auto& [path, text] : written) EXPECT_EQ(test::readFile(path), text) << path;
    EXPECT_TRUE(changes().empty());
}

// Switching an item that cannot be switched writes nothing and runs nothing,
// and says why in Portuguese.
TEST_F(StartupAgentsTest, WhatCannotBeSwitchedIsRefusedWithItsReason) {
    fakeSystemctl({});
    const std::string units = files_ / "home/.config/systemd/user/";
    // Hidden=true stands before the long comment. A reading cut off at the limit would find it and
    // take the entry for paused, so the refusal has to come from the size and not from the keys.
    const std::string huge = userEntry(
        "huge.desktop",
        entry("Name=Huge\nExec=/bin/true\nHidden=true\nComment=" + std::string(300 * 1024, 'x') + "\n"));
    const std::string noExec = userEntry("no-exec.desktop", entry("Name=No exec\nHidden=true\n"));
    files_.makeDir("home/.config/systemd/user/default.target.wants");
    machineFile("usr/lib/systemd/user/tracker.service", "[Service]\nExecStart=/usr/bin/tracker\n");
    ASSERT_EQ(::symlink("/dev/null", (units + "tracker.service").c_str()), 0);
    // The unit is enabled and masked at once. The message has to speak of the mask, as that is
    // what must be undone before anything else has an effect.
    ASSERT_EQ(::symlink((files_ / "machine/usr/lib/systemd/user/tracker.service").c_str(),
                        (units + "default.target.wants/tracker.service").c_str()),
              0);
    userUnit("my backup.service", "[Service]\nExecStart=/bin/backup\n", true);
    userUnit("report.timer", "[Timer]\nOnCalendar=weekly\n[Install]\nWantedBy=timers.target\n", true);
    // Without an [Install] section the service cannot be enabled or disabled itself. The message
    // therefore points to the timer, the one thing that can be paused.
    userUnit("report.service", "[Service]\nExecStart=/bin/report\n", false);
    list();
    // Read before the first attempt, to compare with afterwards.
    const std::string hugeText = test::readFile(huge);
    const std::string noExecText = test::readFile(noExec);

    const std::vector<std::pair<std::string, std::string>> cases{
        {"huge",
         "Não foi possível ler " + huge +
             " inteiro (grande demais ou com codificação inválida): ele não é pausado nem ativado por aqui."},
        {"No exec", "A entrada " + noExec + " nunca inicia: falta Type=Application ou Exec."},
        {"tracker.service",
         "tracker.service está mascarado e o systemd nunca o inicia: no terminal, systemctl "
         "--user unmask tracker.service desfaz isso."},
        {"my backup.service", "my backup.service nunca inicia: o systemd não aceita este nome de unidade."},
        {"report.service",
         "report.service é iniciado por report.timer: pause report.timer para que ele não inicie."},
    };
    for (const auto& [label, message] : cases) {
        SCOPED_TRACE(label);
        const StartupAgentItem item = listed(label);
        // Emptied so that the message checked below comes from this attempt and not from the label
        // before.
        service->setLastStatusMessage(std::nullopt);
        QCoro::waitFor(service->toggleLaunchAgent(item));
        EXPECT_EQ(service->lastStatusMessage(), message);
        EXPECT_EQ(listed(label).state, item.state);
    }
    EXPECT_EQ(test::readFile(huge), hugeText);
    EXPECT_EQ(test::readFile(noExec), noExecText);
    EXPECT_TRUE(changes().empty());
}

// Activating through a copy that would start nothing once switched on (no
// Type=Application or Exec) removes the copy, so the machine's entry starts,
// instead of writing a copy that keeps it from starting.
TEST_F(StartupAgentsTest, ActivatingACopyThatWouldStartNothingRemovesIt) {
    const std::string machineText = entry("Name=Tracker\nExec=/usr/bin/tracker\n");
    const std::string machineEntry = machineFile("etc/xdg/autostart/tracker.desktop", machineText);
    const std::string copy = files_ / "home/.config/autostart/tracker.desktop";
    // None of these copies could start once its switch is lifted. The last one does have an Exec,
    // but without Type=Application that is not enough, so it goes too, and its --quiet with it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"only Hidden", "[Desktop Entry]\nHidden=true\n"},
        {"GNOME's key and a name", "[Desktop Entry]\nName=Tracker\nX-GNOME-Autostart-enabled=false\n"},
        {"Hidden and an Exec but no Type", "[Desktop Entry]\nExec=/usr/bin/tracker --quiet\nHidden=1\n"},
    };
    for (const auto& [why, copyText] : cases) {
        SCOPED_TRACE(why);
        // Written anew in each pass, because the activation before it has deleted the copy.
        userEntry("tracker.desktop", copyText);
        list();
        ASSERT_EQ(listed("Tracker").state, StartupState::paused);
        QCoro::waitFor(service->toggleLaunchAgent(listed("Tracker")));
        EXPECT_EQ(service->lastStatusMessage(), "Item de inicialização Tracker ativado.");
        EXPECT_FALSE(exists(copy));
        // The entry starts again because the machine's own file is in force once the copy is gone,
        // not because anything was written.
        EXPECT_EQ(listed("Tracker").state, StartupState::starts);
        EXPECT_EQ(test::readFile(machineEntry), machineText);
    }
}

// A service that an enabled timer or path starts keeps its file while the
// trigger is enabled, whatever the listing said: the check right before the
// move reads the trigger again.
TEST_F(StartupAgentsTest, AServiceStaysWhileAnEnabledTriggerStartsIt) {
    const std::string install = "[Install]\nWantedBy=default.target\n";
    const std::string timer =
        userUnit("report.timer", "[Timer]\nOnCalendar=weekly\n[Install]\nWantedBy=timers.target\n", false);
    // The [Install] section lets the service have a row of its own even while its timer is paused,
    // which the last case needs.
    const std::string report =
        userUnit("report.service", "[Service]\nExecStart=/bin/report\n" + install, false);
    const std::string timerLink = files_ / "home/.config/systemd/user/timers.target.wants/report.timer";
    const std::string refusal =
        "O arquivo de report.service não foi movido para a Lixeira: report.timer o inicia e está ativo. "
        "Pause ou "
        "mova report.timer antes.";
    // The timer's state at two moments. The message follows the second: the case that differs
    // between them is refused, although its row was listed with a paused timer.
    struct Case {
        const char* why;
        bool enabledWhenListed;
        bool enabledWhenMoved;
        std::string message;
    };
    const std::vector<Case> cases{
        {"enabled all along", true, true, refusal},
        {"enabled after the listing", false, true, refusal},
        {"paused all along", false, false, "Agente de inicialização report.service movido para a Lixeira."},
    };
    files_.makeDir("home/.config/systemd/user/timers.target.wants");
    // Deletes the link before making it, because symlink() fails when the name is taken. With
    // nothing to delete, unlink() fails without harm and its result is not looked at.
    const auto setTimer = [&](bool enabled) {
        ::unlink(timerLink.c_str());
        if (enabled) {
            ASSERT_EQ(::symlink(timer.c_str(), timerLink.c_str()), 0);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fakeSystemctl({});
        // A case that ends in the Trash takes the file with it. Writing it again when needed keeps
        // the cases independent of their order.
        if (!exists(report))
            files_.writeFile("home/.config/systemd/user/report.service",
                             "[Service]\nExecStart=/bin/report\n" + install);
        setTimer(c.enabledWhenListed);
        list();
        const StartupAgentItem item = listed("report.service");
        // Changed between the listing and the move, without a new list(), so that only a fresh
        // look at the trigger can notice it.
        setTimer(c.enabledWhenMoved);
        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_EQ(exists(report), c.message == refusal);
        EXPECT_TRUE(changes().empty()) << "nothing was enabled to disable";
    }
}

// A timer that is masked starts nothing, whatever link still enables it: the
// service it would start is paused, not started by it, and its file may go.
TEST_F(StartupAgentsTest, AServiceWhoseOnlyTriggerIsMaskedIsPausedAndMayGo) {
    const std::string timerText = "[Timer]\nOnCalendar=weekly\n[Install]\nWantedBy=timers.target\n";
    // Where a timer lies and where its mask does. A mask works only from a folder that systemd
    // reads before the one with the timer: the user's config folder comes before the
    // distribution's, and the administrator's before the user's data folder.
    struct Case {
        std::string why;
        std::string timerFile;  // where the timer's own file lies, under the fixture
        std::string mask;       // where the mask lies, under the fixture
        bool maskIsEmptyFile;
    };
    const std::vector<Case> cases{
        {"the user's mask over the distribution's timer", "machine/usr/lib/systemd/user/",
         "home/.config/systemd/user/", false},
        {"the administrator's mask over a timer of the user's programs", "home/.local/share/systemd/user/",
         "machine/etc/systemd/user/", false},
        {"an empty file over the distribution's timer", "machine/usr/lib/systemd/user/",
         "home/.config/systemd/user/", true},
    };
    const std::string install = "[Install]\nWantedBy=default.target\n";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.why);
        fakeSystemctl({});
        // A name for each case, so that the masks and links of earlier ones, which stay on disk,
        // have no bearing on this one.
        const std::string name = "report" + std::to_string(index);
        const std::string timer =
            files_.writeFile(c.timerFile + name + ".timer", timerText);
        files_.makeDir("home/.config/systemd/user/timers.target.wants");
        // The timer stays enabled by its link throughout. If the mask were overlooked, the service
        // would read as started by it and its file could not be moved.
        ASSERT_EQ(::symlink(timer.c_str(),
                            (files_ / ("home/.config/systemd/user/timers.target.wants/" + name + ".timer")).c_str()),
                  0);
        files_.makeDir(c.mask);
        if (c.maskIsEmptyFile) {
            files_.writeFile(c.mask + name + ".timer", "");
        } else {
            ASSERT_EQ(::symlink("/dev/null", (files_ / (c.mask + name + ".timer")).c_str()), 0);
        }
        const std::string serviceFile =
            userUnit(name + ".service", "[Service]\nExecStart=/bin/report\n" + install, false);
        list();
        EXPECT_EQ(listed(name + ".timer").state, StartupState::masked);
        const StartupAgentItem item = listed(name + ".service");
        EXPECT_EQ(item.state, StartupState::paused);
        // A masked trigger is not even named as one, which is what frees the service to be
        // switched and moved.
        EXPECT_TRUE(item.triggeredBy.empty());
        EXPECT_TRUE(item.canBeToggled());
        EXPECT_FALSE(item.moveRefusal.has_value());
        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_EQ(service->lastStatusMessage(),
                  "Agente de inicialização " + name + ".service movido para a Lixeira.");
        EXPECT_FALSE(exists(serviceFile));
        EXPECT_TRUE(changes().empty()) << "nothing was enabled to disable";
    }
}

// Pinned: a unit starts only when systemd says it is enabled (its listing of
// enabled units, or an enabling link), never because its file is there.
TEST_F(StartupAgentsTest, AUnitStartsOnlyWhenSystemdSaysItIsEnabled) {
    const std::string install = "[Install]\nWantedBy=default.target\n";
    userUnit("listed.service", "[Service]\nExecStart=/bin/a\n" + install, false);
    userUnit("linked.service", "[Service]\nExecStart=/bin/b\n" + install, true);
    userUnit("disabled.service", "[Service]\nExecStart=/bin/c\n" + install, false);
    userUnit("static.service", "[Service]\nExecStart=/bin/d\n", false);
    machineFile("usr/lib/systemd/user/vendor.service", "[Service]\nExecStart=/usr/bin/e\n" + install);
    machineFile("usr/lib/systemd/user/preset.service", "[Service]\nExecStart=/usr/bin/f\n" + install);
    // Speaks of five of the six units. linked.service is not mentioned, so its symlink is all that
    // can show it as enabled.
    const test::FakeSystemctl systemd{
        .enabled = {"listed.service", "vendor.service"},
        .otherStates = {{"disabled.service", "disabled"},
                        {"static.service", "static"},
                        {"preset.service", "disabled"}},
    };
    // Three outcomes in one optional: true for a row that starts, false for a row that is paused,
    // nothing for no row at all.
    struct Case {
        std::string unit;
        std::optional<bool> withSystemctl;  // nothing: not listed at all
        std::optional<bool> withoutSystemctl;
    };
    // The first and the fourth unit differ only in whose they are. Without systemctl neither is
    // known to be enabled: the user's own stays as a paused row that can be activated again, while
    // the distribution's drops off the list.
    const std::vector<Case> cases{
        {"listed.service", true, false},
        {"linked.service", true, true},
        {"disabled.service", false, false},
        {"vendor.service", true, std::nullopt},
        {"preset.service", std::nullopt, std::nullopt},
        {"static.service", std::nullopt, std::nullopt},
    };
    for (const bool withSystemctl : {true, false}) {
        if (withSystemctl) {
            fakeSystemctl(systemd);
        } else {
            // Takes the place of the fake from the first pass, so the second runs on the same
            // files with no systemctl to ask.
            scopedTools_.emplace(platform::SystemTools{.systemctl = "/nonexistent/systemctl"});
        }
        list();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.unit + (withSystemctl ? " with systemctl" : " without systemctl"));
            const auto expected = withSystemctl ? c.withSystemctl : c.withoutSystemctl;
            const auto& items = service->startupAgents();
            const auto found = std::find_if(items.begin(), items.end(), [&](const StartupAgentItem& item) {
                return item.label == c.unit;
            });
            // Settles whether there should be a row at all, and stops the test before a row that
            // was not found is read.
            ASSERT_EQ(found != items.end(), expected.has_value());
            if (expected) {
                EXPECT_EQ(found->isLoadedInLaunchd(), *expected);
            }
        }
    }
}

// Pinned: the machine's services are read with the machine's values for
// their specifiers, never this user's; the user's units, the distribution's
// among them, with this user's.
TEST_F(StartupAgentsTest, TheMachinesServicesNeverTakeThisUsersValues) {
    fakeSystemctl({.enabled = {"vendor.service"}});
    // The same command for all three units, so a difference in the result can only come from whose
    // unit it is. %h is the home folder and %u the user's name.
    const std::string command = "[Service]\nExecStart=%h/.local/bin/tool --as %u\n";
    const std::string system = machineFile("usr/lib/systemd/system/machine.service", command);
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(
        ::symlink(system.c_str(),
                  (files_ / "machine/etc/systemd/system/multi-user.target.wants/machine.service").c_str()),
        0);
    machineFile("usr/lib/systemd/user/vendor.service", command);
    userUnit("mine.service", command + "[Install]\nWantedBy=default.target\n", true);
    list();
    // In the system manager %h is the home of root, hence /root. The other two run in the user's
    // session and take the fixture's home, even the one whose file the distribution installed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"machine.service", "/root/.local/bin/tool"},
        {"vendor.service", files_ / "home/.local/bin/tool"},
        {"mine.service", files_ / "home/.local/bin/tool"},
    };
    for (const auto& [unit, program] : cases) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(listed(unit).programPath, program);
        // Read again, by the same rule.
        const auto again = StartupItems::readAgain(listed(unit), folders);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->programPath, program);
    }
}

// A unit whose program is found nowhere says so, as an autostart entry does:
// a bare name is looked for where systemd looks, a path on a volume not
// mounted now is not gone.
TEST_F(StartupAgentsTest, AUnitWhoseProgramIsFoundNowhereIsShownAsSuch) {
    fakeSystemctl({});
    const std::string present = machineFile("opt/tool/run", "#!/bin/sh\n");
    const std::string install = "[Install]\nWantedBy=default.target\n";
    // Each line is the command of one unit, paired with whether its program must count as gone.
    // "sh" is a bare name that a search finds. The last line shows that the "-" in front is taken
    // off before the path is looked up, and that the argument after it plays no part.
    const std::vector<std::pair<std::string, bool>> cases{
        {"ExecStart=" + present + " --daemon", false},
        {"ExecStart=" + (files_ / "machine/opt/gone/run"), true},
        {"ExecStart=sh -c true", false},
        {"ExecStart=tidvane-no-such-program", true},
        {"ExecStart=/media/tidvane-no-such-volume/run", false},
        {"ExecStart=-" + (files_ / "home/.local/opt/gone") + " --x", true},
    };
    // Each unit is enabled by a link, so all of them get a row whether or not their program is
    // there.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        userUnit("unit" + std::to_string(index) + ".service",
                 "[Service]\n" + cases[index].first + "\n" + install, true);
    }
    list();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].first);
        EXPECT_EQ(listed("unit" + std::to_string(index) + ".service").programMissing, cases[index].second);
    }
}

}  // namespace
}  // namespace tidvane
