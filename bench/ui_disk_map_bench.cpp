// The Disk Map screen putting a folder of 100,000 items on screen: what the
// view model does when the screen is shown over a map (or another folder
// comes on screen), that is the ring chart's arcs, the keyed list of the
// items with their shares, the crumbs and the header's texts. `Segments`
// times the ring's arcs alone. No QML is loaded; the rows' size texts are
// made only when a row is drawn, so they are not part of this.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "platform/user_defaults.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/diskmap/disk_map_ring.h"

namespace {

using namespace tidvane;

constexpr int kItems = 100'000;

// A folder of files and folders with long-tailed sizes, largest first as the
// scanner delivers them.
DiskNode bigFolder() {
    DiskNode folder{.id = platform::Uuid(), .url = "/home/al/grande", .name = "grande", .isDirectory = true,
                    .itemCount = 1, .isComplete = true};
    folder.children.reserve(kItems);
    std::int64_t total = 0;
    for (int i = 0; i < kItems; ++i) {
        const std::int64_t bytes = 4096 + 900'000'000 / (i + 1);
        total += bytes;
        const std::string name = (i % 3 == 0 ? "pasta-" : "arquivo-") + std::to_string(i) + (i % 3 == 0 ? "" : ".bin");
        folder.children.push_back(DiskNode{.id = platform::Uuid(), .url = folder.url + "/" + name, .name = name,
                                           .sizeBytes = bytes, .isDirectory = i % 3 == 0, .itemCount = 1,
                                           .isComplete = i % 50 != 0});
    }
    folder.sizeBytes = total;
    return folder;
}

void Segments(benchmark::State& state) {
    const DiskNode folder = bigFolder();
    for (auto _ : state) benchmark::DoNotOptimize(ui::ringSegments(folder));
}
BENCHMARK(Segments)->Unit(benchmark::kMicrosecond);

void ShowFolder(benchmark::State& state) {
    QTemporaryDir data;
    ScannerContext context;
    context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
    context.applicationSupport = (data.path() + "/support").toStdString();
    context.temporaryRoot = (data.path() + "/tmp").toStdString();
    context.fullDiskAccess = [] { return true; };
    DiskScannerService scanner(context);
    const DiskNode folder = bigFolder();
    scanner.setDiskMapRoot(folder);
    scanner.setDiskMapBreadcrumbs({folder});
    for (auto _ : state) {
        ui::DiskMapChannelViewModel screen(&scanner);
        benchmark::DoNotOptimize(screen.items()->count());
    }
    state.counters["items"] = kItems;
}
BENCHMARK(ShowFolder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
