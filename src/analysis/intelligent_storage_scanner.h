#pragma once

// The storage analysis: one pass over the user's disk that turns every
// location the catalogs name into a classified finding of a StorageReport.
//
// Catalogs never measure nor judge anything: each location is one call of the
// classification gate, append(), with the row that describes it. While the
// catalogs and discoveries run the gate only plans; the analysis then measures
// every planned location in two batched read-worker runs (and one more for
// the rows planned from what those runs noted) and passes the plan through
// the gate again, which now classifies from those measurements alone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/deferred.h"
#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "model/development_resource.h"
#include "model/scan_depth.h"
#include "model/storage_finding.h"
#include "model/storage_report.h"
#include "platform/date.h"
#include "platform/desktop/app_roots.h"
#include "platform/file_url.h"
#include "platform/scan_control.h"
#include "readclient/read_inventory.h"
#include "readclient/size_meter.h"
#include "safety/storage_paths.h"

namespace tidvane {

// How a catalog describes one location to the gate. Unless a row says
// otherwise it asks for no review, preserves nothing, shares no blocks, has no
// note, no idle days, no consequence and is removed as a file.
struct CatalogRow {
    std::string title{};
    std::optional<JunkCategory> category{};  // none for information rows
    bool review = false;                     // offered for manual review only, never as a plain candidate
    std::optional<std::string> preserve{};   // shown for information only, with this text as its reason
    bool shared = false;                     // may share copy-on-write blocks with other files
    std::optional<std::string> note{};       // replaces the standard candidate or review reason
    std::optional<std::int64_t> idleDays{};
    // False for what its tool cannot rebuild from what the user keeps: never preselected.
    bool rebuildable = true;
    RemovalMethod removal = RemovalMethod::file();
    std::optional<std::string> consequence{};  // kept only for a location its tool removes
    // Measured as the sum of these folders rather than as the whole location
    // (what its tool takes out of a folder shared with what stays).
    std::vector<std::string> measuredParts{};
    // Of measuredParts, the files other rows take as well (a blob two model
    // revisions link), each with how many rows take it: like a file with as
    // many hard links, it is freed only with the last of them, and counts
    // once when they go together.
    std::map<std::string, std::uint32_t> sharedParts{};
    // The removal's gate let it through when this analysis found it (a
    // project's folder, for which the gate asks git): not asked a second time.
    bool removalGateAsked = false;
    // What removing a file row means where its category's words would say
    // something else, told with the size measured where the words need it (a
    // model downloaded again when next used). Asked only of a complete
    // measurement.
    std::function<std::string(const StorageMeasurement&)> sizedConsequence{};
};

class IntelligentStorageScanner;

// A background discovery hands back what it found as one step to run on the
// scanner in phase 4 (while the gate still plans), so its rows join the second
// measurement and its resources and issues go into the report.
using DiscoveryApplication = std::function<void(IntelligentStorageScanner&)>;

// What the repository discovery is given: copies, except the stop flag, and
// the discovery's own read session, which serializes its reads itself.
struct RepositoryDiscoveryInput {
    std::string home;
    std::vector<std::string> extraRoots;
    std::shared_ptr<ReadInventory> discovery;
    std::map<std::string, DevelopmentResource> known;  // finished worktree assessments, by path
    FileUsageSnapshot usage;
    const ScanControl* control = nullptr;
};

// A late inspection (Docker, simulator runtimes) answers with a change of the
// report, which the analysis applies in phase 5 only when it was not stopped.
using ReportUpdate = std::function<void(StorageReport&)>;

// One step of the catalog phase, run in order on the planning scanner; with a
// timing key its time is added to the scanner's phaseSeconds under that key.
struct CatalogStep {
    std::optional<std::string> timingKey;
    std::function<void(IntelligentStorageScanner&)> run;
};

// Everything an analysis runs besides its own phases. A member left empty is
// skipped: no catalog, no discovery, no inspection. standard() is what the app
// runs; tests assemble small ones of their own.
struct AnalysisHooks {
    std::string home;  // base of the home-relative catalog paths
    std::optional<std::string> cloneRoot;
    // The per-user folder that holds the temporary ("T") and cache ("C")
    // folders some developer tools write to; none when the system has none.
    std::optional<std::string> perUserTemporaryFolder;
    std::vector<CatalogStep> catalogs;

    // Started first, applied first in phase 4.
    std::function<DiscoveryApplication(const std::string& home, const std::vector<std::string>& extraRoots,
                                       const ScanControl& control)>
        artifactDiscovery;
    // Started once the usage snapshot is taken, applied after the artifacts.
    std::function<DiscoveryApplication(const RepositoryDiscoveryInput&)> repositoryDiscovery;

    std::function<ReportUpdate(const ScanControl&)> dockerInspection;
    std::function<ReportUpdate(const ScanControl&)> runtimeInspection;
    // Its raw answer is read by the catalog that needs it, through the
    // scanner's simulatorDevices.
    std::function<InspectionCommandResult(const ScanControl&)> simulatorDeviceList;

    std::function<FileUsageSnapshot(const ScanControl&)> captureUsage;
    std::function<std::int64_t(const std::string&)> freeSpace;
    // The scanner's clock (its `now`): the real one unless a test reads a
    // home it just made as it would read it later.
    std::function<platform::Date()> now = platform::now;

    // The real system with `home` as the user's home: the Chrome clone folder,
    // the per-user temporary folder, the main catalog, the usage capture, the
    // Docker and simulator-runtime inspections, the simulator device list and
    // the free space of the volume.
    static AnalysisHooks standard(const std::string& home);
    // standard() of the user's home. Throws platform::PlatformError when the
    // system knows no home folder.
    static AnalysisHooks standard();
};

class IntelligentStorageScanner {
public:
    // A location waiting for measurement, with the row it was offered with.
    struct Planned {
        std::string url;
        CatalogRow row;
    };

    // Seconds of the measurement runs of one analysis.
    struct MeasureBudget {
        double secondsPerRoot;
        double totalSeconds;
    };
    static constexpr std::int64_t measureEntryLimit = 4'000'000;
    static MeasureBudget budget(ScanDepth depth);

    // One analysis pass; blocks the calling thread until the report is ready
    // (its own limits bound it: the measurement budgets and the inspections'
    // time limits). `inventory` is a fresh session or the one of an
    // interrupted analysis to continue. `progress` is called on this thread
    // and on the read client's. Never fails: every problem ends in the report.
    static StorageReport scan(ScanDepth depth, const std::vector<std::string>& additionalRoots,
                              const std::shared_ptr<ReadInventory>& inventory, const ScanControl& control,
                              const ProgressCallback& progress, const AnalysisHooks& hooks = AnalysisHooks::standard());

    // Free bytes for the user on the volume that holds `path`; nothing when
    // the volume cannot be read. A full volume reads 0, which is not unknown.
    static std::optional<std::int64_t> readFreeSpace(const std::string& path);
    // The same with 0 for unknown, for records that keep a plain number.
    static std::int64_t freeSpace(const std::string& path);

    // The order in which planned locations are handed to the measurement:
    // shared clones, then Xcode, other categories, uncategorized rows and
    // information rows last; equal keys keep their planning order.
    static std::vector<std::string> measureOrder(const std::vector<Planned>& planned);

    // A scanner outside an analysis (the review preparation, tests): it
    // classifies at once, measuring through `inventory` when given, else with
    // a size meter of its own.
    IntelligentStorageScanner(std::string home, FileUsageSnapshot usage, const ScanControl& control,
                              std::shared_ptr<ReadInventory> inventory = nullptr);

    // The gate: the one way a location enters the report.
    void append(const std::string& url, const CatalogRow& row);
    // Whether something exists at `url` (not following a link). A missing one
    // is recorded absent; one that cannot be examined, unknown with an issue.
    bool probe(const std::string& url);
    // Upserts the location check of `url` (the path as given) in constant time.
    void recordLocation(const std::string& url, LocationState state);
    // The direct children of a folder, recording the folder's check; none when
    // the analysis is stopped or the folder is missing.
    std::vector<std::string> children(const std::string& folder);
    // Lists the folders that exist among `folders` together (one read worker
    // run for them all), for the children() calls a catalog is
    // about to make: each such call then takes its listing from here, once,
    // and records it as usual. Records nothing itself.
    void prefetchChildren(const std::vector<std::string>& folders);
    // `relative` below the home the catalogs' paths start from.
    std::string inHome(std::string_view relative) const { return platform::appendPath(home, relative); }
    // Runs `body` and adds its seconds to phaseSeconds[key].
    template <typename Body>
    void timed(const std::string& key, Body&& body) {
        const auto start = std::chrono::system_clock::now();
        body(*this);
        phaseSeconds[key] += std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    }

    std::string home;
    std::optional<std::string> cloneRoot;
    std::optional<std::string> perUserTemporaryFolder;
    FileUsageSnapshot usage;
    StorageReport report;
    std::unordered_set<std::string> seen;  // standardized paths handed to the gate in this pass
    std::shared_ptr<ReadInventory> inventory;
    bool planning = false;
    std::vector<Planned> planned;  // in the order the gate accepted them
    const ScanControl* control;
    std::map<std::string, double> phaseSeconds;
    std::shared_ptr<Deferred<InspectionCommandResult>> simulatorDevices;
    // The links into a store's blobs/ or snapshots/ that the measurements
    // noted across the home, once they read every folder of it; nothing
    // otherwise (a quick analysis, a budget reached, a folder unreadable).
    // Set by the analysis before the afterMeasurement steps.
    std::optional<std::vector<std::string>> homeLinks;
    // Catalog steps that need what the measurements saw (homeLinks): run in
    // phase 4 once the project folders are measured too, their rows measured
    // in a run of their own; at once outside an analysis
    // (runAfterMeasurement).
    std::vector<std::function<void(IntelligentStorageScanner&)>> afterMeasurement;
    void runAfterMeasurement(std::function<void(IntelligentStorageScanner&)> step) {
        if (planning) {
            afterMeasurement.push_back(std::move(step));
        } else {
            step(*this);
        }
    }
    // The clock of the stores' rules (a download changed within the hour),
    // for the catalogs and the gate alike.
    std::function<platform::Date()> now = platform::now;

private:
    StorageMeasurement measure(const std::string& url);
    StorageMeasurement measureParts(const std::vector<std::string>& parts,
                                    const std::map<std::string, std::uint32_t>& shared);
    bool hasLinkComponent(const std::string& standardizedPath);
    bool folderHasLinkComponent(const std::string& folder, const std::string& homeFolder);
    // The home folder standardized, and the same with its links resolved.
    const std::pair<std::string, std::string>& homeForms();
    // A standardized path with no link below the home, as the system names it.
    std::string canonicalOf(const std::string& standardizedPath);
    // Where the home's apps keep their data, read on first use.
    const platform::LinuxAppRoots& linuxRoots();

    // Listings made ahead by prefetchChildren, by folder path as given.
    std::unordered_map<std::string, StorageDirectoryListing> prefetched_;
    // Position of each path's check in report.locationChecks.
    std::unordered_map<std::string, std::size_t> checkIndex_;
    // Folders already walked by hasLinkComponent: true when one of their
    // components is a symbolic link.
    std::unordered_map<std::string, bool> linkedFolders_;
    std::optional<std::pair<std::string, std::string>> homeForms_;
    std::optional<platform::LinuxAppRoots> linuxRoots_;
    StoragePaths::RepositoryAncestors repositories_;
};

}  // namespace tidvane
