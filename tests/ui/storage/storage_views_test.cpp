// The read-only storage views: a finding row's size and status, the coverage
// summary's states, and the development resources' groups and sizes.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "ui/storage/coverage_summary_model.h"
#include "ui/storage/development_resources_model.h"
#include "ui/storage/storage_finding_rows.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

// 2,097,152 bytes. Sizes are written in decimal units with a comma, so the tests expect "2,1 MB"
// and not "2 MB".
constexpr std::int64_t kTwoMiB = 2 * 1024 * 1024;

// A finding the review would let the user tick; each case changes one thing.
StorageFinding reviewable(std::string url = "/home/al/.cache/pip") {
    // Everything that selecting a row depends on is present: a complete measurement, a review
    // disposition, a category and an identity. The default path also lies outside the folder that
    // the fixture excludes.
    return StorageFinding{
        .url = std::move(url),
        .title = "pip",
        .category = JunkCategory::devCaches,
        .measurement = {.allocatedBytes = kTwoMiB, .complete = true},
        .disposition = StorageDisposition::review,
        .reason = "Cache de pacotes",
        .identity = FileIdentity{.device = 1, .inode = 2, .stamp = 3},
    };
}

class FindingRowTest : public ::testing::Test {
protected:
    // The in-memory store must be in place before the excluded path is written, or the write would
    // go to whichever store was set before.
    FindingRowTest() {
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
        CleanupPreferences::setExcludedPaths({"/home/al/keep"});
    }
    ~FindingRowTest() override {
        // An empty store replaces the used one, so the excluded folder does not change the status
        // of findings in later tests.
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
    }
};

TEST_F(FindingRowTest, SizeTextTellsAPartialMeasurement) {
    struct Case {
        std::int64_t bytes;
        bool complete;
        const char* text;
        // The default lets most rows of the table leave the field out.
        std::optional<std::int64_t> freed = std::nullopt;  // what removing it frees
    };
    // Zero bytes mean "0 MB" only when the measurement is complete; otherwise the size is unknown.
    // The freed part appears only beside a complete size: a quarter of 2 MiB is 524,288 bytes,
    // "524 KB", and the last case drops it because the total itself is a lower bound.
    for (const Case& c : std::vector<Case>{{0, true, "0 MB"},
                                           {0, false, "Tamanho desconhecido"},
                                           {kTwoMiB, false, "Ao menos 2,1 MB"},
                                           {kTwoMiB, true, "2,1 MB"},
                                           {kTwoMiB, true, "2,1 MB · libera 524 KB", kTwoMiB / 4},
                                           {kTwoMiB, false, "Ao menos 2,1 MB", kTwoMiB / 4}}) {
        StorageFinding finding = reviewable();
        finding.measurement.allocatedBytes = c.bytes;
        finding.measurement.complete = c.complete;
        finding.measurement.freedBytes = c.freed;
        EXPECT_EQ(findingSizeText(finding).toStdString(), c.text);
    }
}

TEST_F(FindingRowTest, StatusTakesTheFirstConditionThatHolds) {
    // Each change is applied to a fresh reviewable finding, so a case states only how it differs
    // from one that can be selected.
    struct Case {
        const char* name;
        std::function<void(StorageFinding&)> change;
        const char* text;
        bool selectable;
    };
    // The cases fix the order of the conditions. A partial read wins over an excluded folder, an
    // excluded folder wins over the candidate text, and in use wins over the excluded folder. The
    // text does not decide whether a row can be selected: without an identity it still reads
    // "Exige sua revisão", but the row is locked.
    const std::vector<Case> cases = {
        {"reviewable in review", [](StorageFinding&) {}, "Exige sua revisão", true},
        {"reviewable candidate",
         [](StorageFinding& f) { f.disposition = StorageDisposition::candidate; }, "Sem uso detectado", true},
        {"shared blocks do not matter", [](StorageFinding& f) { f.sharedBlocks = true; }, "Exige sua revisão", true},
        {"an explicit consequence stands for a category",
         [](StorageFinding& f) {
             f.category.reset();
             f.explicitRemovalConsequence = "Será baixado de novo.";
         },
         "Exige sua revisão", true},
        {"incomplete, whatever the rest",
         [](StorageFinding& f) {
             f.measurement.complete = false;
             f.url = "/home/al/keep/pip";
         },
         "Leitura parcial", false},
        {"under a never-clean folder",
         [](StorageFinding& f) {
             f.disposition = StorageDisposition::candidate;
             f.url = "/home/al/keep/pip";
         },
         "Protegido por você", false},
        {"a candidate without category or consequence",
         [](StorageFinding& f) {
             f.disposition = StorageDisposition::candidate;
             f.category.reset();
         },
         "Sem uso detectado", false},
        {"without identity", [](StorageFinding& f) { f.identity.reset(); }, "Exige sua revisão", false},
        {"in use", [](StorageFinding& f) { f.disposition = StorageDisposition::inUse; }, "Em uso · bloqueado", false},
        {"protected", [](StorageFinding& f) { f.disposition = StorageDisposition::protected_; }, "Preservado", false},
        {"unverified", [](StorageFinding& f) { f.disposition = StorageDisposition::unverified; },
         "Uso não verificado", false},
        {"in use under a never-clean folder is not the user's exclusion",
         [](StorageFinding& f) {
             f.disposition = StorageDisposition::inUse;
             f.url = "/home/al/keep/pip";
         },
         "Em uso · bloqueado", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFinding finding = reviewable();
        c.change(finding);
        const FindingStatus status = findingStatus(finding);
        EXPECT_EQ(status.text.toStdString(), c.text);
        EXPECT_EQ(status.selectable, c.selectable);
        // The symbol follows selectable and not the text, so two rows with the same words can
        // carry different symbols.
        EXPECT_EQ(status.symbol.toStdString(), c.selectable ? "checklist" : "lock");
    }
}

TEST_F(FindingRowTest, TheListKeepsRowsByPathAndUpdatesInPlace) {
    StorageFindingListModel model;
    // The tester follows the model's signals from here on and aborts the test when they do not
    // agree with its rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    StorageFinding shared = reviewable("/home/al/b");
    shared.sharedBlocks = true;
    shared.measurement.issues = {"Tempo esgotado", "Sem permissão"};
    // The third finding repeats the path of the first and must not add a row.
    model.setFindings({reviewable("/home/al/a"), shared, reviewable("/home/al/a")});
    // ASSERT, because the checks below read row 1 and would mean nothing without it.
    ASSERT_EQ(model.rowCount(), 2);  // a path is one row
    const auto roles = model.roleNames();
    // QML delegates find a role by its name, so a renamed role would break them without any
    // compile error.
    EXPECT_TRUE(roles.values().contains("statusSymbol"));
    const QModelIndex second = model.index(1);
    EXPECT_EQ(model.data(second, StorageFindingListModel::SharedBlocksRole).toBool(), true);
    EXPECT_EQ(model.data(second, StorageFindingListModel::IssuesRole).toStringList(),
              (QStringList{"Tempo esgotado", "Sem permissão"}));

    // Done before the spies exist, so that a change signalled by the expansion itself is not
    // counted below.
    model.setExpanded(1, true);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    shared.measurement.complete = false;
    // Row 0 is built again with equal content and only row 1 differs, hence one dataChanged and no
    // reset. A reset would make the views build their rows anew.
    model.setFindings({reviewable("/home/al/a"), shared});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    // The index is asked for again instead of reusing the earlier one, since a QModelIndex is not
    // meant to be kept across model updates.
    EXPECT_EQ(model.data(model.index(1), StorageFindingListModel::StatusTextRole).toString().toStdString(),
              "Leitura parcial");
    // Being open belongs to the row and not to the finding's data, so it survives new content for
    // the same path.
    EXPECT_TRUE(model.isExpanded(1));
}

// ---- coverage summary ----

TEST(CoverageSummary, ShowsRunningNeverRunAndDoneStates) {
    // A local fixture declared first is destroyed last, after the service made from it and the
    // model that points to the service.
    test::ServiceFixture fixture;
    const auto service = fixture.makeService();
    CoverageSummaryModel model(service.get());
    // One reading of the clock for the model's now and the report's date: a
    // second that turns between two readings would make the age 4 minutes.
    const platform::Date reading = platform::now();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(reading.time_since_epoch()).count());
    // The lambda holds its own copy of the moment, so the model's clock stands still and ages come
    // only from the report's date.
    model.setNow([now] { return now; });

    EXPECT_EQ(model.state(), CoverageSummaryModel::NeverRun);

    service->setIsScanningJunk(true);  // an analysis, or a review being prepared
    EXPECT_EQ(model.state(), CoverageSummaryModel::Running);
    EXPECT_EQ(model.runningNote().toStdString(), "Consultando locais conhecidos. Áreas sem acesso serão indicadas.");

    StorageReport report;
    report.scannedAt = reading - 5min;
    report.issues = {"Sem permissão em ~/Library/Mail"};
    report.locationChecks = {{"/home/al/.npm", LocationState::measured},
                             {"/home/al/.gradle", LocationState::absent},
                             {"/home/al/Library/Caches", LocationState::absent},
                             {"/home/al/.cache", LocationState::empty}};
    // The report arrives while the flag is still on. Running wins over having a report: only the
    // note changes, and the age stays empty until the analysis ends.
    service->setStorageReport(report);
    service->setLastScanDurationSeconds(7.0);
    EXPECT_EQ(model.state(), CoverageSummaryModel::Running);
    EXPECT_EQ(model.runningNote().toStdString(),
              "Os resultados anteriores permanecem visíveis até a análise terminar.");
    EXPECT_EQ(model.ageText(), QString());

    service->setIsScanningJunk(false);
    EXPECT_EQ(model.state(), CoverageSummaryModel::Done);
    EXPECT_EQ(model.ageText().toStdString(), "Última análise há 5 minutos");
    // The single issue makes the coverage partial and gives the count in "1 aviso". The two absent
    // places do not count as warnings.
    EXPECT_EQ(model.coverageText().toStdString(), "· Cobertura parcial · 1 aviso");
    EXPECT_EQ(model.issues(), QStringList{"Sem permissão em ~/Library/Mail"});
    // Places that are not there are counted, not listed: the other
    // system's places the catalog probes too never show their paths.
    EXPECT_EQ(model.locationLines(),
              (QStringList{"Analisado · /home/al/.npm", "Verificado vazio · /home/al/.cache",
                           "2 locais conhecidos não existem neste computador."}));

    // With the issues gone the coverage text changes although the same places, absent ones
    // included, are still in the report.
    report.issues.clear();
    service->setStorageReport(report);
    EXPECT_EQ(model.coverageText().toStdString(), "· Locais conhecidos analisados");
    EXPECT_TRUE(model.issues().isEmpty());

    // Every age is a duration after "há": never "agora", "ontem" or a date.
    const std::pair<std::chrono::seconds, const char*> ages[] = {
        {0s, "Última análise há 0 segundos"},       {1s, "Última análise há 1 segundo"},
        {20s, "Última análise há 20 segundos"},     {60s, "Última análise há 1 minuto"},
        {3599s, "Última análise há 59 minutos"},    {2h, "Última análise há 2 horas"},
        {24h, "Última análise há 1 dia"},           {24h * 12 + 5h, "Última análise há 12 dias"},
        {-30s, "Última análise há 0 segundos"},  // a clock set back
    };
    // Ages are cut down to the largest whole unit and not rounded: 3599 seconds are 59 minutes,
    // and 12 days and 5 hours are 12 days.
    for (const auto& [age, text] : ages) {
        // Subtracting the age of -30s puts the report 30 seconds after the model's now; the
        // negative age is shown as 0 seconds.
        report.scannedAt = reading - age;
        service->setStorageReport(report);
        EXPECT_EQ(model.ageText().toStdString(), text);
    }
}

// ---- development resources ----

DevelopmentResource storageResource(DevelopmentResource::Kind kind, std::string title,
                                    std::optional<std::string> url,
                                    DevelopmentResource::State state = DevelopmentResource::State::review) {
    // The evidence and the guidance are fixed here, and the last test compares the card without a
    // location with these same texts.
    return {.kind = kind,
            .title = std::move(title),
            .url = std::move(url),
            .state = state,
            .evidence = {"Sem abertura há 40 dias"},
            .guidance = "Confira antes de remover."};
}

StorageFinding measured(std::string url, std::int64_t bytes, bool complete) {
    // Only the location and the measurement are filled in, which is what the size lookup is tested
    // on; the other fields keep their defaults.
    return {.url = std::move(url), .measurement = {.allocatedBytes = bytes, .complete = complete}};
}

TEST(DevelopmentResources, SizesComeFromTheFirstFindingAtTheSameLocation) {
    using K = DevelopmentResource::Kind;
    // "/p/twice" is listed with 0 bytes first and 2 MiB second, so the result shows which finding
    // was taken. "/p/slash/" is there to show that locations are compared as written.
    const std::vector<StorageFinding> findings = {
        measured("/p/complete", kTwoMiB, true),    measured("/p/zero", 0, true),
        measured("/p/partial-zero", 0, false),     measured("/p/partial", kTwoMiB, false),
        measured("/p/twice", 0, true),             measured("/p/twice", kTwoMiB, true),
        measured("/p/slash/", kTwoMiB, true),
    };
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> text;
    };
    // A missing text and a zero size are different answers. "/p/zero" was measured and gives "0
    // MB", "/p/partial-zero" was not fully read and gives "Não verificado", and "/p/unmeasured"
    // gives no text. "/p/slash" finds nothing either, because its finding ends in a slash.
    const std::vector<Case> cases = {
        {"/p/complete", "2,1 MB"},       {"/p/zero", "0 MB"},  {"/p/partial-zero", "Não verificado"},
        {"/p/partial", "Ao menos 2,1 MB"}, {"/p/twice", "0 MB"}, {"/p/unmeasured", std::nullopt},
        {"/p/slash", std::nullopt},      {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("no location"));
        const auto text = developmentResourceSizeText(storageResource(K::worktree, "x", c.url), findings);
        // The optional QString is turned into an optional std::string, so that a missing text is
        // compared as missing and not as an empty string.
        EXPECT_EQ(text ? std::optional(text->toStdString()) : std::nullopt, c.text);
    }
}

TEST(DevelopmentResources, GroupsFollowTheKindOrderAndKeepTheCallersOrderInside) {
    using K = DevelopmentResource::Kind;
    using S = DevelopmentResource::State;
    struct Case {
        const char* name;
        std::vector<DevelopmentResource> resources;
        QStringList titles;
        bool shown;
        const char* outer;
    };
    // Kinds without resources get no group, so two simulators give a single title. In the last
    // case the resources come with Android first and the groups still start with the worktrees.
    // The outer title counts resources and not groups: 5 in four groups.
    const std::vector<Case> cases = {
        {"empty shows nothing, whatever the findings", {}, {}, false,
         "Árvores de trabalho, agentes e emuladores · 0 itens identificados"},
        {"only simulators",
         {storageResource(K::ios, "iPhone 15", "/s/1"), storageResource(K::ios, "iPad", "/s/2")},
         {"Simuladores iOS · 2"}, true, "Árvores de trabalho, agentes e emuladores · 2 itens identificados"},
        {"every kind, given backwards",
         {storageResource(K::android, "Pixel", "/a/1"), storageResource(K::ios, "iPhone", "/s/1"),
          storageResource(K::agent, "Claude Code", std::nullopt), storageResource(K::worktree, "app", "/w/1"),
          storageResource(K::worktree, "lib", "/w/2", S::inUse)},
         {"Projetos e worktrees · 2", "Ferramentas de IA · 1", "Simuladores iOS · 1", "Emuladores Android · 1"}, true,
         "Árvores de trabalho, agentes e emuladores · 5 itens identificados"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopmentResourcesModel model;
        // Attached while the model is still empty, so the tester also checks the signals that
        // setContent sends when it fills the groups.
        QAbstractItemModelTester tester(model.groups(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The measurement is the same in each case, the empty one included, where a finding
        // without a resource must not make the section appear.
        model.setContent(c.resources, {measured("/w/1", kTwoMiB, true)});
        EXPECT_EQ(model.isShown(), c.shown);
        EXPECT_EQ(model.title().toStdString(), c.outer);
        QStringList titles;
        for (int row = 0; row < model.groups()->rowCount(); ++row) {
            titles << model.groups()->data(model.groups()->index(row), DevelopmentGroupListModel::TitleRole).toString();
        }
        EXPECT_EQ(titles, c.titles);
    }

    // Inside a group, the caller's order; a card without location has no size,
    // path or reveal, but keeps its evidence and guidance.
    DevelopmentResourcesModel model;
    // "zeta" is given before "alfa" to show that cards are not sorted by title, and the agent
    // between them shows that grouping does not disturb their order. Only "/w/1" has a
    // measurement.
    model.setContent({storageResource(K::worktree, "zeta", "/w/2", S::inUse),
                      storageResource(K::agent, "Codex", std::nullopt),
                      storageResource(K::worktree, "alfa", "/w/1", S::preserved)},
                     {measured("/w/1", kTwoMiB, true)});
    // Reads the model again at each call, so a card is checked as the group currently gives it.
    const auto cards = [&](int row) {
        return model.groups()->data(model.groups()->index(row), DevelopmentGroupListModel::CardsRole).toList();
    };
    // ASSERT, because the two lines below take elements 0 and 1 of this list.
    ASSERT_EQ(cards(0).size(), 2);
    const QVariantMap zeta = cards(0)[0].toMap();
    const QVariantMap alfa = cards(0)[1].toMap();
    EXPECT_EQ(zeta.value("title").toString(), "zeta");
    EXPECT_EQ(zeta.value("badge").toString(), "Em uso");
    // "zeta" has a location but no finding at it, so its size is empty and not "0 MB".
    EXPECT_EQ(zeta.value("sizeText").toString(), "");
    EXPECT_EQ(alfa.value("sizeText").toString(), "2,1 MB");
    EXPECT_EQ(alfa.value("badge").toString(), "Preservado");
    const QVariantMap codex = cards(1)[0].toMap();
    // QVariantMap gives an invalid value for an absent key, and that also reads as an empty
    // string, so these two checks hold whether the card leaves the key out or stores it empty.
    EXPECT_EQ(codex.value("path").toString(), "");
    EXPECT_EQ(codex.value("sizeText").toString(), "");
    EXPECT_EQ(codex.value("evidence").toStringList(), QStringList{"Sem abertura há 40 dias"});
    EXPECT_EQ(codex.value("guidance").toString(), "Confira antes de remover.");
    // No state was passed for this resource, so it has the helper's default, review, and the badge
    // is the one for that state.
    EXPECT_EQ(codex.value("badge").toString(), "Sem uso detectado · revisar");
}

}  // namespace
}  // namespace tidvane::ui
