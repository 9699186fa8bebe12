// Review requests: every cleanup chosen in a section is first offered to the
// user as one request, and nothing here touches the disk. A location handed
// over by a section is measured and judged again from scratch; what earlier
// scans said about it counts for nothing.
#include <sys/stat.h>

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "model/cleanup_plan.h"
#include "model/cleanup_preferences.h"
#include "model/disposition_reasons.h"
#include "model/finding_presentation.h"
#include "platform/content_times.h"
#include "platform/file_url.h"
#include "platform/desktop/app_item_rules.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/desktop/flatpak_installations.h"
#include "readclient/size_meter.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::string_view verifyingText = "Verificando os itens selecionados para revisão. Nenhum arquivo foi apagado.";
constexpr std::string_view symbolicLinkReason = disposition_reason::symbolicLink;
constexpr std::string_view partialReadReason = disposition_reason::partialRead;
constexpr std::string_view sensitiveContentReason = disposition_reason::sensitiveContent;
constexpr std::string_view usageUncheckedReason = disposition_reason::usageUnverified;
constexpr std::string_view recentChangeReason = disposition_reason::recentChange;
constexpr std::string_view manualReviewReason = disposition_reason::manualReview;
constexpr std::string_view recommendedTitle = "Limpeza recomendada";
constexpr std::string_view neverCleanOverlapText =
    "Fica em uma pasta que você pediu para nunca limpar, ou guarda uma. Mude isso em Ajustes › Limpeza.";

constexpr std::int64_t reviewEntryLimit = 4'000'000;
constexpr double reviewSecondsPerLocation = 45;

// Shortest paths first (stable, so equal lengths keep the caller's order),
// then every path equal to or inside one already kept is dropped: a folder
// is examined once, with everything in it.
std::vector<std::string> outermostLocations(std::vector<std::string> urls) {
    std::stable_sort(urls.begin(), urls.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> kept;
    for (auto& url : urls) {
        const bool covered = std::any_of(kept.begin(), kept.end(),
                                         [&](const std::string& outer) { return StoragePaths::contains(outer, url); });
        if (!covered) kept.push_back(std::move(url));
    }
    return kept;
}

struct Verdict {
    StorageDisposition disposition;
    std::string reason;
    std::optional<std::string> blockedBy{};
};

// What the safety gate's pass read of a location: its refusal, if any, and
// whether the location is reached without a link of the user's data (a link
// on the way to the home itself, /home -> /var/home, is how the system lays
// out homes). Both come from one reading of the links on its way.
struct GateReading {
    std::optional<std::string> validationText;
    bool reachedWithoutLinks = false;
};

GateReading readGate(const std::string& url, const std::string& home, const SafetyGuard::Context& safety) {
    platform::PathResolver pass;
    GateReading reading;
    try {
        SafetyGuard::validateCanMoveToTrash(url, safety, pass);
    } catch (const std::exception& refusal) {
        reading.validationText = refusal.what();
    }
    reading.reachedWithoutLinks =
        StoragePaths::reachedWithoutLinks(platform::standardizePath(url), home, pass);
    return reading;
}

// The first rung that applies decides. A location judged here is at best
// `review`: a section hands over what the user picked, never a known junk place.
Verdict judge(const std::string& url, const GateReading& gate, const StorageMeasurement& measurement,
              const std::string& home, const FileUsageSnapshot& usage, platform::Date now) {
    using enum StorageDisposition;
    if (gate.validationText) return {protected_, *gate.validationText};
    if (!gate.reachedWithoutLinks) return {protected_, std::string(symbolicLinkReason)};
    if (measurement.unremovable) {
        return {protected_, disposition_reason::unremovable(*measurement.unremovable, home)};
    }
    if (!measurement.complete) return {unverified, std::string(partialReadReason)};
    if (measurement.containsProtectedContent &&
        (!StoragePaths::allowsNestedRepositories(url, home) || measurement.containsSecrets)) {
        return {protected_, std::string(sensitiveContentReason)};
    }
    if (StoragePaths::repositoryAncestor(url)) return {protected_, std::string(sensitiveContentReason)};
    // A usage check that did not finish cannot clear anything.
    if (!usage.issues.empty()) return {unverified, std::string(usageUncheckedReason)};
    if (auto blocker = usage.blockerDetail(url)) return {inUse, blocker->reason, blocker->owner};
    if (platform::changedRecently(url, now)) return {review, std::string(recentChangeReason)};
    return {review, std::string(manualReviewReason)};
}

// A Flatpak app's deployment is offered as one item that Flatpak itself
// uninstalls (the reviewed cleanup never moves a deployment by hand: that
// would leave Flatpak's own records behind), so the gate's refusal of the
// installation's files does not apply to it.
StorageFinding flatpakFinding(const platform::FlatpakApp& app, const std::string& url,
                              const std::string& consequence) {
    const StorageMeasurement measurement = StorageMeter::measure(url, reviewEntryLimit, reviewSecondsPerLocation);
    const bool complete = measurement.complete;
    return StorageFinding{
        .url = url,
        .title = app.name,
        .category = std::nullopt,
        .measurement = measurement,
        .disposition = complete ? StorageDisposition::review : StorageDisposition::unverified,
        .reason = std::string(complete ? manualReviewReason : partialReadReason),
        .sharedBlocks = false,
        .identity = FileIdentity::read(url),
        .explicitRemovalConsequence = consequence,
        .removal = RemovalMethod::flatpakApp(app.ref, app.installation.scope == platform::FlatpakScope::system),
    };
}

// One location that is there and not empty, judged as the review offers it.
StorageFinding judgedFinding(const std::string& url, const GateReading& gate,
                             const StorageMeasurement& measurement, const std::string& home,
                             const FileUsageSnapshot& usage, platform::Date now,
                             const std::optional<platform::OwnVerdict>& own, const std::string& consequence) {
    Verdict verdict = judge(url, gate, measurement, home, usage, now);
    // An app item is also judged by the rule of its kind (`own`).
    if (own && !own->own && allowsSelection(verdict.disposition))
        verdict = {StorageDisposition::protected_, own->reason};
    return StorageFinding{
        .url = url,
        .title = platform::lastPathComponent(url),
        .category = std::nullopt,
        .measurement = measurement,
        .disposition = verdict.disposition,
        .reason = std::move(verdict.reason),
        .sharedBlocks = false,
        .identity = FileIdentity::read(url),
        .explicitRemovalConsequence = consequence,
        .duplicateProof = std::nullopt,
        .idleDays = std::nullopt,
        .blockedBy = std::move(verdict.blockedBy),
        .removal = RemovalMethod::file(),
    };
}

// Runs on the service's pool: measures one location after the other and
// reads the usage once for the whole request. A location's own consequence
// in `consequences` stands in for the common one.
std::vector<StorageFinding> examineForReview(std::vector<std::string> urls, const std::string& consequence,
                                             const std::map<std::string, std::string>& consequences,
                                             FileUsageSnapshot usage, platform::Date now,
                                             const SafetyGuard::Context& safety, bool appItems) {
    ScanControl control;  // nothing stops a preparation once it runs
    // The engine's value gives the same existence probe and bookkeeping as an
    // analysis; its report is thrown away with it.
    IntelligentStorageScanner scanner(SafetyGuard::homeDirectory(safety), std::move(usage), control);
    scanner.cloneRoot = ChromeClonePolicy::root();
    scanner.report.freeBytes = IntelligentStorageScanner::freeSpace(scanner.home);
    scanner.report.scannedAt = now;

    std::vector<StorageFinding> findings;
    const auto linuxRoots = platform::LinuxAppRoots::forHome(scanner.home);
    const std::vector<std::string> locations = outermostLocations(std::move(urls));
    // The ids this request uninstalls for good: no other copy or branch stays.
    std::set<std::string> leavingFlatpaks;
    for (const std::string& url : locations) {
        if (const auto flatpak = platform::flatpakAppAt(url, linuxRoots);
            flatpak && !platform::otherFlatpakCopyExists(*flatpak, linuxRoots))
            leavingFlatpaks.insert(flatpak->identifier);
    }
    platform::LeavingItems leaving{.paths = {},
                                   .flatpakIds = {leavingFlatpaks.begin(), leavingFlatpaks.end()}};
    for (const std::string& url : locations) leaving.paths.push_back(platform::standardizePath(url));
    const std::string flatpakData = platform::standardizePath(linuxRoots.flatpakData());
    // What an app item is judged by: in an uninstall or a leftovers review,
    // the rule of its kind; in any review, ~/.var/app/<id> belongs to every
    // installed copy of the id.
    const auto appVerdict = [&](const std::string& url) -> std::optional<platform::OwnVerdict> {
        if (!appItems && !StoragePaths::contains(flatpakData, platform::standardizePath(url)))
            return std::nullopt;
        return platform::appItemVerdict(url, leaving, linuxRoots);
    };
    // The findings that changed within the hour and go with an app of the
    // request (OwnVerdict::follows), by index.
    std::vector<std::pair<std::size_t, std::string>> followers;
    for (const std::string& url : locations) {
        const auto own = consequences.find(url);
        const std::string& itsConsequence = own == consequences.end() ? consequence : own->second;
        if (const auto flatpak = platform::flatpakAppAt(url, linuxRoots)) {
            if (scanner.seen.insert(platform::standardizePath(url)).second)
                findings.push_back(flatpakFinding(*flatpak, url, itsConsequence));
            continue;
        }
        const GateReading gate = readGate(url, scanner.home, safety);
        if (!scanner.probe(url)) continue;  // gone or unreadable: not offered, not mentioned
        if (!scanner.seen.insert(platform::standardizePath(url)).second) continue;

        // By the system clock, before the measurement: what changed after
        // it is not what the row shows.
        const platform::Date readAt = platform::now();
        const StorageMeasurement measurement = StorageMeter::measure(url, reviewEntryLimit, reviewSecondsPerLocation);
        scanner.recordLocation(url, !measurement.complete            ? LocationState::unknown
                                    : measurement.allocatedBytes == 0 ? LocationState::empty
                                                                      : LocationState::measured);
        scanner.report.issues.insert(scanner.report.issues.end(), measurement.issues.begin(),
                                     measurement.issues.end());
        if (measurement.complete && measurement.allocatedBytes <= 0) continue;

        const std::optional<platform::OwnVerdict> appItem = appVerdict(url);
        findings.push_back(
            judgedFinding(url, gate, measurement, scanner.home, scanner.usage, now, appItem, itsConsequence));
        findings.back().readAt = readAt;
        if (appItem && appItem->own && !appItem->follows.empty() && findings.back().reason == recentChangeReason)
            followers.emplace_back(findings.size() - 1, appItem->follows);
    }
    // A launcher, an icon, the data and autostart entry of a Flatpak app are
    // ticked as the app they go with is: they are as new as it.
    if (followers.empty()) return findings;
    std::map<std::string, std::size_t> byPath;  // standardized url -> its finding, the first of a path
    for (std::size_t i = 0; i < findings.size(); ++i)
        byPath.try_emplace(platform::standardizePath(findings[i].url), i);
    for (const auto& [index, followed] : followers) {
        const auto app = byPath.find(followed);
        if (app != byPath.end() && !DiskScannerService::untickedReason(findings[app->second], {}))
            findings[index].reason = std::string(manualReviewReason);
    }
    return findings;
}

}  // namespace

std::optional<std::string> DiskScannerService::untickedReason(const StorageFinding& finding,
                                                              const std::vector<std::string>& neverClean) {
    // Something changed in the last hour may belong to work still going on:
    // offered, never chosen for the user.
    if (finding.reason == disposition_reason::recentChange) return finding.reason;
    if (!isReviewable(finding)) return isExcludedByUser(finding) ? consequence(finding) : finding.reason;
    // Neither at or below a never-clean folder nor holding one, wherever either really lies.
    if (StoragePaths::overlappingFolder(neverClean, finding.url)) return std::string(neverCleanOverlapText);
    return std::nullopt;
}

bool DiskScannerService::startsSelected(const StorageFinding& finding,
                                        const std::vector<std::string>& neverClean) {
    return !untickedReason(finding, neverClean);
}

std::optional<std::string> DiskScannerService::reviewHoldback(const std::string& url,
                                                              const StorageMeasurement& measurement,
                                                              platform::Date now,
                                                              const SafetyGuard::Context& safety,
                                                              const std::vector<std::string>& neverClean,
                                                              const platform::LinuxAppRoots& linuxRoots) {
    const std::string home = SafetyGuard::homeDirectory(safety);
    const GateReading gate = readGate(url, home, safety);
    // A leftover goes with nothing else: its rule is asked with nothing leaving.
    const StorageFinding finding = judgedFinding(url, gate, measurement, home, FileUsageSnapshot{}, now,
                                                 platform::appItemVerdict(url, {}, linuxRoots), std::string());
    return untickedReason(finding, neverClean);
}

QCoro::Task<> DiskScannerService::prepareFileReview(std::vector<std::string> urls, std::string title,
                                                    std::string consequence, bool appItems,
                                                    std::map<std::string, std::string> consequences) {
    const QPointer<DiskScannerService> self(this);
    QCoro::Task<std::optional<CleanupRequest>> building = buildFileReview(
        std::move(urls), std::move(title), std::move(consequence), appItems, std::move(consequences));
    std::optional<CleanupRequest> request = co_await std::move(building);
    if (!self || !request) co_return;
    setCleanupRequest(std::move(*request));
    setLastStatusMessage(std::nullopt);
}

QCoro::Task<std::optional<CleanupRequest>> DiskScannerService::buildFileReview(
    std::vector<std::string> urls, std::string title, std::string consequence, bool appItems,
    std::map<std::string, std::string> consequences) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::prepareFileReview);
    if (!busy) co_return std::nullopt;
    setLastStatusMessage(std::string(verifyingText));

    const QPointer<DiskScannerService> self(this);
    QFuture<ReviewOutcome> running =
        startReviewExamination(std::move(urls), std::move(consequence), appItems, std::move(consequences));
    ReviewOutcome outcome = co_await running;
    if (!self) co_return std::nullopt;
    busy.release();

    if (auto* failure = std::get_if<std::string>(&outcome)) {
        setLastStatusMessage("A revisão não pôde ser preparada: " + *failure);
        co_return std::nullopt;
    }
    auto& findings = std::get<std::vector<StorageFinding>>(outcome);
    const std::vector<std::string> neverClean = CleanupPreferences::excludedPaths();
    CleanupRequest request{.title = std::move(title), .appItems = appItems};
    for (const auto& finding : findings) {
        if (startsSelected(finding, neverClean)) request.initialSelection.insert(finding.url);
    }
    request.target = CleanupRequest::Files{std::move(findings)};
    co_return request;
}

// Kept out of the coroutines: g++ 12 destroys a closure built inside a
// co_await expression twice.
QFuture<DiskScannerService::ReviewOutcome> DiskScannerService::startReviewExamination(
    std::vector<std::string> urls, std::string consequence, bool appItems,
    std::map<std::string, std::string> consequences) {
    return runInBackground([capture = context_.captureUsage, now = context_.now(), safety = context_.safety(),
                            urls = std::move(urls), consequence = std::move(consequence), appItems,
                            consequences = std::move(consequences)]() -> ReviewOutcome {
        try {
            return examineForReview(urls, consequence, consequences, capture(), now, safety, appItems);
        } catch (const std::exception& error) {
            // Only the lookup of the home folder can throw; nothing is offered then.
            return std::string(error.what());
        }
    });
}

void DiskScannerService::review(std::vector<StorageFinding> findings, std::string title,
                                std::set<std::string> selection) {
    if (!canStart(ScannerOperation::reviewFindings)) return;
    setCleanupRequest(CleanupRequest{
        .title = std::move(title),
        .target = CleanupRequest::Files{std::move(findings)},
        .initialSelection = std::move(selection),
    });
}

void DiskScannerService::reviewRecommended() {
    CleanupPlan plan(storageReport_, context_.now());
    if (!plan.hasRecommendation() || !canStart(ScannerOperation::reviewFindings)) return;
    std::vector<StorageFinding> findings = std::move(plan.safe);
    findings.insert(findings.end(), std::make_move_iterator(plan.idle.begin()),
                    std::make_move_iterator(plan.idle.end()));
    findings.insert(findings.end(), std::make_move_iterator(plan.unused.begin()),
                    std::make_move_iterator(plan.unused.end()));
    std::set<std::string> selection;
    for (const auto& finding : findings) selection.insert(finding.url);
    if (plan.docker) selection.merge(plan.docker->ids());
    setCleanupRequest(CleanupRequest{
        .title = std::string(recommendedTitle),
        .target = CleanupRequest::Files{std::move(findings)},
        .initialSelection = std::move(selection),
        .docker = std::move(plan.docker),
    });
}

}  // namespace tidvane
