/*
 * Checks how Docker usage and simulator runtimes are read, first by feeding strings straight to
 * the two parsers, then by running whole inspections against fake command line tools and a
 * scripted engine. A parser yields either a full list or nothing, and the inspections turn that
 * nothing into a note plus an issue, so a failed reading cannot pass for an empty one. The fixture
 * supplies the engine, a temporary directory and the tool paths, which a test must set before it
 * inspects. Fake tools record their arguments, so several tests also pin which commands ran.
 */
#include "analysis/docker_runtime_inspection.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/docker_engine_fixture.h"

namespace tidvane {
namespace {

using test::DockerEngineTest;

// These messages are compared as whole strings, so a changed word or accent in the inspected code
// fails the tests below. This one serves as both note and issue when no usage table could be read.
constexpr const char* dockerUnavailable =
    "Docker local indisponível ou resposta incompleta. Não foi possível ler o uso do Docker.";
constexpr const char* dockerReadOnly =
    "Somente leitura, Docker local. 'Recuperável' é a estimativa do Docker e não autoriza apagar volumes ou "
    "builds locais.";
constexpr const char* runtimesUnverified =
    "Runtimes não verificados: Xcode indisponível, acesso negado ou tempo limite. Nenhum simulador foi "
    "apagado.";
// Also expected when the list of runtimes is empty, because an empty list is a successful reading.
constexpr const char* runtimesReadOnly =
    "Inventário somente de leitura. Runtimes, dispositivos e dados de testes são preservados, mesmo se "
    "constarem "
    "indisponíveis.";

// Two lines as `docker system df --format "{{json .}}"` prints them.
constexpr const char* usageLines =
    R"json({"Active":"2","Reclaimable":"1.2GB (40%)","Size":"3GB","TotalCount":"5","Type":"Images"})json"
    "\n"
    R"({"Active":1,"Reclaimable":"0B","Size":"512MB","TotalCount":3,"Type":"Build Cache"})"
    "\n";

// What usageLines must parse to. The second line gives its counts as JSON numbers, so 3 and 1 have
// to arrive as the texts "3" and "1".
const std::vector<DockerStorageRow> usageRows{
    {.type = "Images", .count = "5", .active = "2", .size = "3GB", .reclaimable = "1.2GB (40%)"},
    {.type = "Build Cache", .count = "3", .active = "1", .size = "512MB", .reclaimable = "0B"},
};

// One bad line discards the valid ones around it, since a partial table would look like a complete
// one with less usage.
TEST(ParseDocker, TakesEveryLineOrNone) {
    struct Case {
        std::string name;
        std::string output;
        std::optional<std::vector<DockerStorageRow>> rows;
    };
    const std::string valid =
        R"({"Type":"Images","TotalCount":"5","Active":"2","Size":"3GB","Reclaimable":"1GB"})";
    const DockerStorageRow validRow{
        .type = "Images", .count = "5", .active = "2", .size = "3GB", .reclaimable = "1GB"};
    // The fields differ in strictness. TotalCount and Active accept other JSON kinds and keep
    // their JSON spelling, so 2.5 becomes "2.5" and true becomes "true", while a Size of 3 rejects
    // the whole output. Output with no rows at all is a failure too, not an empty table.
    const std::vector<Case> cases{
        {"counts as text and as numbers", usageLines, usageRows},
        {"blank lines are skipped", "\n" + valid + "\n\n", std::vector{validRow}},
        {"a last line without a line feed", valid, std::vector{validRow}},
        {"a value of another kind is described",
         R"({"Type":"Local Volumes","TotalCount":2.5,"Active":true,"Size":"0B","Reclaimable":"0B"})",
         std::vector<DockerStorageRow>{
             {.type = "Local Volumes", .count = "2.5", .active = "true", .size = "0B", .reclaimable = "0B"}}},
        {"one malformed line among valid ones", valid + "\n{\"Type\":\n" + valid + "\n", std::nullopt},
        {"a line that is no object", valid + "\n[1]\n", std::nullopt},
        {"a line without Active", R"({"Type":"Images","TotalCount":"5","Size":"3GB","Reclaimable":"1GB"})",
         std::nullopt},
        {"a size that is no text",
         R"({"Type":"Images","TotalCount":"5","Active":"2","Size":3,"Reclaimable":"1GB"})", std::nullopt},
        {"empty output", "", std::nullopt},
        {"only line feeds", "\n\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDocker(c.output), c.rows) << c.name;
}

TEST(ParseSimulatorRuntimes, ReadsEveryRuntimeNewestFirstOrNone) {
    // Builds one runtime entry. The second argument is the raw JSON after the version and must
    // begin with a comma; the default gives a size and leaves out lastUsedAt.
    const auto runtime = [](const std::string& version, const std::string& rest = R"(,"sizeBytes":100)") {
        return R"({"version":")" + version + R"(")" + rest + "}";
    };
    // The keys run A, B, C with versions 17.5, 18.0 and 17.10, and the expected order is B, C, A.
    // Version parts therefore compare as numbers: 10 is above 5, whereas a text comparison would
    // put 17.5 ahead of 17.10. A lastUsedAt that is absent or is a number, like 12, falls back to
    // "Não informado" without rejecting the entry.
    const auto rows = parseSimulatorRuntimes(
        R"({"A":)" + runtime("17.5", R"(,"sizeBytes":7000000000,"lastUsedAt":"2024-03-01T10:00:00Z")") +
        R"(,"B":)" + runtime("18.0", R"(,"sizeBytes":8000000000,"lastUsedAt":12)") + R"(,"C":)" +
        runtime("17.10") + "}");
    EXPECT_EQ(rows,
              (std::vector<SimulatorRuntimeRow>{
                  {.id = "B", .version = "18.0", .sizeBytes = 8000000000, .lastUsed = "Não informado"},
                  {.id = "C", .version = "17.10", .sizeBytes = 100, .lastUsed = "Não informado"},
                  {.id = "A", .version = "17.5", .sizeBytes = 7000000000, .lastUsed = "2024-03-01T10:00:00Z"},
              }));

    // An engaged optional holding an empty vector, which differs from the std::nullopt expected
    // for the broken inputs below.
    EXPECT_EQ(parseSimulatorRuntimes("{}"), std::vector<SimulatorRuntimeRow>{}) << "no runtimes is an answer";
    for (const std::string broken : {
             R"({"A":{"version":"17.0"}})",                        // no size
             R"({"A":{"version":"17.0","sizeBytes":"100"}})",      // size as text
             R"({"A":{"version":17,"sizeBytes":100}})",            // version as number
             R"({"A":{"version":"17.0","sizeBytes":100},"B":3})",  // an entry that is no object
             "[]",
             "not json",
             "",
         }) {
        EXPECT_EQ(parseSimulatorRuntimes(broken), std::nullopt) << broken;
    }
}

class InspectionTest : public DockerEngineTest {
protected:
    // Uses a fresh ScanControl for each call, so no stop request carries over from one inspection
    // to the next.
    DockerScan inspect() {
        ScanControl control;
        return inspectDocker(control);
    }
};

TEST_F(InspectionTest, AMissingDockerToolIsANoteAndNothingRuns) {
    setTool(&platform::SystemTools::docker, temp_ / "nowhere/docker");
    EXPECT_EQ(inspect(), (DockerScan{.note = "Docker CLI não encontrado. Nenhum serviço foi iniciado."}));
    // Without the tool the inspection ends early, before the engine receives any request.
    EXPECT_TRUE(engine_->requests().empty());
}

TEST_F(InspectionTest, ReadsTheUsageTableThenTheEngine) {
    scriptHealthyEngine();
    const std::string cli = useDockerCli({.usageOutput = usageLines});

    EXPECT_EQ(inspect(),
              (DockerScan{.rows = usageRows, .inventory = reviewedInventory(), .note = dockerReadOnly}));
    // The order matters here: the usage table comes first, then the endpoint lookup.
    EXPECT_EQ(test::readFakeToolCalls(cli),
              (std::vector<std::vector<std::string>>{
                  {"system", "df", "--format", "{{json .}}"},
                  {"context", "inspect", "--format", "{{json .Endpoints.docker.Host}}"},
              }));
}

// Failures come in two grades. Without a usage table the scan keeps only the message, but when
// just the endpoint or the engine fails, the rows stay and cleanup is reported as blocked.
TEST_F(InspectionTest, AFailingEngineNeverReadsAsZero) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        DockerScan expected;
    };
    const DockerScan unavailable{.note = dockerUnavailable, .issues = {dockerUnavailable}};
    // The inventory is left at its default, so a case fails if any part of one is still filled in.
    const auto blocked = [](std::string why) {
        return DockerScan{
            .rows = usageRows, .note = dockerReadOnly, .issues = {"Limpeza Docker bloqueada: " + why}};
    };
    const std::vector<Case> cases{
        {"usage command fails", [&] { useDockerCli({.usageOutput = usageLines, .usageExit = 1}); },
         unavailable},
        {"usage empty", [&] { useDockerCli({.usageOutput = ""}); }, unavailable},
        {"usage with a malformed line",
         [&] { useDockerCli({.usageOutput = std::string(usageLines) + "{\"Type\"\n"}); }, unavailable},
        {"endpoint cannot be validated",
         [&] { useDockerCli({.endpointOutput = "\"tcp://127.0.0.1:2375\"\n", .usageOutput = usageLines}); },
         blocked("O destino Docker local não pôde ser validado. Limpeza bloqueada.")},
        {"engine inventory incomplete",
         [&] {
             useDockerCli({.usageOutput = usageLines});
             // The command line table stays valid in this case; only the engine's own answer
             // changes, so the rows must survive.
             engine_->answer("GET", "/system/df", {.body = R"({"Images":[],"BuildCache":null})"});
         },
         blocked("Inventário Docker incompleto.")},
        {"engine does not answer",
         [&] {
             useDockerCli({.usageOutput = usageLines});
             engine_->stopListening();
         },
         blocked(
             "Docker não confirmou a operação. Atualize a análise; uma falha ou tempo limite não confirma "
             "remoção nem ausência de dados.")},
    };
    for (const auto& c : cases) {
        // Every case starts from a healthy engine and then breaks one thing. arrange() has to come
        // last, or the healthy script would replace the answer it sets.
        startEngine();
        scriptHealthyEngine();
        c.arrange();
        EXPECT_EQ(inspect(), c.expected) << c.name;
    }
}

TEST_F(InspectionTest, AStoppedAnalysisRunsNoDockerCommand) {
    const std::string cli = useDockerCli({.usageOutput = usageLines});
    ScanControl control;
    // The stop comes before the inspection begins. A working tool is in place, so the empty call
    // record shows that the stop alone kept it from running.
    control.stop();
    EXPECT_EQ(inspectDocker(control), (DockerScan{.note = dockerUnavailable, .issues = {dockerUnavailable}}));
    EXPECT_TRUE(test::readFakeToolCalls(cli).empty());
}

TEST_F(InspectionTest, ReadsTheSimulatorRuntimes) {
    struct Case {
        std::string name;
        int exitCode;
        std::string output;
        RuntimeScan expected;
    };
    const RuntimeScan unverified{.note = runtimesUnverified, .issues = {runtimesUnverified}};
    // The failing tool prints "{}", which counts as a valid empty list when the exit code is 0.
    // With 72 the same text must be ignored.
    const std::vector<Case> cases{
        {"two runtimes",
         0,
         R"({"X":{"version":"17.5","sizeBytes":10},"Y":{"version":"18.0","sizeBytes":20,"lastUsedAt":"ontem"}})",
         {.rows = {{.id = "Y", .version = "18.0", .sizeBytes = 20, .lastUsed = "ontem"},
                   {.id = "X", .version = "17.5", .sizeBytes = 10, .lastUsed = "Não informado"}},
          .note = runtimesReadOnly}},
        {"no runtime installed", 0, "{}", {.note = runtimesReadOnly}},
        {"a runtime without its size", 0, R"({"X":{"version":"17.5"}})", unverified},
        {"the tool fails", 72, "{}", unverified},
    };
    for (const auto& c : cases) {
        test::FakeToolBehaviour behaviour;
        behaviour.exitCode = c.exitCode;
        behaviour.stdoutText = c.output;
        const std::string xcrun = test::writeFakeTool(temp_.makeDir("xcrun"), "xcrun", behaviour);
        setTool(&platform::SystemTools::xcrun, xcrun);
        ScanControl control;
        EXPECT_EQ(inspectSimulatorRuntimes(control), c.expected) << c.name;
        // Exactly one call is expected even when the tool fails, so a retry would break this.
        EXPECT_EQ(test::readFakeToolCalls(xcrun),
                  (std::vector<std::vector<std::string>>{{"simctl", "runtime", "list", "-j"}}))
            << c.name;
    }
}

// As with a missing Docker tool: a note, no issue on every report. A tool
// that is there and fails is still an issue (above).
TEST_F(InspectionTest, AMissingSimulatorToolIsANoteAndNoIssue) {
    const RuntimeScan missing{
        .note = "Ferramentas do Xcode (xcrun) não encontradas neste sistema. Nenhum simulador foi consultado."};
    setTool(&platform::SystemTools::xcrun, temp_ / "nowhere/xcrun");
    ScanControl control;
    EXPECT_EQ(inspectSimulatorRuntimes(control), missing);
    // The file exists this time but is plain text rather than a program, and must be reported just
    // like an absent tool.
    setTool(&platform::SystemTools::xcrun, temp_.writeFile("plain/xcrun", "not a program"));
    EXPECT_EQ(inspectSimulatorRuntimes(control), missing);
}

// Unlike the runtime inspection, this call does not judge the result: exit code 3 and both output
// streams, line feeds included, reach the caller unchanged.
TEST_F(InspectionTest, HandsTheDeviceListOverAsItCame) {
    test::FakeToolBehaviour behaviour;
    behaviour.exitCode = 3;
    behaviour.stdoutText = "{\"devices\":{}}\n";
    behaviour.stderrText = "simctl: busy\n";
    const std::string xcrun = test::writeFakeTool(temp_.makeDir("xcrun"), "xcrun", behaviour);
    setTool(&platform::SystemTools::xcrun, xcrun);
    ScanControl control;

    EXPECT_EQ(
        listSimulatorDevices(control),
        (InspectionCommandResult{
            .output = "{\"devices\":{}}\n", .error = "simctl: busy\n", .exitCode = 3, .timedOut = false}));
    EXPECT_EQ(test::readFakeToolCalls(xcrun),
              (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "--json"}}));
}

}  // namespace
}  // namespace tidvane
