// The developer screen's direct removals: unavailable simulators, one
// simulator, an emulator's boot snapshots and Claude Desktop's virtual
// machine. They run without a review sheet, so each one checks right before
// acting, records what happened as an activity, and a fresh analysis follows.
#include <sys/stat.h>

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "analysis/intelligent_storage_scanner.h"
#include "devtools/device_removal.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "platform/uuid.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::string_view simulatorDestination = "xcrun simctl";
constexpr std::string_view simulatorNote = "Remoção nativa pelo CoreSimulator.";
constexpr double unavailableSimulatorsSeconds = 60;
constexpr double oneSimulatorSeconds = 45;

constexpr std::string_view claudeVMRelativePath = "Library/Application Support/Claude/vm_bundles";
constexpr std::string_view claudeAppMarker = "/Claude.app/";

using Result = std::pair<bool, std::string>;

// A simulator command counts only when it ended by itself with status 0: a
// command cut short by its time limit confirms nothing, whatever it printed.
Result simulatorCommand(const DeviceRemoval::CommandRunner& run, const std::vector<std::string>& arguments,
                        double seconds, std::string_view success, std::string_view fallback) {
    const InspectionCommandResult result = run(platform::SystemTools::current().xcrun, arguments, seconds);
    if (result.exitCode == 0 && !result.timedOut) return {true, std::string(success)};
    return {false, result.error.empty() ? std::string(fallback) : result.error};
}

// Anything but a deletion stopped partway, which its caller tells apart.
template <class Removal>
Result messageOf(Removal&& removal) {
    try {
        return removal();
    } catch (const SafetyGuard::PartialRemovalError&) {
        throw;
    } catch (const std::exception& error) {
        return {false, error.what()};
    } catch (...) {
        return {false, "Erro desconhecido."};
    }
}

// What a deletion stopped partway leaves of the thing it deleted from.
constexpr std::string_view snapshotsPartlyGoneText =
    " O snapshot de boot ficou incompleto: o emulador fará cold boot na próxima vez, com seus apps e dados "
    "preservados.";
constexpr std::string_view claudeVMPartlyGoneText =
    " A VM ficou incompleta: o Claude baixará novamente o que falta se você usar recursos de "
    "VM/Computer Use.";

// A direct deletion's row: what `removal` answers, what its tally counted
// gone (a deletion that stopped partway included), and, when it stopped
// partway, the reviewed cleanup's account of it followed by `partlyGone`.
template <class DirectRemovalResult, class Removal>
DirectRemovalResult removalResult(const std::string& home, std::string_view partlyGone, Removal&& removal) {
    platform::RemovalTally freed;
    try {
        const auto [success, message] = messageOf([&] { return removal(freed); });
        return {success, message, freed.bytes.load()};
    } catch (const SafetyGuard::PartialRemovalError& partial) {
        return {.success = true,
                .message = DiskScannerService::partialRemovalText(partial, home) + std::string(partlyGone),
                .freedBytes = freed.bytes.load(),
                .partial = PartialRemoval{.entries = partial.entries(), .bytes = freed.bytes.load()}};
    }
}

// Deletes the virtual-machine folder when nothing holds it and the app is
// closed. The folder is a protected place for every other removal, so the
// safety gate would refuse it; what stands in for the gate is that the folder
// is found from the home without a link below it, and that the object deleted
// is the one examined here, opened relative to its parent without following
// links. `freed` counts what went. Blocks while the folder is deleted.
Result removeClaudeVM(const std::string& home, const FileUsageSnapshot& usage, platform::RemovalTally& freed) {
    const std::string folder = platform::appendPath(home, claudeVMRelativePath);
    // Where the folder really lies when only the links at or above the home are followed.
    const std::string real = platform::appendPath(platform::resolveSymlinks(home), claudeVMRelativePath);
    const auto identity = FileIdentity::read(real);
    if (!identity) {
        throw SafetyViolationError::unsafeRemoval(std::string(SafetyGuard::replacedDuringChecksText) + folder);
    }
    if (auto blocker = usage.blockerDetail(folder)) return {false, blocker->reason};
    const bool appRunning = std::ranges::any_of(usage.executablePaths, [](const std::string& executable) {
        return executable.find(claudeAppMarker) != std::string::npos;
    });
    if (appRunning) return {false, "Feche o aplicativo Claude Desktop antes de remover a VM."};
    SafetyGuard::removeCheckedItem(real, RemovalMode::permanent, *identity, &freed);
    return {true, "VM do Claude Desktop removida. O Claude baixará novamente se você usar recursos de VM/Computer Use."};
}

}  // namespace

QCoro::Task<> DiskScannerService::deleteUnavailableSimulators() {
    if (!canStart(ScannerOperation::directRemoval)) co_return;
    QCoro::Task<> removal = runDirectRemoval({
        .rowID = "simctl-unavailable",
        .rowTitle = "Simuladores iOS indisponíveis",
        .activityTitle = "Simuladores iOS indisponíveis",
        .destination = std::string(simulatorDestination),
        .note = std::string(simulatorNote),
        .progress = "Removendo simuladores iOS indisponíveis via xcrun simctl...",
        .work =
            [run = context_.runTool] {
                const auto [success, message] =
                    simulatorCommand(run, {"simctl", "delete", "unavailable"}, unavailableSimulatorsSeconds,
                                     "Removidos com xcrun simctl delete unavailable.",
                                     "Falha ao executar xcrun simctl.");
                return DirectRemovalResult{success, message};
            },
        .removesFrom = {},  // the simulator tool removes its own files
    });
    co_await std::move(removal);
}

QCoro::Task<> DiskScannerService::deleteIOSSimulator(std::string udid, std::string name) {
    if (!canStart(ScannerOperation::directRemoval)) co_return;
    // Only a real identifier reaches the tool, never a word it would read as an option.
    if (!platform::Uuid::parse(udid)) co_return;
    QCoro::Task<> removal = runDirectRemoval({
        .rowID = udid,
        .rowTitle = "Simulador iOS · " + name,
        .activityTitle = "Simulador iOS · " + name,
        .destination = std::string(simulatorDestination),
        .note = std::string(simulatorNote),
        .progress = "Apagando simulador " + name + "...",
        .work =
            [run = context_.runTool, udid] {
                const auto [success, message] =
                    simulatorCommand(run, {"simctl", "delete", udid}, oneSimulatorSeconds,
                                     "Simulador removido via xcrun simctl.",
                                     "Não foi possível apagar (verifique se está desligado).");
                return DirectRemovalResult{success, message};
            },
        .removesFrom = {},  // the simulator tool removes its own files
    });
    co_await std::move(removal);
}

QCoro::Task<> DiskScannerService::cleanAndroidAVDSnapshots(std::string avdURL, std::string title) {
    if (!canStart(ScannerOperation::directRemoval)) co_return;
    const std::string snapshots = platform::appendPath(avdURL, DeviceRemoval::avdSnapshotsFolder);
    if (!platform::entryExists(snapshots)) {
        setLastStatusMessage("Nenhum snapshot salvo encontrado em " + title + ".");
        co_return;
    }
    QCoro::Task<> removal = runDirectRemoval({
        .rowID = snapshots,
        .rowTitle = "Snapshots Android · " + title,
        .activityTitle = "Snapshots Android · " + title,
        .destination = "Exclusão direta de snapshots",
        .note = "Os dados e apps do AVD foram preservados.",
        .progress = "Limpando snapshots de boot do emulador " + title + "...",
        // The service waits for its pool when destroyed, so `this` outlives the job.
        .work =
            [this, capture = context_.captureUsage, avdURL] {
                const std::string home = context_.homeFolder();
                return removalResult<DirectRemovalResult>(
                    home, snapshotsPartlyGoneText, [&](platform::RemovalTally& freed) -> Result {
                        DeviceRemoval::removeAVDSnapshots(avdURL, capture(), home, freed);
                        return {true,
                                "Snapshots removidos. O emulador manterá seus apps e fará cold boot na "
                                "próxima vez."};
                    });
            },
        .removesFrom = {avdURL},
    });
    co_await std::move(removal);
}

QCoro::Task<> DiskScannerService::deleteClaudeDesktopVM() {
    if (!canStart(ScannerOperation::directRemoval)) co_return;
    const std::string home = context_.homeFolder();
    const std::string folder = platform::appendPath(home, claudeVMRelativePath);
    if (!platform::entryExists(folder)) co_return;
    QCoro::Task<> removal = runDirectRemoval({
        .rowID = folder,
        .rowTitle = "Máquina Virtual Claude Desktop (vm_bundles)",
        .activityTitle = "VM Claude Desktop",
        .destination = "Exclusão permanente",
        .note = "Conversas e configurações do Claude foram preservadas.",
        .progress = "Removendo máquina virtual local do Claude Desktop (vm_bundles)...",
        .work =
            [capture = context_.captureUsage, home] {
                return removalResult<DirectRemovalResult>(
                    home, claudeVMPartlyGoneText,
                    [&](platform::RemovalTally& freed) { return removeClaudeVM(home, capture(), freed); });
            },
        .removesFrom = {platform::parentPath(folder)},
    });
    co_await std::move(removal);
}

QCoro::Task<> DiskScannerService::runDirectRemoval(DirectRemoval removal) {
    // Called in the same main-thread turn as the caller's checks, so nothing
    // can have started in between.
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::directRemoval);
    if (!busy) co_return;
    setCleanupProgress(removal.progress);
    const std::string home = context_.homeFolder();
    const std::int64_t freeBefore = IntelligentStorageScanner::freeSpace(home);

    const QPointer<DiskScannerService> self(this);
    recordRemovalFolders(removal.removesFrom);
    QFuture<DirectRemovalResult> running = startDirectRemoval(std::move(removal.work));
    DirectRemovalResult result = co_await running;
    if (!self) co_return;
    forgetRemovalFolders();

    const std::int64_t freeAfter = IntelligentStorageScanner::freeSpace(home);
    busy.release();
    setCleanupProgress({});

    CleanupResultRow row{.id = std::move(removal.rowID),
                         .title = std::move(removal.rowTitle),
                         .success = result.success,
                         .message = std::move(result.message),
                         .partial = result.partial,
                         .freedBytes = result.freedBytes};
    const std::string status = row.message;
    // Kept whole: only the cleanups that can be undone trim the list.
    std::vector<CleanupActivity> activities;
    activities.reserve(cleanupActivities_.size() + 1);
    activities.push_back({
        .id = platform::Uuid(),
        .date = context_.now(),
        .title = std::move(removal.activityTitle),
        .destination = std::move(removal.destination),
        .rows = {std::move(row)},
        .freeBefore = freeBefore,
        .freeAfter = freeAfter,
        .note = std::move(removal.note),
        .restoredAt = std::nullopt,
    });
    activities.insert(activities.end(), cleanupActivities_.begin(), cleanupActivities_.end());
    setCleanupActivities(std::move(activities));
    setLastStatusMessage(status);

    // Whatever happened, the screens should show the disk as it is now.
    QCoro::Task<> analysis = analyzeStorage(false);
    co_await std::move(analysis);
}

// Kept out of the coroutine: g++ 12 destroys a closure built inside a
// co_await expression twice.
QFuture<DiskScannerService::DirectRemovalResult> DiskScannerService::startDirectRemoval(
    std::function<DirectRemovalResult()> work) {
    return runInBackground([work = std::move(work)] { return work(); });
}

}  // namespace tidvane
