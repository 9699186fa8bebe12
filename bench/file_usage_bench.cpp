// Questions against one large usage snapshot: the in-use test runs for every
// item a cleanup offers, so each answer must come from index lookups, not from
// a scan of every open file. And the capture of a snapshot from this
// machine's process table, beside the lsof run it replaces (the child's own
// processor time is not in the processor column).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "inspection/usage_readings.h"
#include "platform/system_tools.h"

namespace {

using tidvane::FileUsageSnapshot;

constexpr std::size_t openPathCount = 100'000;
constexpr std::size_t queryCount = 10'000;

// Paths below a root that does not exist, so canonical forms stay as written
// and no disk access is measured.
std::string openPath(std::size_t index) {
    return "/bench-root/user" + std::to_string(index % 50) + "/project" + std::to_string(index % 997) + "/file" +
           std::to_string(index) + ".dat";
}

FileUsageSnapshot largeSnapshot() {
    FileUsageSnapshot snapshot;
    for (std::size_t i = 0; i < openPathCount; ++i) snapshot.openPaths.insert(openPath(i));
    for (std::size_t i = 0; i < 400; ++i) {
        snapshot.executablePaths.push_back("/bench-root/usr/bin/tool" + std::to_string(i));
    }
    snapshot.resolvedExecutablePaths = snapshot.executablePaths;
    snapshot.mountedPaths = {"/bench-root/images/disk.img", "/bench-root/mnt/disk"};
    return snapshot;
}

// A mix of held files, held folders and free paths.
std::vector<std::string> queries() {
    std::vector<std::string> paths;
    paths.reserve(queryCount);
    for (std::size_t i = 0; i < queryCount; ++i) {
        switch (i % 4) {
            case 0: paths.push_back(openPath(i * 7)); break;
            case 1: paths.push_back("/bench-root/user" + std::to_string(i % 50) + "/project" + std::to_string(i % 997)); break;
            case 2: paths.push_back("/bench-root/user" + std::to_string(i % 50) + "/free" + std::to_string(i)); break;
            default: paths.push_back("/bench-root/user" + std::to_string(i % 50) + "/Library/Caches/com.example" + std::to_string(i)); break;
        }
    }
    return paths;
}

void BM_BlockerDetailOnLargeSnapshot(benchmark::State& state) {
    const FileUsageSnapshot snapshot = largeSnapshot();
    const std::vector<std::string> paths = queries();
    for (auto _ : state) {
        std::size_t held = 0;
        for (const auto& path : paths) held += snapshot.blockerDetail(path).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_BlockerDetailOnLargeSnapshot)->Unit(benchmark::kMillisecond);

void BM_CaptureFromProcessTable(benchmark::State& state) {
    std::size_t openPaths = 0;
    for (auto _ : state) {
        const FileUsageSnapshot snapshot = FileUsageSnapshot::capture();
        if (!snapshot.issues.empty()) state.SkipWithError(snapshot.issues.front().c_str());
        openPaths = snapshot.openPaths.size();
        benchmark::DoNotOptimize(openPaths);
    }
    state.counters["openPaths"] = static_cast<double>(openPaths);
}
BENCHMARK(BM_CaptureFromProcessTable)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What the snapshot's open files took before: lsof's answer, read.
void BM_LsofOpenFiles(benchmark::State& state) {
    const std::string lsof = tidvane::platform::SystemTools::current().lsof;
    for (auto _ : state) {
        const auto answer = tidvane::InspectionCommand::run(lsof, {"-w", "-n", "-P", "-F0pcn"}, 20);
        const auto files = tidvane::parseOpenFiles(answer, {});
        if (!files) state.SkipWithError("lsof gave no answer");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_LsofOpenFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
