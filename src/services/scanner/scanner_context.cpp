/*
 * Completes a scanner's set of dependencies: what the caller supplied is kept, and what was left
 * empty gets the desktop default. A folder whose lookup throws a PlatformError stays empty instead
 * of failing the whole step. The two accessors at the end each handle an empty home in their own
 * way.
 */
#include "services/scanner/scanner_context.h"

#include "platform/paths.h"
#include "platform/desktop/startup_folders.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"

namespace tidvane {

// Works on a copy, so the context it is called on keeps its gaps. Home must be settled before the
// analysis engine is built, since the engine's hooks take it from here.
ScannerContext ScannerContext::resolved() const {
    ScannerContext context = *this;
    if (!context.defaults) context.defaults = platform::UserDefaults::standard();
    if (context.home.empty()) {
        try {
            context.home = SafetyGuard::homeDirectory();
        } catch (const platform::PlatformError&) {
            // No home folder: what needs one asks again and fails then.
        }
    }
    if (context.applicationSupport.empty()) {
        try {
            context.applicationSupport = platform::applicationSupportDirectory();
        } catch (const platform::PlatformError&) {
            // No home folder: the storage history cannot be kept, and says so.
        }
    }
    if (context.temporaryRoot.empty()) {
        try {
            context.temporaryRoot = platform::privateTemporaryRoot();
        } catch (const platform::PlatformError&) {
            // Without a private root there is nothing of ours to tidy.
        }
    }
    if (!context.now) context.now = platform::now;
    // A steady clock does not jump when the wall clock is set, so differences between two readings
    // stay valid.
    if (!context.uptime) context.uptime = [] { return std::chrono::steady_clock::now(); };
    if (!context.fullDiskAccess) context.fullDiskAccess = SafetyGuard::hasFullDiskAccess;
    if (!context.captureUsage) context.captureUsage = [] { return FileUsageSnapshot::capture(); };
    if (!context.analysisEngine) {
        // The lambda holds its own copy of home: it may outlive this local context, and later
        // changes to the field do not reach it.
        context.analysisEngine = storageAnalysisEngine([home = context.home] {
            return home.empty() ? AnalysisHooks::standard() : AnalysisHooks::standard(home);
        });
    }
    if (!context.startupFolders) {
        context.startupFolders = std::make_shared<const platform::StartupFolders>(platform::StartupFolders::standard());
    }
    if (!context.trash) context.trash = std::make_shared<const platform::Trash>();
    if (!context.runTool) context.runTool = DeviceRemoval::system;
    if (!context.workspace) context.workspace = WorkspaceOpener::desktop();
    if (!context.removeReviewedItem) context.removeReviewedItem = &SafetyGuard::remove;
    if (!context.removeTrashedItem) context.removeTrashedItem = &SafetyGuard::removeFromTrash;
    return context;
}

// With an empty home the lookup runs again on each call, and its exception reaches the caller.
std::string ScannerContext::homeFolder() const { return home.empty() ? SafetyGuard::homeDirectory() : home; }

// An empty home is passed on as nullopt, not as an empty path.
SafetyGuard::Context ScannerContext::safety() const {
    return {.home = home.empty() ? std::nullopt : std::optional(home)};
}

}  // namespace tidvane
