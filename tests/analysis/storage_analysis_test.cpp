/*
 * Runs the storage analysis against a temporary home and checks the report it returns together
 * with the requests it sent to the worker. Most tests build hooks that replace the catalogs,
 * discoveries and inspections, script the sizes the worker will answer, run a scan, and then
 * compare rows, issues and logged requests. The fixture's session carries measurements from one
 * scan to the next, so a test that needs a fresh analysis replaces it first. A few tests at the
 * top need no fixture and check the measuring order, the free-space reading and the deferred job
 * by themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include "analysis/analysis_test_home.h"
#include "analysis/mobile_development_scan.h"
#include "inspection/inspection_command.h"
#include "platform/system_tools.h"
#include "support/scoped_env.h"
#include "support/fake_tool.h"

namespace tidvane {
namespace {

using test::record;
using Planned = IntelligentStorageScanner::Planned;

// Compared with the report's issues as a whole string, so a change of wording in the analysis has
// to be made here too, or the stopped case counts 0 instead of 1.
constexpr const char* kPaused =
    "Análise pausada. Resultados já medidos foram preservados; continue para ampliar a cobertura.";

// A simulator tool that is installed and fails whatever it is asked.
std::vector<std::string> titles(const std::vector<StorageFinding>& findings) {
    // Keeps the order of the findings, which is the very thing the ordering test compares.
    std::vector<std::string> result;
    for (const auto& finding : findings) result.push_back(finding.title);
    return result;
}

// The pointer leads into `report.findings`, so the report must outlive it and must not gain or
// lose findings while it is in use. A path with no row gives null; tests that need the row check
// for that or compare the number of findings first.
const StorageFinding* findingAt(const StorageReport& report, const std::string& path) {
    const auto found = std::find_if(report.findings.begin(), report.findings.end(),
                                    [&](const StorageFinding& finding) { return finding.url == path; });
    return found == report.findings.end() ? nullptr : &*found;
}

// A catalog step that offers fixed rows.
CatalogStep offering(std::vector<std::pair<std::string, CatalogRow>> rows,
                     std::optional<std::string> timingKey = std::nullopt) {
    // The rows are moved into the step because it runs long after this function has returned.
    // Running it leaves them untouched, so one setup can serve two analyses and offer the same
    // rows both times.
    return {std::move(timingKey), [rows = std::move(rows)](IntelligentStorageScanner& scanner) {
                for (const auto& [url, row] : rows) scanner.append(url, row);
            }};
}

// Gives the second half of a discovery: the hook returns this function, and the rows reach the
// scanner only when the analysis applies it. Rows offered this way therefore come after those of
// the catalogs.
DiscoveryApplication offeringLater(std::vector<std::pair<std::string, CatalogRow>> rows) {
    return [rows = std::move(rows)](IntelligentStorageScanner& scanner) {
        for (const auto& [url, row] : rows) scanner.append(url, row);
    };
}

// Pins how the groups outrank each other. Shared and Xcode rows keep their early place even when
// preserved, while with other categories `preserve` wins: `/preserved-with-category` comes after
// `/plain`. Inside a group the planned order stays, as with `/shared-preserved` before `/shared`.
TEST(MeasureOrder, SharedThenXcodeThenCategoriesThenPlainThenPreservedAndPartsInsteadOfTheirFolder) {
    const std::vector<Planned> planned = {
        {"/preserved", {.preserve = "Fica."}},
        {"/plain", {}},
        {"/dev-cache", {.category = JunkCategory::devCaches}},
        {"/xcode", {.category = JunkCategory::xcode}},
        {"/shared-preserved", {.preserve = "Fica.", .shared = true}},
        {"/xcode-preserved", {.category = JunkCategory::xcode, .preserve = "Fica."}},
        {"/preserved-with-category", {.category = JunkCategory::userLogs, .preserve = "Fica."}},
        {"/user-cache", {.category = JunkCategory::userCaches}},
        {"/shared", {.category = JunkCategory::browserClones, .shared = true}},
        // Measured as its parts alone: the folder holds more than the row counts.
        {"/runtime", {.preserve = "Fica.", .measuredParts = {"/runtime/a/x86_64/1", "/runtime/b/x86_64/2"}}},
    };
    // Ten planned rows give eleven paths: nine stand for themselves, and `/runtime` is replaced by
    // its two parts and does not appear itself.
    EXPECT_EQ(IntelligentStorageScanner::measureOrder(planned),
              (std::vector<std::string>{"/shared-preserved", "/shared", "/xcode", "/xcode-preserved", "/dev-cache",
                                        "/user-cache", "/plain", "/preserved", "/preserved-with-category",
                                        "/runtime/a/x86_64/1", "/runtime/b/x86_64/2"}));
}

// Zero doubles as the answer for a failed reading, so a caller cannot tell an unreadable volume
// from a full one.
TEST(FreeSpace, IsZeroWhenTheVolumeCannotBeRead) {
    EXPECT_GT(IntelligentStorageScanner::freeSpace("/tmp"), 0);
    EXPECT_EQ(IntelligentStorageScanner::freeSpace("/no/such/volume/here"), 0);
}

// The space the user may fill, not the blocks only the superuser may use: as
// stat(1) counts the blocks available to an ordinary user (%a, of %S bytes).
TEST(FreeSpace, IsWhatAnOrdinaryUserMayStillWrite) {
    // `stat -f` reports on the file system that holds the path, so an existing file serves as well
    // as a folder, as long as both readings are given the same one.
    const std::string folder = TIDVANE_WORKER_PATH;
    // `%f` counts all free blocks, including those kept for the superuser; the difference from
    // `%a` is the reserve that the last check relies on.
    const auto answer = InspectionCommand::run("/usr/bin/stat", {"-f", "-c", "%a %f %S", folder}, 10);
    ASSERT_EQ(answer.exitCode, 0) << answer.error;
    std::istringstream fields(answer.output);
    std::int64_t available = 0, free = 0, blockSize = 0;
    fields >> available >> free >> blockSize;
    const std::int64_t ours = IntelligentStorageScanner::freeSpace(folder);
    // Other programs write meanwhile: a margin well under any volume's reserve.
    constexpr std::int64_t margin = 64 * 1'048'576;
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(available * blockSize), margin);
    // On a volume with little or no reserve both counts nearly agree and the check would prove
    // nothing. Above 256 MiB of reserve it is decisive: a right answer is at most 64 MiB over the
    // available space, hence more than 192 MiB below the free space, and passes the 128 MiB bound
    // with room for other programs' writes.
    if ((free - available) * blockSize > 4 * margin) {
        EXPECT_LT(ours, free * blockSize - 2 * margin) << "the superuser's reserve is not the user's";
    }
}

// Four threads ask for the value while the job is still likely to be running. The sleep widens
// that window, so an implementation that started the job once per reader would be caught.
TEST(DeferredJob, EveryReaderWaitsForTheOneResult) {
    std::atomic<int> runs = 0;
    Deferred<int> job([&] {
        ::usleep(20'000);
        // The result depends on the run count: a second run would return 84, so a repeated job
        // shows in the values as well as in `runs`.
        return ++runs * 42;
    });
    std::vector<std::thread> readers;
    std::vector<int> seen(4);
    // Each thread writes its own element, so no lock is needed. `i` is captured by value because
    // the loop changes it while the threads start.
    for (int i = 0; i < 4; ++i) readers.emplace_back([&, i] { seen[i] = job.value(); });
    // The joins must come before `seen` is read, and before the vector is destroyed, since
    // destroying a joinable `std::thread` ends the program.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(seen, (std::vector<int>(4, 42)));
    // Asked again after the job has ended: the stored result is returned, and the run count
    // checked next stays at 1.
    EXPECT_EQ(job.value(), 42);
    EXPECT_EQ(runs, 1);
}

class AnalysisTest : public test::AnalysisHomeTest {
protected:
    // Gives a setup that does not depend on the machine: an empty usage snapshot without issues, a
    // fixed clock function and a constant free space that a report can be compared with.
    // Discoveries and inspections are not set here; a test assigns the ones it needs to the
    // returned object.
    AnalysisHooks hooks(std::vector<CatalogStep> catalogs = {}) const {
        AnalysisHooks result;
        result.home = home();
        result.now = &readingTime;
        result.catalogs = std::move(catalogs);
        result.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
        result.freeSpace = [](const std::string&) -> std::int64_t { return 123; };
        return result;
    }

    // Passes the fixture's session to each scan, so a second call continues the first one and does
    // not measure again what was completely read.
    StorageReport analyse(const AnalysisHooks& setup, ScanDepth depth = ScanDepth::quick,
                          const std::vector<std::string>& additionalRoots = {}, ProgressCallback progress = {}) {
        return IntelligentStorageScanner::scan(depth, additionalRoots, session_, control_, progress, setup);
    }

    // GoogleTest builds a new fixture object for each test, so measurements cannot pass from one
    // test to another through this session.
    std::shared_ptr<ReadInventory> session_ = ReadInventory::create();
};

// Project folders and the folders the user chose are known only after the
// discoveries: the first run leaves out everything equal to, inside or around
// one of them, and the second measures what is left.
TEST_F(AnalysisTest, TheFirstMeasurementWaitsForProjectAndChosenFolders) {
    const auto chosen = dir_.makeDir("outside/chosen");
    struct Row {
        const char* name;
        std::string path;
        bool first;  // measured by the first run
    };
    // The `devx` row guards against comparing paths as plain text: it begins with `dev` but is
    // neither equal to, inside nor around that folder, so it belongs in the first run.
    const std::vector<Row> rows = {
        {"an ordinary cache", makeOldFolder("Library/Caches/app"), true},
        {"a project root", makeOldFolder("dev"), false},
        {"inside a project root", makeOldFolder("dev/app/node_modules"), false},
        {"around a project root", makeOldFolder(".codex"), false},
        {"a name that only begins like a project root", makeOldFolder("devx"), true},
        {"inside a chosen folder", dir_.makeDir("outside/chosen/sub"), false},
        {"around a chosen folder", dir_ / "outside", false},
    };
    std::vector<std::pair<std::string, CatalogRow>> offered;
    std::vector<SummaryRecord> sizes;
    for (const auto& row : rows) {
        // The rows share one category so that the measuring order cannot rearrange them; the
        // expected lists can then simply follow the table.
        offered.push_back({row.path, {.title = row.name, .category = JunkCategory::userCaches}});
        sizes.push_back(record(row.path, 4096));
    }
    const auto discovered = makeOldFolder("Projects/site/node_modules");
    sizes.push_back(record(discovered, 2 * 1'048'576));
    sizes.push_back(record(chosen, 4096));
    useScriptedWorker(sizes);

    auto setup = hooks({offering(offered)});
    setup.artifactDiscovery = [&](const std::string& givenHome, const std::vector<std::string>& extraRoots,
                                  const ScanControl&) {
        // The discovery has to receive the chosen folders as well as the home.
        EXPECT_EQ(givenHome, home());
        EXPECT_EQ(extraRoots, (std::vector<std::string>{chosen}));
        return offeringLater({{discovered, {.title = "site · node_modules", .category = JunkCategory::projectArtifacts}}});
    };
    const auto report = analyse(setup, ScanDepth::quick, {chosen});

    std::vector<std::string> first;
    std::vector<std::string> second;
    // The conditional picks one of the two vectors itself, not a copy, so `push_back` changes the
    // right one. The table splits into two paths for the first run and five for the second, which
    // then gains the discovered and the chosen folder.
    for (const auto& row : rows) (row.first ? first : second).push_back(row.path);
    second.push_back(discovered);
    second.push_back(chosen);  // the chosen folder's own row is an information row: last
    // Each inner list is one worker run, so this checks the split as well as the order inside each
    // run.
    EXPECT_EQ(requests(), (std::vector<std::vector<std::string>>{first, second}));
    // Seven table rows plus the discovered and the chosen folder make nine findings: waiting for
    // the second run loses no row.
    EXPECT_EQ(report.findings.size(), rows.size() + 2);
}

// Catalogs run in order, the discoveries after them, artifacts before
// repositories: the first row offered for a path is the one the user sees, and
// the path is measured and classified once.
TEST_F(AnalysisTest, TheFirstRowOfferedInThePassWins) {
    const auto both = makeOldFolder("Library/Caches/both");
    const auto discoveredTwice = makeOldFolder("trabalho/app/build");
    useScriptedWorker({record(both, 8192), record(discoveredTwice, 2 * 1'048'576)});

    // `both` is offered three times, by two catalogs and the artifact discovery, and
    // `discoveredTwice` by both discoveries. The rivals differ in title and in how they would be
    // judged, so a wrong winner shows.
    auto setup = hooks({
        offering({{both, {.title = "Do catálogo principal", .category = JunkCategory::userCaches}}}),
        offering({{both, {.title = "Do catálogo dev", .category = JunkCategory::devCaches, .review = true}}}, "cat.dev"),
    });
    setup.artifactDiscovery = [&](const std::string&, const std::vector<std::string>&, const ScanControl&) {
        return offeringLater({{both, {.title = "Artefato", .category = JunkCategory::projectArtifacts}},
                              {discoveredTwice,
                               {.title = "app · build", .category = JunkCategory::projectArtifacts, .review = true}}});
    };
    setup.repositoryDiscovery = [&](const RepositoryDiscoveryInput&) {
        return offeringLater({{discoveredTwice, {.title = "Projeto · app", .preserve = "Projeto preservado."}}});
    };
    const auto report = analyse(setup);

    ASSERT_EQ(report.findings.size(), 2u);
    const auto* cache = findingAt(report, both);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->title, "Do catálogo principal");
    EXPECT_EQ(cache->disposition, StorageDisposition::candidate);
    const auto* artifact = findingAt(report, discoveredTwice);
    ASSERT_NE(artifact, nullptr);
    EXPECT_EQ(artifact->title, "app · build");
    // The repository row carries a `preserve` text. The review disposition shows that nothing of
    // that later row was merged into the artifact's row.
    EXPECT_EQ(artifact->disposition, StorageDisposition::review);

    std::vector<std::string> measured;
    // The runs are joined into one list because the two paths may be measured in different runs; a
    // path measured twice would appear as a third element wherever it was repeated.
    for (const auto& targets : requests()) measured.insert(measured.end(), targets.begin(), targets.end());
    EXPECT_EQ(measured, (std::vector<std::string>{both, discoveredTwice}));
}

// Largest first; equal sizes keep the order in which the rows were planned,
// which is not the order in which they were measured.
TEST_F(AnalysisTest, FindingsAreLargestFirstAndEqualSizesKeepPlanningOrder) {
    struct Row {
        std::string name;
        CatalogRow row;
        std::int64_t bytes;
    };
    const std::vector<Row> rows = {
        {"info", {.title = "info", .preserve = "Fica."}, 4096},
        {"plain", {.title = "plain"}, 4096},
        {"big", {.title = "big", .category = JunkCategory::userLogs}, 8192},
        {"logs", {.title = "logs", .category = JunkCategory::userLogs}, 4096},
        {"xcode", {.title = "xcode", .category = JunkCategory::xcode}, 4096},
        {"clone", {.title = "clone", .category = JunkCategory::browserClones, .shared = true}, 4096},
        {"huge", {.title = "huge"}, 1 << 20},
    };
    std::vector<std::pair<std::string, CatalogRow>> offered;
    std::vector<SummaryRecord> sizes;
    for (const auto& row : rows) {
        offered.push_back({makeOldFolder(row.name), row.row});
        sizes.push_back(record(home(row.name), row.bytes));
    }
    useScriptedWorker(sizes);
    const auto report = analyse(hooks({offering(offered)}));
    // After 1,048,576 and 8,192 bytes come five rows of 4,096 in table order. They were measured
    // in another order, with `clone` and `xcode` first and `info` last, so ties left in measuring
    // order would fail here.
    EXPECT_EQ(titles(report.findings),
              (std::vector<std::string>{"huge", "big", "info", "plain", "logs", "xcode", "clone"}));
}

TEST_F(AnalysisTest, IssuesAreListedOnceInAscendingOrder) {
    const auto unreadable = makeOldFolder("unreadable");
    useScriptedWorker({record(unreadable, 4096, {"Sem acesso: " + unreadable})});
    auto setup = hooks({
        {std::nullopt, [](IntelligentStorageScanner& scanner) {
             scanner.report.issues.push_back("Catálogo: zeta");
             scanner.report.issues.push_back("Catálogo: alfa");
             scanner.report.issues.push_back("Catálogo: zeta");
         }},
        offering({{unreadable, {.title = "a", .category = JunkCategory::userLogs}}}),
    });
    // Issues reach the report from four sides: a catalog, the worker's record, the usage snapshot
    // and the runtime inspection. The snapshot's issue also decides the disposition checked at the
    // end.
    setup.captureUsage = [](const ScanControl&) {
        FileUsageSnapshot usage;
        usage.issues = {"Uso: processos"};
        return usage;
    };
    setup.runtimeInspection = [](const ScanControl&) -> ReportUpdate {
        return [](StorageReport& report) { report.issues.push_back("Catálogo: alfa"); };
    };
    const auto report = analyse(setup);
    // Six entries become four. `Catálogo: alfa` comes from a catalog and again from the runtime
    // inspection, so sorting and removing repeats has to happen after the inspections' answers are
    // applied.
    EXPECT_EQ(report.issues, (std::vector<std::string>{"Catálogo: alfa", "Catálogo: zeta",
                                                       "Sem acesso: " + unreadable, "Uso: processos"}));
    // The usage check failed, so nothing could be judged safe.
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].disposition, StorageDisposition::unverified);
}

// The inspections answer in the background; a stopped analysis discards their
// answers so that nothing reads as "no Docker data".
TEST_F(AnalysisTest, StoppingKeepsWhatWasMeasuredAndDiscardsTheInspections) {
    // The log folder is measured in the first run, while the project folder lies under a project
    // root and waits for the second. A stop between the runs therefore separates them.
    const auto early = makeOldFolder("Library/Logs/early");
    const auto project = makeOldFolder("dev/app");
    useScriptedWorker({record(early, 4096), record(project, 4096)});
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped after the first measurement" : "not stopped");
        // A control of its own for each pass, so that a stop cannot reach beyond the pass that
        // asked for it.
        ScanControl control;
        auto setup = hooks({offering({{early, {.title = "early", .category = JunkCategory::userLogs}},
                                      {project, {.title = "project", .category = JunkCategory::userLogs}}})});
        setup.dockerInspection = [](const ScanControl&) -> ReportUpdate {
            return [](StorageReport& report) {
                report.dockerNote = "Somente leitura.";
                report.dockerRows = {{"Images", "1", "1", "1GB", "0B"}};
            };
        };
        setup.runtimeInspection = [](const ScanControl&) -> ReportUpdate {
            return [](StorageReport& report) { report.simulatorNote = "Inventário somente de leitura."; };
        };
        // The user stops once the first measurement is over: the discoveries
        // are the first thing after it.
        setup.artifactDiscovery = [&](const std::string&, const std::vector<std::string>&,
                                      const ScanControl&) -> DiscoveryApplication {
            return [&](IntelligentStorageScanner&) {
                if (stop) control.stop();
            };
        };
        // Calls the scan directly in order to pass the local control and a new session. With the
        // fixture's session the second pass would find both sizes already measured, and the stop
        // would leave nothing unfinished.
        const auto report =
            IntelligentStorageScanner::scan(ScanDepth::quick, {}, ReadInventory::create(), control, {}, setup);

        ASSERT_EQ(report.findings.size(), 2u);
        // The log row was measured before the stop and keeps its judgement. The project row is
        // still listed when the second run is cut off, but as unverified, so the count of two
        // holds in both passes.
        EXPECT_EQ(findingAt(report, early)->disposition, StorageDisposition::candidate);
        // Measured, a project's own folder is judged, and refused as its
        // removal would refuse it.
        EXPECT_EQ(findingAt(report, project)->disposition,
                  stop ? StorageDisposition::unverified : StorageDisposition::protected_);
        EXPECT_EQ(report.dockerNote, stop ? "Docker ainda não consultado." : "Somente leitura.");
        EXPECT_EQ(report.dockerRows.size(), stop ? 0u : 1u);
        EXPECT_EQ(report.simulatorNote, stop ? "Runtimes ainda não consultados." : "Inventário somente de leitura.");
        // The pause message appears exactly once after a stop and is absent from an analysis that
        // ran to its end.
        EXPECT_EQ(std::count(report.issues.begin(), report.issues.end(), kPaused), stop ? 1 : 0);
    }
}

TEST_F(AnalysisTest, ADeepAnalysisAddsTheInventoryRowsAndEveryAnalysisTheChosenFolders) {
    const auto documents = makeOldFolder("Documents");
    const auto config = makeOldFolder(".config");
    const auto chosen = dir_.makeDir("outside/Fotos");
    useScriptedWorker({record(documents, 8192), record(config, 4096), record(chosen, 4096)});

    for (const auto depth : {ScanDepth::quick, ScanDepth::deep}) {
        SCOPED_TRACE(std::string(rawValue(depth)));
        // Without a new session the deep analysis would continue the quick one and keep its
        // measurements.
        session_ = ReadInventory::create();
        const auto report = analyse(hooks(), depth, {chosen});
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& finding : report.findings) {
            EXPECT_EQ(finding.disposition, StorageDisposition::protected_) << finding.title;
            rows.emplace_back(finding.title, finding.reason);
        }
        const std::pair<std::string, std::string> chosenRow{"Fotos",
                                                            "Pasta escolhida para inventário; conteúdo preservado."};
        const std::string homeText = "Inventário ampliado. Arquivos pessoais, projetos e dados de aplicativos preservados.";
        if (depth == ScanDepth::quick) {
            EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{chosenRow}));
        } else {
            // `Documents` leads with 8,192 bytes. `.config` and the chosen folder tie at 4,096, so
            // their order shows that the inventory rows are planned before the chosen folders.
            EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                                {"Documents", homeText}, {".config", homeText}, chosenRow}));
        }
        for (const char* root : {"/Applications", "/Library", "/opt/homebrew"}) {
            // A location check or a finding both count as proof that the root was looked at, so
            // the test need not know which of the two this machine produces. A quick analysis must
            // leave neither.
            const bool checked = std::any_of(report.locationChecks.begin(), report.locationChecks.end(),
                                             [&](const LocationCheck& check) { return check.path == root; }) ||
                                 findingAt(report, root) != nullptr;
            EXPECT_EQ(checked, depth == ScanDepth::deep) << root;
        }
    }
}

TEST_F(AnalysisTest, PhaseTimesHoldEveryLapAndEveryTimedCatalog) {
    useScriptedWorker({});
    auto setup = hooks({
        {"cat.dev", [](IntelligentStorageScanner&) {}},
        // A catalog key equal to a lap key adds up with the lap.
        {"uso", [](IntelligentStorageScanner&) { ::usleep(30'000); }},
    });
    const auto report = analyse(setup);
    std::vector<std::string> keys;
    for (const auto& [key, seconds] : report.phaseSeconds) {
        keys.push_back(key);
        EXPECT_GE(seconds, 0) << key;
    }
    // Six laps and two catalog keys give seven entries, since `uso` is both. The names are in
    // alphabetical order, not in the order the phases ran.
    EXPECT_EQ(keys, (std::vector<std::string>{"cat.dev", "catalogo", "classificacao", "docker+runtimes", "medicao",
                                              "projetos", "uso"}));
    // The catalog alone sleeps 30 ms, which is 0.03 s. If the lap and the catalog replaced each
    // other's time instead of adding up, the short lap could leave less than that.
    EXPECT_GE(report.phaseSeconds.at("uso"), 0.03);
}

TEST_F(AnalysisTest, ProgressNamesEachPhaseInOrder) {
    const auto logs = makeOldFolder("Library/Logs/app");
    useScriptedWorker({record(logs, 4096)});
    std::vector<ScanProgress> phases;
    const auto report = analyse(hooks({offering({{logs, {.title = "logs", .category = JunkCategory::userLogs}}})}),
                                ScanDepth::quick, {}, [&](const ScanProgress& update) {
                                    // Updates without a phase are progress inside one and are
                                    // skipped; only the announcements are compared.
                                    if (update.phase) phases.push_back(update);
                                });
    ASSERT_EQ(phases.size(), 4u);
    EXPECT_EQ(phases[0], (ScanProgress{"", 0, 0, 0, "Verificando arquivos abertos e processos…"}));
    EXPECT_EQ(phases[1], (ScanProgress{"", 0, 0, 0, "Localizando caches, projetos e emuladores…"}));
    EXPECT_EQ(phases[2].phase, "Conferindo projetos com o Git…");
    EXPECT_EQ(phases[3].phase, "Conferindo Docker e emuladores…");
    // From phase 4 on, the entries the session knows: one record of one entry.
    EXPECT_EQ(phases[2].entries, session_->summaryEntries());
    EXPECT_EQ(phases[3].entries, session_->summaryEntries());
    EXPECT_EQ(report.freeBytes, 123);
}

// Continuing reuses the session: what was measured completely is not read
// again, the repository discovery resumes its own session with the cached
// assessments, and the report keeps the date of the first pass.
TEST_F(AnalysisTest, AContinuedAnalysisKeepsItsSessionAndItsFirstDate) {
    const auto logs = makeOldFolder("Library/Logs/app");
    useScriptedWorker({record(logs, 4096)});
    std::vector<std::shared_ptr<ReadInventory>> discoverySessions;
    std::vector<std::size_t> knownCounts;
    // The `dev` row names a folder this test does not create, so it yields no finding. It lets the
    // location checks of both passes be compared at the end.
    auto setup = hooks({offering({{logs, {.title = "logs", .category = JunkCategory::userLogs}},
                                  {home("dev"), {.title = "ausente"}}})});
    setup.repositoryDiscovery = [&](const RepositoryDiscoveryInput& input) -> DiscoveryApplication {
        discoverySessions.push_back(input.discovery);
        knownCounts.push_back(input.known.size());
        return [](IntelligentStorageScanner& scanner) {
            // Writes into the inventory that both passes share. The second pass gets the entry
            // back as `input.known`, which is why the known counts are 0 and then 1.
            scanner.inventory->worktreeAssessments["/w"] = DevelopmentResource{};
        };
    };

    const auto first = analyse(setup);
    const auto second = analyse(setup);
    EXPECT_EQ(first.scannedAt, session_->createdAt());
    EXPECT_EQ(second.scannedAt, session_->createdAt());
    ASSERT_EQ(discoverySessions.size(), 2u);
    // Needed before the comparison that follows, because two null pointers would be equal too.
    EXPECT_NE(discoverySessions[0], nullptr);
    EXPECT_EQ(discoverySessions[0], discoverySessions[1]);
    EXPECT_EQ(knownCounts, (std::vector<std::size_t>{0, 1}));
    // Both passes together sent one request: the second found the log folder already measured and
    // did not ask the worker again.
    EXPECT_EQ(requests(), (std::vector<std::vector<std::string>>{{logs}}));
    EXPECT_EQ(second.findings.size(), 1u);
    EXPECT_EQ(second.locationChecks, first.locationChecks);
}

// What the app's own hooks make of the two inspections' answers: here with
// neither Docker nor the simulator tool on the machine.
TEST_F(AnalysisTest, TheStandardInspectionsFillTheirPartsOfTheReport) {
    auto tools = platform::SystemTools::current();
    tools.docker = dir_ / "nowhere/docker";
    tools.dockerFallback = dir_ / "nowhere/docker";
    tools.xcrun = dir_ / "nowhere/xcrun";
    const platform::ScopedSystemTools scoped(tools);
    // An empty folder as `PATH` keeps a Docker installed on this machine from being found by name,
    // in addition to the two replaced tool paths.
    const test::ScopedEnv noDockerOnPath("PATH", dir_.makeDir("empty-path"));
    const auto standard = AnalysisHooks::standard(home());
    EXPECT_EQ(standard.home, home());

    StorageReport report;
    // An issue already in the report shows that the updates neither remove earlier entries nor add
    // one for a missing tool.
    report.issues = {"antes"};
    // Two calls in one: the inspection returns an update, and that update then fills the report.
    // Until it is applied the report does not change.
    standard.dockerInspection(control_)(report);
    standard.runtimeInspection(control_)(report);
    EXPECT_EQ(report.dockerNote, "Docker CLI não encontrado. Nenhum serviço foi iniciado.");
    EXPECT_TRUE(report.dockerRows.empty());
    EXPECT_FALSE(report.dockerInventory.has_value());
    // No tool is no simulator: a note, and no issue on every report.
    EXPECT_EQ(report.simulatorNote,
              "Ferramentas do Xcode (xcrun) não encontradas neste sistema. Nenhum simulador foi consultado.");
    EXPECT_TRUE(report.simulatorRuntimes.empty());
    EXPECT_EQ(report.issues, (std::vector<std::string>{"antes"}));
    EXPECT_EQ(standard.simulatorDeviceList(control_).exitCode, -1);

    // A simulator tool that is there and fails is still an issue.
    tools.xcrun = test::writeFakeTool(dir_.makeDir("tools"), "xcrun", test::failing());
    // This second override lies inside the first one. Local objects are destroyed in reverse
    // order, so it ends before `scoped` does.
    const platform::ScopedSystemTools failing(tools);
    const std::string runtimes =
        "Runtimes não verificados: Xcode indisponível, acesso negado ou tempo limite. Nenhum simulador foi apagado.";
    StorageReport failed;
    standard.runtimeInspection(control_)(failed);
    EXPECT_EQ(failed.simulatorNote, runtimes);
    // The same text is both note and issue here, whereas a missing tool left only a note. A new
    // report is used so that the earlier answers cannot mix in.
    EXPECT_EQ(failed.issues, (std::vector<std::string>{runtimes}));
}

// A whole analysis on a machine without the simulator tool, with the mobile
// catalog and the app's own runtime inspection and device list: the report
// says nothing about the state of simulators.
TEST_F(AnalysisTest, AReportWithoutTheSimulatorToolHasNoSimulatorIssue) {
    auto tools = platform::SystemTools::current();
    tools.xcrun = dir_ / "nowhere/xcrun";
    const platform::ScopedSystemTools missing(tools);
    for (const char* name : {"ANDROID_AVD_HOME", "ANDROID_USER_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        // These variables could point the mobile catalog at Android folders of the machine running
        // the test and put their rows or issues into the report.
        env_.unset(name);
    }
    const auto standard = AnalysisHooks::standard(home());
    auto setup = hooks({{std::string("cat.mobile"), scanMobileDevelopment}});
    // Only the two simulator hooks are the app's own; the usage snapshot, clock and free space
    // stay replaced, so an issue in this report could not come from them.
    setup.runtimeInspection = standard.runtimeInspection;
    setup.simulatorDeviceList = standard.simulatorDeviceList;

    const auto report = analyse(setup);
    EXPECT_EQ(report.issues, std::vector<std::string>{});
    EXPECT_EQ(report.simulatorNote,
              "Ferramentas do Xcode (xcrun) não encontradas neste sistema. Nenhum simulador foi consultado.");
    EXPECT_TRUE(report.developmentResources.empty());
}

// What the analysis asks of the worker in each of its two runs: the time per
// root and in total of its depth, and at most four million entries.
TEST_F(AnalysisTest, EachDepthSendsItsBudgetsToTheWorker) {
    const auto cache = makeOldFolder("Library/Caches/app");
    // A chosen folder waits for the second run, so both runs ask the worker.
    const auto chosen = dir_.makeDir("outside/chosen");
    useScriptedWorker({record(cache, 4096), record(chosen, 4096)});
    const auto setup = hooks({offering({{cache, {.title = "app", .category = JunkCategory::userCaches}}})});
    struct Budget {
        double secondsPerRoot;
        double totalSeconds;
        std::int64_t entries;
        // The defaulted comparison is what lets whole vectors of budgets be compared below.
        bool operator==(const Budget&) const = default;
    };
    const auto budgetsSent = [&] {
        std::vector<Budget> sent;
        // Requests are numbered from 0, and the first number without a file, read as empty text,
        // ends the loop. The files of earlier analyses stay in the folder, so the result covers
        // each run since the test began.
        for (int n = 0;; ++n) {
            const auto text = test::readFile(requestsFolder_ + "/request-" + std::to_string(n) + ".json");
            if (text.empty()) break;
            const auto request = nlohmann::json::parse(text);
            sent.push_back({request.at("rootSeconds").get<double>(), request.at("seconds").get<double>(),
                            request.at("maxEntries").get<std::int64_t>()});
        }
        return sent;
    };

    analyse(setup, ScanDepth::quick, {chosen});
    const Budget quick{35, 180, 4'000'000};
    EXPECT_EQ(budgetsSent(), (std::vector<Budget>{quick, quick}));
    // With the quick analysis's session both folders would already be measured, and the deep
    // analysis would have nothing to send.
    session_ = ReadInventory::create();
    analyse(setup, ScanDepth::deep, {chosen});
    const Budget deep{90, 600, 4'000'000};
    // Two runs for each depth, with the quick requests still listed first. Both runs of one
    // analysis carry the same full budget: the second is not given merely what the first left
    // over.
    EXPECT_EQ(budgetsSent(), (std::vector<Budget>{quick, quick, deep, deep}));
}

}  // namespace
}  // namespace tidvane
