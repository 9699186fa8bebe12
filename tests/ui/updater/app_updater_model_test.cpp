#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "services/support/service_fixture.h"
#include "services/workspace_opener.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/support/model_roles.h"
#include "ui/updater/app_updater_model.h"

namespace tidvane::ui {
namespace {

std::string roleString(const QAbstractItemModel* model, int row, const char* role) {
    return test::roleText(model, row, role).toStdString();
}

UpdatableApp updatableApp(const std::string& name, UpdateSource source,
                          std::optional<std::string> bundle = {}) {
    return {.id = platform::Uuid(), .name = name, .bundleURL = std::move(bundle), .currentVersion = "1.2",
            .latestVersion = "1.3", .source = source, .releaseNotes = "Correções."};
}

class AppUpdaterModelTest : public ::testing::Test {
protected:
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
};

// The header, the update-all card and the main area over the states of a
// check: none yet, running over an earlier list, found nothing.
TEST_F(AppUpdaterModelTest, HeaderAndMainAreaFollowTheCheck) {
    AppUpdaterModel model(scanner.get());
    EXPECT_EQ(model.badgeText().toStdString(), "0 disponíveis");
    EXPECT_EQ(model.actionTitle().toStdString(), "Buscar Atualizações");
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.showsUpdateAll());
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::Empty);

    scanner->setUpdatableApps(
        {updatableApp("Firefox", UpdateSource::homebrew), updatableApp("Notas", UpdateSource::appStore)});
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::List);
    EXPECT_EQ(model.badgeText().toStdString(), "2 disponíveis");
    EXPECT_TRUE(model.showsUpdateAll());
    EXPECT_EQ(model.updateAllTitle().toStdString(), "2 atualizações prontas para instalar");
    EXPECT_EQ(model.updateAllButtonText().toStdString(), "Atualizar Tudo (2)");

    // A check hides the earlier list behind the busy view until it ends.
    scanner->setIsScanningUpdates(true);
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::Busy);
    EXPECT_EQ(model.actionTitle().toStdString(), "Verificando...");
    EXPECT_TRUE(model.isLoading());
    scanner->setUpdatableApps({});
    scanner->setIsScanningUpdates(false);
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::Empty);
    EXPECT_EQ(model.badgeText().toStdString(), "0 disponíveis");
    EXPECT_FALSE(model.showsUpdateAll());
}

// The badge and the update-all title read in the singular for one update
// only; ignored updates are not counted.
TEST_F(AppUpdaterModelTest, CountsReadInTheSingularForOneUpdate) {
    const struct {
        int active;
        const char* badge;
        const char* updateAllTitle;
    } cases[] = {
        {0, "0 disponíveis", "0 atualizações prontas para instalar"},
        {1, "1 disponível", "1 atualização pronta para instalar"},
        {2, "2 disponíveis", "2 atualizações prontas para instalar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        std::vector<UpdatableApp> apps{updatableApp("Ignorado", UpdateSource::flatpak)};
        apps.front().isSkipped = true;
        for (int i = 0; i < c.active; ++i) {
            apps.push_back(updatableApp("App " + std::to_string(i), UpdateSource::flatpak));
        }
        scanner->setUpdatableApps(apps);
        AppUpdaterModel model(scanner.get());
        EXPECT_EQ(model.badgeText().toStdString(), c.badge);
        EXPECT_EQ(model.updateAllTitle().toStdString(), c.updateAllTitle);
    }
}

// Each card: the source badge, the versions, and an icon only where the
// desktop has one: none of these bundles is on this disk, and an image asked
// for a bundle without an icon makes the engine warn (the card draws the
// generic application icon instead).
TEST_F(AppUpdaterModelTest, CardsWriteSourceVersionsAndIcon) {
    struct Case {
        UpdatableApp app;
        const char* source;
        bool hasIcon;
        const char* versions;
    };
    UpdatableApp rebuild = updatableApp("GIMP", UpdateSource::flatpak, "/home/al/.local/share/flatpak/app/org.gimp.GIMP");
    rebuild.currentVersion = rebuild.latestVersion = "2.10.38";
    const std::vector<Case> cases = {
        {updatableApp("Firefox", UpdateSource::homebrew, "/Applications/Firefox.app"), "Homebrew", false, "1.2 → 1.3"},
        {updatableApp("Notas", UpdateSource::appStore), "App Store", false, "1.2 → 1.3"},
        {updatableApp("Editor", UpdateSource::sparkle, "/home/al/Applications/Editor Pro.app"), "Sparkle",
         false, "1.2 → 1.3"},
        // A new build of the installed version is no "2.10.38 → 2.10.38".
        {rebuild, "Flatpak", false, "2.10.38, nova compilação da mesma versão"},
    };
    std::vector<UpdatableApp> apps;
    for (const Case& c : cases) apps.push_back(c.app);
    scanner->setUpdatableApps(apps);
    AppUpdaterModel model(scanner.get());
    ASSERT_EQ(model.apps()->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].app.name);
        EXPECT_EQ(roleString(model.apps(), i, "appId"), cases[i].app.id.text());
        EXPECT_EQ(roleString(model.apps(), i, "sourceText"), cases[i].source);
        EXPECT_EQ(roleString(model.apps(), i, "versionsText"), cases[i].versions);
        EXPECT_EQ(!roleString(model.apps(), i, "iconSource").empty(), cases[i].hasIcon);
    }
}

// A check that could not ask Flatpak is never "Tudo em dia!": with nothing
// found the screen says the check failed, in Flatpak's words; updates other
// sources found are still listed, with the failure beside them.
TEST_F(AppUpdaterModelTest, AFailedCheckIsNeverAllUpToDate) {
    AppUpdaterModel model(scanner.get());
    QSignalSpy areaChanges(&model, &AppUpdaterModel::mainAreaChanged);
    const std::string failure = "O Flatpak não listou as atualizações: Unable to connect to flathub";
    scanner->setAppUpdateCheckFailure(failure);
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::CheckFailed);
    EXPECT_EQ(model.checkFailureText().toStdString(), failure);
    EXPECT_EQ(areaChanges.count(), 1);

    scanner->setUpdatableApps({updatableApp("Firefox", UpdateSource::homebrew)});
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::List);
    EXPECT_EQ(model.checkFailureText().toStdString(), failure);

    scanner->setUpdatableApps({});
    scanner->setAppUpdateCheckFailure("");
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::Empty);
    EXPECT_TRUE(model.checkFailureText().isEmpty());
}

// Ignoring the only app and reactivating it; one row changes, no reset.
TEST_F(AppUpdaterModelTest, IgnoringTheOnlyAppAndReactivatingIt) {
    const UpdatableApp app = updatableApp("Firefox", UpdateSource::homebrew);
    scanner->setUpdatableApps({app});
    AppUpdaterModel model(scanner.get());
    QAbstractItemModelTester tester(model.apps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model.apps(), &QAbstractItemModel::modelReset);
    QSignalSpy rowChanges(model.apps(), &QAbstractItemModel::dataChanged);

    struct Step {
        bool skipped;
        const char* badge;
        bool updateAll;
        const char* skipTitle;
        bool updateEnabled;
    };
    const Step steps[] = {{true, "0 disponíveis", false, "Reativar", false},
                          {false, "1 disponível", true, "Ignorar versão", true}};
    for (const Step& step : steps) {
        model.toggleSkip(QString::fromStdString(app.id.text()));
        EXPECT_EQ(test::roleValue(model.apps(), 0, "isSkipped").toBool(), step.skipped);
        EXPECT_EQ(model.badgeText().toStdString(), step.badge);
        EXPECT_EQ(model.showsUpdateAll(), step.updateAll);
        EXPECT_EQ(roleString(model.apps(), 0, "skipTitle"), step.skipTitle);
        EXPECT_EQ(test::roleValue(model.apps(), 0, "updateEnabled").toBool(), step.updateEnabled);
        EXPECT_EQ(model.apps()->rowCount(), 1);
        EXPECT_EQ(model.mainArea(), AppUpdaterModel::List);
    }
    EXPECT_EQ(rowChanges.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    model.toggleSkip(QStringLiteral("not-a-uuid"));  // nothing, no crash
    EXPECT_EQ(model.badgeText().toStdString(), "1 disponível");
}

// One update running: its card spins and is off, the update-all button is
// off, the other cards stay on.
TEST_F(AppUpdaterModelTest, OneUpdateRunningLeavesTheOthersEnabled) {
    const UpdatableApp first = updatableApp("Firefox", UpdateSource::homebrew);
    const UpdatableApp second = updatableApp("Notas", UpdateSource::appStore);
    scanner->setUpdatableApps({first, second});
    AppUpdaterModel model(scanner.get());
    EXPECT_TRUE(model.updateAllEnabled());

    scanner->setUpdatingAppIDs({first.id});
    EXPECT_FALSE(model.updateAllEnabled());
    EXPECT_TRUE(test::roleValue(model.apps(), 0, "updating").toBool());
    EXPECT_EQ(roleString(model.apps(), 0, "updateTitle"), "Atualizando...");
    EXPECT_FALSE(test::roleValue(model.apps(), 0, "updateEnabled").toBool());
    EXPECT_FALSE(test::roleValue(model.apps(), 1, "updating").toBool());
    EXPECT_EQ(roleString(model.apps(), 1, "updateTitle"), "Atualizar");
    EXPECT_TRUE(test::roleValue(model.apps(), 1, "updateEnabled").toBool());

    scanner->setUpdatingAppIDs({});
    EXPECT_TRUE(model.updateAllEnabled());
    EXPECT_TRUE(test::roleValue(model.apps(), 0, "updateEnabled").toBool());
}

// Showing the screen over a fixture home with no apps: the first showing
// checks once; showing it again while that check runs starts nothing; with
// a known list nothing is checked.
TEST_F(AppUpdaterModelTest, ShowingTheScreenChecksOnlyWhenNothingIsKnown) {
    test::TempDir home;
    platform::SystemTools tools;
    tools.brew = home.path() + "/missing/brew";
    tools.brewFallback = home.path() + "/missing/brew2";
    tools.flatpak = home.path() + "/missing/flatpak";
    platform::ScopedSystemTools scopedTools(tools);
    fixture.context.home = home.makeDir("home");
    fixture.context.applicationFolders = {home.makeDir("home/Applications")};
    scanner = fixture.makeService();

    QVector<bool> scanning;
    QObject::connect(scanner.get(), &DiskScannerService::isScanningUpdatesChanged,
                     [&] { scanning << scanner->isScanningUpdates(); });
    AppUpdaterModel first(scanner.get());
    AppUpdaterModel again(scanner.get());
    {
        const auto hold = fixture.held.hold();
        first.appeared();
        EXPECT_EQ(first.mainArea(), AppUpdaterModel::Busy);
        again.appeared();  // the section shown anew meanwhile
    }
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isScanningUpdates(); }, 20000));
    EXPECT_EQ(scanning, (QVector<bool>{true, false}));
    // Neither Flatpak nor Homebrew, and no app that names a source: nothing was asked.
    EXPECT_EQ(first.mainArea(), AppUpdaterModel::NoSources);

    scanner->setUpdatableApps({updatableApp("Firefox", UpdateSource::homebrew)});
    AppUpdaterModel later(scanner.get());
    later.appeared();
    EXPECT_EQ(scanning.size(), 2);
    EXPECT_EQ(later.mainArea(), AppUpdaterModel::List);
}

class OpenedLinks final : public WorkspaceOpener {
public:
    void openURL(const std::string& url) override { opened.push_back(url); }
    bool openApplication(const std::string& bundlePath) override {
        opened.push_back(bundlePath);
        return true;
    }
    std::vector<std::string> opened;
};

// "Atualizar" hands the card's update to the service; an ignored one is
// refused; "Atualizar Tudo" takes every update not ignored, in list order.
TEST_F(AppUpdaterModelTest, InstallActionsHandTheShownUpdatesToTheService) {
    auto links = std::make_shared<OpenedLinks>();
    fixture.context.workspace = links;
    scanner = fixture.makeService();
    UpdatableApp notes = updatableApp("Notas", UpdateSource::appStore);
    notes.downloadOrStoreURL = "https://apps.example.com/notas";
    UpdatableApp mail = updatableApp("Correio", UpdateSource::appStore);
    mail.downloadOrStoreURL = "https://apps.example.com/correio";
    UpdatableApp ignored = updatableApp("Fotos", UpdateSource::appStore);
    ignored.downloadOrStoreURL = "https://apps.example.com/fotos";
    ignored.isSkipped = true;
    scanner->setUpdatableApps({notes, ignored, mail});
    AppUpdaterModel model(scanner.get());

    model.install(QString::fromStdString(ignored.id.text()));
    model.install(QString::fromStdString(notes.id.text()));
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->updatingAppIDs().empty(); }, 5000));
    EXPECT_EQ(links->opened, std::vector<std::string>{"https://apps.example.com/notas"});

    links->opened.clear();
    model.installAll();
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return links->opened.size() == 2 && scanner->updatingAppIDs().empty(); }, 5000));
    EXPECT_EQ(links->opened, (std::vector<std::string>{"https://apps.example.com/notas", "https://apps.example.com/correio"}));
    EXPECT_EQ(model.apps()->rowCount(), 3);
}

TEST(AppUpdaterModelWithoutScanner, ShowsTheEmptyViewAndDoesNothing) {
    AppUpdaterModel model(static_cast<DiskScannerService*>(nullptr));
    model.appeared();
    model.scanForUpdates();
    model.installAll();
    model.install(QStringLiteral("x"));
    EXPECT_EQ(model.mainArea(), AppUpdaterModel::Empty);
    EXPECT_EQ(model.badgeText().toStdString(), "0 disponíveis");
}

}  // namespace
}  // namespace tidvane::ui
