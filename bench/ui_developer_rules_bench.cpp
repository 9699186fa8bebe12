// The developer screen's rules over a report of 10,000 developer findings:
// what one keystroke in the search field costs. `Rules` times the rules alone
// (selectable, available, visible, groups by size, rows and totals);
// `ViewModel` times a whole change of the view model's search, that is the
// rules plus every header and row text and the keyed updates of the list
// models the screen draws. File dates come from a table, not the disk.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/developer/dev_junk_rules.h"

namespace {

using namespace tidvane;

constexpr int kFindings = 10'000;
const std::string kHome = "/home/al";

// Projects, Xcode, AI, package and editor findings in equal parts, sizes
// spread so that sorting does real work; a fifth blocked or partial, a tenth
// inside a never-clean folder; half without idle days.
StorageReport bigReport() {
    StorageReport report;
    report.findings.reserve(kFindings);
    const JunkCategory categories[] = {JunkCategory::projectArtifacts, JunkCategory::xcode,
                                       JunkCategory::aiTools, JunkCategory::devCaches,
                                       JunkCategory::editorCaches};
    const char* folders[] = {"/code/p", "/Library/Developer/Xcode/DerivedData/d", "/.claude/projects/c",
                             "/.npm/_cacache/n", "/.config/Code/Cache/e"};
    for (int i = 0; i < kFindings; ++i) {
        StorageFinding finding;
        const int kind = i % 5;
        finding.url = kHome + folders[kind] + std::to_string(i) + (kind == 0 ? "/node_modules" : "");
        if (i % 10 == 3) finding.url = kHome + "/keep/p" + std::to_string(i) + "/node_modules";
        finding.title = "Pasta " + std::to_string(i);
        finding.category = categories[kind];
        if (i % 10 == 3) finding.category = JunkCategory::projectArtifacts;
        finding.measurement = {.allocatedBytes = (static_cast<std::int64_t>(i) * 7919) % 5'000'000'000,
                               .complete = i % 9 != 0};
        finding.disposition = i % 7 == 0   ? StorageDisposition::inUse
                              : i % 2 == 0 ? StorageDisposition::candidate
                                           : StorageDisposition::review;
        if (finding.disposition == StorageDisposition::inUse) finding.blockedBy = "node";
        finding.reason = "Recriado pela ferramenta ao compilar de novo o projeto " + std::to_string(i);
        finding.identity = FileIdentity{.device = 1, .inode = static_cast<std::uint64_t>(i), .stamp = 1};
        if (i % 2 == 0) finding.idleDays = i % 90;
        finding.sharedBlocks = i % 50 == 0;
        report.findings.push_back(std::move(finding));
    }
    return report;
}

struct Preferences {
    Preferences() {
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
        CleanupPreferences::setExcludedPaths({kHome + "/keep"});
    }
};

void Rules(benchmark::State& state) {
    Preferences preferences;
    const StorageReport report = bigReport();
    const std::vector<ui::DevFinding> findings = ui::developerFindings(report.findings, kHome);
    ui::DevViewState view;
    bool shorter = false;
    for (auto _ : state) {
        view.search = shorter ? QStringLiteral("pasta 1") : QStringLiteral("pasta 12");
        shorter = !shorter;
        benchmark::DoNotOptimize(ui::evaluate(findings, view));
    }
    state.counters["findings"] = static_cast<double>(findings.size());
}
BENCHMARK(Rules)->Unit(benchmark::kMillisecond);

void ViewModel(benchmark::State& state) {
    Preferences preferences;
    QTemporaryDir data;
    ScannerContext context;
    context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
    context.applicationSupport = (data.path() + "/support").toStdString();
    context.temporaryRoot = (data.path() + "/tmp").toStdString();
    context.fullDiskAccess = [] { return true; };
    DiskScannerService scanner(context);
    scanner.setStorageReport(bigReport());
    const platform::Date now = platform::now();
    ui::DevJunkModel::Options options;
    options.home = kHome;
    options.now = [now] { return now; };
    options.modified = [now](const std::string&) -> std::optional<platform::Date> {
        return now - std::chrono::hours(50);
    };
    ui::DevJunkModel model(&scanner, nullptr, options);
    bool shorter = false;
    for (auto _ : state) {
        model.setSearch(shorter ? QStringLiteral("pasta 1") : QStringLiteral("pasta 12"));
        shorter = !shorter;
    }
    state.counters["visible"] = static_cast<double>(model.visible().size());
}
BENCHMARK(ViewModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
