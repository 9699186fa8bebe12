// The review sheet's answer to one ticked box: a request of 20,000 nested
// findings (200 project folders of 99 files each), and one finding ticked and
// unticked again; each iteration is both toggles, every total, caption and
// tier count recomputed after each. The goal is one frame (16 ms) per toggle.
//
//   ui_review_sheet_bench [--benchmark_...]
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "ui/review/review_sheet_model.h"

namespace {

using tidvane::CleanupRequest;
using tidvane::StorageFinding;

StorageFinding finding(std::string path, std::int64_t bytes) {
    StorageFinding f;
    f.title = path.substr(path.rfind('/') + 1);
    f.url = std::move(path);
    f.category = tidvane::JunkCategory::projectArtifacts;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = true;
    f.disposition = tidvane::StorageDisposition::review;
    f.identity = tidvane::FileIdentity{1, 42};
    f.idleDays = 90;
    return f;
}

CleanupRequest nestedRequest(bool allSelected) {
    CleanupRequest request{.title = "Projetos"};
    std::vector<StorageFinding> findings;
    for (int project = 0; project < 200; ++project) {
        const std::string folder = "/home/bench/Projetos/app" + std::to_string(project) + "/node_modules";
        findings.push_back(finding(folder, 99 * 8192));
        for (int file = 0; file < 99; ++file) {
            findings.push_back(finding(folder + "/pkg" + std::to_string(file), 8192));
        }
    }
    if (allSelected) {
        for (const auto& f : findings) request.initialSelection.insert(f.url);
    }
    request.target = CleanupRequest::Files{std::move(findings)};
    return request;
}

void toggleOne(benchmark::State& state) {
    auto model = std::make_unique<tidvane::ui::ReviewSheetModel>(nullptr, nestedRequest(state.range(0) != 0),
                                                                 [] { return std::int64_t{100'000'000'000}; });
    const QString target = QStringLiteral("/home/bench/Projetos/app7/node_modules/pkg3");
    for (auto _ : state) {
        model->toggle(target, !model->isSelected(target));
        model->toggle(target, !model->isSelected(target));
        benchmark::DoNotOptimize(model->totalText());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(toggleOne)->Arg(0)->Arg(1)->ArgNames({"allSelected"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tidvane::platform::UserDefaults::setStandard(std::make_shared<tidvane::platform::InMemoryUserDefaults>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
