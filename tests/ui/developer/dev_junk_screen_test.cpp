// The developer screen's view model around its list, over a real scanner on
// a generated home whose simulator tool is recorded: the header and the
// first run, the tiles and what a tap does, the cleanup bar, the panel's
// open state, and every service call the screen makes, with its arguments.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/system_tools.h"
#include "services/guardian/storage_guardian.h"
#include "services/support/fake_engine.h"
#include "services/support/review_home.h"
#include "support/byte_units.h"
#include "support/wait_for.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/foundation/workspace.h"
#include "ui/support/accessible.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUdid = "6F1D2C3B-4A59-4E8F-9B7A-0C1D2E3F4A5B";

struct ToolCall {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const ToolCall&) const = default;
};

// The screen as the app shows it, in a window of its own.
constexpr const char* kScreen = R"qml(
    import QtQuick
    import Tidvane
    DevJunkChannelView {})qml";

class DevJunkScreenTest : public test::ReviewHomeTest {
protected:
    DevJunkScreenTest() {
        context.analysisEngine = engine.engine();
        context.runTool = [this](const std::string& executable, const std::vector<std::string>& arguments,
                                 double) {
            std::lock_guard lock(mutex_);
            calls_.push_back({executable, arguments});
            return InspectionCommandResult{.output = "", .error = "", .exitCode = 0, .timedOut = false};
        };
        scanner = makeService();
        StorageGuardian::Seams seams;
        seams.defaults = preferences.store();
        seams.now = [this] { return now; };
        guardian = std::make_unique<StorageGuardian>(scanner.get(), nullptr, seams);
        Workspace::setInstance(&workspace);
    }
    ~DevJunkScreenTest() override { Workspace::setInstance(nullptr); }

    // The small developer report (findings under "/home/al") with a
    // simulator, a virtual device and Claude's VM in the generated home.
    StorageReport report() {
        StorageReport report = test::devReport();
        const std::string simulator = home("Library/Developer/CoreSimulator/Devices/") + kUdid;
        report.developmentResources = {
            {.kind = DevelopmentResource::Kind::ios,
             .title = "iPhone 15",
             .url = simulator,
             .state = DevelopmentResource::State::review,
             .evidence = {},
             .guidance = {}},
            {.kind = DevelopmentResource::Kind::android,
             .title = "Pixel 7",
             .url = device,
             .state = DevelopmentResource::State::review,
             .evidence = {},
             .guidance = {}},
        };
        report.findings.push_back(test::devFinding(simulator, "iPhone 15", std::nullopt, 300 * test::MiB));
        report.findings.push_back(test::devFinding(vm, "vm_bundles", std::nullopt, 4 * test::GB));
        report.findings.push_back(
            test::devFinding(device + "/snapshots", "snapshots de boot", std::nullopt, 168 * test::MB));
        DockerInventory docker{.socket = "/run/docker.sock", .daemonID = "D1", .images = {}, .caches = {}};
        docker.images = {{.id = "sha256:a", .names = {"a:1"}, .size = 10, .containers = 0}};
        docker.caches = {{.id = "old", .inUse = false, .lastUsed = now - 48h, .size = 5}};
        report.dockerInventory = docker;
        return report;
    }

    // The report with forty more projects' folders: a list several pages
    // long, of which the list makes only some entries at a time.
    StorageReport longReport() {
        StorageReport long_ = report();
        for (int i = 0; i < 40; ++i)
            long_.findings.push_back(test::devFinding("/home/al/code/p" + std::to_string(i) + "/node_modules",
                                                      "node_modules de p" + std::to_string(i),
                                                      JunkCategory::projectArtifacts, (50 + i) * test::MB));
        return long_;
    }

    std::unique_ptr<DevJunkModel> makeModel() {
        DevJunkModel::Options options;
        options.home = "/home/al";
        options.now = [this] { return now; };
        // VS Code's cache unchanged for 40 days; DerivedData's date unknown.
        options.modified = [this](const std::string& path) -> std::optional<platform::Date> {
            if (path == "/home/al/.config/Code/Cache") return now - 40 * 24h;
            return std::nullopt;
        };
        return std::make_unique<DevJunkModel>(scanner.get(), guardian.get(), options);
    }

    std::vector<ToolCall> toolCalls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Until the direct removal and the analysis after it are over.
    void waitForRemoval(std::size_t activities = 1) {
        ASSERT_TRUE(tidvane::test::waitFor(
            [&] {
                return scanner->cleanupActivities().size() >= activities && !scanner->isCleaningJunk() &&
                       !scanner->isScanningJunk();
            },
            30'000));
    }
    std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        if (!scanner->cleanupRequest()) return paths;
        const auto* files = std::get_if<CleanupRequest::Files>(&scanner->cleanupRequest()->target);
        if (files)
            for (const auto& finding : files->findings) paths.push_back(finding.url);
        return paths;
    }

    test::DevPreferences preferences;
    test::FakeEngine engine;
    std::string device = [this] {
        homeFile(".android/avd/Pixel_7.avd/config.ini", "hw.device.name=pixel_7\n");
        homeFile(".android/avd/Pixel_7.avd/snapshots/default_boot/ram.bin", "ram");
        homeFile(".android/avd/Pixel_7.ini", "path=...\n");
        return home(".android/avd/Pixel_7.avd");
    }();
    std::string vm = [this] {
        homeFile("Library/Application Support/Claude/vm_bundles/claudevm.bundle/rootfs.img", "disk");
        homeFile("Library/Application Support/Claude/config.json", "{}");
        return home("Library/Application Support/Claude/vm_bundles");
    }();
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<StorageGuardian> guardian;
    test::RecordingWorkspace workspace;

private:
    std::mutex mutex_;
    std::vector<ToolCall> calls_;
};

TEST_F(DevJunkScreenTest, FirstRunThenTheFirstAnalysisThenTheBadge) {
    scanner->setStorageReport(report());
    auto model = makeModel();
    EXPECT_TRUE(model->showsFirstRun());
    EXPECT_FALSE(model->headerBadge().isValid());
    EXPECT_EQ(model->headerActionTitle(), "Analisar agora");

    // The very first analysis: full layout, empty tiles, no badge, no message.
    QSignalSpy frame(model.get(), &DevJunkModel::frameChanged);
    scanner->setStorageReport({});
    scanner->setIsScanningJunk(true);
    EXPECT_GE(frame.count(), 1);
    EXPECT_FALSE(model->showsFirstRun());
    EXPECT_EQ(model->headerActionTitle(), "Analisando…");
    EXPECT_FALSE(model->headerBadge().isValid());
    const auto tiles = model->summaryTiles();
    EXPECT_EQ(tiles[0].value, "0 MB");
    EXPECT_EQ(tiles[0].caption, "Nada pendente");
    EXPECT_EQ(tiles[1].caption, "0 itens · toque para marcar todos");
    EXPECT_EQ(tiles[2].caption, "Nenhum item marcado");
    EXPECT_FALSE(model->emptyShown());
    EXPECT_FALSE(model->heavyweightsShown());

    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(12.0);
    scanner->setIsScanningJunk(false);
    EXPECT_EQ(model->headerActionTitle(), "Analisar de novo");
    // Available: DerivedData 4, the old simulator 2, app 3, tool 3, Claude
    // 1, VS Code 1, the recent simulator 1 GB, and the Codex sessions whose
    // blocks are shared.
    EXPECT_EQ(model->headerBadge().toString(), "15 GB");
    EXPECT_EQ(model->summaryTiles()[1].caption, "8 itens · toque para marcar todos");
}

TEST_F(DevJunkScreenTest, TilesMarkAndTheSelectedTileReviews) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    guardian->setIdleDays(14);
    auto model = makeModel();
    EXPECT_EQ(model->summaryTiles()[0].title, "Seguros e parados há 14+ dias");

    // Nothing chosen: the SELECIONADO tile does nothing.
    model->tapTile(static_cast<int>(DevTileKind::selected));
    EXPECT_FALSE(scanner->cleanupRequest());

    model->tapTile(static_cast<int>(DevTileKind::recommended));
    // DerivedData is safe, but not known to be idle: its tile leaves it out.
    EXPECT_EQ(model->selection(),
              QStringList({"/home/al/.config/Code/Cache",
                           "/home/al/Library/Developer/CoreSimulator/Devices/A1", test::kApp}));
    EXPECT_EQ(model->summaryTiles()[0].value, "6 GB");
    model->tapTile(static_cast<int>(DevTileKind::available));
    QStringList available = model->available();
    available.sort();
    EXPECT_EQ(model->selection(), available);
    EXPECT_EQ(model->cleanupTitle(), "8 itens marcados · 15 GB");

    // While an analysis runs the service opens no review.
    scanner->setIsScanningJunk(true);
    model->tapTile(static_cast<int>(DevTileKind::selected));
    EXPECT_FALSE(scanner->cleanupRequest());
    scanner->setIsScanningJunk(false);

    model->tapTile(static_cast<int>(DevTileKind::selected));
    ASSERT_TRUE(scanner->cleanupRequest());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Dev, IA & Projetos");
    // The chosen findings in report order, all of them preselected.
    std::vector<std::string> expected;
    for (const QString& key : model->chosen()) expected.push_back(key.toStdString());
    EXPECT_EQ(requestPaths(), expected);
    EXPECT_EQ(scanner->cleanupRequest()->initialSelection,
              std::set<std::string>(expected.begin(), expected.end()));
}

TEST_F(DevJunkScreenTest, OneChosenFindingAndTheCleanupButton) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    auto model = makeModel();
    EXPECT_FALSE(model->cleanupEnabled());
    model->cleanUp();
    EXPECT_FALSE(scanner->cleanupRequest());

    model->setRowChecked(test::kApp, true);
    EXPECT_EQ(model->cleanupTitle(), "1 item marcado · 3 GB");
    EXPECT_EQ(model->summaryTiles()[2].caption, "1 item · toque para revisar");
    EXPECT_EQ(model->cleanupButtonTitle(), "Limpar 3 GB");

    // Busy disables the button and its shortcut: nothing is published.
    scanner->setIsCleaningJunk(true);
    scanner->setCleanupProgress("Removendo 1 de 1…");
    EXPECT_FALSE(model->cleanupEnabled());
    EXPECT_EQ(model->cleanupDetail(), "Removendo 1 de 1…");
    model->cleanUp();
    EXPECT_FALSE(scanner->cleanupRequest());
    scanner->setIsCleaningJunk(false);
    scanner->setCleanupProgress("");

    model->cleanUp();
    EXPECT_EQ(requestPaths(), std::vector<std::string>{test::kApp.toStdString()});
}

TEST_F(DevJunkScreenTest, ToolbarStatesFollowSelectionGroupsAndBusy) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    auto model = makeModel();
    EXPECT_TRUE(model->markRecommendedEnabled());
    EXPECT_FALSE(model->clearEnabled());
    EXPECT_FALSE(model->allGroupsCollapsed());
    EXPECT_TRUE(
        model->markRecommendedHelp().startsWith("Marca caches seguros e builds de projetos parados: "));
    model->markVisible();
    EXPECT_TRUE(model->clearEnabled());
    model->toggleAllGroups();
    EXPECT_TRUE(model->allGroupsCollapsed());
    scanner->setIsScanningJunk(true);
    EXPECT_FALSE(model->markRecommendedEnabled());
    EXPECT_FALSE(model->clearEnabled());
}

TEST_F(DevJunkScreenTest, ThePanelIsOpenExactlyUnderPesosPesados) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    auto model = makeModel();
    QAbstractItemModelTester simulators(model->simulatorModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester devices(model->deviceModel(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char* pill;
        bool shown;
        bool open;
        bool groups;
    };
    const std::vector<Case> cases{
        {"Tudo", true, false, true},          {"Recomendados", false, false, true},
        {"Projetos", false, false, true},     {"Agentes de IA", true, false, true},
        {"Android", true, false, true},       {"Pacotes e runtimes", false, false, true},
        {"Pesos pesados", true, true, false},
    };
    for (const Case& c : cases) {
        model->setActiveFilter(QString::fromUtf8(c.pill));
        EXPECT_EQ(model->heavyweightsShown(), c.shown) << c.pill;
        EXPECT_EQ(model->panelOpen(), c.open) << c.pill;
        EXPECT_EQ(model->showsGroups(), c.groups) << c.pill;
    }
    // "Pesos pesados" lists no groups, so no empty-filter message either.
    EXPECT_FALSE(model->emptyShown());

    model->setActiveFilter("Android");
    model->setPanelOpen(true);
    EXPECT_EQ(model->activeFilter(), "Pesos pesados");
    model->setPanelOpen(false);
    EXPECT_EQ(model->activeFilter(), "Tudo");

    EXPECT_EQ(model->simulatorsTitle(), "Simuladores iOS (1 dispositivo)");
    EXPECT_EQ(model->devicesTitle(), "Emuladores Android AVD (1)");
    EXPECT_EQ(model->dockerImagesTitle(), "Revisar 1 imagem sem containers");
    EXPECT_EQ(model->vmSizeText(), "4 GB");
    EXPECT_EQ(model->simulatorModel()->count(), 1);
    EXPECT_EQ(model->deviceModel()->count(), 1);

    // A new report replaces the rows in place.
    StorageReport without = report();
    without.developmentResources.pop_back();
    scanner->setStorageReport(without);
    EXPECT_EQ(model->deviceModel()->count(), 0);
    EXPECT_FALSE(model->devicesShown());
}

// Under "Pesos pesados" the groups give way to the panel: a panel with
// nothing under its divider says so instead of leaving the list blank.
TEST_F(DevJunkScreenTest, PesosPesadosWithNothingToShowSaysSo) {
    const auto withVM = [this](std::int64_t bytes) {
        StorageReport report = test::devReport();
        report.findings.push_back(test::devFinding(vm, "vm_bundles", std::nullopt, bytes));
        return report;
    };
    struct Case {
        const char* name;
        StorageReport report;
        const char* pill;
        bool scanning;
        bool message;
    };
    const std::vector<Case> cases{
        {"no simulator, device, VM or Docker", test::devReport(), "Pesos pesados", false, true},
        {"only a VM of 0 bytes: a panel holding a divider", withVM(0), "Pesos pesados", false, true},
        {"a VM of 1 byte", withVM(1), "Pesos pesados", false, false},
        {"all four kinds", report(), "Pesos pesados", false, false},
        {"while an analysis runs", test::devReport(), "Pesos pesados", true, false},
        {"another pill lists its groups", test::devReport(), "Tudo", false, false},
    };
    scanner->setLastScanDurationSeconds(1.0);
    for (const Case& c : cases) {
        scanner->setStorageReport(c.report);
        scanner->setIsScanningJunk(c.scanning);
        auto model = makeModel();
        model->setActiveFilter(QString::fromUtf8(c.pill));
        EXPECT_EQ(model->emptyShown(), c.message) << c.name;
        if (!c.message) continue;
        EXPECT_EQ(model->emptyTitle(), "Nenhum peso pesado encontrado") << c.name;
        EXPECT_EQ(model->emptySymbol(), "checkmark.seal");
        EXPECT_EQ(model->emptyDescription(),
                  "A última análise não encontrou emuladores Android nem um Docker Engine local.");
    }
    scanner->setIsScanningJunk(false);
}

TEST_F(DevJunkScreenTest, SearchWithoutResultsSaysSoAsTyped) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    auto model = makeModel();
    model->setSearch(" Nada Disso");
    EXPECT_TRUE(model->emptyShown());
    EXPECT_EQ(model->emptyTitle(), "Nenhum resultado para ' Nada Disso'");
    EXPECT_EQ(model->emptySymbol(), "magnifyingglass");
}

// A search typed with the list scrolled down shows its message in view, not
// the blank space below what is left; so does a pill chosen down there.
TEST_F(DevJunkScreenTest, ANewSearchOrPillShowsItsResultFromTheTop) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 760));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_NE(model, nullptr);
    QQuickItem* list = window.find(QStringLiteral("devList"));
    ASSERT_NE(list, nullptr);
    if (model->allGroupsCollapsed()) model->toggleAllGroups();  // every group open: a list taller than its view
    window.settle();
    for (const char* step : {"search", "pill"}) {
        SCOPED_TRACE(step);
        model->setSearch({});
        model->setActiveFilter(QStringLiteral("Tudo"));
        window.settle();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        window.settle();
        const double top = list->property("originY").toDouble();
        ASSERT_GT(list->property("contentY").toDouble(), top + 50) << "the list does not scroll";
        if (std::string(step) == "search") {
            model->setSearch(QStringLiteral("nada disso"));
        } else {
            model->setActiveFilter(QStringLiteral("Agentes de IA"));
        }
        window.settle(100);
        QQuickItem* message = window.find(QStringLiteral("emptyFilterMessage"));
        ASSERT_NE(message, nullptr);
        if (std::string(step) == "search") {
            ASSERT_TRUE(message->isVisible());
            const QRectF shown =
                message->mapRectToItem(list, QRectF(0, 0, message->width(), message->height()));
            EXPECT_TRUE(QRectF(0, 0, list->width(), list->height()).intersects(shown))
                << "the message is out of view at " << shown.y();
        }
        // The list makes only the entries in view, so its origin, guessed
        // from the end, may have moved once the top was made: its top is
        // where the header now stands.
        auto* header = list->property("headerItem").value<QQuickItem*>();
        ASSERT_NE(header, nullptr);
        EXPECT_LE(list->property("contentY").toDouble(), list->property("originY").toDouble() + 1);
        EXPECT_LE(list->property("contentY").toDouble(), header->y() + 1) << "the list's top is out of view";
    }
}

TEST_F(DevJunkScreenTest, BannerCountsBlockedFindingsOfTheWholeReport) {
    StorageReport blocked = report();
    // Not a developer finding, held by an app: still counted.
    auto video = test::devFinding(home("Movies/edit.fcpbundle"), "edit", JunkCategory::installers,
                                  30 * test::MB, StorageDisposition::inUse);
    video.blockedBy = "Editor";
    blocked.findings.push_back(video);
    scanner->setStorageReport(blocked);
    auto model = makeModel();
    // The emulator held by qemu has no category, so it is not counted.
    ASSERT_TRUE(model->bannerShown());
    EXPECT_EQ(model->banner()->total, "30 MB");
    EXPECT_EQ(model->banner()->list, "Editor (30 MB)");
    EXPECT_EQ(model->bannerButtonTitle(), "Ver bloqueados");
    model->toggleShowBlocked();
    EXPECT_TRUE(model->showBlocked());
    EXPECT_EQ(model->bannerButtonTitle(), "Ocultar bloqueados");
}

TEST_F(DevJunkScreenTest, AnalyzeStartsAFreshAnalysis) {
    auto model = makeModel();
    model->analyze();
    ASSERT_TRUE(
        tidvane::test::waitFor([&] { return scanner->lastScanDurationSeconds().has_value(); }, 10'000));
    EXPECT_EQ(engine.runs().size(), 1u);
    EXPECT_FALSE(model->showsFirstRun());
}

TEST_F(DevJunkScreenTest, SimulatorButtonsCallTheToolWithTheirArguments) {
    scanner->setStorageReport(report());
    auto model = makeModel();
    ASSERT_EQ(model->simulatorModel()->count(), 1);
    const QString key = model->simulatorModel()->at(0).key;

    model->deleteSimulator(QStringLiteral("Simuladores iOS:/not/listed"));
    EXPECT_TRUE(toolCalls().empty());
    model->deleteSimulator(key);
    waitForRemoval();
    const std::string xcrun = platform::SystemTools::current().xcrun;
    EXPECT_EQ(toolCalls(), (std::vector<ToolCall>{{xcrun, {"simctl", "delete", kUdid}}}));
    EXPECT_EQ(scanner->cleanupActivities().front().title, "Simulador iOS · iPhone 15");

    scanner->setStorageReport(report());
    model->deleteUnavailableSimulators();
    waitForRemoval(2);
    EXPECT_EQ(toolCalls().back(), (ToolCall{xcrun, {"simctl", "delete", "unavailable"}}));
}

TEST_F(DevJunkScreenTest, SnapshotsAndTheVMGoWhileTheDeviceAndClaudeStay) {
    scanner->setStorageReport(report());
    auto model = makeModel();
    ASSERT_EQ(model->deviceModel()->count(), 1);
    const QString devicePath = model->deviceModel()->at(0).path;
    EXPECT_EQ(devicePath.toStdString(), device);
    model->cleanSnapshots(model->deviceModel()->at(0).key);
    waitForRemoval();
    EXPECT_FALSE(fs::exists(device + "/snapshots"));
    EXPECT_TRUE(fs::exists(device + "/config.ini"));
    const CleanupActivity& snapshots = scanner->cleanupActivities().front();
    EXPECT_EQ(snapshots.title, "Snapshots Android · Pixel 7");
    EXPECT_EQ(snapshots.rows.at(0).id, device + "/snapshots");

    scanner->setStorageReport(report());
    model->deleteClaudeVM();
    waitForRemoval(2);
    EXPECT_FALSE(fs::exists(vm));
    EXPECT_TRUE(fs::exists(home("Library/Application Support/Claude/config.json")));
    EXPECT_EQ(scanner->cleanupActivities().front().rows.at(0).id, vm);

    // "Finder" reveals the device folder.
    model->reveal(devicePath);
    EXPECT_EQ(workspace.calls, QStringList{QStringLiteral("reveal ") + QString::fromStdString(device)});
}

// A device whose snapshots were not measured, or hold nothing, has nothing
// for its button to free: the button says so and stays off.
TEST_F(DevJunkScreenTest, ADeviceWithoutSnapshotsHasNothingToClean) {
    StorageReport without = report();
    std::erase_if(without.findings,
                  [&](const StorageFinding& finding) { return finding.url == device + "/snapshots"; });
    scanner->setStorageReport(without);
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 1800));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    window.click(window.find("pill-Pesos pesados"));
    QQuickItem* button = window.find("cleanSnapshotsButton");
    ASSERT_TRUE(test::ScreenWindow::shown(button));
    EXPECT_TRUE(button->property("isDisabled").toBool());
    EXPECT_EQ(button->property("controller").value<QObject*>()->property("caption").toString(),
              "Sem snapshots de boot");

    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    model->cleanSnapshots(model->deviceModel()->at(0).key);
    QTest::qWait(50);
    EXPECT_TRUE(scanner->cleanupActivities().empty());
    EXPECT_TRUE(fs::exists(device + "/snapshots"));
}

TEST_F(DevJunkScreenTest, DockerButtonsPublishTheirReviews) {
    scanner->setStorageReport(report());
    auto model = makeModel();
    EXPECT_TRUE(model->dockerImagesEnabled());
    model->reviewDockerImages();
    ASSERT_TRUE(scanner->cleanupRequest());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Imagens Docker");
    EXPECT_TRUE(std::holds_alternative<CleanupRequest::Images>(scanner->cleanupRequest()->target));
    scanner->setCleanupRequest(std::nullopt);

    model->reviewDockerCache();
    ASSERT_TRUE(scanner->cleanupRequest());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Cache de builds Docker");
    const auto* cache = std::get_if<CleanupRequest::BuildCache>(&scanner->cleanupRequest()->target);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->cacheIDs, std::set<std::string>{"old"});
}

// Busy is the rule that disables each button, and the action keeps it too.
TEST_F(DevJunkScreenTest, WhileBusyNoButtonOfThePanelActs) {
    scanner->setStorageReport(report());
    auto model = makeModel();
    for (const bool scanning : {true, false}) {
        scanner->setIsScanningJunk(scanning);
        scanner->setIsCleaningJunk(!scanning);
        EXPECT_TRUE(model->busy());
        EXPECT_FALSE(model->dockerImagesEnabled());
        EXPECT_FALSE(model->dockerCacheEnabled());
        model->reviewDockerImages();
        model->reviewDockerCache();
        model->deleteSimulator(model->simulatorModel()->at(0).key);
        model->deleteUnavailableSimulators();
        model->cleanSnapshots(model->deviceModel()->at(0).key);
        model->deleteClaudeVM();
        QTest::qWait(50);
        EXPECT_FALSE(scanner->cleanupRequest());
        EXPECT_TRUE(toolCalls().empty());
        EXPECT_TRUE(fs::exists(device + "/snapshots"));
        EXPECT_TRUE(fs::exists(vm));
        // "Finder" still works.
        model->reveal(model->deviceModel()->at(0).path);
    }
    EXPECT_EQ(workspace.calls.size(), 2);
}

// A build cache that turns a day old while the screen is open makes its
// button available then, without a new analysis.
TEST_F(DevJunkScreenTest, TheDockerCacheButtonFollowsTheClock) {
    StorageReport soon = report();
    soon.dockerInventory->caches = {{.id = "soon", .inUse = false, .lastUsed = now - 24h + 300ms, .size = 5}};
    scanner->setStorageReport(soon);
    auto model = makeModel();
    EXPECT_FALSE(model->dockerCacheEnabled());
    model->reviewDockerCache();
    EXPECT_FALSE(scanner->cleanupRequest());

    QSignalSpy panel(model.get(), &DevJunkModel::panelChanged);
    now += 1s;
    ASSERT_TRUE(panel.wait(3000)) << "the panel was not read again when the cache turned old";
    EXPECT_TRUE(model->dockerCacheEnabled());
    model->reviewDockerCache();
    EXPECT_TRUE(scanner->cleanupRequest());
}

TEST_F(DevJunkScreenTest, AnInUseSimulatorCannotBeDeleted) {
    StorageReport inUse = report();
    inUse.developmentResources[0].state = DevelopmentResource::State::inUse;
    scanner->setStorageReport(inUse);
    auto model = makeModel();
    ASSERT_EQ(model->simulatorModel()->count(), 1);
    EXPECT_FALSE(model->simulatorModel()->at(0).deletable);
    model->deleteSimulator(model->simulatorModel()->at(0).key);
    QTest::qWait(50);
    EXPECT_TRUE(toolCalls().empty());
}

// Every removal of the panel that deletes for good is held for a second and
// is off while the scanner is busy, as the screen's own QML sets it.
TEST_F(DevJunkScreenTest, EachPanelRemovalIsHeldForASecondAndOffWhileBusy) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 1800));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    window.click(window.find("pill-Pesos pesados"));
    // Each with what its accessible alert says goes, and its confirming action.
    const std::map<std::string, std::pair<std::string, std::string>> buttons{
        {"removeVmButton", {"A máquina virtual do Claude Desktop (vm_bundles) será apagada", "Remover VM"}},
        {"deleteUnavailableButton",
         {"Os simuladores indisponíveis serão apagados pelo xcrun simctl", "Limpar Indisponíveis"}},
        {"deleteSimulatorButton",
         {"O simulador iPhone 15 será apagado com seus apps e dados", "Apagar Simulador"}},
        {"cleanSnapshotsButton",
         {"Os snapshots de boot do emulador Pixel 7 serão apagados", "Limpar Snapshots"}},
    };
    for (const bool busy : {false, true, false}) {
        scanner->setIsCleaningJunk(busy);
        window.settle();
        for (const auto& [name, alert] : buttons) {
            SCOPED_TRACE(name + (busy ? ", busy" : ", idle"));
            QQuickItem* button = window.find(QString::fromStdString(name));
            ASSERT_TRUE(test::ScreenWindow::shown(button));
            EXPECT_EQ(button->property("holdDuration").toDouble(), 1.0);
            EXPECT_EQ(button->property("isDisabled").toBool(), busy);
            auto* hold = button->property("controller").value<QObject*>();
            ASSERT_NE(hold, nullptr);
            EXPECT_EQ(hold->property("confirmationMessage").toString().toStdString(),
                      alert.first + ". Esta ação não pode ser desfeita.");
            EXPECT_EQ(button->property("confirmTitle").toString().toStdString(), alert.second);
        }
    }
    // Before the hold begins, the snapshots' button tells to hold and what it frees.
    QQuickItem* snapshots = window.find("cleanSnapshotsButton");
    EXPECT_EQ(snapshots->property("controller").value<QObject*>()->property("caption").toString(),
              "Segure para limpar snapshots (168 MB)");
}

// The screen as a user drives it: the pill opens the panel, the panel's
// disclosure goes back to "Tudo", and a removal that deletes for good runs
// only after its button was held for a second; a click does nothing.
TEST_F(DevJunkScreenTest, PanelRemovalsWaitForAHeldButton) {
    test::QmlWarnings warnings;
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 1000));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    EXPECT_FALSE(test::ScreenWindow::shown(window.find("heavyweightsContent")));

    window.click(window.find("pill-Pesos pesados"));
    EXPECT_EQ(model->activeFilter(), "Pesos pesados");
    QQuickItem* remove = window.find("removeVmButton");
    ASSERT_TRUE(test::ScreenWindow::shown(remove));

    window.click(remove);
    QTest::qWait(300);
    EXPECT_TRUE(scanner->cleanupActivities().empty());
    EXPECT_TRUE(fs::exists(vm));

    const QPoint centre = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint();
    // Held until the removal starts: on a loaded machine the hold's ticks
    // come late, and a fixed wait would let go before the second is counted.
    QTest::mousePress(window.window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(tidvane::test::waitFor(
        [&] { return !scanner->cleanupActivities().empty() || scanner->isCleaningJunk(); }, 10'000));
    QTest::mouseRelease(window.window(), Qt::LeftButton, {}, centre);
    waitForRemoval();
    EXPECT_FALSE(fs::exists(vm));

    // The analysis after the removal left an empty report: no panel.
    scanner->setStorageReport(report());
    window.settle();
    window.click(window.find("heavyweightsDisclosure"));
    EXPECT_EQ(model->activeFilter(), "Tudo");
    EXPECT_FALSE(test::ScreenWindow::shown(window.find("heavyweightsContent")));
    EXPECT_EQ(warnings.all(), QStringList());
}

// A screen reader's actions on the screen's choices change the view model
// as clicks do, and the tree tells what the model holds: a row's box, the
// toolbar's box, a filter pill and the heavyweights' disclosure.
TEST_F(DevJunkScreenTest, AccessibleActionsChangeTheModelAsClicksDo) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 1800));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    const test::AccessibilityOn accessibility;
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();

    // The check box of the row of kApp.
    std::function<QQuickItem*(QQuickItem*, bool)> rowBox = [&](QQuickItem* item, bool inRow) -> QQuickItem* {
        inRow = inRow || (item->property("checkEnabled").isValid() && item->property("key").toString() == test::kApp);
        if (inRow && item->inherits("QQuickCheckBox")) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = rowBox(child, inRow)) return found;
        return nullptr;
    };
    QQuickItem* box = rowBox(window.root(), false);
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::doAccessibleAction(box, toggle));
    EXPECT_EQ(model->cleanupTitle(), "1 item marcado · 3 GB");
    EXPECT_TRUE(test::accessibleState(box).checked);
    ASSERT_TRUE(test::doAccessibleAction(box, press));
    EXPECT_FALSE(model->clearEnabled()) << "the row is still chosen";
    EXPECT_FALSE(test::accessibleState(box).checked);

    QQuickItem* showBlocked = window.find("showBlockedCheckBox");
    ASSERT_TRUE(showBlocked);
    const bool blocked = model->showBlocked();
    ASSERT_TRUE(test::doAccessibleAction(showBlocked, toggle));
    EXPECT_EQ(model->showBlocked(), !blocked);
    EXPECT_EQ(test::accessibleState(showBlocked).checked, !blocked);

    QQuickItem* disclosure = window.find("heavyweightsDisclosure");
    ASSERT_TRUE(disclosure);
    EXPECT_TRUE(test::accessibleState(disclosure).expandable);
    EXPECT_FALSE(test::accessibleState(disclosure).expanded);
    ASSERT_TRUE(test::doAccessibleAction(disclosure, press));
    EXPECT_TRUE(model->panelOpen());
    EXPECT_TRUE(test::accessibleState(disclosure).expanded) << "the open panel is not told";
    ASSERT_TRUE(test::doAccessibleAction(disclosure, press));
    EXPECT_FALSE(model->panelOpen());
    EXPECT_FALSE(test::accessibleState(disclosure).expanded) << "the closed panel is not told";

    QQuickItem* projects = window.find("pill-Projetos");
    ASSERT_TRUE(projects);
    ASSERT_TRUE(test::doAccessibleAction(projects, press));
    EXPECT_EQ(model->activeFilter(), "Projetos");
    EXPECT_TRUE(test::accessibleState(projects).checked);
    EXPECT_FALSE(test::accessibleState(window.find("pill-Tudo")).checked);
}


// The list makes only the entries in view and hands an entry that scrolls
// out to the next that scrolls in, a header to a row and back: after a
// scroll to the end and back, and a tick meanwhile, every header and row in
// view shows its own group or finding, without a QML warning on the way.
TEST_F(DevJunkScreenTest, EntriesKeptForReuseShowTheirOwnGroupOrFinding) {
    scanner->setStorageReport(longReport());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::QmlWarnings warnings;
    test::ScreenWindow window(kScreen, QSize(900, 600));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    if (model->allGroupsCollapsed()) model->toggleAllGroups();
    window.settle();
    QQuickItem* list = window.find(QStringLiteral("devList"));
    ASSERT_TRUE(list);
    const DevJunkEntryListModel* entries = model->entryModel();

    QSet<QQuickItem*> made;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* content = list->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content);
        int shown = 0;
        for (QQuickItem* entry : content->childItems()) {
            if (!entry->property("isListEntry").toBool() || !entry->isVisible()) continue;
            ++shown;
            made.insert(entry);
            const bool header = entry->property("isHeader").toBool();
            const QString key = header ? QStringLiteral("group:") + entry->property("groupKey").toString()
                                       : entry->property("key").toString();
            const int at = entries->indexOfKey(key);
            ASSERT_GE(at, 0) << key.toStdString();
            const DevListEntry& expected = entries->at(at);
            QQuickItem* drawn = entry->childItems().value(0)->property("item").value<QQuickItem*>();
            ASSERT_TRUE(drawn) << key.toStdString();
            EXPECT_EQ(drawn->objectName(), header ? QStringLiteral("groupHeader") : QStringLiteral("devJunkRow"));
            if (header) {
                EXPECT_EQ(drawn->property("title").toString(), expected.group.title);
                EXPECT_EQ(drawn->property("countText").toString(), expected.group.countText);
                EXPECT_EQ(drawn->property("isOpen").toBool(), expected.group.isOpen);
            } else {
                EXPECT_EQ(drawn->property("title").toString(), expected.row.title);
                EXPECT_EQ(drawn->property("sizeText").toString(), expected.row.sizeText);
                EXPECT_EQ(drawn->property("badgeText").toString(), expected.row.badgeText);
                EXPECT_EQ(drawn->property("checked").toBool(), expected.row.checked);
            }
        }
        EXPECT_GT(shown, 2);
    };
    check("as shown");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    window.settle();
    check("at the end");
    model->setRowChecked(test::kApp, true);
    window.settle();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    window.settle();
    check("back at the top");
    // Down a third of a page at a time; the list is a few pages long.
    qreal y = list->property("originY").toReal();
    for (int step = 0; step < 100 && !list->property("atYEnd").toBool(); ++step) {
        y += list->height() / 3;
        list->setProperty("contentY", y);
        window.settle();
        check("a third of a page down");
    }
    EXPECT_TRUE(list->property("atYEnd").toBool());
    EXPECT_LT(made.size(), entries->count()) << "every entry had an item of its own: nothing was reused";
    EXPECT_EQ(warnings.all(), QStringList());
}

// Tab goes down the list in its order, every header and row on the way,
// though the list makes only the entries in view and keeps those that
// scroll out for the next; Shift+Tab comes back up the same way.
TEST_F(DevJunkScreenTest, TabWalksTheListInItsOrderBothWays) {
    scanner->setStorageReport(longReport());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 500));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    if (model->allGroupsCollapsed()) model->toggleAllGroups();
    window.settle();
    window.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window(), tidvane::test::scaled(5000)));
    const DevJunkEntryListModel* entries = model->entryModel();
    ASSERT_GT(entries->count(), 6);

    // The list's entry that holds the focus, by its place in the list; -1
    // outside the list.
    QSet<QQuickItem*> made;
    const auto focusedEntry = [&]() -> int {
        for (QQuickItem* up = window.window()->activeFocusItem(); up; up = up->parentItem()) {
            if (!up->property("isListEntry").toBool()) continue;
            made.insert(up);
            return up->property("isHeader").toBool()
                       ? entries->indexOfKey(QStringLiteral("group:") + up->property("groupKey").toString())
                       : entries->indexOfKey(up->property("key").toString());
        }
        return -1;
    };
    QQuickItem* first = window.find(QStringLiteral("groupHeader"));
    ASSERT_TRUE(first);
    first->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusedEntry(), 0);

    const auto walk = [&](Qt::Key key, int from, int to) {
        std::vector<int> visited{from};
        for (int step = 0; step < 6 * entries->count() && visited.back() != to; ++step) {
            QTest::keyClick(window.window(), key);
            window.settle();
            const int at = focusedEntry();
            QQuickItem* focused = window.window()->activeFocusItem();
            ASSERT_GE(at, 0) << "the focus left the list after entry " << visited.back() << " for "
                             << (focused ? focused->metaObject()->className() : "nothing") << " "
                             << (focused ? focused->objectName().toStdString() : "");
            if (at != visited.back()) visited.push_back(at);
        }
        std::vector<int> expected;
        for (int i = from; i != to + (from < to ? 1 : -1); i += from < to ? 1 : -1) expected.push_back(i);
        EXPECT_EQ(visited, expected);
    };
    {
        SCOPED_TRACE("Tab");
        walk(Qt::Key_Tab, 0, entries->count() - 1);
    }
    {
        SCOPED_TRACE("Shift+Tab");
        walk(Qt::Key_Backtab, entries->count() - 1, 0);
    }
    EXPECT_LT(made.size(), entries->count()) << "every entry had an item of its own: nothing was reused";
}

// A row makes its context menu only when it opens, from the row's entries:
// a right click shows "Mostrar na pasta", "Nunca limpar esta pasta" and, for
// a project's folder, the project's own entry; the first reveals the row.
TEST_F(DevJunkScreenTest, ARowMakesItsMenuWhenItOpens) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 1800));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    if (model->allGroupsCollapsed()) model->toggleAllGroups();
    window.settle();
    QQuickItem* row = nullptr;
    int rows = 0;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->property("menuEntries").isValid()) {
            ++rows;
            EXPECT_FALSE(item->property("menu").value<QObject*>()) << "a menu made with its row";
            if (item->property("key").toString() == test::kApp) row = item;
        }
        for (QQuickItem* child : item->childItems()) find(child);
    };
    find(window.root());
    EXPECT_GT(rows, 3);
    ASSERT_TRUE(row);

    const QPointF corner = row->mapToScene(QPointF(row->width() - 4, 4));
    QTest::mouseClick(window.window(), Qt::RightButton, {}, corner.toPoint());
    window.settle();
    auto* menu = row->property("menu").value<QObject*>();
    ASSERT_TRUE(menu) << "no menu after a right click";
    ASSERT_TRUE(menu->property("opened").toBool());
    QStringList titles;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        titles << (entry ? entry->property("text").toString() : QString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Mostrar na pasta"), QString(),
                                   QStringLiteral("Nunca limpar esta pasta"),
                                   QStringLiteral("Nunca limpar nada em “app”")}));
    QQuickItem* reveal = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, reveal), Q_ARG(int, 0));
    ASSERT_TRUE(reveal);
    QMetaObject::invokeMethod(reveal, "triggered");
    window.settle();
    EXPECT_EQ(workspace.calls, QStringList{QStringLiteral("reveal ") + test::kApp});
}

// The search field heads the list and keeps the focus as each letter makes
// the list's groups anew, also once a pill has taken the groups away and
// brought them back: every letter typed reaches the search.
TEST_F(DevJunkScreenTest, TheSearchFieldKeepsTheFocusAsTheGroupsChange) {
    scanner->setStorageReport(report());
    scanner->setLastScanDurationSeconds(1.0);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(kScreen, QSize(900, 760));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    auto* model = window.root()->property("viewModel").value<DevJunkModel*>();
    ASSERT_TRUE(model);
    if (model->allGroupsCollapsed()) model->toggleAllGroups();
    window.settle();
    // "Pesos pesados" takes the groups away and "Tudo" brings them back: the
    // list has a current group again.
    for (const char* pill : {"pill-Pesos pesados", "pill-Tudo"}) {
        QQuickItem* button = window.find(QString::fromUtf8(pill));
        ASSERT_TRUE(button) << pill;
        window.click(button);
    }
    ASSERT_EQ(model->activeFilter(), QStringLiteral("Tudo"));
    QQuickItem* field = window.find(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    window.click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    // Each letter narrows the list, which makes its groups anew, down to
    // none ("derivz" matches nothing); then each is erased and they come back.
    for (const char* typed : {"d", "e", "r", "i", "v", "z"}) {
        QTest::keyClick(window.window(), *typed);
        window.settle();
        EXPECT_TRUE(field->hasActiveFocus()) << "after " << typed;
    }
    EXPECT_EQ(model->search(), QStringLiteral("derivz"));
    EXPECT_TRUE(model->emptyShown());
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window.window(), Qt::Key_Backspace);
        window.settle();
        EXPECT_TRUE(field->hasActiveFocus()) << "after erasing " << i + 1;
    }
    EXPECT_EQ(model->search(), QString());
}

}  // namespace
}  // namespace tidvane::ui
