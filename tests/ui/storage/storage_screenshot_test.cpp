// Screenshots of the storage components in both palettes: the scan controls
// of each area busy, idle after a complete read and after an interrupted one;
// finding rows; the coverage summary; the development resources list.

#include <QCoroTask>
#include <QtQml/qqml.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/paths.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/review_home.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"
#include "ui/storage/development_resources_model.h"
#include "ui/storage/storage_finding_rows.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// Fixture content for the lists that a screen fills from C++.
class FixtureFindings : public StorageFindingListModel {
    Q_OBJECT
public:
    // QML creates the element without arguments, so the rows have to be filled in by the
    // constructor.
    explicit FixtureFindings(QObject* parent = nullptr) : StorageFindingListModel(parent) {
        // The ordinary row: fully measured, with a category and an identity. Its 734,003,200 bytes
        // are 700 MiB.
        StorageFinding pip{.url = "/home/al/.cache/pip",
                           .title = "pip",
                           .category = JunkCategory::devCaches,
                           .measurement = {.allocatedBytes = 734'003'200, .complete = true},
                           .disposition = StorageDisposition::review,
                           .reason = "Cache de pacotes do Python; é baixado de novo quando preciso.",
                           .identity = FileIdentity{.device = 1, .inode = 2, .stamp = 3}};
        // The opposite row: a partial measurement with an issue to list, protected, with shared
        // blocks, and with no category or identity.
        StorageFinding mail{.url = "/home/al/.local/share/evolution/mail",
                            .title = "Correio do Evolution",
                            .measurement = {.allocatedBytes = 2'097'152,
                                            .complete = false,
                                            .issues = {"Sem permissão para ler 3 pastas."}},
                            .disposition = StorageDisposition::protected_,
                            .reason = "Mensagens pessoais nunca são oferecidas para limpeza.",
                            .sharedBlocks = true};
        // The order matters to the screenshot, which opens the details of index 1, the mail row.
        setFindings({pip, mail});
    }
};

class FixtureResources : public DevelopmentResourcesModel {
    Q_OBJECT
public:
    explicit FixtureResources(QObject* parent = nullptr) : DevelopmentResourcesModel(parent) {
        using K = DevelopmentResource::Kind;
        using S = DevelopmentResource::State;
        // The second list holds the measurements, matched to the cards by location. The worktree
        // gets a full size and the simulator an incomplete 0 bytes, while "site" has a location
        // without a measurement and the agent has no location, so the four cards cover four size
        // situations.
        setContent(
            {
                {K::ios, "iPhone 15 Pro · iOS 17.4", "/home/al/Library/Developer/CoreSimulator/Devices/A1", S::review,
                 {"Sem uso há 94 dias"}, "Apague pelo simulador se não precisar mais."},
                {K::worktree, "tidvane-app", "/home/al/dev/tidvane-app", S::inUse,
                 {"Alterações não confirmadas no git"}, "Projetos ativos nunca são limpos."},
                {K::agent, "Claude Code", std::nullopt, S::unknown, {"Pasta de dados não encontrada"},
                 "Nada a fazer."},
                {K::worktree, "site", "/home/al/dev/site", S::preserved, {}, "Preservado pela sua regra."},
            },
            {{.url = "/home/al/dev/tidvane-app", .measurement = {.allocatedBytes = 1'500'000'000, .complete = true}},
             {.url = "/home/al/Library/Developer/CoreSimulator/Devices/A1",
              .measurement = {.allocatedBytes = 0, .complete = false}}});
        // Groups follow the order of the kinds, not of the list above: worktrees are row 0, agents
        // row 1 and iOS row 2. The rows exist only after setContent, so opening them comes last;
        // the agents stay closed to show that state too.
        groups()->setExpanded(0, true);
        groups()->setExpanded(2, true);
    }
};

class StorageScreenshots : public test::ReviewHomeTest {
protected:
    // Runs once, before the first test of the suite, so that the "import TidvaneFixtures" written
    // by shoot can be resolved.
    static void SetUpTestSuite() {
        qmlRegisterType<FixtureFindings>("TidvaneFixtures", 1, 0, "FixtureFindings");
        qmlRegisterType<FixtureResources>("TidvaneFixtures", 1, 0, "FixtureResources");
    }
    // Takes the scanner pointer out of the shared services, so that a later test does not find the
    // one set here.
    ~StorageScreenshots() override { setAppServices({}); }

    // Wraps the body in a themed Rectangle, renders it in both palettes and checks that each
    // picture has something drawn; no picture is compared with a stored one.
    void shoot(const char* name, const QByteArray& body, QSize size) {
        QString error;
        const QByteArray qml = "import QtQuick\nimport QtQuick.Layouts\nimport Tidvane\nimport TidvaneFixtures\n"
                               "Rectangle {\n color: Theme.windowBackground\n" +
                               body + "\n}\n";
        const auto images = test::renderQmlInBothPalettes(QString::fromUtf8(name), qml, size, &error);
        // A QML error shows up as a null image with its message in error. ASSERT leaves only this
        // function, so the test goes on to its next screenshot.
        ASSERT_FALSE(images.light.isNull()) << error.toStdString();
        EXPECT_TRUE(test::hasContent(images.light));
        EXPECT_TRUE(test::hasContent(images.dark));
    }
};

// The same QML serves three screenshots, so their differences come from the service's state alone.
// The last Item takes up the spare height and keeps the strips at the top.
constexpr const char* kThreeAreas = R"qml(
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        ScanControls { area: ScanControlsModel.Storage; Layout.fillWidth: true }
        ScanControls { area: ScanControlsModel.Map; Layout.fillWidth: true }
        ScanControls { area: ScanControlsModel.Duplicates; Layout.fillWidth: true }
        Item { Layout.fillHeight: true }
    })qml";

TEST_F(StorageScreenshots, ScanControlsOfEachArea) {
    // Both folders must exist on disk because they become the duplicate roots below, and the idle
    // screenshot runs a real search over them.
    files_.makeDir("home/Downloads");
    files_.makeDir("home/Pictures");
    const auto service = makeService();
    // The QML components are created without arguments and find the scanner here. The service is a
    // local of the test, so it has to stay alive until the last shoot.
    setAppServices({.scanner = service.get(), .monitor = {}, .guardian = {}, .updater = {}});
    auto& s = *service;

    // Busy: the analysis with its counters, the map in a phase, the search preparing.
    s.setAdditionalScanRoots({"/mnt/backup/fotos", "/srv/projetos/arquivo-morto"});
    s.setDuplicateRoots({home_ + "/Downloads", home_ + "/Pictures"});
    s.setIsScanningJunk(true);
    // The strip writes the user's own home as "~".
    s.setScanProgress(ScanProgress{platform::homeDirectory() + "/.cache/JetBrains/IntelliJIdea2024.1/caches", 184'233,
                                   3, 7, std::nullopt});
    s.setIsScanningDiskMap(true);
    // A phase text with no roots gives the line without a bar. The duplicates strip gets no
    // progress at all, so it shows the preparing text.
    s.setMapProgress(ScanProgress{"", 0, 0, 0, std::string("Medindo pastas grandes…")});
    s.setIsScanningDuplicates(true);
    shoot("scan-controls-busy", kThreeAreas, QSize(720, 190));

    // Idle after complete reads.
    s.setIsScanningJunk(false);
    s.setIsScanningDiskMap(false);
    s.setIsScanningDuplicates(false);
    QCoro::waitFor(s.analyzeDuplicates(false));
    s.setSnapshotDate(platform::now() - 20min);
    // Shown rounded to whole seconds, so 42.6 becomes 43, and only in the storage strip.
    s.setLastScanDurationSeconds(42.6);
    s.setMapSnapshotDate(platform::now() - 3h);
    shoot("scan-controls-idle", kThreeAreas, QSize(720, 190));

    // Idle after interrupted reads.
    s.setCanContinueScan(true);
    s.setCanContinueMap(true);
    s.setCanContinueDuplicates(true);
    shoot("scan-controls-interrupted", kThreeAreas, QSize(720, 190));
}

TEST_F(StorageScreenshots, FindingRowsSummaryAndResources) {
    const auto service = makeService();
    setAppServices({.scanner = service.get(), .monitor = {}, .guardian = {}, .updater = {}});
    // The delegate declares index as required because QML hands it over on request only. Comparing
    // it with 1 opens the mail row, whose issue and partial size need the details to be seen.
    shoot("storage-finding-rows", R"qml(
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 16
            Repeater {
                model: FixtureFindings {}
                StorageFindingRow {
                    required property int index
                    detailsExpanded: index === 1
                    Layout.fillWidth: true
                }
            }
            Item { Layout.fillHeight: true }
        })qml",
          QSize(620, 330));

    // Shared by the three coverage screenshots; with the details open, the last one also shows the
    // issue and the checked places.
    const char* summary = R"qml(
        CoverageSummary {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            detailsExpanded: true
        })qml";
    shoot("coverage-summary-never", summary, QSize(620, 60));
    // Still without a report, so this is the first analysis running, with no earlier results to
    // mention.
    service->setIsScanningJunk(true);
    shoot("coverage-summary-running", summary, QSize(620, 80));
    StorageReport report;
    report.scannedAt = platform::now() - 12min;
    report.issues = {"Sem permissão para ler ~/.local/share/Trash/expunged"};
    // One place of each kind: read, not there, and only listed.
    report.locationChecks = {{home_ + "/.npm", LocationState::measured},
                             {home_ + "/.gradle", LocationState::absent},
                             {home_ + "/.cache", LocationState::listed}};
    service->setStorageReport(report);
    service->setLastScanDurationSeconds(12.0);
    // The flag goes off last, once the report and its duration are in place, so the summary passes
    // straight from running to done.
    service->setIsScanningJunk(false);
    shoot("coverage-summary-done", summary, QSize(620, 330));

    shoot("development-resources", R"qml(
        DevelopmentResourcesView {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            expanded: true
            resources: FixtureResources {}
        })qml",
          QSize(620, 620));
}

}  // namespace
}  // namespace tidvane::ui

#include "storage_screenshot_test.moc"
