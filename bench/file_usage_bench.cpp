// Questions against one large usage snapshot: the in-use test runs for every
// item a cleanup offers, so each answer must come from index lookups, not from
// a scan of every open file.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "inspection/file_usage_snapshot.h"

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

}  // namespace

BENCHMARK_MAIN();
