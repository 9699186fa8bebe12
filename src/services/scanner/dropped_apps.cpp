// One application at a time, outside the full scan of installed apps: a
// bundle, an AppImage or a desktop entry dropped on the uninstaller, and the
// bundles, AppImages and desktop entries lying in the Trash whose app left
// files behind. Both look for the app's remains with the
// same search; nothing here removes anything.

// Before any Qt header: Qt's `slots` keyword would rewrite it.
#include "inspection/parallel.h"

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>

#include "platform/app_bundle.h"
#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/unicode.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/linux_app_scan.h"

namespace tidvane {

namespace {

constexpr std::int64_t measureEntryLimit = 4'000'000;
constexpr double measureSeconds = 45;

// Where an app leaves its files, in the order its remains are listed.
constexpr std::array<DiskScannerService::LibraryLocation, 6> droppedAppLibraryLocations{{
    {"Library/Application Support", "Application Support", LeftoverKind::data},
    {"Library/Caches", "Caches", LeftoverKind::caches},
    {"Library/Preferences", "Preferences", LeftoverKind::preferences},
    {"Library/Containers", "Containers", LeftoverKind::data},
    {"Library/Saved Application State", "Saved State", LeftoverKind::savedState},
    {"Library/HTTPStorages", "HTTPStorages", LeftoverKind::cookies},
}};

struct BundleFacts {
    std::string identifier;  // empty when the bundle names none
    std::string name;
    std::string version;
};

BundleFacts readDroppedBundle(const std::string& bundle) {
    const platform::AppBundleProperties properties = platform::readAppBundleProperties(bundle);
    std::string name = properties.displayName ? *properties.displayName
                       : properties.name      ? *properties.name
                                              : platform::bundleFileStem(bundle);
    return {properties.identifier.value_or(""), std::move(name), properties.shortVersion.value_or("1.0")};
}

bool isHidden(std::string_view name) { return name.starts_with('.'); }

bool isAppBundlePath(const std::string& path) { return platform::toLower(platform::pathExtension(path)) == "app"; }

// An AppImage or a desktop entry in the Trash whose app left something.
std::optional<TrashedAppAlert> trashedLinuxAppAlert(const std::string& trashed, const std::string& original,
                                                    const platform::LinuxAppRoots& roots) {
    if (!linux_app_scan::mayBeTrashedApp(trashed)) return std::nullopt;
    const auto app = linux_app_scan::trashedApp(trashed, original, roots);
    if (!app) return std::nullopt;
    std::vector<AppRelatedFile> files;
    const auto measurements = Parallel::map(app->remains, [](const std::string& path) {
        return StorageMeter::measure(path, measureEntryLimit, measureSeconds);
    });
    for (std::size_t index = 0; index < app->remains.size(); ++index) {
        const StorageMeasurement& size = measurements[index];
        if (size.complete && size.allocatedBytes < 1) continue;
        files.push_back({.id = platform::Uuid(),
                         .url = app->remains[index],
                         .locationType = std::string(linux_app_scan::trashedRemainLocation),
                         .kind = LeftoverKind::data,
                         .caution = std::nullopt,
                         .sizeBytes = size.allocatedBytes,
                         .sizeIsComplete = size.complete,
                         .sizeIssues = size.issues,
                         .isSelected = true});
    }
    if (files.empty()) return std::nullopt;
    std::stable_sort(files.begin(), files.end(),
                     [](const AppRelatedFile& a, const AppRelatedFile& b) { return a.sizeBytes > b.sizeBytes; });
    return TrashedAppAlert{.id = platform::Uuid(),
                           .trashedAppURL = trashed,
                           .appName = app->name,
                           .bundleIdentifier = app->identifier,
                           .leftoverFiles = std::move(files)};
}

// The lower-cased identifiers of the bundles directly inside `folders`.
std::set<std::string> bundleIdentifiersIn(const std::vector<std::string>& folders) {
    std::set<std::string> identifiers;
    for (const auto& folder : folders) {
        const auto names = platform::directoryNames(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            if (isHidden(name) || !isAppBundlePath(name)) continue;
            const auto identifier = platform::readAppBundleProperties(platform::appendPath(folder, name)).identifier;
            if (identifier && !identifier->empty()) identifiers.insert(platform::toLower(*identifier));
        }
    }
    return identifiers;
}

// An AppImage, a desktop entry or a Flatpak deployment dropped on the
// uninstaller: the app it stands for, read as the apps scan reads it. An app
// without a bundle path when the file stands for none.
InstalledApp droppedLinuxApp(const std::string& url, const std::string& home) {
    const auto roots = platform::LinuxAppRoots::forHome(home);
    const auto app = linux_app_scan::droppedApp(url, platform::readLinuxApplications(roots));
    if (!app) return {};
    auto rows = linux_app_scan::installedApps(*app, roots, [](const std::string& path) {
        return StorageMeter::measure(path, measureEntryLimit, measureSeconds);
    });
    if (rows.empty()) return {};
    return std::move(rows.front());
}

}  // namespace

std::vector<AppRelatedFile> DiskScannerService::findRelatedLibraryFilesForApp(const std::string& bundleID,
                                                                              const std::string& appName,
                                                                              const std::string& home,
                                                                              const std::set<std::string>& installedIdentifiers) {
    const std::string identifier = platform::toLower(bundleID);
    const std::string name = platform::toLower(appName);

    struct Match {
        std::string path;
        const LibraryLocation* location;
    };
    std::vector<Match> matches;
    for (const auto& location : droppedAppLibraryLocations) {
        const std::string folder = platform::appendPath(home, location.folder);
        const auto entries = platform::directoryNames(folder);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            const std::string entryLower = platform::toLower(entry);
            if (!isHidden(entry) && claimsLibraryEntry(entryLower, identifier, name) &&
                !ownedByLongerIdentifier(entryLower, identifier, installedIdentifiers)) {
                matches.push_back({platform::appendPath(folder, entry), &location});
            }
        }
    }

    const auto measurements = Parallel::map(matches, [](const Match& match) {
        return StorageMeter::measure(match.path, measureEntryLimit, measureSeconds);
    });
    std::vector<AppRelatedFile> files;
    for (std::size_t index = 0; index < matches.size(); ++index) {
        const StorageMeasurement& size = measurements[index];
        // Only what was read whole and found empty is left out; a partial
        // read is listed, whatever it counted.
        if (size.complete && size.allocatedBytes < 1) continue;
        files.push_back({
            .id = platform::Uuid(),
            .url = matches[index].path,
            .locationType = std::string(matches[index].location->locationType),
            .kind = matches[index].location->kind,
            .caution = std::nullopt,
            .sizeBytes = size.allocatedBytes,
            .sizeIsComplete = size.complete,
            .sizeIssues = size.issues,
            .isSelected = true,
        });
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const AppRelatedFile& a, const AppRelatedFile& b) { return a.sizeBytes > b.sizeBytes; });
    return files;
}

QFuture<InstalledApp> DiskScannerService::startDroppedAppInspection(std::string url) {
    // The service waits for its pool when destroyed, so `this` outlives the job.
    return runInBackground([this, url = std::move(url), folders = context_.applicationFolders] {
        const std::string home = context_.homeFolder();
        if (!isAppBundlePath(url)) return droppedLinuxApp(url, home);
        const BundleFacts bundle = readDroppedBundle(url);
        const StorageMeasurement size = StorageMeter::measure(url, measureEntryLimit, measureSeconds);
        return InstalledApp{
            .id = platform::Uuid(),
            .bundleURL = url,
            .name = bundle.name,
            .bundleIdentifier = bundle.identifier.empty() ? "app.dropped." + bundle.name : bundle.identifier,
            .version = bundle.version,
            .appSizeBytes = size.allocatedBytes,
            .sizeIsComplete = size.complete,
            .sizeIssues = size.issues,
            .relatedFiles = findRelatedLibraryFilesForApp(bundle.identifier, bundle.name, home,
                                                          bundleIdentifiersIn(applicationFolders(folders, home))),
            .isSelected = false,
        };
    });
}

std::optional<platform::Uuid> DiskScannerService::listedAppAt(const std::string& standardizedBundle) const {
    for (const auto& app : installedApps_) {
        if (platform::standardizePath(app.bundleURL) == standardizedBundle) return app.id;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<platform::Uuid>> DiskScannerService::inspectDroppedApp(std::string url) {
    // One bundle is one row whichever way its path is written ("X.app/" too).
    const std::string standardized = platform::standardizePath(url);
    if (auto listed = listedAppAt(standardized)) co_return listed;
    const QPointer<DiskScannerService> self(this);
    QFuture<InstalledApp> running = startDroppedAppInspection(standardized);
    InstalledApp app = co_await running;
    if (!self) co_return std::nullopt;
    if (app.bundleURL.empty()) {
        setLastStatusMessage(
            "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador.");
        co_return std::nullopt;
    }
    // A second drop of the same app may have finished while this one read,
    // and a dropped desktop entry stands for the row of the app it starts.
    if (auto listed = listedAppAt(platform::standardizePath(app.bundleURL))) co_return listed;

    const platform::Uuid id = app.id;
    const std::string message = app.name + " carregado via Drag & Drop (" + std::to_string(app.relatedFiles.size()) +
                                (isAppBundlePath(standardized) ? " restos na Library)." : " arquivos relacionados).");
    auto apps = installedApps_;
    apps.insert(apps.begin(), std::move(app));
    setInstalledApps(std::move(apps));
    setLastStatusMessage(message);
    co_return id;
}

QFuture<std::vector<TrashedAppAlert>> DiskScannerService::startTrashedAppCheck(std::vector<TrashItem> items) {
    // What our own cleanup moved to the Trash was no app deleted in the file manager.
    std::set<std::string> ownTrashed;
    for (const auto& receipt : lastTrashReceipts_)
        ownTrashed.insert(platform::standardizePath(receipt.trashURL));
    std::erase_if(items, [&](const TrashItem& item) {
        return ownTrashed.contains(platform::standardizePath(item.url));
    });
    return runInBackground([this, items = std::move(items), folders = context_.applicationFolders] {
        const std::string home = context_.homeFolder();
        // A trashed app whose identifier an installed bundle carries is still
        // installed: the application folders as they are now decide, not the
        // last app scan, which knew the bundle before it was dragged away.
        const std::set<std::string> installed = bundleIdentifiersIn(applicationFolders(folders, home));
        std::vector<TrashedAppAlert> alerts;
        const auto roots = platform::LinuxAppRoots::forHome(home);
        std::map<std::string, std::string> originals;
        for (const auto& trashed : context_.trash->list()) originals.emplace(trashed.trashedPath, trashed.originalPath);
        for (const auto& item : items) {
            if (!isAppBundlePath(item.url)) {
                if (auto alert = trashedLinuxAppAlert(item.url, originals[item.url], roots)) alerts.push_back(std::move(*alert));
                continue;
            }
            const BundleFacts bundle = readDroppedBundle(item.url);
            // The remains of an app that is still installed are its files, not leftovers.
            if (!bundle.identifier.empty() && installed.contains(platform::toLower(bundle.identifier))) continue;
            auto files = findRelatedLibraryFilesForApp(bundle.identifier, bundle.name, home, installed);
            if (files.empty()) continue;
            alerts.push_back({
                .id = platform::Uuid(),
                .trashedAppURL = item.url,
                .appName = bundle.name,
                .bundleIdentifier = bundle.identifier,
                .leftoverFiles = std::move(files),
            });
        }
        return alerts;
    });
}

QCoro::Task<> DiskScannerService::checkTrashedAppsForLeftovers() {
    if (!trashWatcherEnabled_) {
        setTrashedAppAlerts({});
        co_return;
    }
    // Bundles, and the files that may be an AppImage or a desktop entry
    // (which of them are is read off the main thread).
    std::vector<TrashItem> bundles;
    std::copy_if(trashItems_.begin(), trashItems_.end(), std::back_inserter(bundles),
                 [](const TrashItem& item) { return isAppBundlePath(item.url) || !item.isDirectory; });
    if (bundles.empty()) {
        setTrashedAppAlerts({});
        co_return;
    }
    const QPointer<DiskScannerService> self(this);
    QFuture<std::vector<TrashedAppAlert>> running = startTrashedAppCheck(std::move(bundles));
    std::vector<TrashedAppAlert> alerts = co_await running;
    if (!self) co_return;
    setTrashedAppAlerts(std::move(alerts));
}

QCoro::Task<> DiskScannerService::cleanTrashedAppLeftovers(TrashedAppAlert alert) {
    std::vector<std::string> urls;
    urls.reserve(alert.leftoverFiles.size());
    for (const auto& file : alert.leftoverFiles) urls.push_back(file.url);
    const QPointer<DiskScannerService> self(this);
    QCoro::Task<std::optional<CleanupRequest>> building = buildFileReview(
        std::move(urls), "Restos de " + alert.appName,
        "Pode remover preferências e histórico do aplicativo. Revise antes de confirmar.", true);
    std::optional<CleanupRequest> request = co_await std::move(building);
    if (!self || !request) co_return;
    if (std::get<CleanupRequest::Files>(request->target).findings.empty()) {
        // Gone since the alert, with the app or by hand: no empty sheet.
        auto alerts = trashedAppAlerts_;
        std::erase_if(alerts, [&](const TrashedAppAlert& shown) { return shown.id == alert.id; });
        setTrashedAppAlerts(std::move(alerts));
        setLastStatusMessage("Nada restou de " + alert.appName + " para limpar.");
        co_return;
    }
    setCleanupRequest(std::move(*request));
    setLastStatusMessage(std::nullopt);
}

}  // namespace tidvane
