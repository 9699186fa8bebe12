// Handing app updates over: Homebrew through a fake brew, the App Store and
// Sparkle through a workspace that records what it was asked to open.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "services/support/service_fixture.h"
#include "services/workspace_opener.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

// Opens nothing. Each request becomes one string in `opened`, prefixed "url " or "app ", so a
// single vector comparison checks which kind of opening was asked for, with what argument and in
// what order.
class RecordingWorkspace final : public WorkspaceOpener {
public:
    void openURL(const std::string& url) override { opened.push_back("url " + url); }
    bool openApplication(const std::string& bundlePath) override {
        opened.push_back("app " + bundlePath);
        // The request is recorded before the answer is given, so a launch that reports failure
        // still shows up in `opened`.
        return launches;
    }
    std::vector<std::string> opened;
    bool launches = true;
};

// Names drive the expected texts: "Firefox" gives the identifier "com.example.Firefox", and the
// success message quotes the latest version, "2.0". The cask token, link, bundle path and skipped
// flag are left for each test to set, since they decide which way the update is handed over.
UpdatableApp update(const std::string& name, UpdateSource source) {
    return {.id = platform::Uuid(), .name = name, .bundleIdentifier = "com.example." + name,
            .currentVersion = "1.0", .latestVersion = "2.0", .source = source};
}

// GoogleTest builds a new fixture for each test, so the service, recorder and fake brew start
// fresh there. The cases looped over inside one test do share them, which is why those loops reset
// the message and the recorder themselves.
class AppUpdateInstallTest : public ::testing::Test, public test::ServiceFixture {
protected:
    AppUpdateInstallTest() {
        // Members are initialised before this body runs, so `workspace` already points to a
        // recorder. It has to be in the context before makeService() is called, or the service
        // would be made without it.
        context.workspace = workspace;
        service = makeService();
    }

    // Homebrew only where Intel Macs keep it, answering with `exitCode`.
    void fakeBrew(int exitCode) {
        // Nothing creates the "missing" directory, so the first brew path leads nowhere and only
        // the fallback can be found.
        tools_.brew = tools.path() + "/missing/brew";
        test::FakeToolBehaviour answer;
        answer.exitCode = exitCode;
        tools_.brewFallback = test::writeFakeTool(tools.path(), "brew", answer);
        // emplace ends the override held before, if there is one, and starts another from the
        // current `tools_`. That lets fakeBrew be called once per case within a single test.
        scoped_.emplace(tools_);
    }
    // One inner vector per run, holding the arguments without the program name. The log is looked
    // up through the current `brewFallback`, so redirecting that path also changes which calls are
    // reported.
    std::vector<std::vector<std::string>> brewCalls() const { return test::readFakeToolCalls(tools_.brewFallback); }

    // Members are destroyed in reverse order: the service goes first, then the fixture's hold on
    // the recorder, then the tool override, and last the temporary directory holding the fake
    // brew. Keep this order when adding members.
    test::TempDir tools;
    platform::SystemTools tools_;
    std::optional<platform::ScopedSystemTools> scoped_;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<DiskScannerService> service;
};

// Calls the static check directly, without a service or a brew. Digits may come first, as in
// "0ad", while '-', '@', '.', '_' and '+' are accepted here only after the first character.
TEST(CaskToken, OnlyHomebrewsOwnFormReachesBrew) {
    for (const std::string_view token :
         {"firefox", "visual-studio-code", "google-chrome@beta", "font-fira_code+nerd.1", "0ad"}) {
        EXPECT_TRUE(DiskScannerService::isValidCaskToken(token)) << token;
    }
    // The check covers the whole string: "a\nb" fails although its first line alone would be fine.
    // The bytes C3 A9 are "é" in UTF-8, so letters outside ASCII are refused, as are capitals.
    for (const std::string_view token : {"", "--force", "-rf", "Firefox", "../evil", "/tmp/cask.rb", "a b", "@beta",
                                         ".hidden", "a;b", "caf\xC3\xA9", "a\nb"}) {
        EXPECT_FALSE(DiskScannerService::isValidCaskToken(token)) << token;
    }
}

TEST_F(AppUpdateInstallTest, AHomebrewUpgradeThatSucceedsLeavesTheList) {
    fakeBrew(0);
    UpdatableApp firefox = update("Firefox", UpdateSource::homebrew);
    firefox.caskToken = "firefox";
    const UpdatableApp other = update("Other", UpdateSource::sparkle);
    service->setUpdatableApps({firefox, other});
    // Connected after the list is set and before the install, so the count of 2 covers this one
    // update only.
    QSignalSpy updating(service.get(), &DiskScannerService::updatingAppIDsChanged);

    // waitFor runs the event loop until the coroutine has finished, so the checks below see the
    // final state, not one with brew still running.
    QCoro::waitFor(service->installAppUpdate(firefox));
    EXPECT_EQ(brewCalls(), (std::vector<std::vector<std::string>>{{"upgrade", "--cask", "firefox"}}));
    EXPECT_EQ(service->updatableApps(), std::vector<UpdatableApp>{other});
    EXPECT_EQ(service->lastStatusMessage(), "Firefox atualizado para 2.0 com sucesso!");
    EXPECT_EQ(updating.count(), 2) << "the id went in, then out";
    EXPECT_TRUE(service->updatingAppIDs().empty());
}

// Every way a Homebrew update can fail keeps the update listed and runs
// nothing it should not.
TEST_F(AppUpdateInstallTest, AHomebrewUpdateThatCannotRunStaysListed) {
    // `token`, `brewInstalled` and `exitCode` set the scene; `brewRuns` and `message` are the
    // expected outcome. An empty `message` means that the status must stay unset. The exit code
    // matters only in the row where brew really runs.
    struct Case {
        std::string name;
        std::optional<std::string> token;
        bool brewInstalled;
        int exitCode;
        bool brewRuns;
        std::optional<std::string> message;
    };
    // A brew run that fails and a token refused before brew is started give the same text, so
    // `brewRuns` is what tells those rows apart.
    const std::string failure = "Não foi possível atualizar Firefox automaticamente. Verifique no Terminal.";
    const std::vector<Case> cases{
        {"brew fails", "firefox", true, 1, true, failure},
        {"token looks like an option", "--force", true, 0, false, failure},
        {"token looks like a path", "../../tmp/evil", true, 0, false, failure},
        {"no token", std::nullopt, true, 0, false, std::nullopt},
        {"no Homebrew", "firefox", false, 0, false, "Homebrew não encontrado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeBrew(c.exitCode);
        // fakeBrew has just installed a working fallback, so this case points the fallback at the
        // missing path too and renews the override. Neither location then has a brew.
        if (!c.brewInstalled) {
            tools_.brewFallback = tools.path() + "/missing/brew";
            scoped_.emplace(tools_);
        }
        // Taken after any redirection of the fallback, so both counts read the same log. Comparing
        // before with after keeps a run made by an earlier case from being taken for one made by
        // this case.
        const std::size_t earlierCalls = brewCalls().size();
        UpdatableApp firefox = update("Firefox", UpdateSource::homebrew);
        firefox.caskToken = c.token;
        service->setUpdatableApps({firefox});
        // The service outlives each case. Without this reset, the "no token" row, which expects no
        // message, would find the failure text left by the row before it.
        service->setLastStatusMessage(std::nullopt);

        QCoro::waitFor(service->installAppUpdate(firefox));
        EXPECT_EQ(service->updatableApps(), std::vector<UpdatableApp>{firefox});
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_EQ(brewCalls().size() > earlierCalls, c.brewRuns);
        EXPECT_TRUE(service->updatingAppIDs().empty());
    }
}

TEST_F(AppUpdateInstallTest, StoreAndSparkleUpdatesAreOpenedOnlyOverHttps) {
    // `link` and `bundle` are the inputs, `opened` the exact list of requests expected. An empty
    // list means the workspace must not be called at all.
    struct Case {
        std::string name;
        UpdateSource source;
        std::optional<std::string> link;
        std::optional<std::string> bundle;
        std::vector<std::string> opened;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {"store page", UpdateSource::appStore, "https://apps.example.com/app/id1", std::nullopt,
         {"url https://apps.example.com/app/id1"}, "Abrindo atualização de Notes na App Store..."},
        {"no store page", UpdateSource::appStore, std::nullopt, std::nullopt,
         {"url macappstore://showUpdatesPage"}, "Abrindo atualização de Notes na App Store..."},
        {"store page not https", UpdateSource::appStore, "http://apps.example.com/app/id1", std::nullopt,
         {"url macappstore://showUpdatesPage"}, "Abrindo atualização de Notes na App Store..."},
        {"package link", UpdateSource::sparkle, "https://feed.example.com/Notes-2.0.zip", "/Applications/Notes.app",
         {"url https://feed.example.com/Notes-2.0.zip"}, "Baixando pacote de atualização Sparkle de Notes..."},
        {"no link", UpdateSource::sparkle, std::nullopt, "/Applications/Notes.app",
         {"app /Applications/Notes.app"}, "Notes aberto para aplicar a atualização Sparkle."},
        {"link to a local file", UpdateSource::sparkle, "file:///tmp/Notes.pkg", "/Applications/Notes.app",
         {"app /Applications/Notes.app"}, "Notes aberto para aplicar a atualização Sparkle."},
        {"link with another scheme, no app", UpdateSource::sparkle, "x-handler://run?cmd=1", std::nullopt,
         {}, "Link de atualização de Notes recusado: apenas endereços https são abertos."},
        {"neither", UpdateSource::sparkle, std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->opened.clear();
        service->setLastStatusMessage(std::nullopt);
        UpdatableApp notes = update("Notes", c.source);
        notes.downloadOrStoreURL = c.link;
        notes.bundleURL = c.bundle;
        service->setUpdatableApps({notes});

        QCoro::waitFor(service->installAppUpdate(notes));
        EXPECT_EQ(workspace->opened, c.opened);
        EXPECT_EQ(service->lastStatusMessage(), c.message);
        EXPECT_EQ(service->updatableApps().size(), 1U) << "only a Homebrew success leaves the list";
        EXPECT_TRUE(service->updatingAppIDs().empty());
    }
}

// The status text matches the one for a successful launch, so the recorded request is what shows
// that the launch was attempted. The list is never filled here: installAppUpdate works from the
// app it is given.
TEST_F(AppUpdateInstallTest, AnAppThatFailsToLaunchStillGetsTheLaunchText) {
    workspace->launches = false;
    UpdatableApp notes = update("Notes", UpdateSource::sparkle);
    notes.bundleURL = "/Applications/Deleted.app";
    QCoro::waitFor(service->installAppUpdate(notes));
    EXPECT_EQ(workspace->opened, std::vector<std::string>{"app /Applications/Deleted.app"});
    EXPECT_EQ(service->lastStatusMessage(), "Notes aberto para aplicar a atualização Sparkle.");
}

TEST_F(AppUpdateInstallTest, UpdatingAllHandsOverEveryUpdateNotSkippedInOrder) {
    fakeBrew(0);
    UpdatableApp first = update("First", UpdateSource::homebrew);
    first.caskToken = "first";
    UpdatableApp skipped = update("Skipped", UpdateSource::appStore);
    skipped.isSkipped = true;
    UpdatableApp third = update("Third", UpdateSource::sparkle);
    third.downloadOrStoreURL = "https://feed.example.com/Third.zip";
    service->setUpdatableApps({first, skipped, third});
    std::vector<std::string> messages;
    // Collects each text as it is announced, because the property itself keeps only the latest
    // one. A cleared status would be collected as an empty string and break the comparison below.
    QObject::connect(service.get(), &DiskScannerService::lastStatusMessageChanged,
                     [&] { messages.push_back(service->lastStatusMessage().value_or("")); });

    QCoro::waitFor(service->installAllAppUpdates());
    EXPECT_EQ(brewCalls(), (std::vector<std::vector<std::string>>{{"upgrade", "--cask", "first"}}));
    EXPECT_EQ(workspace->opened, std::vector<std::string>{"url https://feed.example.com/Third.zip"});
    // First leaves because its brew run succeeded. Third stays although it was handed over, since
    // opening a link does not show that anything was installed.
    EXPECT_EQ(service->updatableApps(), (std::vector<UpdatableApp>{skipped, third}));
    // The third is handed over only once the first has ended.
    EXPECT_EQ(messages, (std::vector<std::string>{"Atualizando First via Homebrew...",
                                                  "First atualizado para 2.0 com sucesso!",
                                                  "Baixando pacote de atualização Sparkle de Third..."}));
}

TEST_F(AppUpdateInstallTest, UpdatingAllWithNothingToDoChangesNothing) {
    UpdatableApp skipped = update("Skipped", UpdateSource::appStore);
    skipped.isSkipped = true;
    // Covers an empty list and one whose only entry is skipped. The status is never set in this
    // test, so finding it unset shows that neither pass announced anything.
    for (const auto& list : {std::vector<UpdatableApp>{}, std::vector<UpdatableApp>{skipped}}) {
        service->setUpdatableApps(list);
        QCoro::waitFor(service->installAllAppUpdates());
        EXPECT_TRUE(workspace->opened.empty());
        EXPECT_EQ(service->lastStatusMessage(), std::nullopt);
    }
}

}  // namespace
}  // namespace tidvane
