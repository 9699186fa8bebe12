// The startup-items section over fixture LaunchAgents folders and a fake
// launchctl: what is listed and how, and what pausing, activating and moving
// to the Trash really do to the rows and the files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <QCoroTask>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "services/scanner/property_list_files.h"
#include "services/support/review_home.h"
#include "safety/guarded_removal.h"
#include "support/fake_tool.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// What `launchctl list` prints: a header, then PID, status and label.
constexpr std::string_view launchctlListing =
    "PID\tStatus\tLabel\n"
    "412\t0\tcom.example.beta\n"
    "-\t0\tAlpha\n"
    "\n"
    "-\t78\tcom.apple.hidden\n";

std::string job(const std::string& keys) { return test::xmlPlist("<dict>" + keys + "</dict>"); }

class StartupAgentsTest : public test::ReviewHomeTest {
protected:
    StartupAgentsTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        const auto fresh = [this] {
            FileUsageSnapshot snapshot = usage;
            snapshot.capturedAt = platform::now();
            return snapshot;
        };
        context.captureUsage = fresh;
    }

    // A launchctl that lists `listing` and answers load and unload with `exitCode`.
    void fakeLaunchctl(int exitCode, double sleepSeconds = 0) {
        test::FakeToolBehaviour listing;
        listing.stdoutText = launchctlListing;
        test::FakeToolBehaviour command;
        command.exitCode = exitCode;
        command.sleepSeconds = sleepSeconds;
        tools.launchctl = test::writeRoutedFakeTool(files_.makeDir("tools"), "launchctl",
                                                    {{{"list"}, listing}, {{"load"}, command}, {{"unload"}, command}});
        scopedTools_.emplace(tools);
    }
    std::vector<std::vector<std::string>> launchctlCalls() const { return test::readFakeToolCalls(tools.launchctl); }

    std::string userAgent(const std::string& name, const std::string& content) {
        return files_.writeFile("home/Library/LaunchAgents/" + name, content);
    }
    const StartupAgentItem& listed(const std::string& label) const {
        for (const auto& item : service->startupAgents()) {
            if (item.label == label) return item;
        }
        throw std::runtime_error("not listed: " + label);
    }

    test::ScopedEnv xdg_;
    platform::SystemTools tools{.launchctl = "/nonexistent/launchctl"};
    std::optional<platform::ScopedSystemTools> scopedTools_;
    std::unique_ptr<DiskScannerService> service = makeService();
};

TEST_F(StartupAgentsTest, ListsEveryJobWithItsFieldsAndLoadedOnesFirst) {
    fakeLaunchctl(0);
    test::TempDir machine;
    const std::string user = files_.makeDir("home/Library/LaunchAgents");
    const std::string global = machine.makeDir("LaunchAgents");
    const std::string daemons = machine.makeDir("LaunchDaemons");

    const std::string beta = machine.writeFile(
        "LaunchAgents/beta.plist",
        test::binaryPlist("<dict><key>Label</key><string>com.example.beta</string>"
                          "<key>ProgramArguments</key><array><string>/opt/beta/tool</string>"
                          "<string>--daemon</string></array>"
                          "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict></dict>"));
    const std::string alpha = userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"
                                                           "<key>Program</key><string>/usr/bin/alpha</string>"
                                                           "<key>RunAtLoad</key><true/>"
                                                           "<key>KeepAlive</key><false/>"));
    const std::string nameless = userAgent("nameless.plist", job("<key>Program</key><string>/bin/x</string>"));
    const std::string broken = userAgent("broken.plist", "not a property list");
    const std::string emptyArguments =
        machine.writeFile("LaunchDaemons/Empty.PLIST", job("<key>Label</key><string>aardvark</string>"
                                                            "<key>ProgramArguments</key><array/>"));
    const std::string notADictionary = userAgent("array.plist", test::xmlPlist("<array><string>x</string></array>"));
    // Never listed: apple's own jobs in any case, other extensions, hidden files.
    userAgent("apple.plist", job("<key>Label</key><string>com.apple.hidden</string>"));
    userAgent("shouting.plist", job("<key>Label</key><string>COM.APPLE.Shouting</string>"));
    userAgent("backup.plist.bak", job("<key>Label</key><string>backup</string>"));
    userAgent(".hidden.plist", job("<key>Label</key><string>hidden</string>"));

    const auto items = DiskScannerService::scanStartupAgentsOffMain({
        {StartupAgentScope::userAgent, user},
        {StartupAgentScope::globalAgent, global},
        {StartupAgentScope::systemDaemon, daemons},
        {StartupAgentScope::globalAgent, machine / "missing"},
    });

    struct Expected {
        std::string label, plist, program;
        StartupAgentScope scope;
        bool runAtLoad, keepAlive, loaded;
    };
    const std::vector<Expected> expected{
        {"Alpha", alpha, "/usr/bin/alpha", StartupAgentScope::userAgent, true, false, true},
        {"com.example.beta", beta, "/opt/beta/tool", StartupAgentScope::globalAgent, false, true, true},
        {"aardvark", emptyArguments, emptyArguments, StartupAgentScope::systemDaemon, false, false, false},
        {"array", notADictionary, notADictionary, StartupAgentScope::userAgent, false, false, false},
        {"broken", broken, broken, StartupAgentScope::userAgent, false, false, false},
        {"nameless", nameless, "/bin/x", StartupAgentScope::userAgent, false, false, false},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto& want = expected[index];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(item.label, want.label);
        EXPECT_EQ(item.plistURL, want.plist);
        EXPECT_EQ(item.programPath, want.program);
        EXPECT_EQ(item.scope, want.scope);
        EXPECT_EQ(item.runAtLoad, want.runAtLoad);
        EXPECT_EQ(item.keepAlive, want.keepAlive);
        EXPECT_EQ(item.isLoadedInLaunchd, want.loaded);
        struct stat info {};
        ASSERT_EQ(::lstat(want.plist.c_str(), &info), 0);
        EXPECT_EQ(item.sizeBytes, info.st_size);
    }
    EXPECT_NE(items[0].id, items[1].id);
}

TEST_F(StartupAgentsTest, WithoutLaunchctlNothingIsLoaded) {
    scopedTools_.emplace(tools);
    userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));

    QCoro::waitFor(service->scanStartupAgents());
    ASSERT_EQ(service->startupAgents().size(), 1U);
    EXPECT_FALSE(service->startupAgents()[0].isLoadedInLaunchd);
    EXPECT_FALSE(service->isScanningStartupAgents());
}

// Only a launchctl that succeeds changes the row; one that fails leaves the
// row as launchd has it and says so.
TEST_F(StartupAgentsTest, ToggleFlipsTheRowOnlyWhenLaunchctlSucceeds) {
    struct Case {
        std::string label;
        int exitCode;
        std::string verb;
        bool loadedAfter;
        std::string message;
    };
    const std::vector<Case> cases{
        {"Alpha", 0, "unload", false, "Agente Alpha pausado via launchctl."},
        {"idle", 0, "load", true, "Agente idle ativado via launchctl."},
        {"Alpha", 5, "unload", true, "Não foi possível pausar o agente Alpha via launchctl."},
        {"idle", 1, "load", false, "Não foi possível ativar o agente idle via launchctl."},
    };
    const std::string alpha = userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));
    const std::string idle = userAgent("idle.plist", job("<key>Label</key><string>idle</string>"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " exit " + std::to_string(c.exitCode));
        fakeLaunchctl(c.exitCode);
        QCoro::waitFor(service->scanStartupAgents());
        const StartupAgentItem item = listed(c.label);

        QCoro::waitFor(service->toggleLaunchAgent(item));
        EXPECT_EQ(listed(c.label).isLoadedInLaunchd, c.loadedAfter);
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        const auto calls = launchctlCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (std::vector<std::string>{c.verb, item.plistURL}));
    }
    // The failed attempts left their property lists where they were.
    EXPECT_TRUE(exists(alpha));
    EXPECT_TRUE(exists(idle));
}

TEST_F(StartupAgentsTest, ASecondToggleOfTheSameJobWhileOneRunsIsRefused) {
    fakeLaunchctl(0, 0.5);
    userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));
    userAgent("gamma.plist", job("<key>Label</key><string>gamma</string>"));
    QCoro::waitFor(service->scanStartupAgents());
    const StartupAgentItem alpha = listed("Alpha");
    const StartupAgentItem gamma = listed("gamma");

    auto first = service->toggleLaunchAgent(alpha);
    auto second = service->toggleLaunchAgent(alpha);
    auto removal = service->removeStartupAgentToTrash(alpha);
    auto other = service->toggleLaunchAgent(gamma);
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(removal));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(other));

    std::vector<std::vector<std::string>> toggles;
    for (auto& call : launchctlCalls()) {
        if (call.front() != "list") toggles.push_back(call);
    }
    EXPECT_EQ(toggles.size(), 2U) << "one call for Alpha, one for gamma";
    EXPECT_FALSE(listed("Alpha").isLoadedInLaunchd);
    EXPECT_TRUE(exists(alpha.plistURL));

    // Once it has ended, the same job can be toggled again.
    QCoro::waitFor(service->toggleLaunchAgent(listed("Alpha")));
    EXPECT_TRUE(listed("Alpha").isLoadedInLaunchd);
}

TEST_F(StartupAgentsTest, AToggleOfAnOlderListingRunsButChangesNoRow) {
    fakeLaunchctl(0);
    userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));
    QCoro::waitFor(service->scanStartupAgents());
    const StartupAgentItem old = listed("Alpha");
    QCoro::waitFor(service->scanStartupAgents());

    QCoro::waitFor(service->toggleLaunchAgent(old));
    EXPECT_TRUE(listed("Alpha").isLoadedInLaunchd);
    EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
    EXPECT_EQ(launchctlCalls().back(), (std::vector<std::string>{"unload", old.plistURL}));
}

TEST_F(StartupAgentsTest, GlobalJobsAreNeverMovedHere) {
    fakeLaunchctl(0);
    test::TempDir machine;
    const std::string plist = machine.writeFile("LaunchAgents/global.plist", job(""));
    for (const auto scope : {StartupAgentScope::globalAgent, StartupAgentScope::systemDaemon}) {
        const StartupAgentItem item{.plistURL = plist, .label = "global", .scope = scope, .isLoadedInLaunchd = true};
        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_EQ(service->lastStatusMessage(),
                  "Agentes globais/sistema em /Library devem ser revisados manualmente no gerenciador de arquivos.");
    }
    EXPECT_TRUE(exists(plist));
    EXPECT_TRUE(launchctlCalls().empty());
}

TEST_F(StartupAgentsTest, ALoadedUserAgentIsUnloadedThenMovedToTheTrash) {
    fakeLaunchctl(0);
    const std::string alpha = userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));
    QCoro::waitFor(service->scanStartupAgents());
    const StartupAgentItem item = listed("Alpha");
    ASSERT_TRUE(item.isLoadedInLaunchd);

    QCoro::waitFor(service->removeStartupAgentToTrash(item));
    EXPECT_EQ(service->lastStatusMessage(), "Agente de inicialização Alpha movido para a Lixeira.");
    EXPECT_TRUE(service->startupAgents().empty());
    EXPECT_FALSE(exists(alpha));
    EXPECT_TRUE(exists(files_ / "data/Trash/files/alpha.plist"));
    EXPECT_EQ(launchctlCalls().back(), (std::vector<std::string>{"unload", alpha}));
}

// Nothing is done to the job before the property list has passed every check
// of the removal, and a failed unload keeps the file where it was.
TEST_F(StartupAgentsTest, ARefusedOrFailedRemovalLeavesTheJobAndTheFile) {
    struct Case {
        std::string name;
        int unloadExit;
        bool somethingInUse;
        bool unloadRuns;
        std::string messageStart;
        bool replacedSinceListed = false;  // another file put in its place after the listing
    };
    const std::vector<Case> cases{
        {"usage unverified", 0, true, false, "Não foi possível verificar"},
        {"unload fails", 3, false, true, "Não foi possível pausar o agente Alpha via launchctl. O arquivo não foi movido."},
        {"another file in its place", 0, false, false, "O item mudou desde a varredura", true},
    };
    const std::string alpha = userAgent("alpha.plist", job("<key>Label</key><string>Alpha</string>"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeLaunchctl(c.unloadExit);
        usage.issues.clear();
        if (c.somethingInUse) usage.issues.emplace_back(FileUsageSnapshot::openFilesIssue);
        QCoro::waitFor(service->scanStartupAgents());
        const StartupAgentItem item = listed("Alpha");
        const std::size_t earlierCalls = launchctlCalls().size();
        if (c.replacedSinceListed) {
            // Renamed over it, so the new file cannot reuse the listed one's inode.
            const std::string other = userAgent("other.new", job("<key>Label</key><string>Alpha</string>"));
            ASSERT_EQ(::rename(other.c_str(), alpha.c_str()), 0);
        }

        QCoro::waitFor(service->removeStartupAgentToTrash(item));
        EXPECT_TRUE(exists(alpha));
        EXPECT_TRUE(listed("Alpha").isLoadedInLaunchd);
        ASSERT_TRUE(service->lastStatusMessage());
        EXPECT_TRUE(service->lastStatusMessage()->starts_with(c.messageStart)) << *service->lastStatusMessage();
        const auto calls = launchctlCalls();
        bool unloaded = false;
        for (std::size_t index = earlierCalls; index < calls.size(); ++index) unloaded |= calls[index].front() == "unload";
        EXPECT_EQ(unloaded, c.unloadRuns);
    }
}

}  // namespace
}  // namespace tidvane
