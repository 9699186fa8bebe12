#pragma once

// What the scanner service reaches outside the process, in one place, so
// that tests run it without a desktop: the defaults store, the app's data
// folder, the clocks, the access probe and the analysis engine. A field left
// empty means the real system's.
//
// The system tools and the read worker are found by the layers below through
// their own tables (SystemTools::current(), ReadInventory::workerURL()); the
// service adds no second way to choose them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "devtools/device_removal.h"
#include "inspection/file_usage_snapshot.h"
#include "model/scan_depth.h"
#include "model/storage_report.h"
#include "platform/date.h"
#include "platform/scan_control.h"
#include "platform/trash.h"
#include "platform/user_defaults.h"
#include "readclient/read_inventory.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "services/workspace_opener.h"

class QNetworkAccessManager;

namespace tidvane::platform {
struct StartupFolders;
}

namespace tidvane {

// One storage analysis as the engine receives it. The engine blocks the
// calling thread until the report is assembled; it shares only the read
// client and the stop flag (both locked inside) with the caller, and calls
// `progress` from its own threads.
struct StorageAnalysisRun {
    ScanDepth depth = ScanDepth::quick;
    std::vector<std::string> additionalRoots{};
    std::shared_ptr<ReadInventory> inventory{};
    ScanControlRef control{};
    ProgressCallback progress{};
    // The service's wall clock (ScannerContext::now), which the analysis'
    // rules of a recent change read; empty: the hooks' own.
    std::function<platform::Date()> now{};
};

using StorageAnalysisEngine = std::function<StorageReport(const StorageAnalysisRun&)>;

// The analysis layer's engine, with the hooks `makeHooks` gives for each run
// (the real system's are AnalysisHooks::standard: the catalogs, the usage
// capture, the volume's free space).
StorageAnalysisEngine storageAnalysisEngine(std::function<AnalysisHooks()> makeHooks);

struct ScannerContext {
    std::shared_ptr<platform::UserDefaults> defaults{};  // UserDefaults::standard()
    // The user's home folder, as the safety rules, the analysis and the
    // removals see it: SafetyGuard::homeDirectory(), or nothing when the
    // system knows none (the work that needs it then fails as it would there).
    std::string home{};
    // The app's data folder, where the storage history is kept:
    // platform::applicationSupportDirectory(), or nothing without a home folder.
    std::string applicationSupport{};
    // The folder whose stale read-worker sessions the service sweeps at start:
    // platform::privateTemporaryRoot(), or nothing when it cannot be made safe.
    std::string temporaryRoot{};
    std::function<platform::Date()> now{};                            // the wall clock
    std::function<std::chrono::steady_clock::time_point()> uptime{};  // for durations
    std::function<bool()> fullDiskAccess{};                           // SafetyGuard::hasFullDiskAccess
    StorageAnalysisEngine analysisEngine{};                           // the analysis of the storage engine
    // What is in use right now, for a review preparation; called off the main thread.
    std::function<FileUsageSnapshot()> captureUsage{};  // FileUsageSnapshot::capture()
    std::shared_ptr<const platform::Trash> trash{};                   // the user's Trash
    // Runs the simulator tool for the direct removals; called off the main thread.
    DeviceRemoval::CommandRunner runTool{};  // DeviceRemoval::system
    std::shared_ptr<WorkspaceOpener> workspace{};  // WorkspaceOpener::desktop()
    // The folders whose direct .app bundles count as installed: "/Applications"
    // and the home folder's "Applications" (read when a scan starts).
    std::vector<std::string> applicationFolders{};
    // Where the startup items are read and switched: StartupFolders::standard().
    std::shared_ptr<const platform::StartupFolders> startupFolders{};
    // The HTTP client of the app update check, never deleted by the service;
    // nothing: one the service owns.
    QNetworkAccessManager* network = nullptr;
    // The App Store lookup service's base address, ending in "/"; empty: the store's own.
    std::string appStoreLookupBase{};
    // How a reviewed cleanup removes one checked file or folder (the
    // arguments of SafetyGuard::remove, which it is unless a test says
    // otherwise). Called off the main thread, by several items at once.
    using ItemRemoval = std::function<std::optional<std::string>(
        const std::string& path, RemovalMode mode, const std::optional<FileIdentity>& expectedIdentity,
        const std::optional<FileUsageSnapshot>& usage, const std::function<void()>& finalValidation,
        const SafetyGuard::RemovalContext& removalContext)>;
    ItemRemoval removeReviewedItem{};  // SafetyGuard::remove
    // How emptying the Trash deletes one listed item (SafetyGuard::removeFromTrash
    // unless a test says otherwise). Called off the main thread, for several items at once.
    // `tally` counts what went; one ledger is shared by the items of one emptying.
    using TrashedItemRemoval = std::function<void(const std::string& path, const std::optional<FileIdentity>& expected,
                                                  const platform::Trash& trash, platform::RemovalTally* tally)>;
    TrashedItemRemoval removeTrashedItem{};
    // Called on the pool thread before each piece of the service's blocking
    // work starts; empty: nothing. A test holds the work back with it, to read
    // what an operation shows while it runs however fast the machine is.
    std::function<void()> beforeBlockingWork{};

    // This context with every empty field set to the real system's.
    ScannerContext resolved() const;

    // home, or SafetyGuard::homeDirectory() (which throws
    // platform::PlatformError) when it is empty.
    std::string homeFolder() const;
    // What the safety rules read of the system: this context's home.
    SafetyGuard::Context safety() const;
};

}  // namespace tidvane
