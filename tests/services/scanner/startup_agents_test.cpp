// The startup-items section over fixture autostart and systemd folders and a
// fake systemctl: what is listed and how, and what pausing, activating and
// moving to the Trash really do to the rows and the files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <string>
#include <vector>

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
    "Agentes globais e serviços do sistema (em /etc) devem ser revisados manualmente no gerenciador de arquivos.";

class StartupAgentsTest : public test::ReviewHomeTest {
protected:
    StartupAgentsTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        context.captureUsage = [this] {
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
        if (linked) {
            files_.makeDir("home/.config/systemd/user/default.target.wants");
            const std::string link = files_ / ("home/.config/systemd/user/default.target.wants/" + name);
            EXPECT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        }
        return file;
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
    const std::string pipewire = machineFile("usr/lib/systemd/user/pipewire.service",
                                             "[Service]\nExecStart=/usr/bin/pipewire\nRestart=always\n");
    const std::string ssh = machineFile("usr/lib/systemd/system/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd -D\n");
    files_.makeDir("machine/etc/systemd/system/multi-user.target.wants");
    ASSERT_EQ(::symlink(ssh.c_str(), (files_ / "machine/etc/systemd/system/multi-user.target.wants/ssh.service").c_str()),
              0);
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
        {"backup.service", backup, "/home/al/bin/backup", S::userAgent, true, true, "backup.service"},
        {"org.example.Notes", noExec, noExec, S::userAgent, false, true, std::nullopt},
        {"pipewire.service", pipewire, "/usr/bin/pipewire", S::userAgent, true, true, "pipewire.service"},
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
        {"Sync", {}, false, "Agente Sync pausado.", {}},
        {"Sync", {}, true, "Agente Sync ativado.", {}},
        {"Tracker", {}, false, "Agente Tracker pausado.", {}},
        {"Tracker", {}, true, "Agente Tracker ativado.", {}},
        {"backup.service", {.isEnabled = false}, false, "Agente backup.service pausado.",
         {"--user", "disable", "backup.service"}},
        {"backup.service",
         {.changeExit = 1, .changeError = "Failed to disable unit: Access denied\n", .isEnabled = false},
         true,
         "Não foi possível pausar o agente backup.service: Failed to disable unit: Access denied.",
         {"--user", "disable", "backup.service"}},
        // systemctl said yes, but the unit is still enabled: the row says so.
        {"backup.service", {.isEnabled = true}, true,
         "Não foi possível pausar o agente backup.service: ele continua ativo.",
         {"--user", "disable", "backup.service"}},
        {"idle.service", {.isEnabled = true}, true, "Agente idle.service ativado.", {"--user", "enable", "idle.service"}},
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
    EXPECT_EQ(service->lastStatusMessage(), "Não foi possível ativar o agente Painel: ele não inicia nesta sessão.");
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
    EXPECT_EQ(service->lastStatusMessage(), manualText);
    EXPECT_TRUE(listed("ssh.service").isLoadedInLaunchd);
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
    EXPECT_EQ(changes(), (std::vector<std::vector<std::string>>{{"--user", "disable", "backup.service"}}));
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
         "Não foi possível pausar o agente backup.service: o systemctl terminou com o código 3. O arquivo não foi movido."},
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

}  // namespace
}  // namespace tidvane
