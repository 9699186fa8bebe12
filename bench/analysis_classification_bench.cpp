// The classification pass of one analysis over 50,000 planned rows (the
// children of ten cache folders of 5,000 each) against a usage snapshot of
// 100,000 open paths: every row is probed, deduplicated, read back from the
// session's measurements, walked for links, checked for an enclosing
// repository and for use, and turned into a finding. Each per-row look-up must
// be an index look-up, so the pass grows in step with the rows.
//
// The rows are real files in a temporary folder, measured once by the read
// worker (one summary run for all 50,000 targets) before anything is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "platform/file_url.h"
#include "platform/paths.h"

namespace {

using tidvane::CatalogRow;
using tidvane::FileUsageSnapshot;
using tidvane::IntelligentStorageScanner;
using tidvane::ReadInventory;
using tidvane::ScanControl;

constexpr int folderCount = 10;
constexpr int rowsPerFolder = 5'000;
constexpr std::size_t openPathCount = 100'000;

struct Fixture {
    std::string root;
    std::string home;
    std::vector<IntelligentStorageScanner::Planned> planned;
    FileUsageSnapshot usage;
    std::shared_ptr<ReadInventory> session;
    ScanControl control;
    double measureSeconds = 0;

    Fixture() {
        if (!std::getenv("TIDVANE_READ_WORKER")) {
            const auto self = std::filesystem::read_symlink("/proc/self/exe");
            ::setenv("TIDVANE_READ_WORKER", (self.parent_path().parent_path() / "bin/TidvaneReadWorker").c_str(), 1);
        }
        char pattern[] = "/tmp/tidvane-analysis-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        home = root + "/home";
        std::vector<std::string> targets;
        for (int folder = 0; folder < folderCount; ++folder) {
            const std::string cache = home + "/Library/Caches/app" + std::to_string(folder);
            tidvane::platform::createFolderTree(cache);
            for (int row = 0; row < rowsPerFolder; ++row) {
                const std::string path = cache + "/entry" + std::to_string(row);
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, "x", 1) != 1) std::abort();
                ::close(fd);
                planned.push_back({path, CatalogRow{.title = "entry", .category = tidvane::JunkCategory::userCaches}});
                targets.push_back(path);
            }
            // Open files beside the rows, so the usage look-ups search among
            // neighbours rather than far away.
            for (std::size_t i = 0; i < openPathCount / folderCount; ++i) {
                const std::string open = cache + "/open" + std::to_string(i) + "/file";
                usage.openPaths.insert(open);
                usage.openOwners[open] = "node";
            }
        }
        for (int i = 0; i < 400; ++i) usage.executablePaths.push_back("/usr/bin/tool" + std::to_string(i));
        usage.resolvedExecutablePaths = usage.executablePaths;

        session = ReadInventory::create();
        const auto start = std::chrono::steady_clock::now();
        session->summarize(targets, 600, 600, 4'000'000, control);
        measureSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (session->summaries().size() != targets.size() || !session->summaries().begin()->second.complete) {
            std::fprintf(stderr, "the worker did not measure every row\n");
            std::abort();
        }
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_ClassifyPlannedRows(benchmark::State& state) {
    auto& f = fixture();
    const auto rows = static_cast<std::size_t>(state.range(0));
    std::size_t findings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IntelligentStorageScanner scanner(f.home, f.usage, f.control, f.session);
        state.ResumeTiming();
        for (std::size_t i = 0; i < rows; ++i) scanner.append(f.planned[i].url, f.planned[i].row);
        findings = scanner.report.findings.size();
        state.PauseTiming();
        { auto released = std::move(scanner); }
        state.ResumeTiming();
    }
    if (findings != rows) state.SkipWithError("a row gave no finding");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["measure_s"] = f.measureSeconds;
}
BENCHMARK(BM_ClassifyPlannedRows)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Upserting the checks of 50,000 distinct paths, then each once more.
void BM_RecordLocation(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) paths.push_back("/home/u/Library/Caches/big/entry" + std::to_string(i));
    ScanControl control;
    for (auto _ : state) {
        IntelligentStorageScanner scanner("/home/u", {}, control);
        for (const auto& path : paths) scanner.recordLocation(path, tidvane::LocationState::measured);
        for (const auto& path : paths) scanner.recordLocation(path, tidvane::LocationState::empty);
        benchmark::DoNotOptimize(scanner.report.locationChecks.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_RecordLocation)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
