// The full inventory screen's rules over a report of 10,000 findings: what
// one keystroke in the search field, one change of the tool picker and one
// checkbox cost. `Rules` times the rules alone (tool filter, search, review
// groups, chosen). The `ViewModel` benchmarks time a whole change of the view model: the rules
// plus the keyed update of the list the screen draws (group headers and the
// cards of the open groups) and, for the search and the tool, the resource
// list.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "model/finding_presentation.h"
#include "platform/user_defaults.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/inventory/inventory_model.h"
#include "ui/inventory/inventory_rules.h"

namespace {

using namespace tidvane;

constexpr int kFindings = 10'000;
const std::string kHome = "/home/al";

// Xcode, Android, Docker, Chrome, package caches and unclassified folders in
// equal parts; every disposition, a ninth partial, a tenth inside a
// never-clean folder. The view model starts with every candidate selected.
StorageReport bigReport() {
    StorageReport report;
    report.findings.reserve(kFindings);
    const char* folders[] = {"/Library/Developer/Xcode/DerivedData/d",
                             "/.gradle/caches/g",
                             "/Library/Containers/com.docker.docker/v",
                             "/.cache/chrome-clone-",
                             "/.npm/_cacache/n",
                             "/Downloads/arquivo-"};
    const JunkCategory categories[] = {JunkCategory::xcode,      JunkCategory::devCaches,
                                       JunkCategory::userCaches, JunkCategory::browserClones,
                                       JunkCategory::devCaches,  JunkCategory::installers};
    const StorageDisposition dispositions[] = {StorageDisposition::candidate, StorageDisposition::review,
                                               StorageDisposition::inUse, StorageDisposition::protected_,
                                               StorageDisposition::unverified};
    for (int i = 0; i < kFindings; ++i) {
        StorageFinding finding;
        const int kind = i % 6;
        finding.url = kHome + folders[kind] + std::to_string(i);
        if (i % 10 == 3) finding.url = kHome + "/keep/p" + std::to_string(i);
        finding.title = "Pasta " + std::to_string(i);
        finding.category = categories[kind];
        finding.measurement = {.allocatedBytes = (static_cast<std::int64_t>(i) * 7919) % 5'000'000'000,
                               .complete = i % 9 != 0};
        finding.disposition = dispositions[(i / 6) % 5];
        finding.reason = "Recriado pela ferramenta quando necessário " + std::to_string(i);
        finding.identity = FileIdentity{.device = 1, .inode = static_cast<std::uint64_t>(i), .stamp = 1};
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
    const std::vector<ui::InventoryFinding> findings = ui::inventoryFindings(report.findings, kHome);
    std::vector<bool> selectable;
    for (const auto& item : findings) selectable.push_back(isReviewable(*item.finding));
    ui::InventoryViewState view;
    for (std::size_t i = 0; i < findings.size(); i += 5) view.selection.insert(findings[i].key);
    bool shorter = false;
    for (auto _ : state) {
        view.search = shorter ? QStringLiteral("pasta 1") : QStringLiteral("pasta 12");
        shorter = !shorter;
        benchmark::DoNotOptimize(ui::evaluate(findings, selectable, view));
    }
    state.counters["findings"] = static_cast<double>(findings.size());
}
BENCHMARK(Rules)->Unit(benchmark::kMillisecond);

struct Screen {
    Screen() {
        context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
        context.applicationSupport = (data.path() + "/support").toStdString();
        context.temporaryRoot = (data.path() + "/tmp").toStdString();
        context.fullDiskAccess = [] { return true; };
        scanner = std::make_unique<DiskScannerService>(context);
        scanner->setStorageReport(bigReport());
        scanner->setLastScanDurationSeconds(10.0);
        model = std::make_unique<ui::InventoryModel>(scanner.get(),
                                                     ui::InventoryModel::Options{.home = kHome, .now = {}});
        model->selectRecommended();
    }

    Preferences preferences;
    QTemporaryDir data;
    ScannerContext context;
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<ui::InventoryModel> model;
};

void ViewModelSearch(benchmark::State& state) {
    Screen screen;
    bool shorter = false;
    for (auto _ : state) {
        screen.model->setSearch(shorter ? QStringLiteral("pasta 1") : QStringLiteral("pasta 12"));
        shorter = !shorter;
    }
    state.counters["items"] = static_cast<double>(screen.model->items().size());
}
BENCHMARK(ViewModelSearch)->Unit(benchmark::kMillisecond);

// The widest change: from a narrow search back to every finding.
void ViewModelClearSearch(benchmark::State& state) {
    Screen screen;
    bool empty = false;
    for (auto _ : state) {
        screen.model->setSearch(empty ? QString() : QStringLiteral("pasta 12"));
        empty = !empty;
    }
    state.counters["items"] = static_cast<double>(screen.model->items().size());
}
BENCHMARK(ViewModelClearSearch)->Unit(benchmark::kMillisecond);

// One chosen finding in the middle of the list unticked and ticked again.
void ViewModelCheck(benchmark::State& state) {
    Screen screen;
    const QStringList chosen = screen.model->chosen();
    const QString middle = chosen[chosen.size() / 2];
    bool on = false;
    for (auto _ : state) {
        screen.model->setChecked(middle, on);
        on = !on;
    }
    state.counters["chosen"] = static_cast<double>(screen.model->chosen().size());
}
BENCHMARK(ViewModelCheck)->Unit(benchmark::kMillisecond);

void ViewModelTool(benchmark::State& state) {
    Screen screen;
    bool xcode = false;
    for (auto _ : state) {
        screen.model->setEnvironment(xcode ? QStringLiteral("Xcode") : QStringLiteral("Android"));
        xcode = !xcode;
    }
    state.counters["items"] = static_cast<double>(screen.model->items().size());
}
BENCHMARK(ViewModelTool)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
