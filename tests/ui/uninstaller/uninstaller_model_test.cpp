// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/app_fixtures.h"
#include "services/support/review_home.h"
#include "support/wait_for.h"
#include "ui/support/recording_workspace.h"
#include "ui/uninstaller/uninstaller_model.h"

namespace tidvane::ui {
namespace {

// Runs the event loop until `done` holds (at most 20 s).
platform::RunningApplication running(int id, std::string identifier, std::string name = "") {
    // The id is also the first value of the single process entry, and tests recognise the
    // application by it in recorded calls such as "quit 11".
    return {.id = id,
            .name = std::move(name),
            .identifier = std::move(identifier),
            .icon = std::nullopt,
            .memoryBytes = 0,
            .processes = {{id, 1}}};
}

// Gives each test a scanner, a recording desktop and models built over both. Tests put state
// straight into the scanner with its setters or into workspace.applications, then read what the
// model shows. The models are locals of the test body, so they are gone before the scanner and
// workspace they point to.
class UninstallerModelTest : public test::ReviewHomeTest {
protected:
    UninstallerModelTest() { scanner = makeService(); }

    // A listed app whose files need not exist.
    static InstalledApp app(std::string name, std::string identifier, std::int64_t bytes,
                            std::vector<AppRelatedFile> files = {}) {
        // Braced initialisers run in order, so the bundle path reads the name before the next
        // field moves it away. Swapping the two would build the path from a moved-from string.
        return InstalledApp{.id = platform::Uuid(),
                            .bundleURL = "/Applications/" + name + ".app",
                            .name = std::move(name),
                            .bundleIdentifier = std::move(identifier),
                            .version = "2.4",
                            .appSizeBytes = bytes,
                            .sizeIsComplete = true,
                            .relatedFiles = std::move(files)};
    }
    static AppRelatedFile file(std::string url, std::int64_t bytes, bool complete = true,
                               std::optional<LeftoverCaution> caution = std::nullopt) {
        // A file with a caution starts unselected and one without starts selected. The uninstall
        // review test relies on this to see a shared folder left out.
        return AppRelatedFile{.id = platform::Uuid(),
                              .url = std::move(url),
                              .kind = LeftoverKind::caches,
                              .caution = caution,
                              .sizeBytes = bytes,
                              .sizeIsComplete = complete,
                              .isSelected = !caution};
    }
    // A real bundle in the home's Applications folder.
    std::string bundle(const std::string& name, const std::string& identifier) {
        // Unlike app(), this writes to disk, for the tests in which the scanner reads or offers
        // the bundle itself. It returns the bundle's path but adds nothing to the scanner's list.
        const std::string path = files_.makeDir("home/Applications/" + name + ".app");
        files_.writeFile("home/Applications/" + name + ".app/Contents/Info.plist",
                         test::xmlInfoPlist({{"CFBundleIdentifier", identifier}, {"CFBundleName", name}}));
        files_.writeFile("home/Applications/" + name + ".app/Contents/MacOS/binary", std::string(3000, 'b'));
        return path;
    }

    // Build models through this helper: it attaches a tester to each of the three list models, and
    // in Fatal mode a broken row signal or index aborts the run at the change that caused it.
    std::unique_ptr<UninstallerModel> makeModel() {
        auto model = std::make_unique<UninstallerModel>(scanner.get(), &workspace);
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->apps(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->relatedFiles(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->alerts(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return model;
    }

    // Names come in the order shown, after the search and the sort, which can differ from the
    // order of scanner->installedApps().
    static std::vector<std::string> rowNames(const UninstallerModel& model) {
        std::vector<std::string> names;
        for (const auto& row : model.appList().rows()) names.push_back(row.name.toStdString());
        return names;
    }
    // Returns an empty string when no row is highlighted, which is a valid state when a search
    // hides the selected app.
    static QString activeRowName(const UninstallerModel& model) {
        for (const auto& row : model.appList().rows())
            if (row.isActive) return row.name;
        return {};
    }

    // Models receive this as a raw pointer, so it has to stay alive as long as they do.
    std::unique_ptr<DiskScannerService> scanner;
    // Serves two purposes: its applications are what the model sees as running, and its calls list
    // what the model asked of the desktop.
    test::RecordingWorkspace workspace;
    // Kept by the fixture because a tester checks its model only while the tester itself exists.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(UninstallerModelTest, HeaderRowsAndIssuesFollowTheScanner) {
    auto model = makeModel();
    EXPECT_EQ(model->badgeText(), "0 apps");
    EXPECT_EQ(model->actionTitle(), "Atualizar Lista");
    EXPECT_FALSE(model->hasActiveApp());
    // Nothing to list: one line says what is never listed and why; not
    // while a scan runs, nor once an app is there.
    const QString noApps = QStringLiteral(
        "Pacotes da distribuição (apt, dnf…) e snaps não aparecem aqui: removê-los pede a senha do "
        "administrador.");
    EXPECT_EQ(model->noAppsText(), noApps);
    // No signal has to be awaited here: the text is read again straight after each setter.
    scanner->setIsScanningApps(true);
    EXPECT_EQ(model->noAppsText(), QString());
    scanner->setIsScanningApps(false);
    EXPECT_EQ(model->noAppsText(), noApps);

    // The first related file is incomplete while the second is complete, so one partial part is
    // enough to mark the total as a minimum.
    auto editor = app("Editor", "com.example.Editor", 4'000'000,
                      {file("/home/al/Library/Caches/com.example.editor", 1'000'000, false),
                       file("/home/al/Library/Logs/com.example.editor", 500'000)});
    editor.relatedFiles[0].sizeIssues = {"Leitura parcial de Caches"};
    editor.sizeIssues = {"Leitura parcial do pacote"};
    scanner->setInstalledApps({editor});
    EXPECT_EQ(model->badgeText(), "1 app");
    EXPECT_EQ(model->noAppsText(), QString());
    // The app's own issues come first, then those of its files, whatever order they were assigned
    // in above.
    EXPECT_EQ(model->issues(), (QStringList{"Leitura parcial do pacote", "Leitura parcial de Caches"}));
    ASSERT_EQ(model->appList().count(), 1);
    const InstalledAppRow& row = model->appList().at(0);
    EXPECT_EQ(row.detailLine, "v2.4 · 2 itens relacionados");
    // A version like "24.8.2" gets the short "v" prefix; a word such as "stable" is written after
    // "versão" instead, since "vstable" would read badly.
    for (const auto& [version, line] : std::vector<std::pair<std::string, QString>>{
             {"24.8.2", "v24.8.2 · 0 itens relacionados"},
             {"desconhecida", "versão desconhecida · 0 itens relacionados"},  // an AppImage naming none
             {"stable", "versão stable · 0 itens relacionados"}}) {         // a Flatpak branch
        auto other = app("Outro", "org.example.Other", 1'000'000);
        other.version = version;
        EXPECT_EQ(InstalledAppRow::from(other, false, false).detailLine, line) << version;
    }
    auto single = app("Um", "org.example.One", 1'000'000, {file("/home/al/.var/app/org.example.One", 1'000)});
    single.version = "1.0";
    // Exactly one related file takes the singular, while zero takes the plural as in the cases
    // above.
    EXPECT_EQ(InstalledAppRow::from(single, false, false).detailLine, "v1.0 · 1 item relacionado");
    // 4,000,000 for the app plus 1,000,000 and 500,000 for its files makes 5,5 MB, and "Ao menos"
    // comes from the partly read file.
    EXPECT_EQ(row.sizeText, "Ao menos 5,5 MB");
    EXPECT_TRUE(row.isActive);
    EXPECT_FALSE(row.isRunning);

    // A scan replaces list and detail with the loading state, whatever was listed.
    scanner->setIsScanningApps(true);
    // The editor is still in the scanner's list at this point, so the loading state depends on the
    // flag and not on an empty list.
    EXPECT_EQ(model->content(), UninstallerModel::Content::Loading);
    EXPECT_EQ(model->actionTitle(), "Carregando...");
    EXPECT_TRUE(model->isScanning());
    scanner->setIsScanningApps(false);
    EXPECT_EQ(model->content(), UninstallerModel::Content::ListAndDetail);

    // The running dot follows the desktop's identifiers, in any case, at the next refresh.
    workspace.applications = {running(40, "COM.EXAMPLE.EDITOR")};
    // Assigning workspace.applications notifies nobody, so a search edit is used to make the model
    // read it again. A single space still leaves the editor listed, as the row access on the next
    // line needs.
    model->setSearchText(" ");
    EXPECT_TRUE(model->appList().at(0).isRunning);
}

TEST_F(UninstallerModelTest, TheActiveAppAfterSortsSearchesAndRescans) {
    // The sizes fall in the same order as the list, so Zeta comes first before any sort is chosen.
    scanner->setInstalledApps({app("Zeta", "com.example.zeta", 900), app("Alfa", "com.example.alfa", 500),
                               app("Meio", "com.example.meio", 100)});
    auto model = makeModel();
    QSignalSpy activeChanges(model.get(), &UninstallerModel::activeAppChanged);
    EXPECT_EQ(model->activeName(), "Zeta");

    // Nothing selected: the first listed app, so the order decides.
    model->setSortOption(1);
    // Option 1 orders by name, which moves Alfa to the front and, with nothing selected, makes it
    // the active app.
    EXPECT_EQ(rowNames(*model), (std::vector<std::string>{"Alfa", "Meio", "Zeta"}));
    EXPECT_EQ(model->activeName(), "Alfa");
    EXPECT_EQ(activeRowName(*model), "Alfa");
    // The search ignores case: "me" finds "Meio".
    model->setSearchText("me");
    EXPECT_EQ(model->activeName(), "Meio");

    // Selected, then hidden by a search: the pane keeps it and no row is highlighted.
    model->setSearchText("");
    // Sorting leaves the scanner's own list alone, so index 0 is still Zeta although its row is
    // now last.
    model->select(QString::fromStdString(scanner->installedApps()[0].id.text()));
    EXPECT_EQ(model->activeName(), "Zeta");
    model->setSearchText("alfa");
    EXPECT_EQ(rowNames(*model), std::vector<std::string>{"Alfa"});
    EXPECT_EQ(model->activeName(), "Zeta");
    EXPECT_EQ(activeRowName(*model), "");

    // A rescan gives every app a new id: the earlier choice names nothing,
    // while the search and the order stay.
    model->setSearchText("");
    std::vector<InstalledApp> rescanned = scanner->installedApps();
    // The names and identifiers stay the same and only the ids change, so this shows that a
    // selection is held by id.
    for (auto& entry : rescanned) entry.id = platform::Uuid();
    scanner->setInstalledApps(rescanned);
    EXPECT_EQ(model->sortOption(), 1);
    EXPECT_EQ(model->activeName(), "Alfa");
    EXPECT_EQ(activeRowName(*model), "Alfa");

    // Nothing kept and nothing selected: "Escolha um app".
    model->setSearchText("xyz");
    EXPECT_FALSE(model->hasActiveApp());
    // The file list has to empty together with the active app, or the pane would go on showing
    // files that belong to nothing.
    EXPECT_EQ(model->fileList().count(), 0);
    EXPECT_GT(activeChanges.count(), 0);
}

// The reason an app cannot be uninstalled, tested in its order: this app
// first, then Apple's, then a running one.
TEST_F(UninstallerModelTest, BlockersInTheirOrder) {
    struct Case {
        const char* what;
        InstalledApp app;
        bool running;
        const char* blocker;
        bool canQuit;
    };
    // Its identifier is not Apple's, so only the path under /System can make this one blocked.
    auto underSystem = app("Ferramenta", "org.example.tool", 10);
    underSystem.bundleURL = "/System/Applications/Ferramenta.app";
    // Cases that meet two conditions settle the order: "io.Tidvane.helper" is running, yet the
    // answer is that it is this app, and Safari is running, yet the answer is that it is Apple's.
    // Quitting is offered only where running is the reason given.
    const std::vector<Case> cases{
        {"the product word in the identifier, running", app("Limpador", "io.Tidvane.helper", 10), true,
         "Este é o Tidvane", false},
        {"the product's name in another case", app("TIDVANE", "org.example.other", 10), false, "Este é o Tidvane",
         false},
        {"Apple's and running", app("Safari", "com.apple.Safari", 10), true, "App da Apple", false},
        {"under /System", underSystem, false, "App da Apple", false},
        {"running", app("Editor", "com.example.Editor", 10), true, "Encerre o app primeiro", true},
        {"not running", app("Editor", "com.example.Editor", 10), false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The workspace is shared by all the cases, so an application left from the previous one
        // would count as running here.
        workspace.applications.clear();
        if (c.running) workspace.applications = {running(7, c.app.bundleIdentifier)};
        scanner->setInstalledApps({c.app});
        // Made after the desktop and the list are set, so the model starts from this case's state
        // and no selection carries over.
        auto model = makeModel();
        EXPECT_EQ(model->blockerText().toStdString(), c.blocker);
        EXPECT_EQ(model->canQuit(), c.canQuit);
        // Uninstalling is possible exactly when there is no blocker text, so the two can't
        // disagree.
        EXPECT_EQ(model->canUninstall(), std::string(c.blocker).empty());
        if (c.canQuit) {
            EXPECT_EQ(model->quitTitle().toStdString(), "Encerrar " + c.app.name);
        }
    }
}

TEST_F(UninstallerModelTest, DetailTexts) {
    // Zero bytes with an incomplete size means nothing was measured, which must read as not
    // verified and not as "at least 0 MB".
    auto bare = app("Vazio", "com.example.vazio", 0);
    bare.sizeIsComplete = false;
    auto partial = app("Parcial", "com.example.parcial", 2'000'000,
                       {file("/x/Library/Caches/p", 1'000'000),
                        file("/x/Library/Group Containers/p", 3'000'000, true, LeftoverCaution::shared)});
    // Only the bundle's size is incomplete; both related files are complete, so their label below
    // has no "Ao menos".
    partial.sizeIsComplete = false;
    partial.hasAppStoreReceipt = true;
    scanner->setInstalledApps({partial, bare});
    auto model = makeModel();

    model->select(QString::fromStdString(scanner->installedApps()[1].id.text()));
    EXPECT_EQ(model->appSizeLabel(), "App: Não verificado");
    EXPECT_EQ(model->bundleSizeText(), "Não verificado");
    // Without related files the sum is a known zero, so it is shown as 0 MB even though the app's
    // own size is unverified.
    EXPECT_EQ(model->relatedSizeLabel(), "Arquivos relacionados: 0 MB");
    EXPECT_FALSE(model->hasRelatedFiles());
    EXPECT_FALSE(model->activeFromAppStore());
    EXPECT_EQ(model->identifierLine(), "com.example.vazio · Versão 2.4");

    model->select(QString::fromStdString(scanner->installedApps()[0].id.text()));
    EXPECT_EQ(model->appSizeLabel(), "App: Ao menos 2 MB");
    // 1,000,000 plus 3,000,000, with the file under caution included.
    EXPECT_EQ(model->relatedSizeLabel(), "Arquivos relacionados: 4 MB");
    EXPECT_TRUE(model->activeFromAppStore());
    // The button counts every file, the one with a caution (not preselected) too.
    EXPECT_EQ(model->uninstallTitle(), "Revisar desinstalação (Ao menos 6 MB)");
    ASSERT_EQ(model->fileList().count(), 2);
    EXPECT_EQ(model->fileList().at(0).kindText, "Caches");
    EXPECT_EQ(model->fileList().at(0).cautionText, "");
    EXPECT_EQ(model->fileList().at(1).cautionText, "Compartilhado");
    EXPECT_EQ(model->fileList().at(1).sizeText, "3 MB");

    // Only what the pane lists is revealed.
    model->revealFile("/x/Library/Caches/p");
    model->revealFile("/Applications/Parcial.app");
    model->revealFile("/etc/passwd");
    // The third request leaves no trace: /etc/passwd is neither the bundle nor one of the listed
    // files.
    EXPECT_EQ(workspace.calls, (QStringList{"reveal /x/Library/Caches/p", "reveal /Applications/Parcial.app"}));
}

TEST_F(UninstallerModelTest, ARunningAppIsAskedToQuitOnlyAfterTheConfirmation) {
    scanner->setInstalledApps({app("Editor", "com.example.Editor", 10)});
    // Two entries match the editor once case is ignored, and an unrelated one stands before them,
    // so both the matching and the choice between matches are tested.
    workspace.applications = {running(3, "org.other"), running(11, "com.example.editor"),
                              running(12, "COM.EXAMPLE.EDITOR")};
    auto model = makeModel();
    ASSERT_TRUE(model->canQuit());

    model->askToQuit();
    EXPECT_TRUE(model->quitConfirmationShown());
    EXPECT_EQ(model->quitConfirmationAppName(), "Editor");
    model->cancelQuit();
    EXPECT_FALSE(model->quitConfirmationShown());
    // Asking and cancelling must stay inside the model; the desktop hears of it only from
    // confirmQuit().
    EXPECT_TRUE(workspace.calls.isEmpty());

    // The first the desktop lists with that identifier, in any case.
    model->askToQuit();
    model->confirmQuit();
    EXPECT_FALSE(model->quitConfirmationShown());
    EXPECT_EQ(workspace.calls, QStringList{"quit 11"});

    // Quit meanwhile: nothing is asked; the pane shows the uninstall button.
    workspace.calls.clear();
    model->askToQuit();
    // The application disappears while the confirmation is open, so confirmQuit() has to look at
    // the desktop again and not use what askToQuit() saw.
    workspace.applications = {running(3, "org.other")};
    model->confirmQuit();
    EXPECT_TRUE(workspace.calls.isEmpty());
    EXPECT_TRUE(model->canUninstall());
    EXPECT_EQ(model->blockerText(), "");
}

TEST_F(UninstallerModelTest, UninstallAndAlertButtonsOpenTheirReviews) {
    // This test uses real files because the review is built by the scanner from what is on disk,
    // not only from the listed entries.
    const std::string editorBundle = bundle("Editor", "com.example.editor");
    const std::string cache = homeFile("Library/Caches/com.example.editor/data", std::string(4096, 'x'));
    const std::string shared = homeFile("Library/Group Containers/com.example.editor/data", std::string(4096, 'x'));
    auto editor = app("Editor", "com.example.editor", 3000,
                      {file(home("Library/Caches/com.example.editor"), 4096),
                       file(home("Library/Group Containers/com.example.editor"), 4096, true, LeftoverCaution::shared)});
    editor.bundleURL = editorBundle;
    scanner->setInstalledApps({editor});
    auto model = makeModel();

    model->uninstall();
    // The review is prepared asynchronously, and the request appearing in the scanner is the sign
    // that it is ready.
    ASSERT_TRUE(test::waitFor([&] { return scanner->cleanupRequest().has_value(); }, 20000));
    EXPECT_EQ(scanner->cleanupRequest()->title, "Desinstalar Editor");
    std::set<std::string> offered;
    // std::get throws if the request targets anything other than files, which would fail the test
    // as well.
    for (const auto& finding : std::get<CleanupRequest::Files>(scanner->cleanupRequest()->target).findings)
        offered.insert(finding.url);
    // The shared group container is missing because its caution left it unselected. Comparing sets
    // keeps the order of the findings out of the test.
    EXPECT_EQ(offered, (std::set<std::string>{editorBundle, home("Library/Caches/com.example.editor")}));
    // Opening the review deletes nothing; the bundle must still be there.
    EXPECT_TRUE(std::filesystem::exists(editorBundle));

    // Cleared so that the next wait can't be satisfied by the request from the uninstall above.
    scanner->setCleanupRequest(std::nullopt);
    scanner->setTrashedAppAlerts({TrashedAppAlert{.id = platform::Uuid(),
                                                  .appName = "Gravador",
                                                  .leftoverFiles = {file(home("Library/Caches/com.example.editor"),
                                                                         4096)}}});
    ASSERT_EQ(model->alertList().count(), 1);
    // Alerts are addressed by the row's key and not by position, so a click still means the same
    // alert if the list changes.
    model->cleanAlert(model->alertList().at(0).key);
    ASSERT_TRUE(test::waitFor([&] { return scanner->cleanupRequest().has_value(); }, 20000));
    EXPECT_EQ(scanner->cleanupRequest()->title, "Restos de Gravador");
    // An unknown alert asks for nothing.
    scanner->setCleanupRequest(std::nullopt);
    model->cleanAlert(QString::fromStdString(platform::Uuid().text()));
    // There is no event to wait for when nothing should happen, so the queued events are run once
    // before looking.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scanner->cleanupRequest().has_value());

    // A blocked app offers no review, whatever is called.
    workspace.applications = {running(5, "com.example.editor")};
    // Selecting the same app again makes the model notice that it is now running; the assignment
    // above sends no signal.
    model->select(model->activeAppId());
    model->uninstall();
    QCoreApplication::processEvents();
    // Neither a scan nor a request may have started, so the refusal comes before any work.
    EXPECT_FALSE(scanner->isScanningJunk());
    EXPECT_FALSE(scanner->cleanupRequest().has_value());
}

TEST_F(UninstallerModelTest, DropsHandOnlyTheFirstItemToTheScanner) {
    const std::string editorBundle = bundle("Editor", "com.example.editor");
    const std::string notes = homeFile("Downloads/notas.txt", "x");
    auto listed = app("Listado", "com.example.listed", 10);
    listed.bundleURL = bundle("Listado", "com.example.listed");
    // Outro's 10,000,000 bytes against Listado's 10 leave room for the dropped bundle to sort
    // between them.
    scanner->setInstalledApps({app("Outro", "com.example.other", 10'000'000), listed});
    auto model = makeModel();
    // Kept to show later that a refused drop leaves the selection as it was.
    const QString before = model->selectedAppId();

    // An empty drop is the only one here that is not accepted.
    EXPECT_FALSE(model->drop({}));
    // Not a file: accepted, and nothing more.
    EXPECT_TRUE(model->drop({QUrl("https://example.com/Editor.app")}));
    EXPECT_FALSE(model->isInspectingDrop());

    // Several items: the first, a text file, is refused by the scanner; the bundle after it is never read.
    EXPECT_TRUE(model->drop({QUrl::fromLocalFile(QString::fromStdString(notes)),
                             QUrl::fromLocalFile(QString::fromStdString(editorBundle))}));
    // drop() returns before the inspection ends, so the results may be read only once this flag is
    // down.
    ASSERT_TRUE(test::waitFor([&] { return !model->isInspectingDrop(); }, 20000));
    EXPECT_EQ(scanner->lastStatusMessage(),
              "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador.");
    // Still two apps: had the second item been read, Editor would have been added.
    EXPECT_EQ(scanner->installedApps().size(), 2U);
    EXPECT_EQ(model->selectedAppId(), before);

    // A bundle already listed is selected, not added again.
    EXPECT_TRUE(model->drop({QUrl::fromLocalFile(QString::fromStdString(listed.bundleURL + "/"))}));
    ASSERT_TRUE(test::waitFor([&] { return !model->isInspectingDrop(); }, 20000));
    EXPECT_EQ(scanner->installedApps().size(), 2U);
    EXPECT_EQ(model->activeName(), "Listado");
    EXPECT_EQ(activeRowName(*model), "Listado");

    // A new bundle is added at the front, selected, and placed where the sort puts it.
    EXPECT_TRUE(model->drop({QUrl::fromLocalFile(QString::fromStdString(editorBundle))}));
    ASSERT_TRUE(test::waitFor([&] { return !model->isInspectingDrop(); }, 20000));
    // Asserted and not just expected, because the next lines index into the list.
    ASSERT_EQ(scanner->installedApps().size(), 3U);
    EXPECT_EQ(scanner->installedApps()[0].name, "Editor");
    EXPECT_EQ(model->selectedAppId(), QString::fromStdString(scanner->installedApps()[0].id.text()));
    EXPECT_EQ(model->activeName(), "Editor");
    // The scanner holds Editor at index 0, but the rows go by size: 10,000,000 bytes, then the
    // bundle with its 3000-byte binary, then 10.
    EXPECT_EQ(rowNames(*model), (std::vector<std::string>{"Outro", "Editor", "Listado"}));
}

TEST_F(UninstallerModelTest, TheFirstShowScansOnlyAnEmptyList) {
    auto model = makeModel();
    {
        // The hold is scoped to this block, so it covers the check that the scan has started, and
        // the wait for its end comes only after it is released.
        const auto hold = held.hold();
        model->appeared();
        EXPECT_TRUE(scanner->isScanningApps());
    }
    // The first scan has to finish before the list is replaced, or its result could overwrite the
    // app set next.
    ASSERT_TRUE(test::waitFor([&] { return !scanner->isScanningApps(); }, 20000));

    scanner->setInstalledApps({app("Editor", "com.example.editor", 10)});
    model->appeared();
    // With an app listed, appeared() starts no scan, so the flag is still down right after the
    // call and the single entry survives.
    EXPECT_FALSE(scanner->isScanningApps());
    EXPECT_EQ(scanner->installedApps().size(), 1U);
}

}  // namespace
}  // namespace tidvane::ui
