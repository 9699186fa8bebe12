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
#include "platform/system_tools.h"
#include "services/support/review_home.h"
#include "services/support/startup_fixture.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

using test::exists;

std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys; }

constexpr std::string_view manualText =
    "Entradas globais e serviços do sistema ou da distribuição não vão para a Lixeira por aqui: pause uma entrada "
    "global com o botão Pausar; um serviço sai com o pacote que o instalou.";
constexpr std::string_view systemServiceText =
    "Serviços do sistema só mudam com privilégios de administrador: use sudo systemctl disable ou enable no "
    "terminal.";
constexpr std::string_view machineUnitText =
    "Serviços da distribuição não são alterados por aqui: no terminal, systemctl --user disable (ou mask) impede "
    "que iniciem com a sessão.";

class StartupAgentsTest : public test::ReviewHomeTest {
protected:
    StartupAgentsTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        context.captureUsage = [this] {
            if (duringChecks) duringChecks();
            FileUsageSnapshot snapshot = usage;
            snapshot.capturedAt = platform::now();
            return snapshot;
        };
        context.startupFolders = std::make_shared<const platform::StartupFolders>(folders);
        service = makeService();
    }

    void fakeSystemctl(const test::FakeSystemctl& fake) {
        tools.systemctl = test::writeFakeSystemctl(files_.makeDir("tools"), fake);
        scopedTools_.emplace(tools);
    }
    // The calls that change something (list-unit-files and is-enabled only read).
    std::vector<std::vector<std::string>> changes() const {
        std::vector<std::vector<std::string>> calls;
        for (auto& call : test::readFakeToolCalls(tools.systemctl)) {
            if (call.size() > 1 && (call[1] == "enable" || call[1] == "disable")) calls.push_back(call);
        }
        return calls;
    }

    std::string userEntry(const std::string& name, const std::string& content) {
        return files_.writeFile("home/.config/autostart/" + name, content);
    }
    std::string machineFile(const std::string& relative, const std::string& content) {
        return files_.writeFile("machine/" + relative, content);
    }
    // A unit file in the user's own folder, enabled by a link from default.target.wants when `linked`.
    std::string userUnit(const std::string& name, const std::string& content, bool linked) {
        const std::string file = files_.writeFile("home/.config/systemd/user/" + name, content);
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
    const StartupAgentItem& listed(const std::string& label) const {
        for (const auto& item : service->startupAgents()) {
            if (item.label == label) return item;
        }
        throw std::runtime_error("not listed: " + label);
    }
    void list() { QCoro::waitFor(service->scanStartupAgents()); }

    test::ScopedEnv xdg_;
    platform::StartupFolders folders = test::startupFoldersIn(files_ / "home", files_ / "machine");
    platform::SystemTools tools{.systemctl = "/nonexistent/systemctl"};
    std::optional<platform::ScopedSystemTools> scopedTools_;
    std::function<void()> duringChecks;  // runs while a removal checks its item
    std::unique_ptr<DiskScannerService> service;
};

TEST_F(StartupAgentsTest, ListsEveryItemWithItsFieldsAndThoseThatStartFirst) {
    fakeSystemctl({.enabled = {"pipewire.service", "pipewire.socket"}});
    machineFile("usr/bin/present", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((files_ / "machine/usr/bin/present").c_str(), 0755), 0);

    const std::string quoted = userEntry(
        "sync.desktop", entry("Name=Sincronizador\nName[pt_BR]=Sincronizador\\sde Fotos\n"
                              "Exec=\"/opt/Foto Sync/bin/sync\" --minimized %U\nTryExec=present\n"));
    const std::string hidden = userEntry("chat.desktop", entry("Name=Chat\nExec=chat\nHidden=true\n"));
    const std::string kdeOnly = userEntry("kde.desktop", entry("Name=Painel KDE\nExec=plasma-thing\nOnlyShowIn=KDE;\n"));
    const std::string noExec = userEntry("org.example.Notes.desktop", entry(""));
    const std::string gone = userEntry("gone.desktop", entry("Name=Gone\nExec=gone-tool\nTryExec=gone-tool\n"));
    userEntry(".hidden.desktop", entry("Name=Oculto\nExec=x\n"));
    userEntry("notes.txt", "not an entry");
    // A machine entry, and one the user's copy of the same name switches off.
    const std::string applet = machineFile("etc/xdg/autostart/applet.desktop", entry("Name=Applet\nExec=/usr/bin/applet\n"));
    const std::string overridden =
        machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker daemon\n"));
    userEntry("tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker daemon\nHidden=true\n"));

    const std::string backup = userUnit(
        "backup.service",
        "[Unit]\nDescription=Cópia\n[Service]\nExecStart=-/home/al/bin/backup --daily\nRestart=on-failure\n"
        "[Install]\nWantedBy=default.target\n",
        true);
    const std::string idle =
        userUnit("idle.service", "[Service]\nExecStart=/usr/bin/idle\n[Install]\nWantedBy=default.target\n", false);
    userUnit("oneshot.service", "[Service]\nExecStart=/usr/bin/oneshot\n", false);  // cannot be enabled: not listed
    // A timer runs its service; a socket that takes each connection, its template's.
    const std::string timer =
        userUnit("backup.timer", "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n", true);
    const std::string socket =
        userUnit("echo.socket", "[Socket]\nListenStream=%t/echo\nAccept=yes\n[Install]\nWantedBy=sockets.target\n",
                 true);
    userUnit("echo@.service", "[Service]\nExecStart=/usr/bin/echo-reply\n", false);
    // An instance of a template whose program names the home and the instance.
    const std::string folders = userUnit(
        "pastas@.service", "[Service]\nExecStart=%h/.local/opt/%i/sync --user %u\n[Install]\nWantedBy=default.target\n",
        false);
    enableUnit("pastas@docs.service", folders);
    // A unit that a program of the user's installed among the user's data.
    const std::string reminders =
        files_.writeFile("home/.local/share/systemd/user/lembretes.service", "[Service]\nExecStart=/usr/bin/lembretes\n");
    enableUnit("lembretes.service", reminders);
    // The distribution's unit, enabled for the user by systemctl's listing.
    const std::string pipewire = machineFile("usr/lib/systemd/user/pipewire.service",
                                             "[Service]\nExecStart=/usr/bin/pipewire\nRestart=always\n");
    const std::string ssh = machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd -D\n");
    const std::string aptTimer = machineFile("usr/lib/systemd/system/apt-daily.timer", "[Timer]\nOnCalendar=daily\n");
    machineFile("usr/lib/systemd/system/apt-daily.service", "[Service]\nExecStart=/usr/lib/apt/apt.systemd.daily\n");
    const std::string cupsSocket = machineFile("usr/lib/systemd/system/cups.socket", "[Socket]\nListenStream=631\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    files_.makeDir("machine/etc/systemd/system/timers.target.wants");
    files_.makeDir("machine/etc/systemd/system/sockets.target.wants");
    const std::string systemWants = files_ / "machine/etc/systemd/system/";
    ASSERT_EQ(::symlink(ssh.c_str(), (systemWants + "multi-user.target.wants/ssh.service").c_str()), 0);
    ASSERT_EQ(::symlink(aptTimer.c_str(), (systemWants + "timers.target.wants/apt-daily.timer").c_str()), 0);
    // The machine's sockets start nothing of their own to list.
    ASSERT_EQ(::symlink(cupsSocket.c_str(), (systemWants + "sockets.target.wants/cups.socket").c_str()), 0);
    files_.writeFile("machine/etc/systemd/system/multi-user.target.wants/missing.service");  // no unit file anywhere

    list();
    struct Expected {
        std::string label, file, program;
        StartupAgentScope scope;
        bool keepAlive, starts;
        std::optional<std::string> unit;
    };
    using S = StartupAgentScope;
    const std::vector<Expected> expected{
        {"Applet", applet, "/usr/bin/applet", S::globalAgent, false, true, std::nullopt},
        {"apt-daily.timer", aptTimer, "/usr/lib/apt/apt.systemd.daily", S::systemDaemon, false, true, "apt-daily.timer"},
        {"backup.service", backup, "/home/al/bin/backup", S::userAgent, true, true, "backup.service"},
        {"backup.timer", timer, "/home/al/bin/backup", S::userAgent, false, true, "backup.timer"},
        {"echo.socket", socket, "/usr/bin/echo-reply", S::userAgent, false, true, "echo.socket"},
        {"lembretes.service", reminders, "/usr/bin/lembretes", S::userAgent, false, true, "lembretes.service"},
        {"org.example.Notes", noExec, noExec, S::userAgent, false, true, std::nullopt},
        {"pastas@docs.service", folders, files_ / "home/.local/opt/docs/sync", S::userAgent, false, true,
         "pastas@docs.service"},
        {"pipewire.service", pipewire, "/usr/bin/pipewire", S::globalAgent, true, true, "pipewire.service"},
        {"Sincronizador de Fotos", quoted, "/opt/Foto Sync/bin/sync", S::userAgent, false, true, std::nullopt},
        {"ssh.service", ssh, "/usr/sbin/sshd", S::systemDaemon, false, true, "ssh.service"},
        {"Chat", hidden, "chat", S::userAgent, false, false, std::nullopt},
        {"Gone", gone, "gone-tool", S::userAgent, false, false, std::nullopt},
        {"idle.service", idle, "/usr/bin/idle", S::userAgent, false, false, "idle.service"},
        {"Painel KDE", kdeOnly, "plasma-thing", S::userAgent, false, false, std::nullopt},
        {"Tracker", overridden, "/usr/bin/tracker", S::globalAgent, false, false, std::nullopt},
    };
    const auto& items = service->startupAgents();
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    ASSERT_EQ(items.size(), expected.size()) << ::testing::PrintToString(labels);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto& want = expected[index];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(item.label, want.label);
        EXPECT_EQ(item.plistURL, want.file);
        EXPECT_EQ(item.programPath, want.program);
        EXPECT_EQ(item.scope, want.scope);
        EXPECT_TRUE(item.runAtLoad);
        EXPECT_EQ(item.keepAlive, want.keepAlive);
        EXPECT_EQ(item.isLoadedInLaunchd, want.starts);
        EXPECT_EQ(item.unitName, want.unit);
        struct stat info {};
        ASSERT_EQ(::lstat(want.file.c_str(), &info), 0);
        EXPECT_EQ(item.sizeBytes, info.st_size);
    }
    EXPECT_NE(items[0].id, items[1].id);
}

// An entry whose program is found nowhere is what a removed app left; one
// found by name in the session's path or the home's bin folders, or lying on
// a volume not mounted now, is not.
TEST_F(StartupAgentsTest, AnEntryWhoseProgramIsFoundNowhereIsShownAsSuch) {
    const test::ScopedEnv homeVariable("HOME", files_ / "home");
    machineFile("usr/bin/present", "#!/bin/sh\n");
    files_.writeFile("home/.local/bin/mine", "#!/bin/sh\n");
    userEntry("present.desktop", entry("Name=Present\nExec=present --tray\n"));
    userEntry("mine.desktop", entry("Name=Mine\nExec=mine\n"));
    userEntry("volume.desktop", entry("Name=Volume\nExec=/media/tidvane-no-such-volume/run\n"));
    userEntry("gone-name.desktop", entry("Name=Gone name\nExec=tidvane-no-such-program %U\n"));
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
    scopedTools_.emplace(tools);
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");

    list();
    ASSERT_EQ(service->startupAgents().size(), 1U);
    EXPECT_EQ(service->startupAgents()[0].label, "backup.service");
    EXPECT_TRUE(service->startupAgents()[0].isLoadedInLaunchd);
    EXPECT_FALSE(service->isScanningStartupAgents());
}

// A paused unit of the user's data folder is still the user's own, listed so
// that it can be activated again; the config folder's unit of the same name
// is the one systemd reads.
TEST_F(StartupAgentsTest, APausedUnitOfTheUsersDataFolderStaysListed) {
    scopedTools_.emplace(tools);
    const std::string install = "[Install]\nWantedBy=default.target\n";
    const std::string sync =
        files_.writeFile("home/.local/share/systemd/user/sync.service", "[Service]\nExecStart=/bin/sync-a\n" + install);
    files_.writeFile("home/.local/share/systemd/user/backup.service", "[Service]\nExecStart=/bin/old\n" + install);
    const std::string backup = userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n" + install, false);

    list();
    ASSERT_EQ(service->startupAgents().size(), 2U);
    EXPECT_EQ(listed("sync.service").plistURL, sync);
    EXPECT_EQ(listed("sync.service").scope, StartupAgentScope::userAgent);
    EXPECT_FALSE(listed("sync.service").isLoadedInLaunchd);
    EXPECT_EQ(listed("backup.service").plistURL, backup);
}

// Pausing and activating change only the user's files or ask systemctl, and
// the row follows what is read afterwards; the machine's files are never written.
TEST_F(StartupAgentsTest, PausingAndActivatingThroughTheUsersFilesAndSystemctl) {
    const std::string machineTracker =
        machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker\n"));
    const std::string trackerCopy = files_ / "home/.config/autostart/tracker.desktop";
    const std::string sync = userEntry("sync.desktop", "# mine\n" + entry("Name=Sync\nExec=sync\n") +
                                                           "\n[Desktop Action quit]\nExec=sync --quit\n");
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    userUnit("idle.service", "[Service]\nExecStart=/bin/idle\n[Install]\nWantedBy=default.target\n", false);

    struct Case {
        std::string label;
        test::FakeSystemctl systemctl;
        bool startsAfter;
        std::string message;
        std::vector<std::string> change;  // the systemctl call, if any
    };
    const std::vector<Case> cases{
        {"Sync", {}, false, "Item de inicialização Sync pausado.", {}},
        {"Sync", {}, true, "Item de inicialização Sync ativado.", {}},
        {"Tracker", {}, false, "Item de inicialização Tracker pausado.", {}},
        {"Tracker", {}, true, "Item de inicialização Tracker ativado.", {}},
        {"backup.service", {.isEnabled = false}, false, "Item de inicialização backup.service pausado.",
         {"--user", "disable", "--", "backup.service"}},
        {"backup.service",
         {.changeExit = 1, .changeError = "Failed to disable unit: Access denied\n", .isEnabled = false},
         true,
         "Não foi possível pausar o item de inicialização backup.service: Failed to disable unit: Access denied.",
         {"--user", "disable", "--", "backup.service"}},
        // systemctl said yes, but the unit is still enabled: the row says so.
        {"backup.service", {.isEnabled = true}, true,
         "Não foi possível pausar o item de inicialização backup.service: ele continua ativo.",
         {"--user", "disable", "--", "backup.service"}},
        {"idle.service", {.isEnabled = true}, true, "Item de inicialização idle.service ativado.",
         {"--user", "enable", "--", "idle.service"}},
    };
    const std::string machineText = test::readFile(machineTracker);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " -> " + c.message);
        fakeSystemctl(c.systemctl);
        list();
        const StartupAgentItem item = listed(c.label);
        const auto before = changes().size();

        QCoro::waitFor(service->toggleLaunchAgent(item));
        EXPECT_EQ(listed(c.label).isLoadedInLaunchd, c.startsAfter);
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        const auto calls = changes();
        if (c.change.empty()) {
            EXPECT_EQ(calls.size(), before);
        } else {
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back(), c.change);
        }
        EXPECT_EQ(test::readFile(machineTracker), machineText);
        if (!c.change.empty()) continue;  // the fake systemctl changes no link
        // A fresh listing reads what the change left behind.
        list();
        EXPECT_EQ(listed(c.label).isLoadedInLaunchd, c.startsAfter);
    }
    // The user's entry kept its comment and its other group through both changes.
    EXPECT_EQ(test::readFile(sync), "# mine\n" + entry("Name=Sync\nExec=sync\n") + "\n[Desktop Action quit]\nExec=sync --quit\n");
    // The copy that only switched the machine's entry off went with the activation.
    EXPECT_FALSE(exists(trackerCopy));
}

TEST_F(StartupAgentsTest, ACopyThatSaysMoreThanTheMachinesEntryStaysWhenActivated) {
    machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker\n"));
    const std::string copy =
        userEntry("tracker.desktop", entry("Name=Tracker\nExec=/usr/bin/tracker --quiet\nX-GNOME-Autostart-enabled=false\n"));
    list();
    QCoro::waitFor(service->toggleLaunchAgent(listed("Tracker")));
    EXPECT_TRUE(listed("Tracker").isLoadedInLaunchd);
    EXPECT_EQ(test::readFile(copy), entry("Name=Tracker\nExec=/usr/bin/tracker --quiet\n"));
}

// An entry meant for another desktop stays off whatever its file says: the
// row keeps it paused and says why instead of claiming success.
TEST_F(StartupAgentsTest, AnEntryForAnotherDesktopCannotBeActivated) {
    userEntry("kde.desktop", entry("Name=Painel\nExec=panel\nOnlyShowIn=KDE;\nHidden=true\n"));
    list();
    QCoro::waitFor(service->toggleLaunchAgent(listed("Painel")));
    EXPECT_FALSE(listed("Painel").isLoadedInLaunchd);
    EXPECT_EQ(service->lastStatusMessage(),
              "Não foi possível ativar o item de inicialização Painel: ele não inicia nesta sessão.");
}

TEST_F(StartupAgentsTest, SystemServicesAndMachineEntriesAreNeverChangedOrMovedHere) {
    fakeSystemctl({});
    const std::string applet = machineFile("etc/xdg/autostart/applet.desktop", entry("Name=Applet\nExec=applet\n"));
    const std::string ssh = machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(::symlink(ssh.c_str(), (files_ / "machine/etc/systemd/system/multi-user.target.wants/ssh.service").c_str()),
              0);
    // A unit the packages provide, enabled by the user: its file is not the user's.
    const std::string pipewire = machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");
    fakeSystemctl({.enabled = {"pipewire.service"}});
    list();
    ASSERT_EQ(service->startupAgents().size(), 3U);

    QCoro::waitFor(service->toggleLaunchAgent(listed("ssh.service")));
    EXPECT_EQ(service->lastStatusMessage(), systemServiceText);
    EXPECT_TRUE(listed("ssh.service").isLoadedInLaunchd);
    QCoro::waitFor(service->toggleLaunchAgent(listed("pipewire.service")));
    EXPECT_EQ(service->lastStatusMessage(), machineUnitText);
    EXPECT_TRUE(listed("pipewire.service").isLoadedInLaunchd);
    for (const std::string label : {"Applet", "ssh.service", "pipewire.service"}) {
        SCOPED_TRACE(label);
        service->setLastStatusMessage(std::nullopt);
        QCoro::waitFor(service->removeStartupAgentToTrash(listed(label)));
        EXPECT_EQ(service->lastStatusMessage(), manualText);
    }
    EXPECT_TRUE(exists(applet));
    EXPECT_TRUE(exists(ssh));
    EXPECT_TRUE(exists(pipewire));
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(service->startupAgents().size(), 3U);
}

TEST_F(StartupAgentsTest, TheUsersEntryAndAnEnabledUnitAreMovedToTheTrash) {
    fakeSystemctl({});
    const std::string sync = userEntry("sync.desktop", entry("Name=Sync\nExec=sync\n"));
    const std::string backup =
        userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    list();

    QCoro::waitFor(service->removeStartupAgentToTrash(listed("Sync")));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização Sync movido para a Lixeira.");
    EXPECT_FALSE(exists(sync));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/sync.desktop"));
    EXPECT_TRUE(changes().empty());

    QCoro::waitFor(service->removeStartupAgentToTrash(listed("backup.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização backup.service movido para a Lixeira.");
    EXPECT_FALSE(exists(backup));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/backup.service"));
    EXPECT_EQ(changes(), (std::vector<std::vector<std::string>>{{"--user", "disable", "--", "backup.service"}}));
    EXPECT_TRUE(service->startupAgents().empty());
}

// Nothing is done to the unit before its file has passed every check of the
// removal, and a failed disable keeps the file where it was.
TEST_F(StartupAgentsTest, ARefusedOrFailedRemovalLeavesTheUnitAndTheFile) {
    struct Case {
        std::string name;
        int disableExit;
        bool somethingInUse;
        bool disableRuns;
        std::string messageStart;
        bool replacedSinceListed = false;  // another file put in its place after the listing
    };
    const std::vector<Case> cases{
        {"usage unverified", 0, true, false, "Não foi possível verificar"},
        {"disable fails", 3, false, true,
         "Não foi possível pausar o item de inicialização backup.service: o systemctl terminou com o código 3. O "
         "arquivo não foi movido."},
        {"another file in its place", 0, false, false, "O item mudou desde a varredura", true},
    };
    const std::string backup =
        userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeSystemctl({.changeExit = c.disableExit});
        usage.issues.clear();
        if (c.somethingInUse) usage.issues.emplace_back(FileUsageSnapshot::openFilesIssue);
        list();
        const StartupAgentItem item = listed("backup.service");
        const std::size_t earlier = changes().size();
        if (c.replacedSinceListed) {
            // Renamed over it, so the new file cannot reuse the listed one's inode.
            const std::string other = files_.writeFile("home/.config/systemd/user/other.new", "[Service]\n");
            ASSERT_EQ(::rename(other.c_str(), backup.c_str()), 0);
        }

        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_TRUE(exists(backup));
        EXPECT_TRUE(listed("backup.service").isLoadedInLaunchd);
        ASSERT_TRUE(service->lastStatusMessage());
        EXPECT_TRUE(service->lastStatusMessage()->starts_with(c.messageStart)) << *service->lastStatusMessage();
        EXPECT_EQ(changes().size() > earlier, c.disableRuns);
    }
}

TEST_F(StartupAgentsTest, ASecondChangeOfTheSameItemWhileOneRunsIsRefused) {
    fakeSystemctl({.changeSeconds = 0.5, .isEnabled = false});
    userUnit("backup.service", "[Service]\nExecStart=/bin/backup\n[Install]\nWantedBy=default.target\n", true);
    userUnit("other.service", "[Service]\nExecStart=/bin/other\n[Install]\nWantedBy=default.target\n", true);
    list();
    const StartupAgentItem backup = listed("backup.service");
    const StartupAgentItem other = listed("other.service");

    auto first = service->toggleLaunchAgent(backup);
    auto second = service->toggleLaunchAgent(backup);
    auto removal = service->removeStartupAgentToTrash(backup);
    auto another = service->toggleLaunchAgent(other);
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(removal));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(another));

    EXPECT_EQ(changes().size(), 2U) << "one call for backup, one for other";
    EXPECT_FALSE(listed("backup.service").isLoadedInLaunchd);
    EXPECT_TRUE(exists(backup.plistURL));
}

TEST_F(StartupAgentsTest, AChangeOfAnOlderListingRunsButChangesNoRow) {
    const std::string sync = userEntry("sync.desktop", entry("Name=Sync\nExec=sync\n"));
    list();
    const StartupAgentItem old = listed("Sync");
    list();

    QCoro::waitFor(service->toggleLaunchAgent(old));
    EXPECT_TRUE(listed("Sync").isLoadedInLaunchd);
    EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
    EXPECT_NE(test::readFile(sync).find("Hidden=true"), std::string::npos);
}

// The refusal lives in the switch itself, not only in the service that calls it.
TEST_F(StartupAgentsTest, SetStartsRefusesTheMachinesUnitsOnItsOwn) {
    fakeSystemctl({});
    const std::string ssh = machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(::symlink(ssh.c_str(), (files_ / "machine/etc/systemd/system/multi-user.target.wants/ssh.service").c_str()),
              0);
    machineFile("usr/lib/systemd/user/pipewire.service", "[Service]\nExecStart=/usr/bin/pipewire\n");
    fakeSystemctl({.enabled = {"pipewire.service"}});
    list();
    const std::pair<std::string, std::string_view> cases[] = {{"ssh.service", systemServiceText},
                                                              {"pipewire.service", machineUnitText}};
    for (const auto& [label, refusal] : cases) {
        for (const bool starts : {false, true}) {
            SCOPED_TRACE(label + (starts ? " on" : " off"));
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
    const auto installMachineEntry = [&] { machineFile("etc/xdg/autostart/tracker.desktop", entry("Name=Tracker\n")); };
    const bool duringTheChecks[] = {false, true};
    for (const bool during : duringTheChecks) {
        SCOPED_TRACE(during ? "while it checks" : "before the removal");
        ::unlink(machineEntry.c_str());
        list();
        const StartupAgentItem item = listed("Tracker");
        ASSERT_EQ(item.scope, StartupAgentScope::userAgent);
        if (during) {
            duringChecks = installMachineEntry;
        } else {
            installMachineEntry();
        }
        service->setLastStatusMessage(std::nullopt);
        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        duringChecks = nullptr;
        EXPECT_EQ(service->lastStatusMessage(), manualText);
        EXPECT_TRUE(exists(mine));
        EXPECT_FALSE(exists(files_ / "data/Trash/files/tracker.desktop"));
        EXPECT_EQ(service->startupAgents().size(), 1U);
    }
}

// A unit whose name begins with "-" is a unit to systemctl too, never an option.
TEST_F(StartupAgentsTest, AUnitNamedLikeAnOptionIsPausedActivatedAndMovedLikeAnyOther) {
    const std::string file =
        userUnit("-H.service", "[Service]\nExecStart=/bin/h\n[Install]\nWantedBy=default.target\n", true);
    // The calls that name it, of each fake systemctl in turn.
    std::vector<std::vector<std::string>> namingIt;
    const auto readCalls = [&] {
        for (auto& call : test::readFakeToolCalls(tools.systemctl)) {
            if (std::find(call.begin(), call.end(), "-H.service") != call.end()) namingIt.push_back(std::move(call));
        }
    };
    fakeSystemctl({.isEnabled = false});
    list();
    QCoro::waitFor(service->toggleLaunchAgent(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Item de inicialização -H.service pausado.");
    readCalls();

    fakeSystemctl({.isEnabled = true});
    QCoro::waitFor(service->toggleLaunchAgent(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Item de inicialização -H.service ativado.");

    QCoro::waitFor(service->removeStartupAgentToTrash(listed("-H.service")));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização -H.service movido para a Lixeira.");
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/-H.service"));
    readCalls();
    EXPECT_EQ(namingIt, (std::vector<std::vector<std::string>>{
                            {"--user", "disable", "--", "-H.service"},
                            {"--user", "is-enabled", "--", "-H.service"},
                            {"--user", "enable", "--", "-H.service"},
                            {"--user", "is-enabled", "--", "-H.service"},
                            {"--user", "disable", "--", "-H.service"},
                        }));
}

// Moving an instance to the Trash disables that instance; the template's file
// goes only when no other unit uses it.
TEST_F(StartupAgentsTest, AnInstanceGoesAloneWhileItsTemplatesFileIsShared) {
    struct Case {
        std::string why;
        std::string name;                     // of the template: "<name>@.service"
        std::vector<std::string> otherLinks;  // enabled beside "<name>@a.service", or aliases
        std::vector<std::string> enabledBySystemctl;
        std::string message;  // empty: moved to the Trash
    };
    const std::vector<Case> cases{
        {"another instance enabled", "one", {"default.target.wants/one@b.service"}, {},
         "Item de inicialização one@a.service pausado. O arquivo one@.service não foi movido para a Lixeira: "
         "one@b.service também o usa."},
        {"another instance that systemctl names", "two", {}, {"two@c.service"},
         "Item de inicialização two@a.service pausado. O arquivo two@.service não foi movido para a Lixeira: "
         "two@c.service também o usa."},
        {"an alias of the file", "three", {"alias@.service"}, {},
         "Item de inicialização three@a.service pausado. O arquivo three@.service não foi movido para a Lixeira: "
         "alias@.service também o usa."},
        {"the only instance", "four", {}, {}, ""},
    };
    const std::string units = files_ / "home/.config/systemd/user/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string file = userUnit(c.name + "@.service",
                                          "[Service]\nExecStart=/bin/worker %i\n[Install]\nWantedBy=default.target\n",
                                          false);
        enableUnit(c.name + "@a.service", file);
        for (const auto& link : c.otherLinks) ASSERT_EQ(::symlink(file.c_str(), (units + link).c_str()), 0);
        // The real systemctl takes the instance's link away as it disables it.
        test::FakeSystemctl fake{.enabled = c.enabledBySystemctl};
        fake.changeRemoves = units + "default.target.wants/" + c.name + "@a.service";
        fakeSystemctl(fake);
        list();
        const std::string instance = c.name + "@a.service";
        const auto before = changes().size();

        QCoro::waitFor(service->removeStartupAgentToTrash(listed(instance)));
        ASSERT_EQ(changes().size(), before + 1);
        EXPECT_EQ(changes().back(), (std::vector<std::string>{"--user", "disable", "--", instance}));
        if (c.message.empty()) {
            EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização " + instance + " movido para a Lixeira.");
            EXPECT_FALSE(exists(file));
            continue;
        }
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_TRUE(exists(file));
        EXPECT_FALSE(listed(instance).isLoadedInLaunchd);
        for (const auto& other : c.enabledBySystemctl) EXPECT_TRUE(listed(other).isLoadedInLaunchd);
    }
}

}  // namespace
}  // namespace tidvane
