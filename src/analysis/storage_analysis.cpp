// The five phases of one storage analysis and the assembly of its report.

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "analysis/docker_runtime_inspection.h"
#include "analysis/intelligent_storage_scanner.h"
#include "analysis/artifact_discovery.h"
#include "analysis/main_catalog.h"
#include "analysis/repository_discovery.h"
#include "platform/date.h"
#include "platform/file_url.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"
#include "safety/temporary_parent.h"

namespace tidvane {
namespace {

constexpr const char* kUsagePhase = "Verificando arquivos abertos e processos…";
constexpr const char* kCatalogPhase = "Localizando caches, projetos e emuladores…";
constexpr const char* kProjectsPhase = "Conferindo projetos com o Git…";
constexpr const char* kInspectionsPhase = "Conferindo Docker e emuladores…";
constexpr const char* kPausedIssue =
    "Análise pausada. Resultados já medidos foram preservados; continue para ampliar a cobertura.";

constexpr const char* kHomeInventoryPreserve =
    "Inventário ampliado. Arquivos pessoais, projetos e dados de aplicativos preservados.";
constexpr const char* kDeepRootPreserve = "Aplicativos e componentes instalados; apenas informação.";
constexpr const char* kChosenFolderPreserve = "Pasta escolhida para inventário; conteúdo preservado.";

// Seconds spent per phase, measured on the wall clock like the catalogs' own
// timings, so the two can be added up.
class Laps {
public:
    Laps() : last_(std::chrono::system_clock::now()) {}
    void lap(const std::string& key) {
        const auto now = std::chrono::system_clock::now();
        // Adds rather than assigns because a key may return: "medicao" is lapped twice, so 20 and
        // then 5 seconds read as 25.
        seconds_[key] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }
    const std::map<std::string, double>& seconds() const { return seconds_; }

private:
    std::chrono::system_clock::time_point last_;
    std::map<std::string, double> seconds_;
};

// Starts a hook in the background, or gives a null pointer when the hook is not set, which callers
// test before asking for a value. The hook and its arguments are copied into the task, so anything
// meant to be shared, such as the control, must come wrapped in std::cref and outlive the task.
template <typename T, typename Hook, typename... Args>
std::unique_ptr<Deferred<T>> startIf(const Hook& hook, Args... args) {
    if (!hook) return nullptr;
    return std::make_unique<Deferred<T>>([hook, args...] { return hook(args...); });
}

// Lower keys are measured first, which matters because the measuring time is limited. The order of
// the tests is part of the rule: a preserved Xcode row gets 1, while a preserved row of another
// category gets 10, not 2. A shared row gets 0 whatever else it is.
int measureKey(const CatalogRow& row) {
    if (row.shared) return 0;
    if (row.category == JunkCategory::xcode) return 1;
    if (row.preserve) return 10;
    if (!row.category) return 9;
    return 2;
}

// The project folders and the folders the user chose: their contents are
// known only after the discoveries, so the first measurement leaves them out.
std::vector<std::string> laterMeasuredRoots(const std::string& home, const std::vector<std::string>& additionalRoots) {
    std::vector<std::string> roots;
    for (const auto root : DevelopmentLocations::projectRoots) {
        // Standardized because overlapsAny compares paths, and scan standardizes the other side as
        // well.
        roots.push_back(platform::standardizePath(platform::appendPath(home, root)));
    }
    for (const auto& root : additionalRoots) roots.push_back(platform::standardizePath(root));
    return roots;
}

// Looks in both directions, since measuring a parent would also read the folder being put off.
// With /h/code as a root, /h/code/app and /h both overlap, and /h/music does not.
bool overlapsAny(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return StoragePaths::contains(root, path) || StoragePaths::contains(path, root);
    });
}

}  // namespace

AnalysisHooks AnalysisHooks::standard() { return standard(SafetyGuard::homeDirectory()); }

AnalysisHooks AnalysisHooks::standard(const std::string& home) {
    AnalysisHooks hooks;
    hooks.home = home;
    hooks.cloneRoot = ChromeClonePolicy::root();
    hooks.perUserTemporaryFolder = resolvedTemporaryParent();
    // Without a timing key the step runs directly, not through the scanner's timed call.
    hooks.catalogs = {{std::nullopt, scanFiles}};
    hooks.captureUsage = [](const ScanControl& control) { return FileUsageSnapshot::capture(&control); };
    hooks.simulatorDeviceList = &listSimulatorDevices;
    hooks.dockerInspection = [](const ScanControl& control) -> ReportUpdate {
        // The inspection runs while this capture is initialised, that is, inside the background
        // task. The function returned only copies the finished result into the report, so the
        // report is touched solely by the thread that calls it.
        return [scan = inspectDocker(control)](StorageReport& report) {
            report.dockerRows = scan.rows;
            report.dockerInventory = scan.inventory;
            report.dockerNote = scan.note;
            report.issues.insert(report.issues.end(), scan.issues.begin(), scan.issues.end());
        };
    };
    hooks.runtimeInspection = [](const ScanControl& control) -> ReportUpdate {
        return [scan = inspectSimulatorRuntimes(control)](StorageReport& report) {
            report.simulatorRuntimes = scan.rows;
            report.simulatorNote = scan.note;
            report.issues.insert(report.issues.end(), scan.issues.begin(), scan.issues.end());
        };
    };
    hooks.freeSpace = &IntelligentStorageScanner::freeSpace;
    hooks.artifactDiscovery = [](const std::string& home, const std::vector<std::string>& extraRoots,
                                 const ScanControl& control) -> DiscoveryApplication {
        // Held by a shared pointer so that copies of the returned function use one result instead
        // of duplicating it. The discovery is finished by then; apply runs later, when scan calls
        // the function.
        auto found = std::make_shared<const ArtifactDiscovery>(discoverArtifacts(home, extraRoots, control));
        return [found](IntelligentStorageScanner& scanner) { apply(scanner, *found); };
    };
    hooks.repositoryDiscovery = [](const RepositoryDiscoveryInput& input) -> DiscoveryApplication {
        auto found = std::make_shared<const RepositoryDiscovery>(discoverRepositories(input));
        return [found](IntelligentStorageScanner& scanner) { apply(scanner, *found); };
    };
    return hooks;
}

// A deep analysis allows 90 seconds per root and 600 in total, others 35 and 180. Scan hands the
// same limits to each measuring run, so the total bounds one run, not the whole analysis.
IntelligentStorageScanner::MeasureBudget IntelligentStorageScanner::budget(ScanDepth depth) {
    return depth == ScanDepth::deep ? MeasureBudget{90, 600} : MeasureBudget{35, 180};
}

std::optional<std::int64_t> IntelligentStorageScanner::readFreeSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // Blocks available to ordinary users times the fragment size, so space reserved for root is
    // not counted: 1,000,000 blocks of 4096 bytes give 4,096,000,000. Both factors are widened
    // before multiplying.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// A failed read becomes 0 here; a caller that must tell failure from a full disk needs
// readFreeSpace.
std::int64_t IntelligentStorageScanner::freeSpace(const std::string& path) { return readFreeSpace(path).value_or(0); }

std::vector<std::string> IntelligentStorageScanner::measureOrder(const std::vector<Planned>& planned) {
    std::vector<std::pair<int, const Planned*>> keyed;
    keyed.reserve(planned.size());
    // The keyed list points into planned, which must not change until the paths are collected.
    for (const auto& entry : planned) keyed.emplace_back(measureKey(entry.row), &entry);
    // Stable, so rows with equal keys keep their planning order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> urls;
    urls.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) {
        // A row with parts is measured through them alone, so a row whose own path counts must
        // list it as a part, as the hub revisions do with their snapshot.
        if (entry->row.measuredParts.empty()) urls.push_back(entry->url);
        urls.insert(urls.end(), entry->row.measuredParts.begin(), entry->row.measuredParts.end());
    }
    return urls;
}

// Has no early return: a stopped analysis still passes through all phases, and the report keeps
// what was measured and gains the paused issue.
StorageReport IntelligentStorageScanner::scan(ScanDepth depth, const std::vector<std::string>& additionalRoots,
                                              const std::shared_ptr<ReadInventory>& givenInventory,
                                              const ScanControl& control, const ProgressCallback& progress,
                                              const AnalysisHooks& hooks) {
    // A given inventory carries earlier measurements and assessments into this run; without one
    // the analysis starts afresh.
    const auto session = givenInventory ? givenInventory : ReadInventory::create();
    const auto knownEntries = [&] {
        return static_cast<std::int64_t>(session->state().entries.size()) + session->summaryEntries();
    };
    const auto announce = [&](const char* phase, std::int64_t entries) {
        if (progress) progress(ScanProgress{"", entries, 0, 0, std::string(phase)});
    };
    const MeasureBudget measureBudget = budget(depth);
    const auto measureAll = [&](const std::vector<std::string>& targets) {
        session->summarize(targets, measureBudget.secondsPerRoot, measureBudget.totalSeconds, measureEntryLimit,
                           control, progress);
    };

    // Phase 1: the slow inspections start first so they overlap everything
    // else; the usage snapshot is needed before anything can be judged.
    announce(kUsagePhase, 0);
    Laps laps;
    const std::string& home = hooks.home;
    const auto docker = startIf<ReportUpdate>(hooks.dockerInspection, std::cref(control));
    const auto runtimes = startIf<ReportUpdate>(hooks.runtimeInspection, std::cref(control));
    // Shared, unlike the other tasks, because the scanner receives it too and reads the device
    // list from it.
    const std::shared_ptr<Deferred<InspectionCommandResult>> devices =
        startIf<InspectionCommandResult>(hooks.simulatorDeviceList, std::cref(control));
    const auto artifacts = startIf<DiscoveryApplication>(hooks.artifactDiscovery, home, additionalRoots, std::cref(control));

    IntelligentStorageScanner scanner(home, hooks.captureUsage ? hooks.captureUsage(control) : FileUsageSnapshot{},
                                      control, session);
    if (hooks.now) scanner.now = hooks.now;
    scanner.cloneRoot = hooks.cloneRoot;
    scanner.perUserTemporaryFolder = hooks.perUserTemporaryFolder;
    // Replaces the whole list, so it must come before any step that adds issues.
    scanner.report.issues = scanner.usage.issues;
    scanner.report.freeBytes = hooks.freeSpace ? hooks.freeSpace(home) : 0;
    laps.lap("uso");

    // A continued analysis keeps the discovery's own session, so its walk resumes.
    if (!session->repositoryDiscovery) session->repositoryDiscovery = ReadInventory::create();
    // Starts later than the artifact discovery because its input includes the usage snapshot,
    // which has only now been taken.
    const auto repositories = startIf<DiscoveryApplication>(
        hooks.repositoryDiscovery, RepositoryDiscoveryInput{home, additionalRoots, session->repositoryDiscovery,
                                                            session->worktreeAssessments, scanner.usage, &control});
    scanner.simulatorDevices = devices;
    // Must be set before the first catalog step, so that append records locations in planned
    // instead of judging them unmeasured.
    scanner.planning = true;

    // Phase 2: the catalogs name their locations; the gate only plans them.
    announce(kCatalogPhase, 0);
    for (const auto& step : hooks.catalogs) {
        if (!step.run) continue;
        if (step.timingKey) {
            scanner.timed(*step.timingKey, step.run);
        } else {
            step.run(scanner);
        }
    }
    if (depth == ScanDepth::deep) {
        for (const auto& child : scanner.children(home)) {
            scanner.append(child, {.title = platform::lastPathComponent(child), .preserve = kHomeInventoryPreserve});
        }
        for (const auto root : MainCatalog::deepInventoryRoots) {
            scanner.append(std::string(root), {.title = std::string(root), .preserve = kDeepRootPreserve});
        }
    }
    for (const auto& root : additionalRoots) {
        scanner.append(root, {.title = platform::lastPathComponent(root), .preserve = kChosenFolderPreserve});
    }
    laps.lap("catalogo");

    // Phase 3: everything but the project folders and the chosen folders.
    const auto later = laterMeasuredRoots(home, additionalRoots);
    std::vector<std::string> firstTargets;
    for (auto& url : measureOrder(scanner.planned)) {
        // The standardized form serves only the comparison; the path is measured as the row gave
        // it.
        if (!overlapsAny(platform::standardizePath(url), later)) firstTargets.push_back(std::move(url));
    }
    measureAll(firstTargets);
    laps.lap("medicao");

    // Phase 4: the discoveries add their rows, then one more run measures
    // whatever is still unknown; the session skips what it measured completely.
    announce(kProjectsPhase, knownEntries());
    // Waits for each discovery in turn. The fixed order, artifacts and then repositories, keeps
    // the plan the same whichever finishes first. A null pointer means the hook was not set, and
    // an empty function has nothing to apply.
    for (const auto* discovery : {artifacts.get(), repositories.get()}) {
        if (discovery && discovery->value()) discovery->value()(scanner);
    }
    laps.lap("projetos");
    measureAll(measureOrder(scanner.planned));
    // Every folder of the home a deep analysis reads is read by now, the
    // project folders included: what the walks noted in it is complete.
    scanner.homeLinks = session->notedLinksThroughout(home);
    // Marks where the rows added by the later steps begin. If 40 were planned and the steps bring
    // the count to 43, only entries 40 to 42 are measured in the extra run.
    const std::size_t measured = scanner.planned.size();
    for (const auto& step : scanner.afterMeasurement) step(scanner);
    if (scanner.planned.size() > measured) {
        measureAll(measureOrder(std::vector<Planned>(
            scanner.planned.begin() + static_cast<std::ptrdiff_t>(measured), scanner.planned.end())));
    }
    laps.lap("medicao");

    // Phase 5: every planned location through the gate again, in planning
    // order, now judged from the session's measurements alone.
    scanner.planning = false;
    // The same locations are appended again below, so the paths noted while planning must be
    // forgotten first.
    scanner.seen.clear();
    const auto plan = std::move(scanner.planned);
    // A moved-from container has no guaranteed content, so it is emptied explicitly before append
    // runs again.
    scanner.planned.clear();
    for (const auto& entry : plan) scanner.append(entry.url, entry.row);
    announce(kInspectionsPhase, knownEntries());
    laps.lap("classificacao");

    // Waits for the inspection even when the analysis was stopped. The pointer refers to a value
    // owned by the task, which lives until scan returns.
    const ReportUpdate* dockerUpdate = docker ? &docker->value() : nullptr;
    const ReportUpdate* runtimeUpdate = runtimes ? &runtimes->value() : nullptr;
    // A stopped analysis may have cut the inspections short: their answers
    // would read as "nothing there", so the notes say they were not asked.
    if (!control.stopped()) {
        if (dockerUpdate && *dockerUpdate) (*dockerUpdate)(scanner.report);
        if (runtimeUpdate && *runtimeUpdate) (*runtimeUpdate)(scanner.report);
    }
    // Covers only the time spent waiting here, as the inspections overlap the earlier phases: one
    // that needs 12 seconds and began 10 seconds ago adds about 2.
    laps.lap("docker+runtimes");

    StorageReport report = std::move(scanner.report);
    report.phaseSeconds = laps.seconds();
    // Adds the scanner's own step timings, summing where a key exists in both.
    for (const auto& [key, seconds] : scanner.phaseSeconds) report.phaseSeconds[key] += seconds;
    if (control.stopped()) report.issues.push_back(kPausedIssue);
    // Largest first; findings of equal size keep the order they were planned in.
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const auto& a, const auto& b) {
        return a.measurement.allocatedBytes > b.measurement.allocatedBytes;
    });
    // Sorting brings equal texts together, which std::unique needs. An issue pushed once per
    // unassessed worktree therefore shows once, and the list ends up in text order, not in order
    // of discovery.
    std::sort(report.issues.begin(), report.issues.end());
    report.issues.erase(std::unique(report.issues.begin(), report.issues.end()), report.issues.end());
    // The session's creation time, so a continued analysis keeps the date on which its inventory
    // began.
    report.scannedAt = session->createdAt();
    return report;
}

}  // namespace tidvane
