/*
 * Runs the Docker and Xcode command-line tools under time limits and turns their output into
 * report rows. Both inspections follow one path: find the tool, run it, and parse only the output
 * of a run that ended in time with exit code 0. The parsers accept all of the output or none of
 * it, so a partial table never reaches the report. A missing tool yields a note alone, any other
 * failure the same text as note and issue. The simulator device list is the exception: it is
 * returned unparsed.
 */
#include "analysis/docker_runtime_inspection.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "devtools/docker_maintenance.h"
#include "devtools/simulator_inspection.h"
#include "platform/json_fields.h"
#include "platform/system_tools.h"
#include "platform/unicode.h"

namespace tidvane {
namespace {

using nlohmann::json;

constexpr double dockerUsageSeconds = 15;
constexpr double simulatorSeconds = 12;

constexpr std::string_view dockerUnavailable =
    "Docker local indisponível ou resposta incompleta. Não foi possível ler o uso do Docker.";
constexpr std::string_view runtimesUnverified =
    "Runtimes não verificados: Xcode indisponível, acesso negado ou tempo limite. Nenhum simulador foi "
    "apagado.";
constexpr std::string_view runtimesToolMissing =
    "Ferramentas do Xcode (xcrun) não encontradas neste sistema. Nenhum simulador foi consultado.";

// Numbers as their digits and texts as themselves; anything else as JSON.
std::string describe(const json& value) {
    // dump() would put quotes around a text: the string "3" must read 3, just as the number 3
    // does.
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::optional<DockerStorageRow> dockerRowOf(std::string_view line) {
    // With exceptions off, malformed text gives a discarded value, which is no object either, so
    // the one check below covers both cases.
    const auto object = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    // The counts may come as text or as numbers, so any JSON type is accepted here; only an absent
    // key counts as missing.
    const auto any = [&](const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found == object.end()) return std::nullopt;
        return describe(*found);
    };
    auto type = text("Type");
    auto size = text("Size");
    auto reclaimable = text("Reclaimable");
    auto count = any("TotalCount");
    auto active = any("Active");
    // All five are checked before any is moved from, so a row is either complete or refused.
    if (!type || !size || !reclaimable || !count || !active) return std::nullopt;
    return DockerStorageRow{.type = std::move(*type),
                            .count = std::move(*count),
                            .active = std::move(*active),
                            .size = std::move(*size),
                            .reclaimable = std::move(*reclaimable)};
}

}  // namespace

std::optional<std::vector<DockerStorageRow>> parseDocker(std::string_view output) {
    std::vector<DockerStorageRow> rows;
    while (!output.empty()) {
        // Without a newline find() gives npos, which min() turns into the rest of the text, so an
        // unterminated last line is still read.
        const std::size_t end = std::min(output.find('\n'), output.size());
        const std::string_view line = output.substr(0, end);
        // Steps over the newline too, clamped because remove_prefix must not pass the end. For
        // "ab\ncd" it drops 3 characters, then 2 of the remaining 2, and the loop ends.
        output.remove_prefix(std::min(end + 1, output.size()));
        if (line.empty()) continue;
        auto row = dockerRowOf(line);
        if (!row) return std::nullopt;
        rows.push_back(std::move(*row));
    }
    // No rows counts as a failure: an empty answer would otherwise look like a Docker that uses
    // nothing.
    if (rows.empty()) return std::nullopt;
    return rows;
}

DockerScan inspectDocker(const ScanControl& control) {
    const auto tool = DockerMaintenance::commandLineTool();
    if (!tool) {
        return {.note = "Docker CLI não encontrado. Nenhum serviço foi iniciado."};
    }
    // No context is named: the tool reads the engine it would for the user
    // (DOCKER_HOST, else its current context), the one localSocket finds.
    const auto usage = InspectionCommand::run(
        *tool, {"system", "df", "--format", "{{json .}}"}, dockerUsageSeconds, &control);
    auto rows = usage.timedOut || usage.exitCode != 0 ? std::nullopt : parseDocker(usage.output);
    if (!rows) {
        return {.note = std::string(dockerUnavailable), .issues = {std::string(dockerUnavailable)}};
    }

    DockerScan scan{
        .rows = std::move(*rows),
        .note =
            "Somente leitura, Docker local. 'Recuperável' é a estimativa do Docker e "
            "não autoriza apagar volumes ou builds locais."};
    // The rows are already in the scan, so an engine that throws here costs only the inventory,
    // which stays absent, and adds an issue. The socket lookup and the constructor sit inside the
    // try as well, which keeps their exceptions from leaving this function.
    try {
        scan.inventory = DockerMaintenance(DockerMaintenance::localSocket()).inventory();
    } catch (const std::exception& error) {
        scan.issues.push_back(std::string("Limpeza Docker bloqueada: ") + error.what());
    }
    return scan;
}

std::optional<std::vector<SimulatorRuntimeRow>> parseSimulatorRuntimes(std::string_view output) {
    const auto list = json::parse(output, nullptr, /*allow_exceptions=*/false);
    if (!list.is_object()) return std::nullopt;
    std::vector<SimulatorRuntimeRow> rows;
    // The object's keys are the runtime ids; the entry under each holds the other fields.
    for (const auto& [id, entry] : list.items()) {
        if (!entry.is_object()) return std::nullopt;
        const auto version = entry.find("version");
        const auto sizeBytes = entry.find("sizeBytes");
        if (version == entry.end() || !version->is_string() || sizeBytes == entry.end()) return std::nullopt;
        const auto bytes = platform::json_fields::numberAsInt64(*sizeBytes);
        if (!bytes) return std::nullopt;
        // Optional, unlike the version and the size: when absent or not text, the row is kept with
        // a placeholder.
        const auto lastUsed = entry.find("lastUsedAt");
        rows.push_back({.id = id,
                        .version = version->get<std::string>(),
                        .sizeBytes = *bytes,
                        .lastUsed = lastUsed != entry.end() && lastUsed->is_string()
                                        ? lastUsed->get<std::string>()
                                        : "Não informado"});
    }
    // A positive comparison puts a before b, hence the descending order. Being stable, the sort
    // leaves equal versions in the order of their ids, since json keeps its keys sorted.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SimulatorRuntimeRow& a, const SimulatorRuntimeRow& b) {
                         return platform::compareNumeric(a.version, b.version) > 0;
                     });
    // An empty object gives an empty list, not a failure: unlike Docker's table, having no
    // runtimes installed is a valid answer.
    return rows;
}

RuntimeScan inspectSimulatorRuntimes(const ScanControl& control) {
    // No tool, no simulators: a note, as for a missing Docker, and no issue
    // that every report would carry.
    const auto tool = MobileDevelopmentInspector::simulatorTool();
    if (!tool) return {.note = std::string(runtimesToolMissing)};
    const auto result =
        InspectionCommand::run(*tool, {"simctl", "runtime", "list", "-j"}, simulatorSeconds, &control);
    auto rows =
        result.timedOut || result.exitCode != 0 ? std::nullopt : parseSimulatorRuntimes(result.output);
    // Tests whether there was an answer, not whether it has rows; an empty inventory goes on to
    // the normal note.
    if (!rows) {
        return {.note = std::string(runtimesUnverified), .issues = {std::string(runtimesUnverified)}};
    }
    return {
        .rows = std::move(*rows),
        .note =
            "Inventário somente de leitura. Runtimes, dispositivos e dados de testes são preservados, mesmo "
            "se constarem indisponíveis."};
}

// A timeout or a failing exit code is passed on unjudged in the result, for the reader of the list
// to check.
InspectionCommandResult listSimulatorDevices(const ScanControl& control) {
    return InspectionCommand::run(platform::SystemTools::current().xcrun,
                                  {"simctl", "list", "devices", "--json"}, simulatorSeconds, &control);
}

}  // namespace tidvane
