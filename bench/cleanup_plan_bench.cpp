// The cleanup plan over large reports: the main window, the menu bar and the
// guardian rebuild it after every analysis, so it must stay close to linear in
// the number of findings.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/cleanup_plan.h"
#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"

namespace tidvane {
namespace {

// Builds a synthetic report in memory and times two operations over it: constructing a CleanupPlan
// and calling outermost. makeFinding fills the fields common to every finding, and syntheticReport
// then changes a few on some of them, such as the idle days, the removal method or the blocker.
// Both benchmarks build the report before their timed loop and reuse it in each iteration, so the
// cost of making its strings is left out. The plan benchmark also installs private preferences
// first; the outermost one sets none.
StorageFinding makeFinding(std::string path, std::int64_t bytes, StorageDisposition disposition,
                           JunkCategory category) {
    StorageFinding f;
    // Taken before the path is moved away on the next line. A path ending in "/app-7" gives
    // "app-7", and one without a slash would be kept whole.
    f.title = path.substr(path.rfind('/') + 1);
    f.url = std::move(path);
    f.category = category;
    f.measurement.allocatedBytes = bytes;
    f.measurement.logicalBytes = bytes;
    f.measurement.complete = true;
    f.disposition = disposition;
    // The identity is derived from the byte count, so no file has to exist; findings of equal size
    // therefore carry equal identities.
    f.identity = FileIdentity{1, static_cast<std::uint64_t>(bytes)};
    return f;
}

// Ten findings per project, nested the way an analysis reports them: the
// project itself to choose, its dependencies idle, caches inside them safe,
// a simulator unused, a build folder held open, and a few with accents.
StorageReport syntheticReport(std::int64_t findingCount) {
    StorageReport report;
    report.findings.reserve(static_cast<std::size_t>(findingCount));
    // The size is tested once per round of ten, so the last round may overshoot: a count of 25
    // makes 30 findings.
    for (std::int64_t i = 0; static_cast<std::int64_t>(report.findings.size()) < findingCount; ++i) {
        const std::string project = "/home/u/Projects/app-" + std::to_string(i);
        // The multiplier spreads the sizes without randomness, so each run sees the same report:
        // round 0 gives 1,000,000 bytes and round 1 gives 1,007,919.
        const std::int64_t size = 1'000'000 + (i * 7919) % 100'000'000;

        report.findings.push_back(
            makeFinding(project, size * 3, StorageDisposition::review, JunkCategory::userCaches));
        StorageFinding modules = makeFinding(project + "/node_modules", size, StorageDisposition::review,
                                             JunkCategory::projectArtifacts);
        // Idle days cycle from 0 to 89, so round 95 gets 5 and the report mixes fresh folders with
        // long unused ones.
        modules.idleDays = i % 90;
        report.findings.push_back(std::move(modules));
        report.findings.push_back(makeFinding(project + "/node_modules/.cache", size / 4,
                                              StorageDisposition::candidate, JunkCategory::devCaches));
        report.findings.push_back(makeFinding("/home/u/Library/Caches/com.example.app" + std::to_string(i),
                                              size / 2, StorageDisposition::candidate,
                                              JunkCategory::userCaches));
        report.findings.push_back(
            makeFinding("/home/u/Library/Caches/com.example.app" + std::to_string(i) + "/fsCachedData",
                        size / 3, StorageDisposition::candidate, JunkCategory::userCaches));
        StorageFinding simulator =
            makeFinding("/home/u/Library/Developer/CoreSimulator/Devices/D" + std::to_string(i), size,
                        StorageDisposition::review, JunkCategory::xcode);
        simulator.removal = RemovalMethod::simulator(std::to_string(i));
        simulator.idleDays = 60;
        report.findings.push_back(std::move(simulator));
        StorageFinding build =
            makeFinding(project + "/build", size, StorageDisposition::inUse, JunkCategory::projectArtifacts);
        build.blockedBy = "node-" + std::to_string(i % 20);
        report.findings.push_back(std::move(build));
        // The escapes spell an accented letter in UTF-8. The character after the last escape must
        // not be a hex digit, or it would be read as part of the escape.
        report.findings.push_back(
            makeFinding("/home/u/Downloads/Relat\xC3\xB3rio-" + std::to_string(i) + ".part", size / 5,
                        StorageDisposition::candidate, JunkCategory::incompleteDownloads));
        report.findings.push_back(makeFinding("/home/u/.cache/tool-" + std::to_string(i), size / 6,
                                              StorageDisposition::review, JunkCategory::dotCache));
        StorageFinding shared = makeFinding("/Applications/Chrome-" + std::to_string(i) + ".app", size,
                                            StorageDisposition::candidate, JunkCategory::browserClones);
        shared.sharedBlocks = true;
        report.findings.push_back(std::move(shared));
    }
    // Trims the overshoot of the last round. The fill value is not needed for growth, but front()
    // is still evaluated, so the count must be above zero.
    report.findings.resize(static_cast<std::size_t>(findingCount), report.findings.front());
    return report;
}

void usePrivatePreferences() {
    // Replaces the process-wide defaults before the exclusions are set, so that they go into
    // memory and not into the preferences of whoever runs the benchmark.
    platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
    // The first path matches a project made in round 7, with its dependencies and build folder
    // below it; the second matches nothing in the report.
    CleanupPreferences::setExcludedPaths({"/home/u/Projects/app-7", "/home/u/Documents"});
}

void BM_CleanupPlan(benchmark::State& state) {
    usePrivatePreferences();
    const StorageReport report = syntheticReport(state.range(0));
    for (auto _ : state) {
        CleanupPlan plan(report);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Both counts are multiples of ten, so no round is cut short. Under linear growth the second takes
// about five times as long as the first.
BENCHMARK(BM_CleanupPlan)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Outermost(benchmark::State& state) {
    const StorageReport report = syntheticReport(state.range(0));
    for (auto _ : state) {
        // Times this step apart from the plan, on findings that really nest: a project holds
        // node_modules, which holds .cache. Releasing the result is timed too.
        auto kept = outermost(report.findings);
        benchmark::DoNotOptimize(kept);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Outermost)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace tidvane

BENCHMARK_MAIN();
