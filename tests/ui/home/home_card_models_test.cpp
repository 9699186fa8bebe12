/*
 * Drives the cards of the home screen through a shared HomeModel: the recommended cleanup, what
 * grew, more space and the largest locations. A test usually sets a report or a flag on the
 * scanner, reads the texts and rows the card derives from it, then calls a card action. The effect
 * shows up in one of three places: a cleanup request on the scanner, a call recorded by the
 * workspace, or a new section in Navigation. The fixture installs the workspace and the navigation
 * as shared instances, since the cards are given nothing but the HomeModel. Time is fixed, and the
 * one delayed action is captured and run by hand.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "model/finding_presentation.h"
#include "ui/foundation/navigation.h"
#include "ui/home/growth_card_model.h"
#include "ui/home/home_fixture.h"
#include "ui/home/largest_locations_model.h"
#include "ui/home/more_space_card_model.h"
#include "ui/home/recommended_card_model.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// Builds a finding that can be cleaned as it stands: completely measured, a candidate, and with an
// identity. Tests then spoil one property at a time to see how a card reacts.
StorageFinding cache(const std::string& path, std::int64_t bytes) {
    StorageFinding f;
    f.url = path;
    // The title is the last path component, so "/home/al/.cache/pip" gives "pip", which the review
    // requests later show as their title. A path without a slash is kept whole, because npos + 1
    // wraps to 0.
    f.title = path.substr(path.rfind('/') + 1);
    f.reason = "Cache recriável.";
    f.category = JunkCategory::userCaches;
    f.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    f.disposition = StorageDisposition::candidate;
    // The inode is just the path length, 19 for "/home/al/.cache/pip", so paths of equal length
    // share an identity. What matters here is that one is present; a test calls reset() on it to
    // get a copy that cannot be re-checked.
    f.identity = FileIdentity{.device = 1, .inode = static_cast<std::uint64_t>(path.size()), .stamp = 1};
    return f;
}

// A finding blocked by a running program. The owner text becomes the chip's group and the name
// that requestQuit is called with.
StorageFinding held(const std::string& path, std::int64_t bytes, const std::string& owner) {
    StorageFinding f = cache(path, bytes);
    f.disposition = StorageDisposition::inUse;
    f.blockedBy = owner;
    return f;
}

// The application and its single process share one number, so 50 in workspace.commands and in the
// recorded "quit 50" point to the same program.
platform::RunningApplication openApp(int id, std::string name, std::string identifier) {
    return {.id = id,
            .name = std::move(name),
            .identifier = std::move(identifier),
            .icon = std::nullopt,
            .memoryBytes = 1,
            .processes = {{.pid = id, .startTicks = 1}}};
}

// Members are built in the order declared, so services must stay above homeModel, which takes its
// scanner, monitor and guardian. The shared instances are set once the members exist and cleared
// before they are destroyed.
class HomeCardModels : public ::testing::Test {
protected:
    HomeCardModels() {
        Workspace::setInstance(&workspace);
        Navigation::setInstance(&navigation);
        // Gives the tests a finished analysis at a known time. The undo test depends on it: an
        // undo one minute later is newer than this analysis, and an analysis at three minutes is
        // newer than the undo.
        services.scanner->setLastScanDate(test::fixedNow());
    }
    ~HomeCardModels() override {
        Workspace::setInstance(nullptr);
        Navigation::setInstance(nullptr);
    }

    std::string home() const { return services.scanner->homeFolder(); }

    test::HomeServices services;
    test::CommandNamingWorkspace workspace;
    Navigation navigation{nullptr};
    HomeModel homeModel{services.scanner.get(), services.monitor, services.guardian};
};

// Walks the card through its states: empty plan, something to clean, cleaning under way, and a
// reading that failed.
TEST_F(HomeCardModels, RecommendedCardOpensTheReviewOfThePlan) {
    RecommendedCardModel card;
    card.setHome(&homeModel);
    EXPECT_EQ(card.header(), "NADA PENDENTE");
    EXPECT_FALSE(card.cleanEnabled());

    StorageReport report;
    // Sizes on the cards are decimal, so 1,000,000,000 bytes reads "1 GB".
    report.findings = {cache("/home/al/.cache/pip", 1'000'000'000)};
    services.scanner->setStorageReport(report);
    EXPECT_EQ(card.header(), "PRONTO PARA LIBERAR");
    EXPECT_EQ(card.amount(), "1 GB");
    ASSERT_EQ(card.details().size(), 1);
    EXPECT_TRUE(card.cleanEnabled());

    services.scanner->setIsCleaningJunk(true);
    EXPECT_FALSE(card.cleanEnabled());
    // Called although the button is disabled: cleanNow has to refuse by itself while a cleanup
    // runs, not rely on the view.
    card.cleanNow();
    EXPECT_FALSE(services.scanner->cleanupRequest().has_value());
    services.scanner->setIsCleaningJunk(false);
    card.cleanNow();
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->title, "Limpeza recomendada");

    // The reader could not run: nothing measured is not the same as clean.
    StorageReport unread;
    StorageFinding unmeasured = cache("/home/al/.cache/pip", 0);
    // Zero bytes alone would look like nothing to clean. The incomplete measurement, together with
    // the issue text, is what must turn the card to "LEITURA INCOMPLETA".
    unmeasured.measurement.complete = false;
    unread.findings = {unmeasured};
    unread.issues = {"Auxiliar de leitura ausente. Reinstale o aplicativo completo."};
    services.scanner->setStorageReport(unread);
    EXPECT_EQ(card.header(), "LEITURA INCOMPLETA");
    EXPECT_EQ(card.amount(), "Não verificado");
    EXPECT_FALSE(card.cleanEnabled());
}

// What an undo brought back is in no plan read before it: from the undo
// until the analysis after it ends, the card knows nothing and says so,
// never "Tudo limpo".
TEST_F(HomeCardModels, AfterAnUndoTheCardIsUnknownUntilTheNextAnalysis) {
    RecommendedCardModel card;
    card.setHome(&homeModel);
    // The starting point has to be clean, or the change to "Não verificado" below would prove
    // nothing.
    ASSERT_EQ(card.amount(), "Tudo limpo");

    services.scanner->setIsRestoring(true);
    EXPECT_EQ(card.header(), "RESTAURAÇÃO RECENTE");
    EXPECT_EQ(card.amount(), "Não verificado");
    EXPECT_FALSE(card.cleanEnabled());

    CleanupActivity restore;
    // The title is what marks an activity as an undo, so the test takes the service's own
    // constant. The date lies after the analysis set by the fixture.
    restore.title = std::string(DiskScannerService::restoreActivityTitle);
    restore.date = test::fixedNow() + 1min;
    services.scanner->setCleanupActivities({restore});
    // Ending the restore flag is not enough. From here the card stays unknown because the recorded
    // undo, at one minute, is newer than the last analysis.
    services.scanner->setIsRestoring(false);
    EXPECT_EQ(card.amount(), "Não verificado") << "the analysis after the undo has not ended";

    CleanupActivity cleanup = restore;
    // A copy of the undo with another title and a later date. It is also newer than the analysis,
    // so only the title can explain why the card returns to "Tudo limpo".
    cleanup.title = "Limpeza recomendada";
    cleanup.date = test::fixedNow() + 2min;
    services.scanner->setCleanupActivities({cleanup});
    EXPECT_EQ(card.amount(), "Tudo limpo") << "only an undo makes the plan unknown";

    services.scanner->setCleanupActivities({restore});
    // The undo is back in the list, but this analysis ended two minutes after it, so the plan is
    // known again.
    services.scanner->setLastScanDate(test::fixedNow() + 3min);
    EXPECT_EQ(card.header(), "NADA PENDENTE");
    EXPECT_EQ(card.amount(), "Tudo limpo");
}

TEST_F(HomeCardModels, GrowthCardRowsAndTheirButtons) {
    GrowthCardModel card;
    // The header compares the previous analysis with this clock. Pinning it to fixedNow keeps
    // "desde ontem" true whatever the real date is.
    card.setClock([] { return test::fixedNow(); });
    card.setHome(&homeModel);
    QAbstractItemModelTester tester(card.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    std::vector<StorageGrowth> growth;
    // Six entries, each 1000 bytes smaller than the one before, so their order is unambiguous.
    // Just grew1 is marked new.
    for (int i = 0; i < 6; ++i)
        growth.push_back({.id = home() + "/grew" + std::to_string(i),
                          .title = "g" + std::to_string(i),
                          .delta = 900'000'000 - i * 1000,
                          .isNew = i == 1});
    services.scanner->setStorageGrowth(growth);
    services.scanner->setFreeSpaceDelta(-200'000'000);
    EXPECT_FALSE(card.shown()) << "no previous analysis date: no card, whatever the list holds";

    StorageReport report;
    report.freeBytes = 40'000'000'000;
    // Sets up the three cases for the review button: grew0 is a candidate, grew1 is absent from
    // the report, and grew2 is present but in use.
    report.findings = {cache(home() + "/grew0", 900'000'000), held(home() + "/grew2", 800'000'000, "Editor")};
    services.scanner->setStorageReport(report);
    services.scanner->setPreviousScanDate(test::fixedNow() - 30h);
    ASSERT_TRUE(card.shown());
    EXPECT_EQ(card.headerText(), "O que cresceu desde ontem");
    // The earlier figure is derived: 40 GB free now minus a change of −200 MB gives 40,2 GB
    // before.
    EXPECT_EQ(card.freeSpaceText(), "Livre: 40,2 GB → 40 GB (−200 MB)");
    EXPECT_TRUE(card.freeSpaceFell());
    const auto& rows = card.rowList().rows();
    ASSERT_EQ(rows.size(), 4u) << "six qualifying entries show the first four";
    EXPECT_EQ(rows[0].pathText, "~/grew0");
    EXPECT_TRUE(rows[0].reviewable);
    EXPECT_FALSE(rows[1].reviewable) << "not in the report";
    EXPECT_FALSE(rows[2].reviewable) << "in the report, but in use";
    EXPECT_EQ(rows[1].help, QString::fromStdString(home() + "/grew1"));
    EXPECT_TRUE(rows[1].isNew);
    // The delta is 899,999,000 bytes, which rounds to 900 MB.
    EXPECT_EQ(rows[1].deltaText, "+900 MB");
    EXPECT_FALSE(rows[2].last);
    EXPECT_TRUE(rows[3].last);

    // Revealing works for a row that cannot be reviewed; the folder exists even if there is
    // nothing to select in it.
    card.reveal(rows[1].id);
    EXPECT_EQ(workspace.calls, QStringList{"reveal " + rows[1].id});
    // The row is not reviewable, so calling review directly must leave the scanner without a
    // request.
    card.review(rows[1].id);
    EXPECT_FALSE(services.scanner->cleanupRequest().has_value()) << "nothing to select there";
    card.review(rows[0].id);
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->title, "grew0");
    EXPECT_EQ(services.scanner->cleanupRequest()->initialSelection, std::set<std::string>{home() + "/grew0"});
}

TEST_F(HomeCardModels, GrowthCardWithoutGrowthButAChange) {
    GrowthCardModel card;
    card.setClock([] { return test::fixedNow(); });
    card.setHome(&homeModel);
    StorageReport report;
    report.freeBytes = 40'000'000'000;
    services.scanner->setStorageReport(report);
    services.scanner->setPreviousScanDate(test::fixedNow() - 30min);
    EXPECT_FALSE(card.shown()) << "nothing grew and no change is known";
    // Zero counts as a known change and is enough to show the card, unlike the unset value just
    // before. The text then repeats 40 GB and leaves out the parentheses.
    services.scanner->setFreeSpaceDelta(0);
    EXPECT_TRUE(card.shown());
    EXPECT_FALSE(card.hasRows());
    EXPECT_EQ(card.headerText(), "O que cresceu na última hora");
    EXPECT_EQ(card.freeSpaceText(), "Livre: 40 GB → 40 GB");
}

TEST_F(HomeCardModels, MoreSpaceAbsentWhenOnlyTheMapWouldShow) {
    MoreSpaceCardModel card;
    card.setHome(&homeModel);
    // With an empty report the map would be the one row left, and that alone does not justify a
    // card.
    EXPECT_FALSE(card.shown());
    StorageReport report;
    report.findings = {cache(home() + "/.cache/Google/Chrome/copy", 5'000'000)};
    // The shared blocks are why the row calls the gain uncertain. The finding is still a candidate
    // with an identity, so the review preselects it.
    report.findings[0].sharedBlocks = true;
    services.scanner->setStorageReport(report);
    ASSERT_TRUE(card.shown());
    const auto& rows = card.rowList().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].detail,
              "1 cópia de atualização. O ganho real é incerto porque os blocos podem ser compartilhados.");
    EXPECT_EQ(rows[1].key, "map");
    EXPECT_TRUE(rows[1].last);

    // The Chrome review lists every copy and preselects none that is not reviewable.
    card.activate("chrome");
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->title, "Cópias temporárias do Chrome");
    EXPECT_EQ(services.scanner->cleanupRequest()->initialSelection,
              std::set<std::string>{home() + "/.cache/Google/Chrome/copy"});
    card.activate("map");
    EXPECT_EQ(navigation.section(), Navigation::DiskMap);

    // A copy that cannot be re-checked before removal is listed, never preselected.
    services.scanner->setCleanupRequest(std::nullopt);
    report.findings.push_back(cache(home() + "/.cache/Google/Chrome/other", 3'000'000));
    report.findings.back().sharedBlocks = true;
    // The missing identity is the one thing that keeps this second copy out of the selection; its
    // disposition and measurement match the first.
    report.findings.back().identity.reset();
    services.scanner->setStorageReport(report);
    card.activate("chrome");
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->initialSelection,
              std::set<std::string>{home() + "/.cache/Google/Chrome/copy"});
}

TEST_F(HomeCardModels, MoreSpaceRowsInOrder) {
    StorageReport report;
    StorageFinding choose = cache(home() + "/p/app/node_modules", 300'000'000);
    choose.disposition = StorageDisposition::review;
    choose.category = JunkCategory::projectArtifacts;
    // The blocked finding comes last in the report, yet its row stands before the heavyweights:
    // rows follow a fixed order of kinds, not the order of findings.
    report.findings = {choose, cache(home() + "/.android/avd", 2'000'000'000),
                       held(home() + "/.cache/editor", 50'000'000, "Editor")};
    // Index 1 is the Android folder. Being protected, it offers no cleanup here, so its row gives
    // advice and leads to the DevAndAI section.
    report.findings[1].disposition = StorageDisposition::protected_;
    services.scanner->setStorageReport(report);
    MoreSpaceCardModel card;
    card.setHome(&homeModel);
    std::vector<QString> keys;
    for (const MoreSpaceRow& row : card.rowList().rows()) keys.push_back(row.key);
    EXPECT_EQ(keys, (std::vector<QString>{"choose", "blocked", "heavyweights", "map"}));
    EXPECT_EQ(card.rowList().at(0).detail,
              "1 item para escolher: artefatos de projetos. Marque o que não usa mais.");
    EXPECT_EQ(card.rowList().at(0).bytesText, "300 MB");
    EXPECT_EQ(card.rowList().at(2).detail,
              "Emuladores Android 2 GB. Apague snapshots de emuladores ou imagens que não usa.");
    card.activate("heavyweights");
    EXPECT_EQ(navigation.section(), Navigation::DevAndAI);
}

// The card names every kind it counts, largest first, and "Escolher" opens
// all of them in one review with nothing ticked: installers lie in no
// developer section, so a section would show only part of the count.
TEST_F(HomeCardModels, TheChooseRowNamesAndOpensEveryItemItCounts) {
    StorageReport report;
    // Makes a finding the user must decide on. Paths are relative to the home folder and start
    // with a slash.
    const auto chosen = [&](const std::string& path, std::int64_t bytes,
                            std::optional<JunkCategory> category) {
        StorageFinding finding = cache(home() + path, bytes);
        finding.disposition = StorageDisposition::review;
        finding.category = category;
        return finding;
    };
    // The order of kinds comes from their sums, not from single items. The two installers add up
    // to 333 MB and pass the 300 MB of node_modules, although that is the largest item; the AI
    // tools follow with 50 MB.
    report.findings = {chosen("/p/app/node_modules", 300'000'000, JunkCategory::projectArtifacts),
                       chosen("/Downloads/setup.AppImage", 200'000'000, JunkCategory::installers),
                       chosen("/Downloads/other.deb", 133'000'000, JunkCategory::installers),
                       chosen("/.claude/projects/old", 50'000'000, JunkCategory::aiTools)};
    services.scanner->setStorageReport(report);
    MoreSpaceCardModel card;
    card.setHome(&homeModel);
    ASSERT_EQ(card.rowList().at(0).key, "choose");
    EXPECT_EQ(card.rowList().at(0).detail.toStdString(),
              "4 itens para escolher: instaladores, artefatos de projetos e ferramentas de IA. Marque o que não "
              "usa mais.");
    card.activate("choose");
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->title, "Você escolhe");
    // std::get throws if the target is not a list of files, so this also checks the kind of
    // request.
    EXPECT_EQ(std::get<CleanupRequest::Files>(services.scanner->cleanupRequest()->target).findings.size(),
              4u);
    EXPECT_TRUE(services.scanner->cleanupRequest()->initialSelection.empty());
    EXPECT_EQ(navigation.section(), Navigation::Home);
}

TEST_F(HomeCardModels, TwelveBlockedGroupsShowEightChipsAndTheTotalOfAll) {
    StorageReport report;
    // Each finding has its own owner, which makes twelve groups. The sizes add up to 1,200,000,000
    // − 66 bytes, shown as "1,2 GB"; the eight visible chips alone would give about 800 MB.
    for (int i = 0; i < 12; ++i)
        report.findings.push_back(
            held(home() + "/.cache/app" + std::to_string(i), 100'000'000 - i, "App" + std::to_string(i)));
    services.scanner->setStorageReport(report);
    MoreSpaceCardModel card;
    card.setHome(&homeModel);
    QAbstractItemModelTester tester(card.chips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(card.chipList().count(), 8);
    EXPECT_EQ(card.blockedTotalText(), "1,2 GB");
}

// "Fechar" asks first; only the confirmation sends the request, once; the
// analysis follows 3 s later on the card's clock.
TEST_F(HomeCardModels, QuitAsksFirstThenAnalysesAfterThreeSeconds) {
    // The first application looks like the owner by name and identifier, but its command is gedit.
    // The second looks unrelated and runs editor. The blocked finding names "editor", so number 50
    // has to be the one asked to quit.
    workspace.applications = {openApp(40, "Editor de Texto", "org.example.Editor"),
                              openApp(50, "Outro", "org.example.Outro")};
    workspace.commands = {{40, {"gedit"}}, {50, {"editor"}}};
    StorageReport report;
    report.findings = {held(home() + "/.cache/a", 50'000'000, "editor"),
                       held(home() + "/.cache/b", 40'000'000, "Ninguém")};
    services.scanner->setStorageReport(report);
    MoreSpaceCardModel card;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    // Stores the delay and the work instead of starting a timer, so the test can check the 3 s
    // without waiting and decide when the work runs.
    card.setScheduler([&](std::chrono::milliseconds delay, std::function<void()> work) {
        scheduled.emplace_back(delay, std::move(work));
    });
    card.setHome(&homeModel);
    ASSERT_EQ(card.chipList().count(), 2);
    EXPECT_TRUE(card.chipList().at(0).canQuit) << "a process command named editor";
    // No open application matches "Ninguém", so its chip is listed without a way to quit.
    EXPECT_FALSE(card.chipList().at(1).canQuit);

    card.requestQuit("editor");
    EXPECT_TRUE(card.quitPending());
    EXPECT_EQ(card.pendingQuitName(), "editor");
    card.cancelQuit();
    EXPECT_FALSE(card.quitPending());
    EXPECT_TRUE(workspace.calls.isEmpty()) << "cancelling sends nothing";
    EXPECT_TRUE(scheduled.empty());

    // Asks again from the start, since cancelling dropped the pending name.
    card.requestQuit("editor");
    card.confirmQuit();
    EXPECT_EQ(workspace.calls, QStringList{"quit 50"})
        << "the application whose process is named editor, once";
    EXPECT_FALSE(card.quitPending());
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 3000ms);
    EXPECT_TRUE(services.engine.runs().empty()) << "nothing before the 3 s";
    {
        // The hold lasts to the end of this block, so the running analysis can be observed before
        // it is let go.
        const auto hold = services.fixture.held.hold();
        scheduled[0].second();
        EXPECT_TRUE(services.scanner->isScanningJunk()) << "the analysis started";
    }
    // Waits for the analysis to end before counting runs and before the fixture is torn down.
    ASSERT_TRUE(test::waitFor([&] { return !services.scanner->isScanningJunk(); }));
    EXPECT_EQ(services.engine.runs().size(), 1u);
    EXPECT_EQ(workspace.calls, QStringList{"quit 50"});
}

TEST_F(HomeCardModels, LargestLocationsRowsAndActions) {
    StorageReport report;
    // Sizes run from 1000 to 9000 bytes in ascending order, so the card has to reverse them: big8
    // comes first, and the two smallest of the nine are dropped.
    for (int i = 0; i < 9; ++i)
        report.findings.push_back(cache(home() + "/big" + std::to_string(i), (i + 1) * 1000));
    // The largest one is in use. It keeps its place at the top with another badge, but cannot be
    // reviewed.
    report.findings[8].disposition = StorageDisposition::inUse;
    services.scanner->setStorageReport(report);
    LargestLocationsModel card;
    card.setHome(&homeModel);
    QAbstractItemModelTester tester(card.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& rows = card.rowList().rows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].badgeText, "Em uso");
    EXPECT_FALSE(rows[0].reviewable);
    EXPECT_DOUBLE_EQ(rows[0].barFraction, 1.0);
    EXPECT_EQ(rows[1].badgeText, "Seguro");
    EXPECT_TRUE(rows[1].reviewable);
    // Bars are measured against the largest row: big7 has 8000 of 9000 bytes.
    EXPECT_DOUBLE_EQ(rows[1].barFraction, 8.0 / 9.0);
    EXPECT_EQ(rows[0].help, QString::fromStdString(home() + "/big8 · Cache recriável."));
    EXPECT_TRUE(rows[6].last);

    card.reveal(rows[0].path);
    EXPECT_EQ(workspace.calls, QStringList{"reveal " + rows[0].path});
    card.review(rows[0].path);
    EXPECT_FALSE(services.scanner->cleanupRequest().has_value());
    card.review(rows[1].path);
    ASSERT_TRUE(services.scanner->cleanupRequest().has_value());
    EXPECT_EQ(services.scanner->cleanupRequest()->title, "big7");
    services.scanner->setCleanupRequest(std::nullopt);
    // A running analysis blocks the review even for a row that is reviewable, both through the
    // flag and inside review() itself.
    services.scanner->setIsScanningJunk(true);
    EXPECT_FALSE(card.reviewEnabled());
    card.review(rows[1].path);
    EXPECT_FALSE(services.scanner->cleanupRequest().has_value());
}

}  // namespace
}  // namespace tidvane::ui

namespace tidvane::ui {
namespace {

// The heavy folders are looked for under the home folder the analysis reads.
TEST(HomeCardModelsScanner, HomeFolderIsTheAnalysisHome) {
    test::ServiceFixture fixture;
    // Set before makeService, so the service is created with this home folder.
    fixture.context.home = "/home/tester";
    const auto scanner = fixture.makeService();
    EXPECT_EQ(scanner->homeFolder(), "/home/tester");
}

}  // namespace
}  // namespace tidvane::ui
