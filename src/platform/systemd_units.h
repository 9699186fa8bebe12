#pragma once

// systemd unit files as the startup items listing reads them: what a service
// runs and whether it is restarted, which units the "*.wants" folders enable,
// and where along a search path a unit's file lies. Only files are read; no
// unit is started, stopped or changed here. Safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

// What a service unit's file says.
struct ServiceUnitFile {
    // The program of the first command of ExecStart in [Service], after its
    // prefixes ("-", "@", "+", "!", "!!", ":") and its quoting; empty when
    // there is none. An empty ExecStart= forgets the commands before it.
    std::string program;
    // Restart= of [Service]; nothing when not given.
    std::optional<std::string> restart;
    // [Install] names a target that may pull it in (WantedBy= or RequiredBy=):
    // the unit can be enabled.
    bool canBeEnabled = false;

    // Restarted by systemd whenever it ends, or whenever it fails.
    bool keptRunning() const { return restart == "always" || restart == "on-failure"; }

    bool operator==(const ServiceUnitFile&) const = default;
};
// A line ending in a backslash goes on in the next one; "#" and ";" begin
// comments. Never fails: what cannot be read is left at its default.
ServiceUnitFile parseServiceUnitFile(std::string_view content);

// The words of a command line of a unit file: quoted with "" or '', a
// backslash keeping the next character (the C escapes \n \t read as such).
std::vector<std::string> unitCommandWords(std::string_view command);

// The ".service" units that the "*.wants" and "*.requires" folders directly
// in `folder` enable (an entry of such a folder names a unit, whether it is
// a link or not), sorted, without repeats. Nothing when `folder` cannot be read.
std::vector<std::string> servicesWantedIn(const std::string& folder);

// The path of the file of `unit` in the first folder of `searchPath` that has
// one; for an instance ("name@x.service") its template ("name@.service") when
// no folder has the instance itself. Nothing when no folder has either.
std::optional<std::string> findUnitFile(const std::string& unit, const std::vector<std::string>& searchPath);

// The ".service" names that `systemctl list-unit-files --no-legend` printed
// (the first word of each line), in their order.
std::vector<std::string> listedServiceNames(std::string_view output);

}  // namespace tidvane::platform
