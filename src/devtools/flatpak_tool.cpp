/*
 * Turns requests about Flatpak apps and runtimes into flatpak argument vectors, hands them to the
 * caller's runner and judges the result. The operations that change something read the deployments
 * again after the command, because an exit status of 0 alone does not prove that anything changed.
 * Both removals also compare the disk with what was reviewed before they run the command, and
 * report trouble by throwing through one helper. Listing and updating return their trouble as text
 * in a failure field instead.
 */
#include "devtools/flatpak_tool.h"

#include <algorithm>
#include <set>

#include "model/formatting.h"
#include "platform/desktop/flatpak_runtimes.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"

namespace tidvane::FlatpakTool {
namespace {

// Being [[noreturn]], it lets callers go on to dereference the iterator or optional they just
// tested, without an else branch.
[[noreturn]] void refuse(std::string sentence) { throw SafetyViolationError::unsafeRemoval(std::move(sentence)); }

// The result is a view into `text`, so it must not outlive it. Text of blanks alone gives an empty
// view.
std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string errorLine(std::string_view errorOutput) {
    std::string_view last;
    for (std::size_t start = 0; start < errorOutput.size();) {
        // Without a final newline find gives npos; the clamp turns that into the text's size, and
        // `end + 1` then ends the loop.
        const auto end = std::min(errorOutput.find('\n', start), errorOutput.size());
        if (const auto line = trimmed(errorOutput.substr(start, end - start)); !line.empty()) last = line;
        start = end + 1;
    }
    // Tried in this order, so "error: Error: x" loses both prefixes and "Error: error: x" only the
    // first. A bare "error:" stays, because trimming already took the blank that the prefix needs.
    for (const std::string_view prefix : {"error: ", "Error: "}) {
        if (last.starts_with(prefix)) last.remove_prefix(prefix.size());
    }
    return std::string(last);
}

// Call it only once the command is known to have failed: with no error text, no timeout and status
// 0 it would answer "código 0.". Error text takes precedence even over a timeout.
std::string failureReason(const InspectionCommandResult& result) {
    std::string reason = errorLine(result.error);
    if (reason.empty())
        reason = result.timedOut ? "tempo esgotado." : "código " + std::to_string(result.exitCode) + ".";
    return reason;
}

std::vector<PendingUpdate> parsePendingUpdates(std::string_view output) {
    std::vector<PendingUpdate> updates;
    for (std::size_t start = 0; start < output.size();) {
        const auto end = std::min(output.find('\n', start), output.size());
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> columns;
        // Decided line by line: one tab anywhere makes tabs the only separators, so blanks inside
        // a column survive.
        const bool tabbed = line.find('\t') != std::string_view::npos;
        // `<=` lets a tab at the end of the line still yield its empty last column:
        // "org.a.App\t1.0\t" gives three columns, not two.
        for (std::size_t at = 0; at <= line.size();) {
            const auto stop = std::min(line.find(tabbed ? '\t' : ' ', at), line.size());
            const auto column = trimmed(line.substr(at, stop - at));
            // An empty cell between tabs keeps its place, so a missing version does not shift the
            // origin into it. Between blanks an empty piece is only a repeated separator.
            if (tabbed || !column.empty()) columns.push_back(column);
            at = stop + 1;
        }
        // The header ("Application ID"), a line of another shape, anything
        // whose first column is no app id.
        if (columns.size() != 3 || !platform::isValidFlatpakName(columns[0])) continue;
        updates.push_back({.identifier = std::string(columns[0]),
                           .version = std::string(columns[1]),
                           .origin = std::string(columns[2])});
    }
    return updates;
}

PendingUpdates pendingUpdates(const platform::FlatpakInstallation& installation,
                              const DeviceRemoval::CommandRunner& run) {
    // A missing flatpak gives no updates and no failure, so the caller cannot tell it from an
    // up-to-date installation here.
    if (!isAvailable()) return {};
    const auto result = run(platform::SystemTools::current().flatpak,
                            {"remote-ls", "--updates", "--app", platform::installationOption(installation),
                             "--columns=application,version,origin"},
                            listSeconds);
    // Rows printed before the failure are dropped; a partial list is never returned.
    if (result.timedOut || result.exitCode != 0) return {.updates = {}, .failure = failureReason(result)};
    return {.updates = parsePendingUpdates(result.output), .failure = {}};
}

bool isAvailable() { return platform::isRunnableFile(platform::SystemTools::current().flatpak); }

UpdateResult update(const platform::FlatpakApp& app, const platform::LinuxAppRoots& roots,
                    const DeviceRemoval::CommandRunner& run) {
    if (!platform::isValidFlatpakName(app.identifier))
        return {.outcome = UpdateOutcome::failed, .failure = "Aplicativo Flatpak não reconhecido."};
    const auto result = run(
        platform::SystemTools::current().flatpak,
        {"update", "--noninteractive", platform::installationOption(app.installation), "--", app.identifier},
        updateSeconds);
    if (result.timedOut || result.exitCode != 0)
        return {.outcome = UpdateOutcome::failed,
                .failure = "O Flatpak não atualizou o aplicativo: " + failureReason(result)};
    const auto after = platform::flatpakAppAt(app.deployment, roots);
    if (!after) return {.outcome = UpdateOutcome::failed, .failure = std::string(updateUnconfirmedText)};
    // Compared with the caller's earlier reading: commit a1 before and b2 now is updated, a1 both
    // times is unchanged. A different ref at the same path also counts as updated.
    const bool same = after->ref == app.ref && after->commit == app.commit;
    return {.outcome = same ? UpdateOutcome::unchanged : UpdateOutcome::updated, .failure = {}};
}

std::string uninstall(const std::string& deployment, const std::string& ref, bool systemInstallation,
                      const FileIdentity& expected, const platform::LinuxAppRoots& roots,
                      const DeviceRemoval::CommandRunner& run) {
    const auto scope = systemInstallation ? platform::FlatpakScope::system : platform::FlatpakScope::user;
    const auto deployed = platform::flatpakAppAt(deployment, roots);
    // The identity check catches a folder replaced under the same path and ref. An identity that
    // cannot be read compares unequal to `expected`, so it refuses too.
    if (!deployed || deployed->ref != ref || deployed->installation.scope != scope ||
        FileIdentity::read(deployment) != expected) {
        refuse(std::string(changedText));
    }
    const auto result = run(platform::SystemTools::current().flatpak,
                            {"uninstall", "--noninteractive", platform::installationOption(deployed->installation),
                             "--", ref},
                            uninstallSeconds);
    if (result.timedOut || result.exitCode != 0) {
        refuse(std::string(failedText) + failureReason(result));
    }
    // Flatpak answered success; the deployment it names must be gone.
    if (const auto after = platform::flatpakAppAt(deployment, roots); after && after->ref == ref) {
        // Only the same ref still deployed refuses; a path that reads as no app, or as another
        // ref, counts as removed.
        refuse(std::string(unconfirmedText));
    }
    return std::string(uninstalledText);
}

DeviceRemoval::ToolRemoval removeUnusedRuntimes(const std::string& installation,
                                                const std::vector<std::string>& refs,
                                                const platform::LinuxAppRoots& roots,
                                                const DeviceRemoval::StorageMeasure& measure,
                                                const DeviceRemoval::CommandRunner& run) {
    const auto installations = roots.flatpakInstallations();
    const auto found = std::find_if(installations.begin(), installations.end(), [&](const auto& each) {
        // Both sides are standardized, so two spellings of the same path still match.
        return platform::standardizePath(each.path) == platform::standardizePath(installation);
    });
    if (found == installations.end()) refuse(std::string(runtimesChangedText));
    const std::set<std::string> reviewed(refs.begin(), refs.end());
    // Judged again: a runtime goes only while still unused, with exactly the
    // extensions it has now, and only when the review showed each of them.
    std::vector<platform::FlatpakRuntime> going;
    // Groups are taken whole or not at all. If runtime R now has extensions E1 and E2 but only R
    // and E1 were reviewed, none of the three is added; with all three reviewed, all are.
    for (const auto& runtime : platform::unusedFlatpakRuntimes(*found, roots)) {
        std::vector<platform::FlatpakRuntime> group{runtime};
        group.insert(group.end(), runtime.extensions.begin(), runtime.extensions.end());
        if (std::all_of(group.begin(), group.end(), [&](const platform::FlatpakRuntime& each) {
                return reviewed.contains(each.ref) && platform::isFlatpakRuntimeRef(each.ref);
            }))
            going.insert(going.end(), group.begin(), group.end());
    }
    // Stops here so that flatpak is never run with an empty list of refs.
    if (going.empty()) refuse(std::string(runtimesChangedText));
    std::vector<std::string> arguments{"uninstall", "--noninteractive", "--no-related",
                                       platform::installationOption(*found), "--"};
    // Runs parallel to `going`, index for index. Measured before the command, since a removed
    // deployment has nothing left to measure.
    std::vector<std::int64_t> sizes;
    for (const auto& runtime : going) {
        arguments.push_back(runtime.ref);
        sizes.push_back(measure(runtime.deployment));
    }
    const auto result = run(platform::SystemTools::current().flatpak, arguments, uninstallSeconds);
    // Kept for later rather than thrown at once, because some runtimes may have gone before the
    // command failed.
    const bool failed = result.timedOut || result.exitCode != 0;
    // Flatpak may stop half-way, or end with 0 having taken nothing: what went
    // is what the installation no longer deploys.
    std::string gone;
    std::string left;
    std::int64_t freed = 0;
    for (std::size_t index = 0; index < going.size(); ++index) {
        const bool stays = FileIdentity::read(going[index].deployment).has_value();
        std::string& list = stays ? left : gone;
        list += (list.empty() ? "" : ", ") + going[index].displayName();
        if (stays) continue;
        gone += " (" + ByteFormatter::string(sizes[index]) + ")";
        // Adds up only what went: with sizes 300 and 200 and the second still deployed, `freed` is
        // 300.
        freed += sizes[index];
    }
    // The reviewed ones that changed since were not named to Flatpak.
    for (const auto& ref : reviewed) {
        // Built from the ref alone, to get a display name and a folder to look for, as no listing
        // entry is at hand.
        const platform::FlatpakRuntime runtime{
            .ref = ref, .deployment = platform::appendPath(found->path, ref), .extensions = {}};
        const bool named =
            std::any_of(going.begin(), going.end(), [&](const auto& each) { return each.ref == ref; });
        // A reviewed ref that was not named and is no longer on disk appears in neither list,
        // since this command did not remove it.
        if (!named && platform::isFlatpakRuntimeRef(ref) && FileIdentity::read(runtime.deployment))
            left += (left.empty() ? "" : ", ") + runtime.displayName();
    }
    // With nothing gone there is no removal to report, so even a command that ended with 0 throws.
    if (gone.empty()) {
        refuse(failed ? std::string(runtimesFailedText) + failureReason(result)
                      : std::string(runtimesUnconfirmedText));
    }
    std::string message = "Removidos pelo Flatpak: " + gone + "; " + ByteFormatter::string(freed) +
                          " liberados, sem passar pela Lixeira.";
    if (!left.empty()) message += " Continuam instalados: " + left + ".";
    // A partial removal returns normally with the reason appended, so the caller still receives
    // the bytes that were freed.
    if (failed) message += " " + std::string(runtimesStoppedText) + failureReason(result);
    return {.message = std::move(message), .freedBytes = freed};
}

}  // namespace tidvane::FlatpakTool
