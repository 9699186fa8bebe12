// The uninstaller and leftovers sections: the application bundles of the
// application folders and the children of eleven Library folders, matched by
// name, and the Flatpak apps, AppImages and home programs of a Linux desktop
// with their data, matched by identifier (linux_app_scan.h); all measured
// together by one read-worker run.
//
// The bundles and the Library are the places another desktop keeps apps and
// their data. Linux's own folders (~/.config, ~/.local/share) are
// deliberately not mapped onto them: nothing installed there names the
// folders it owns, so every folder of theirs would look like the remains of a
// removed app.
#include <sys/stat.h>
#include <QCoroFuture>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "model/cleanup_preferences.h"
#include "platform/app_bundle.h"
#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "readclient/read_inventory.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/large_file_walk.h"
#include "services/scanner/linux_app_scan.h"

namespace tidvane {
namespace {

using Location = DiskScannerService::LibraryLocation;

constexpr std::array<Location, 11> kLibraryLocations{{
    {"Library/Application Support", "Application Support", LeftoverKind::data, std::nullopt},
    {"Library/Containers", "Containers", LeftoverKind::data, std::nullopt},
    {"Library/Group Containers", "Group Containers", LeftoverKind::data, LeftoverCaution::shared},
    {"Library/Caches", "Caches", LeftoverKind::caches, std::nullopt},
    {"Library/Cookies", "Cookies", LeftoverKind::cookies, std::nullopt},
    {"Library/HTTPStorages", "HTTPStorages", LeftoverKind::cookies, std::nullopt},
    {"Library/Logs", "Logs", LeftoverKind::logs, std::nullopt},
    {"Library/Preferences", "Preferences", LeftoverKind::preferences, std::nullopt},
    {"Library/Saved Application State", "Saved State", LeftoverKind::savedState, std::nullopt},
    {"Library/WebKit", "WebKit", LeftoverKind::data, std::nullopt},
    {"Library/LaunchAgents", "LaunchAgents", LeftoverKind::startup, std::nullopt},
}};

// Only these folders hold data an app leaves behind on its own; the others
// are shared with other apps, or too small and too generic to be told apart.
constexpr std::array<std::string_view, 4> kOrphanLocationTypes{"Application Support", "Caches", "Saved State",
                                                               "Containers"};
// The system's own remains, and ours.
constexpr std::array<std::string_view, 3> kSystemWords{"cloudkit", "crashreporter", "knowledge"};
constexpr std::string_view kOwnProductWord = "tidvane";
constexpr std::string_view kAppleIdentifierPrefix = "com.apple.";

// An orphan of this size or less, completely measured, is not worth a row.
constexpr std::int64_t kSmallOrphanBytes = 262'144;
// One read of everything: its budgets, and those of a path it did not return.
constexpr double kSummarySeconds = 90;
constexpr std::int64_t kMaxEntries = 4'000'000;
constexpr double kSinglePathSeconds = 45;
// Names shorter than this are too common to claim a folder by.
constexpr std::size_t kMinimumNameLength = 4;

// The number of characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The visible direct children of a folder, in name order; nothing when the
// folder cannot be listed (a missing one included).
std::optional<std::vector<std::string>> visibleChildren(const std::string& folder) {
    auto names = platform::directoryNames(folder);
    if (!names) return std::nullopt;
    std::erase_if(*names, [](const std::string& name) { return name.starts_with('.'); });
    std::sort(names->begin(), names->end());
    return names;
}

// What the scan takes from one bundle's Info.plist, with the fallbacks applied.
struct Bundle {
    std::string url{};
    std::string identifier{};  // empty when the bundle names none
    std::string name{};
    std::string version{};
    std::optional<std::string> build{};
    std::optional<std::string> feed{};
};

Bundle readBundle(const std::string& url) {
    const platform::AppBundleProperties properties = platform::readAppBundleProperties(url);
    Bundle bundle{.url = url};
    bundle.identifier = properties.identifier.value_or("");
    bundle.name = properties.displayName ? *properties.displayName
                  : properties.name      ? *properties.name
                                         : platform::bundleFileStem(url);
    bundle.version = properties.shortVersion ? *properties.shortVersion
                     : properties.version    ? *properties.version
                                             : "1.0";
    bundle.build = properties.version;
    if (properties.feedAddress) {
        const QUrl feed(QString::fromStdString(*properties.feedAddress), QUrl::StrictMode);
        if (feed.isValid() && !feed.isEmpty()) bundle.feed = properties.feedAddress;
    }
    return bundle;
}

bool isApple(std::string_view identifierLower) { return identifierLower.starts_with(kAppleIdentifierPrefix); }

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

AppRelatedFile relatedFile(const DiskScannerService::LibraryEntry& entry, const StorageMeasurement& size,
                           bool selected) {
    return AppRelatedFile{
        .id = platform::Uuid(),
        .url = entry.url,
        .locationType = entry.locationType,
        .kind = entry.kind,
        .caution = entry.caution,
        .sizeBytes = size.allocatedBytes,
        .sizeIsComplete = size.complete,
        .sizeIssues = size.issues,
        .isSelected = selected,
    };
}

std::vector<DiskScannerService::LibraryEntry> libraryEntries(const std::string& home) {
    std::vector<DiskScannerService::LibraryEntry> entries;
    for (const Location& location : kLibraryLocations) {
        const std::string folder = platform::appendPath(home, location.folder);
        const auto names = visibleChildren(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            entries.push_back({
                .url = platform::appendPath(folder, name),
                .nameLower = platform::toLower(name),
                .locationType = std::string(location.locationType),
                .kind = location.kind,
                .caution = location.caution,
            });
        }
    }
    return entries;
}

// Only the bundles directly inside each folder: an app's helpers inside its
// own bundle, or apps in a subfolder, are not listed on their own.
std::vector<Bundle> applicationBundles(const std::vector<std::string>& applicationFolders) {
    std::vector<Bundle> bundles;
    for (const auto& folder : applicationFolders) {
        if (!exists(folder)) continue;
        const auto names = visibleChildren(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            if (platform::toLower(platform::pathExtension(name)) != "app") continue;
            bundles.push_back(readBundle(platform::appendPath(folder, name)));
        }
    }
    return bundles;
}

// Leftover groups under the name they were found by, in the order first seen.
class OrphanGroups {
public:
    void add(const std::string& name, AppRelatedFile file) {
        auto [group, added] = files_.try_emplace(name);
        if (added) order_.push_back(name);
        group->second.push_back(std::move(file));
    }

    std::vector<OrphanedLeftoverGroup> largestFirst() && {
        std::vector<OrphanedLeftoverGroup> groups;
        for (const auto& name : order_) {
            groups.push_back(OrphanedLeftoverGroup{
                .id = platform::Uuid(),
                .inferredAppName = DiskScannerService::prettifyIdentifier(name),
                .identifierHint = name,
                .files = std::move(files_[name]),
                .isSelected = false,
            });
        }
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            return a.totalSizeBytes() > b.totalSizeBytes();
        });
        return groups;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<AppRelatedFile>> files_;
};

}  // namespace

std::span<const DiskScannerService::LibraryLocation> DiskScannerService::libraryLeftoverLocations() {
    return kLibraryLocations;
}

// Whether an identifier names one app rather than a family of them: two
// dot-separated components or more, none empty. "com" is not one, and would
// claim every file of its vendor prefix.
bool isWholeIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.front() == '.' || identifier.back() == '.') return false;
    return identifier.find('.') != std::string_view::npos && identifier.find("..") == std::string_view::npos;
}

bool DiskScannerService::claimsLibraryEntry(std::string_view nameLower, std::string_view identifierLower,
                                            std::string_view appNameLower) {
    if (isWholeIdentifier(identifierLower) && nameLower.starts_with(identifierLower)) {
        const std::string_view rest = nameLower.substr(identifierLower.size());
        if (rest.empty() || rest.front() == '.') return true;
    }
    return characterCount(appNameLower) >= kMinimumNameLength && nameLower == appNameLower;
}

bool DiskScannerService::ownedByLongerIdentifier(std::string_view nameLower, std::string_view identifierLower,
                                                 const std::set<std::string>& installedLower) {
    return std::any_of(installedLower.begin(), installedLower.end(), [&](const std::string& other) {
        return other.size() > identifierLower.size() && claimsLibraryEntry(nameLower, other, {});
    });
}

std::string DiskScannerService::prettifyIdentifier(std::string_view name) {
    if (!contains(name, ".")) return std::string(name);
    std::vector<std::string_view> pieces;
    for (std::string_view rest = name;;) {
        const auto dot = rest.find('.');
        if (const auto piece = rest.substr(0, dot); !piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.empty()) return std::string(name);
    std::string_view chosen = pieces.back();
    const std::string lastLower = platform::toLower(chosen);
    if (lastLower == "savedstate" || lastLower == "plist") {
        if (pieces.size() < 2) return std::string(name);
        chosen = pieces[pieces.size() - 2];
    }
    return platform::upperCaseFirst(chosen);
}

DiskScannerService::AppsAndLeftovers DiskScannerService::scanAppsAndLeftoversOffMain(
    const std::string& home, const std::vector<std::string>& applicationFolders,
    const LeftoverHoldback& holdback) {
    const std::vector<LibraryEntry> entries = libraryEntries(home);
    const std::vector<Bundle> bundles = applicationBundles(applicationFolders);
    const auto linuxRoots = platform::LinuxAppRoots::forHome(home);
    const platform::LinuxApplications linuxApps = platform::readLinuxApplications(linuxRoots);
    const platform::LinuxLeftovers linuxLeftovers = platform::readLinuxLeftovers(linuxRoots);

    // Every size in one read; a path the read did not return is measured on its own.
    std::vector<std::string> targets;
    for (const auto& entry : entries) targets.push_back(entry.url);
    for (const auto& bundle : bundles) {
        if (!isApple(platform::toLower(bundle.identifier))) targets.push_back(bundle.url);
    }
    for (auto& target : linux_app_scan::measurementTargets(linuxApps, linuxRoots)) targets.push_back(std::move(target));
    for (auto& target : linux_app_scan::measurementTargets(linuxLeftovers)) targets.push_back(std::move(target));
    std::map<std::string, StorageMeasurement> sizes;
    if (!targets.empty()) {
        const auto inventory = ReadInventory::create();
        const ScanControl control;
        sizes = inventory->summarize(targets, kSummarySeconds, kSummarySeconds, kMaxEntries, control);
    }
    const auto measure = [&sizes](const std::string& url) {
        const auto known = sizes.find(platform::standardizePath(url));
        if (known != sizes.end()) return known->second;
        return StorageMeter::measure(url, kMaxEntries, kSinglePathSeconds);
    };

    std::set<std::string> installedIdentifiers;
    for (const Bundle& bundle : bundles) {
        if (!bundle.identifier.empty()) installedIdentifiers.insert(platform::toLower(bundle.identifier));
    }
    std::set<std::string> installedNames;
    std::set<std::string> claimed;
    AppsAndLeftovers found;
    for (const Bundle& bundle : bundles) {
        const std::string identifier = platform::toLower(bundle.identifier);
        const std::string name = platform::toLower(bundle.name);
        installedNames.insert(name);
        installedNames.insert(platform::toLower(platform::bundleFileStem(bundle.url)));
        // Apple's own apps are not offered, but what is theirs stays theirs.
        if (isApple(identifier)) continue;

        const StorageMeasurement size = measure(bundle.url);
        InstalledApp app{
            .id = platform::Uuid(),
            .bundleURL = bundle.url,
            .name = bundle.name,
            .bundleIdentifier = bundle.identifier.empty() ? "app.local." + bundle.name : bundle.identifier,
            .version = bundle.version,
            .buildVersion = bundle.build,
            .feedURL = bundle.feed,
            .hasAppStoreReceipt = exists(bundle.url + "/Contents/_MASReceipt/receipt"),
            .appSizeBytes = size.allocatedBytes,
            .sizeIsComplete = size.complete,
            .sizeIssues = size.issues,
            .lastUsedDate = LargeFileWalk::lastAccessDate(bundle.url),
            .relatedFiles = {},
            .isSelected = false,
        };
        for (const auto& entry : entries) {
            if (!claimsLibraryEntry(entry.nameLower, identifier, name) ||
                ownedByLongerIdentifier(entry.nameLower, identifier, installedIdentifiers))
                continue;
            claimed.insert(entry.url);
            const StorageMeasurement entrySize = measure(entry.url);
            // Known to be empty: nothing to offer, yet it stays the app's.
            if (entrySize.complete && entrySize.allocatedBytes <= 0) continue;
            app.relatedFiles.push_back(relatedFile(entry, entrySize, !entry.caution));
        }
        std::stable_sort(app.relatedFiles.begin(), app.relatedFiles.end(),
                         [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
        found.apps.push_back(std::move(app));
    }
    for (auto& app : linux_app_scan::installedApps(linuxApps, linuxRoots, measure)) found.apps.push_back(std::move(app));
    std::stable_sort(found.apps.begin(), found.apps.end(),
                     [](const auto& a, const auto& b) { return a.totalSizeBytes() > b.totalSizeBytes(); });

    // What no installed app claims. Every test here leans towards keeping a
    // folder out: a leftover offered wrongly is data of an app still in use.
    const auto& protectedCaches = SafetyGuard::protectedCacheIdentifiers();
    const auto isOrphanCandidate = [&](const LibraryEntry& entry) {
        const std::string& lower = entry.nameLower;
        if (claimed.contains(entry.url)) return false;
        if (std::find(kOrphanLocationTypes.begin(), kOrphanLocationTypes.end(), entry.locationType) ==
            kOrphanLocationTypes.end())
            return false;
        if (lower.starts_with(kAppleIdentifierPrefix) || lower.starts_with("apple")) return false;
        if (protectedCaches.contains(lower)) return false;
        if (std::any_of(kSystemWords.begin(), kSystemWords.end(),
                        [&](auto word) { return contains(lower, word); }))
            return false;
        if (lower == "caches" || contains(lower, kOwnProductWord)) return false;
        if (std::any_of(installedIdentifiers.begin(), installedIdentifiers.end(),
                        [&](const std::string& identifier) { return contains(lower, identifier); }))
            return false;
        return std::none_of(installedNames.begin(), installedNames.end(), [&](const std::string& name) {
            return characterCount(name) >= kMinimumNameLength && contains(lower, name);
        });
    };
    OrphanGroups orphans;
    for (const auto& entry : entries) {
        if (!isOrphanCandidate(entry)) continue;
        const StorageMeasurement size = measure(entry.url);
        if (size.complete && size.allocatedBytes <= kSmallOrphanBytes) continue;
        orphans.add(platform::lastPathComponent(entry.url), relatedFile(entry, size, false));
    }
    found.groups = std::move(orphans).largestFirst();
    for (auto& group : linux_app_scan::leftoverGroups(linuxLeftovers, linuxRoots, measure))
        found.groups.push_back(std::move(group));
    std::stable_sort(found.groups.begin(), found.groups.end(),
                     [](const auto& a, const auto& b) { return a.totalSizeBytes() > b.totalSizeBytes(); });
    if (holdback) {
        for (auto& group : found.groups) {
            for (auto& file : group.files) file.reviewHoldback = holdback(file.url, measure(file.url), linuxRoots);
        }
    }
    return found;
}

QCoro::Task<> DiskScannerService::scanAppsAndLeftovers() {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::scanApps);
    if (!busy) co_return;
    const QPointer<DiskScannerService> self(this);
    QFuture<AppsAndLeftovers> running = startAppsScan();
    AppsAndLeftovers found = co_await running;
    if (!self) co_return;
    setInstalledApps(std::move(found.apps));
    setLeftoverGroups(std::move(found.groups));
}

// Kept out of the coroutine: g++ 12 destroys a closure built inside a co_await expression twice.
QFuture<DiskScannerService::AppsAndLeftovers> DiskScannerService::startAppsScan() {
    return runInBackground([folders = context_.applicationFolders, home = context_.home, now = context_.now(),
                            safety = context_.safety(),
                            neverClean = CleanupPreferences::excludedPaths()]() mutable -> AppsAndLeftovers {
        try {
            if (home.empty()) home = platform::homeDirectory();
            // A leftover the review would not tick cannot be ticked on its screen either.
            const auto holdback = [&](const std::string& url, const StorageMeasurement& measurement,
                                      const platform::LinuxAppRoots& linuxRoots) {
                return reviewHoldback(url, measurement, now, safety, neverClean, linuxRoots);
            };
            return scanAppsAndLeftoversOffMain(home, applicationFolders(folders, home), holdback);
        } catch (const platform::PlatformError&) {
            // Without a home folder there is no Library to match against.
            return {};
        }
    });
}

std::vector<std::string> DiskScannerService::applicationFolders(const std::vector<std::string>& configured,
                                                                const std::string& home) {
    if (!configured.empty()) return configured;
    return {"/Applications", platform::appendPath(home, "Applications")};
}

}  // namespace tidvane
