#pragma once

// The guarded removals of iOS simulators and Android virtual devices, and the
// idle rules that decide which devices the analysis offers for removal.
//
// Each removal checks again, against the live system and right before acting,
// every fact the review rested on; any doubt refuses with
// SafetyViolationError and nothing is touched. A failure or time-out of the
// simulator service never counts as a removal. The functions keep no state:
// several removals of different devices may run at the same time on any threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "model/storage_finding.h"
#include "platform/date.h"
#include "platform/file_ops.h"
#include "safety/safety_violation_error.h"

namespace tidvane::DeviceRemoval {

// Runs a tool: executable path, arguments, time limit in seconds.
using CommandRunner = std::function<InspectionCommandResult(
    const std::string& executable, const std::vector<std::string>& arguments, double timeoutSeconds)>;

// What a tool's removal answers: the sentence for the user and what the
// tool's storage was measured to lose.
struct ToolRemoval {
    std::string message{};
    std::int64_t freedBytes = 0;
};

// The bytes a folder holds on disk, every file counted whole (a tool that
// removes a folder also drops the objects its other names shared); how the
// cleanup measures a tool's storage before and after it acts.
using StorageMeasure = std::function<std::int64_t(const std::string& folder)>;

// InspectionCommand::run without a cancel flag: what the cleanup always uses.
InspectionCommandResult system(const std::string& executable, const std::vector<std::string>& arguments,
                               double timeoutSeconds);

inline constexpr double simulatorListSeconds = 15;
inline constexpr double simulatorDeleteSeconds = 60;

inline constexpr std::string_view simulatorDeletedText =
    "Simulador apagado pelo CoreSimulator; não passa pela Lixeira.";
inline constexpr std::string_view simulatorUnidentifiedText = "Simulador não identificado; preservado.";
inline constexpr std::string_view simulatorUnconfirmedStateText =
    "O CoreSimulator não confirmou o estado do simulador; preservado.";
inline constexpr std::string_view simulatorDeletionUnconfirmedText =
    "O CoreSimulator não confirmou a remoção.";
inline constexpr std::string_view avdUnrecognisedText = "Não é um emulador Android reconhecido: ";
inline constexpr std::string_view avdChangedText = "O emulador mudou desde a análise. Analise novamente: ";
inline constexpr std::string_view avdEmulatorRunningText =
    "Há um emulador Android aberto; feche-o antes de apagar.";
inline constexpr std::string_view snapshotsEmulatorRunningText =
    "Feche o emulador Android antes de limpar os snapshots.";
inline constexpr std::string_view snapshotsUnrecognisedText =
    "Pasta de snapshots não reconhecida; nada foi apagado: ";

// Deletes one simulator through the simulator service (`xcrun simctl
// delete`), never through the Trash and never touching `path` itself, after
// checking that `udid` names the folder `path`, that nothing in `usage` holds
// that folder, and that a fresh device list shows the device shut down.
// Returns simulatorDeletedText. Refusals throw SafetyViolationError with the
// sentence for the user. Blocks for up to 15 s of listing plus 60 s of
// deletion (each plus the runner's grace to stop the tool).
std::string removeSimulator(const std::string& udid, const std::string& path, const FileUsageSnapshot& usage,
                            const CommandRunner& run = system);

// One item moved to the Trash: where it was, and where it lies now.
struct TrashedItem {
    std::string original;
    std::string trash;
    bool operator==(const TrashedItem&) const = default;
};

// Removes one virtual device's folder and then its pointer file (the sibling
// "<name>.ini"), to the Trash or permanently. The folder must be recognised
// (a real "*.avd" folder with a regular config.ini, directly in one of the
// virtual-device homes inside `home`, with no link on the way down from
// `home`), still be `expectedIdentity`, be free in `usage` while no emulator
// runs, and pass the safety gate; it is then removed relative to its opened
// folder after its identity is checked once more, never by path. A pointer
// file that is no regular file under 64 KiB stays, and failing to remove it
// is ignored. Returns the Trash pairs, the folder's first (empty when
// permanent). `freed` (may be null) counts the bytes on disk a permanent
// deletion freed as it went (a file's only when its last name went), a
// deletion stopped part way included. Refusals throw SafetyViolationError;
// when the folder itself cannot be moved or deleted, that std::system_error
// (or Trash error) is thrown unchanged, or as SafetyGuard::PartialRemovalError
// once part of the folder went (what was deleted stays deleted). Blocks for as
// long as the file operations take.
std::vector<TrashedItem> removeAVD(const std::string& folder, RemovalMode mode,
                                   const FileIdentity& expectedIdentity, const FileUsageSnapshot& usage,
                                   const std::string& home, platform::RemovalTally* freed = nullptr);

// The folder of a virtual device that holds its saved boot snapshots.
inline constexpr std::string_view avdSnapshotsFolder = "snapshots";

// Permanently deletes the saved boot snapshots ("snapshots" inside the
// device folder) of one virtual device; the device, its apps and its data
// stay. The device folder must be recognised as for removeAVD, the snapshots
// folder must be a real folder, nothing in `usage` may hold the device folder
// and no emulator may run; the snapshots folder then passes the safety gate
// and is deleted relative to its opened folder after its identity is checked
// once more. `freed` counts the bytes on disk the deletion freed as it went (a
// file's only when its last name went), a deletion stopped part way included.
// Refusals throw SafetyViolationError; errors of the deletion are thrown
// unchanged, or as SafetyGuard::PartialRemovalError once part of the folder
// went (what was deleted stays deleted). Blocks.
void removeAVDSnapshots(const std::string& folder, const FileUsageSnapshot& usage, const std::string& home,
                        platform::RemovalTally& freed);

// The newest modification time, in whole seconds, among the activity files a
// running emulator touches in the device folder (read without following
// links); nothing when none of them exists.
std::optional<platform::Date> lastUse(const std::string& folder);

// Whole days from the newest present date to `now`, never negative; nothing
// when no date is present.
std::optional<std::int64_t> idleDays(const std::vector<std::optional<platform::Date>>& dates,
                                     platform::Date now);

// Days without use from which a device may be offered for removal: the
// smallest idle-day setting a user can choose.
std::int64_t minimumIdleDays();

// Whether the analysis may offer a device for removal: idle for at least
// minimumIdleDays() and recognised by the very rules its removal applies
// before looking at identity and use, so a device that is offered is never
// refused for what it is or where it lies. Read the file system (and the
// safety gate's rules); thread-safe.
bool isEligibleSimulator(const std::string& udid, const std::string& path,
                         std::optional<std::int64_t> idleDays);
bool isEligibleAVD(const std::string& folder, std::optional<std::int64_t> idleDays, const std::string& home);

}  // namespace tidvane::DeviceRemoval
