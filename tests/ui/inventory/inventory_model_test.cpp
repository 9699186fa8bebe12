/*
 * Tests the inventory view model without any QML: a real scanner service holds the fixture's
 * report, and the model turns it into groups, cards, filters, selection and Docker data. Tests act
 * on either end, by calling the model as the screen would or by changing the scanner, and then
 * read the model's properties. Results of a review come back through the scanner's cleanup
 * request. A change in the scanner is expected to show in the model at once, so no test here waits
 * for anything.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "ui/inventory/inventory_fixture.h"
#include "ui/inventory/inventory_model.h"

namespace tidvane::ui {
namespace {

namespace p = test::inventory_paths;

// The fixture keeps paths as std::string, while the model's keys and lists are Qt strings.
QString q(const std::string& text) { return QString::fromStdString(text); }

// The view model over a real scanner holding the fixture's report, after an
// analysis that ended.
class InventoryModelTest : public ::testing::Test {
protected:
    // The report alone is not enough: until a scan duration is set, the model stays in its
    // first-run state and shows no results.
    InventoryModelTest() {
        scanner->setStorageReport(test::inventoryReport());
        scanner->setLastScanDurationSeconds(12.5);
    }

    std::unique_ptr<InventoryModel> makeModel() {
        // The model gets a plain pointer to the scanner, so it must not outlive the test object.
        // The fixed clock keeps the Docker caches 48 and 2 hours old whenever the test runs.
        return std::make_unique<InventoryModel>(
            scanner.get(),
            InventoryModel::Options{.home = "/home/al", .now = [] { return test::inventoryNow(); }});
    }

    // The entries as "kind text" lines: "group Exigem atenção · 2", "card <path> [x]".
    static QStringList lines(const InventoryEntryListModel& entries) {
        QStringList result;
        // Keys of cards are the finding paths, so the expected lists can be written with the
        // fixture's constants.
        for (const auto& entry : entries.rows()) {
            if (entry.isGroup)
                result << QStringLiteral("group ") + entry.headerText;
            else
                result << QStringLiteral("card ") + entry.key +
                              (entry.checked ? QStringLiteral(" [x]") : QString());
        }
        return result;
    }

    // Members are built in this order: the never-clean list is in place before the service is
    // made, and the fixture outlives the scanner it created.
    test::InventoryPreferences preferences;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
};

// Open groups list their cards; "Preservados" starts closed; opening it
// and closing another changes rows, never resetting the list.
TEST_F(InventoryModelTest, GroupsAndTheirCards) {
    auto model = makeModel();
    // Checks the row signals against the real rows on every change and aborts the run at the first
    // mismatch, for example an insertion announced at the wrong place.
    QAbstractItemModelTester tester(model->entryModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model->entryModel(), &QAbstractItemModel::modelReset);
    // The Android filter leaves three findings, one per group: the Gradle caches for review, the
    // emulator in use and the unverified Android Studio caches.
    model->setEnvironment("Android");
    EXPECT_EQ(lines(*model->entryModel()),
              (QStringList{"group Exigem atenção · 1", "card " + q(p::gradle), "group Preservados · 1",
                           "group Não verificados · 1", "card " + q(p::unread)}));

    // A header keeps its count while closed; only its cards come and go.
    model->setGroupExpanded("Preservados", true);
    model->setGroupExpanded("Exigem atenção", false);
    EXPECT_EQ(lines(*model->entryModel()),
              (QStringList{"group Exigem atenção · 1", "group Preservados · 1", "card " + q(p::emulator),
                           "group Não verificados · 1", "card " + q(p::unread)}));
    // An empty environment means all tools, so from here the search text alone empties the list.
    model->setEnvironment("");
    model->setSearch("zzz");
    EXPECT_TRUE(lines(*model->entryModel()).isEmpty());
    EXPECT_TRUE(model->showsEmptyFilter());
    // The Docker card stays above the empty state under "Todos".
    EXPECT_TRUE(model->showsDockerCard());
    // Covers the filter and search changes as well as the groups: even emptying the list must go
    // through row removals.
    EXPECT_EQ(resets.count(), 0);
}

// The checkbox: on for selectable findings only, disabled for the rest and
// while busy; the first card of a group is marked for its spacing.
TEST_F(InventoryModelTest, CardCheckboxes) {
    auto model = makeModel();
    QAbstractItemModelTester tester(model->entryModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changedRows(model->entryModel(), &QAbstractItemModel::dataChanged);
    const auto& entries = *model->entryModel();
    // Returns a copy, so each call reads the row as it is at that moment.
    auto entry = [&](const std::string& path) { return entries.at(entries.indexOfKey(q(path))); };
    EXPECT_TRUE(entry(p::installer).checkEnabled);
    EXPECT_TRUE(entry(p::installer).firstCard);
    EXPECT_FALSE(entry(p::chromeClone).firstCard);
    EXPECT_EQ(entry(p::chromeClone).checkLabel, "Selecionar Cópia temporária do Chrome");
    struct Case {
        const std::string& path;
        bool enabled;
    };
    // The disabled rows each lack one thing: the never-clean list covers the first, then come a
    // missing identity, a missing category, a partial measurement and an unverified state. The
    // emulator is in use and sits in the closed "Preservados" group, so it has no row to look up.
    const Case cases[] = {{p::installer, true}, {p::derivedData, true},      {p::gradle, true},
                          {p::kept, false},     {p::unknownIdentity, false}, {p::noCategory, false},
                          {p::npm, false},      {p::unread, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(entry(c.path).checkEnabled, c.enabled) << c.path;
        // Sets the tick even where the box is disabled: the model itself must refuse it, not just
        // the checkbox on the screen.
        model->setChecked(q(c.path), true);
        EXPECT_EQ(entry(c.path).checked, c.enabled) << c.path;
    }
    EXPECT_EQ(model->chosen(), (QStringList{q(p::installer), q(p::derivedData), q(p::gradle)}));
    // One row redrawn per tick that changed something.
    EXPECT_EQ(changedRows.count(), 3);
    model->setChecked(q(p::derivedData), false);
    EXPECT_EQ(model->chosen(), (QStringList{q(p::installer), q(p::gradle)}));

    // Cleaning freezes the selection but does not drop it: the two chosen findings stay and the
    // new tick is refused.
    scanner->setIsCleaningJunk(true);
    EXPECT_FALSE(entry(p::installer).checkEnabled);
    model->setChecked(q(p::chromeClone), true);
    EXPECT_EQ(model->chosen().size(), 2);
}

// The bar counts the chosen findings, hidden ones included, and the review
// receives them in report order with their paths preselected.
TEST_F(InventoryModelTest, ReviewSendsEveryChosenFinding) {
    auto model = makeModel();
    EXPECT_EQ(model->selectedCountText(), "0 itens selecionados");
    EXPECT_EQ(model->reviewTitle(), "Revisar 0 itens");
    EXPECT_FALSE(model->reviewEnabled());

    // Ticked before the installer although it comes later in the report, so that the order checked
    // at the end cannot be the order of the clicks.
    model->setChecked(q(p::gradle), true);
    EXPECT_EQ(model->selectedCountText(), "1 item selecionado");
    EXPECT_EQ(model->reviewTitle(), "Revisar 1 item");
    model->setChecked(q(p::installer), true);
    // Neither chosen finding matches this search, so both are hidden when the review starts. The
    // title "DerivedData" does not contain the text, so the search must look at more than titles.
    model->setSearch("xcode");
    EXPECT_EQ(model->items(), (QStringList{q(p::xcodeApp), q(p::derivedData)}));
    EXPECT_EQ(model->selectedCountText(), "2 itens selecionados");
    EXPECT_EQ(model->reviewTitle(), "Revisar 2 itens");
    ASSERT_TRUE(model->reviewEnabled());

    model->review();
    const auto& request = scanner->cleanupRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, "Arquivos selecionados");
    // get_if gives null when the request has another kind of target, which the next check turns
    // into a clear failure.
    const auto* files = std::get_if<CleanupRequest::Files>(&request->target);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->findings.size(), 2U);
    EXPECT_EQ(files->findings[0].url, p::installer);
    EXPECT_EQ(files->findings[1].url, p::gradle);
    EXPECT_EQ(request->initialSelection, (std::set<std::string>{p::installer, p::gradle}));
    EXPECT_FALSE(request->docker.has_value());
}

TEST_F(InventoryModelTest, SelectionButtons) {
    auto model = makeModel();
    model->setChecked(q(p::gradle), true);
    // Narrows the view to the installer, so the recommendation can add just that one. The Gradle
    // tick made by hand survives although it is hidden.
    model->setSearch("instalador");
    model->selectRecommended();
    EXPECT_EQ(model->chosen(), (QStringList{q(p::installer), q(p::gradle)}));
    model->setSearch("");
    // Adds the remaining recommended findings to the existing ticks. The partial, kept, unverified
    // and identity-less ones stay out.
    model->selectRecommended();
    EXPECT_EQ(model->chosen(),
              (QStringList{q(p::installer), q(p::chromeClone), q(p::derivedData), q(p::gradle)}));
    model->clearSelection();
    EXPECT_TRUE(model->chosen().isEmpty());
    // Checked as well as chosen(), which also leaves out findings that have become protected: an
    // empty chosen() would not prove that the ticks are gone.
    EXPECT_TRUE(model->selection().isEmpty());

    // Calls the action directly while busy, so the refusal is tested in the model and not just in
    // the state of the button.
    scanner->setIsScanningJunk(true);
    EXPECT_FALSE(model->selectionButtonsEnabled());
    model->selectRecommended();
    EXPECT_TRUE(model->chosen().isEmpty());
}

// A new analysis empties the selection even when it finds the same paths;
// the same report published again keeps it.
TEST_F(InventoryModelTest, ANewReportEmptiesTheSelection) {
    auto model = makeModel();
    model->setChecked(q(p::installer), true);
    // Same content and same scan time, so this is not a new analysis.
    scanner->setStorageReport(scanner->storageReport());
    EXPECT_EQ(model->chosen(), QStringList{q(p::installer)});

    // The findings are identical and only the scan time moves, from five minutes before the
    // present to the present. The emptied selection therefore comes from that time and not from a
    // vanished path.
    StorageReport again = test::inventoryReport();
    again.scannedAt = test::inventoryNow();
    scanner->setStorageReport(again);
    EXPECT_TRUE(model->chosen().isEmpty());
    EXPECT_TRUE(model->selection().isEmpty());
}

// Protecting a folder makes its findings unselectable at once: the box is
// disabled and a chosen finding inside stops counting.
TEST_F(InventoryModelTest, TheNeverCleanListIsReadOnChange) {
    auto model = makeModel();
    model->setChecked(q(p::installer), true);
    // Replaces the whole list, which is why the first folder is repeated. The installer is inside
    // Downloads, so it is covered through its parent folder.
    CleanupPreferences::setExcludedPaths({"/home/al/code/keep", "/home/al/Downloads"});
    // The list was written straight to the preferences, so the test sends the signal that tells
    // the model to read it again.
    emit scanner->cleanupPreferencesChanged();
    EXPECT_TRUE(model->chosen().isEmpty());
    const auto& entries = *model->entryModel();
    const auto& installer = entries.at(entries.indexOfKey(q(p::installer)));
    EXPECT_FALSE(installer.checkEnabled);
    EXPECT_EQ(installer.row.statusText, "Protegido por você");
}

// What follows the coverage summary: nothing while the first analysis runs,
// the first-run state before any, the results after one.
TEST_F(InventoryModelTest, ContentBeforeAndAfterTheFirstAnalysis) {
    // Undoes the duration set by the fixture but leaves the report in place, so the empty list
    // below comes from the missing analysis and not from missing findings.
    scanner->setLastScanDurationSeconds(std::nullopt);
    auto model = makeModel();
    EXPECT_TRUE(model->showsStartState());
    EXPECT_FALSE(model->showsResults());
    EXPECT_FALSE(model->showsDockerCard());
    EXPECT_FALSE(model->showsEmptyFilter());
    EXPECT_EQ(model->entryModel()->rowCount(), 0);
    EXPECT_EQ(model->actionTitle(), "Analisar novamente");

    // Running with no earlier result: neither the start state nor the results may show.
    scanner->setIsScanningJunk(true);
    EXPECT_FALSE(model->showsStartState());
    EXPECT_FALSE(model->showsResults());
    EXPECT_EQ(model->actionTitle(), "Analisando…");

    scanner->setIsScanningJunk(false);
    scanner->setLastScanDurationSeconds(3.0);
    EXPECT_TRUE(model->showsResults());
    EXPECT_GT(model->entryModel()->rowCount(), 0);
    // The resources show in every state, filtered like the findings.
    EXPECT_TRUE(model->resources()->isShown());
    // No resource belongs to Chrome, but the cloned browser folder does, so the resources hide
    // while the empty-filter message stays away.
    model->setEnvironment("Chrome");
    EXPECT_FALSE(model->resources()->isShown());
    EXPECT_FALSE(model->showsEmptyFilter());
    // A name outside the known tools is refused and the previous filter stays.
    model->setEnvironment("Nenhum");
    EXPECT_EQ(model->environment(), "Chrome");
}

TEST_F(InventoryModelTest, CardsFollowTheToolFilter) {
    auto model = makeModel();
    struct Case {
        const char* environment;
        bool docker;
        bool runtimes;
    };
    // The two cards differ under "all tools": Docker's shows there, while the runtimes appear
    // under Xcode only.
    const Case cases[] = {{"", true, false},         {"Chrome", false, false},
                          {"Docker", true, false},   {"Xcode", false, true},
                          {"Android", false, false}, {"Outras ferramentas", false, false}};
    for (const Case& c : cases) {
        model->setEnvironment(c.environment);
        EXPECT_EQ(model->showsDockerCard(), c.docker) << c.environment;
        EXPECT_EQ(model->showsRuntimes(), c.runtimes) << c.environment;
    }
}

// The Docker card over the fixture and its variants.
TEST_F(InventoryModelTest, DockerCard) {
    struct Case {
        const char* name;
        std::function<void(StorageReport&)> change;
        bool hasInventory;
        const char* imagesTitle;
        bool imagesEnabled;
        bool cacheEnabled;
        bool noOldCachesNote;
    };
    // Images and caches are judged apart: giving every image containers disables the first button
    // and leaves the second enabled. The note about old caches needs an inventory, so it stays off
    // when there is none.
    const Case cases[] = {
        {"fixture", [](StorageReport&) {}, true, "Revisar 2 imagens sem containers", true, true, false},
        {"no inventory", [](StorageReport& r) { r.dockerInventory.reset(); }, false,
         "Revisar 0 imagens sem containers", false, false, false},
        {"every image has containers",
         [](StorageReport& r) {
             for (auto& image : r.dockerInventory->images) image.containers = 3;
         },
         true, "Revisar 0 imagens sem containers", false, true, false},
        {"no old caches", [](StorageReport& r) { r.dockerInventory->caches.clear(); }, true,
         "Revisar 2 imagens sem containers", true, false, true},
    };
    for (const Case& c : cases) {
        // Starts from a fresh report each round, so one variant's change does not leak into the
        // next.
        StorageReport report = test::inventoryReport();
        c.change(report);
        scanner->setStorageReport(report);
        auto model = makeModel();
        EXPECT_EQ(model->hasDockerInventory(), c.hasInventory) << c.name;
        EXPECT_EQ(model->imagesButtonTitle(), QString::fromUtf8(c.imagesTitle)) << c.name;
        EXPECT_EQ(model->imagesButtonEnabled(), c.imagesEnabled) << c.name;
        EXPECT_EQ(model->buildCacheButtonEnabled(), c.cacheEnabled) << c.name;
        EXPECT_EQ(model->showsNoOldCachesNote(), c.noOldCachesNote) << c.name;
        // The note and the issues are the report's own fields, so they must be the same in every
        // variant, even without an inventory.
        EXPECT_EQ(model->dockerNote(), "Docker respondeu pelo socket do usuário.") << c.name;
        EXPECT_EQ(model->dockerIssues(),
                  (QStringList{"Docker: o motor não respondeu a tempo", "Leitura parcial do DOCKER Desktop"}))
            << c.name;
    }
    // The scanner still holds the last variant, which emptied only the inventory's caches; the
    // usage rows and the runtimes are those of the fixture.
    auto model = makeModel();
    const QVariantList rows = model->dockerRows();
    ASSERT_EQ(rows.size(), 3);
    // A known type gets a translated name, while a type the model does not know is shown as Docker
    // sent it.
    EXPECT_EQ(rows[0].toMap()["name"], "Imagens");
    EXPECT_EQ(rows[1].toMap()["activeText"], "0 ativos de 2");
    EXPECT_EQ(rows[2].toMap()["name"], "Volume Snapshots");
    const QVariantList runtimes = model->runtimes();
    ASSERT_EQ(runtimes.size(), 2);
    // Zero bytes still gives a size text instead of an empty one.
    EXPECT_EQ(runtimes[0].toMap()["size"], "0 MB");
    EXPECT_EQ(runtimes[1].toMap()["version"], "Versão 18.0");
}

// The Docker buttons publish their request with nothing preselected, and
// publish nothing while the scanner is busy.
TEST_F(InventoryModelTest, DockerButtonsPublishTheirRequest) {
    auto model = makeModel();
    model->reviewDockerImages();
    ASSERT_TRUE(scanner->cleanupRequest().has_value());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Imagens Docker");
    EXPECT_TRUE(scanner->cleanupRequest()->initialSelection.empty());
    // Cleared so that the next check can pass only if the build cache review publishes a request
    // of its own.
    scanner->setCleanupRequest(std::nullopt);

    model->reviewBuildCache();
    ASSERT_TRUE(scanner->cleanupRequest().has_value());
    EXPECT_EQ(scanner->cleanupRequest()->title, "Cache de builds Docker");
    const auto* cache = std::get_if<CleanupRequest::BuildCache>(&scanner->cleanupRequest()->target);
    ASSERT_NE(cache, nullptr);
    // Only the cache last used 48 hours ago is sent; the one used 2 hours ago stays out although
    // it is idle too.
    EXPECT_EQ(cache->cacheIDs, (std::set<std::string>{"velho"}));
    scanner->setCleanupRequest(std::nullopt);

    scanner->setIsScanningJunk(true);
    EXPECT_FALSE(model->imagesButtonEnabled());
    EXPECT_FALSE(model->buildCacheButtonEnabled());
    // Called in spite of the disabled buttons: the model must refuse by itself. The request was
    // cleared above, so an empty one here shows that neither call published anything.
    model->reviewDockerImages();
    model->reviewBuildCache();
    EXPECT_FALSE(scanner->cleanupRequest().has_value());
}

}  // namespace
}  // namespace tidvane::ui
