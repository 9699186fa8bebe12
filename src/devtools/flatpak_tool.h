#pragma once

// What the app asks of the flatpak command: uninstalling an application and
// listing and installing its pending updates. The command is run by absolute
// path from SystemTools with an argument vector; every id and ref it is given was checked to be a
// Flatpak name (platform/desktop/flatpak_apps.h), so none can pass for an
// option. Blocks for as long as the command runs; keeps no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/device_removal.h"
#include "model/storage_finding.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/desktop/flatpak_installations.h"

namespace tidvane::FlatpakTool {

// A system installation may wait for the desktop's authorization prompt.
inline constexpr double uninstallSeconds = 300;

inline constexpr std::string_view uninstalledText = "Desinstalado pelo Flatpak; não passa pela Lixeira.";
inline constexpr std::string_view changedText = "O aplicativo Flatpak mudou desde a revisão; nada foi removido.";
inline constexpr std::string_view failedText = "O Flatpak não desinstalou o aplicativo: ";
inline constexpr std::string_view unconfirmedText = "O Flatpak não confirmou a remoção.";

// Uninstalls the application deployed at `deployment` with `flatpak
// uninstall --noninteractive <installation option> -- <ref>`, after reading
// the deployment again: it must still be `ref` of an installation of that
// scope and still be the folder `expected` identifies. Never moves or deletes a file itself.
// Returns uninstalledText; a refusal, a failed or timed-out command, or a
// deployment still there afterwards throws SafetyViolationError with the
// sentence for the user (the command's own error line included).
std::string uninstall(const std::string& deployment, const std::string& ref, bool systemInstallation,
                      const FileIdentity& expected, const platform::LinuxAppRoots& roots,
                      const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);

inline constexpr std::string_view runtimesChangedText =
    "Os runtimes sem uso do Flatpak mudaram desde a revisão; nada foi removido.";
inline constexpr std::string_view runtimesFailedText = "O Flatpak não removeu os runtimes sem uso: ";
inline constexpr std::string_view runtimesUnconfirmedText =
    "O Flatpak não removeu nenhum dos runtimes sem uso.";
inline constexpr std::string_view runtimesStoppedText = "O Flatpak parou antes do fim: ";

// Uninstalls the reviewed runtimes `refs` (each unused runtime with the
// extensions listed beside it) from the installation at `installation` (one
// of roots'), by name: `flatpak uninstall --noninteractive --no-related
// <installation option> -- <ref>...`, so Flatpak takes nothing the review did
// not show. Right before, they are judged again: a runtime goes only while it
// is still unused and every extension it has now was reviewed with it; the
// others stay. Never moves or deletes a file itself. Returns every ref that
// went with the space its deployment took, as `measure` found it right before
// the command, and names each reviewed ref that stays. Nothing to name, or
// nothing gone, throws SafetyViolationError with the sentence for the user.
DeviceRemoval::ToolRemoval removeUnusedRuntimes(const std::string& installation,
                                                const std::vector<std::string>& refs,
                                                const platform::LinuxAppRoots& roots,
                                                const DeviceRemoval::StorageMeasure& measure,
                                                const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);

// Pending updates of one installation's apps: `flatpak remote-ls --updates
// --app <installation option> --columns=application,version,origin`.
struct PendingUpdate {
    std::string identifier{};
    std::string version{};  // may be empty: not every remote publishes one
    std::string origin{};
    bool operator==(const PendingUpdate&) const = default;
};
struct PendingUpdates {
    std::vector<PendingUpdate> updates{};
    // Why the listing failed (the command failed, timed out or was killed),
    // in flatpak's own words when it gave any; empty when it answered.
    std::string failure{};
};
inline constexpr double listSeconds = 60;
PendingUpdates pendingUpdates(const platform::FlatpakInstallation& installation,
                              const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);
// The rows of that command's output: lines of three tab-separated columns
// (three blank-separated words when there is no tab) whose first is a Flatpak
// name. Anything else (a header, a message, a cut line) is no row.
std::vector<PendingUpdate> parsePendingUpdates(std::string_view output);

// Whether SystemTools' flatpak is an executable file.
bool isAvailable();

// Updates one app of one installation: `flatpak update --noninteractive
// <installation option> -- <id>`, then reads its deployment again. Flatpak
// also ends with status 0 when it installed nothing (a masked app, "Nothing
// to do"), so only another commit deployed in its place counts as updated.
inline constexpr double updateSeconds = 900;
enum class UpdateOutcome {
    updated,    // another commit is deployed now
    unchanged,  // flatpak succeeded and the same commit is still deployed
    failed,     // see UpdateResult::failure
};
struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::failed;
    std::string failure{};  // the sentence for the user when it failed
};
inline constexpr std::string_view updateUnconfirmedText =
    "O Flatpak não confirmou a atualização: o aplicativo não pôde ser lido depois dela.";
// `app` as read right before: its commit is what the update must replace.
UpdateResult update(const platform::FlatpakApp& app, const platform::LinuxAppRoots& roots,
                    const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);

// The last line of a command's error output that says something, without
// flatpak's "error: " prefix; empty when there is none.
std::string errorLine(std::string_view errorOutput);
// Why a command failed: its errorLine when it gave one, else the timeout or its status.
std::string failureReason(const InspectionCommandResult& result);

}  // namespace tidvane::FlatpakTool
