#pragma once

// systemd unit files as the startup items listing reads them: what a service
// runs and whether it is restarted, which service a timer, path or socket
// starts, which units the "*.wants" folders enable, where along a search path
// a unit's file lies, and what the specifiers of a command stand for. Only
// files are read; no unit is started, stopped or changed here. Safe on any
// thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

// The kinds of unit listed as startup items: services and the timers that
// start one at a time of day, and of the user's also the paths and sockets
// that start one when a file changes or a connection comes (the machine's
// sockets are how its own services start on demand).
inline constexpr std::string_view systemStartupUnitSuffixes[] = {".service", ".timer"};
inline constexpr std::string_view userStartupUnitSuffixes[] = {".service", ".timer", ".path", ".socket"};

// What a unit's file says.
struct ServiceUnitFile {
    // The program of the first command of ExecStart in [Service], after its
    // prefixes ("-", "@", "+", "!", "!!", ":") and its quoting; empty when
    // there is none. An empty ExecStart= forgets the commands before it.
    std::string program;
    // Restart= of [Service]; nothing when not given.
    std::optional<std::string> restart;
    // The unit a timer or path starts (Unit= of [Timer] or [Path]) or a
    // socket (Service= of [Socket]); nothing when not given.
    std::optional<std::string> startsUnit;
    // Accept=yes of [Socket]: each connection starts its own instance.
    bool acceptsEachConnection = false;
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

// The service that `unit` starts: `unit` itself when it is a service; for a
// timer, path or socket the one its file names, else the service of the same
// name ("name@.service" for a socket that starts one per connection).
std::string serviceStartedBy(const std::string& unit, const ServiceUnitFile& file);

// The entries of the "*.wants" and "*.requires" folders directly in
// `folder` (each names a unit it enables, whether it is a link or not),
// hidden ones left out, as paths. Nothing when `folder` cannot be read.
std::vector<std::string> enablingEntriesIn(const std::string& folder);

// The units of the kinds `suffixes` that enablingEntriesIn(`folder`) name,
// sorted, without repeats.
std::vector<std::string> unitsWantedIn(const std::string& folder, std::span<const std::string_view> suffixes);

// Whether systemd takes `name` for a unit: a prefix of letters, digits and
// ":-_.\\" (an "@" and an instance, or only the "@" of a template, may follow),
// a known type after the last dot, under 256 bytes.
bool isValidUnitName(std::string_view name);

// Whether `path` masks its unit: a link to /dev/null, or an empty file.
// systemd then never starts the unit, whatever enables it.
bool isMaskedUnitFile(const std::string& path);

// The path of the file of `unit` in the first folder of `searchPath` that has
// one; for an instance ("name@x.timer") its template ("name@.timer") when no
// folder has the instance itself. Nothing when no folder has either. A mask
// (isMaskedUnitFile) is the unit's file too: the folders after it do not count.
std::optional<std::string> findUnitFile(const std::string& unit, const std::vector<std::string>& searchPath);

// The names of the kinds `suffixes` that `systemctl list-unit-files
// --no-legend` printed (the first word of each line), in their order, of the
// lines whose state (the second word, when there is one) is "enabled" or
// "enabled-runtime": only what systemd says is enabled.
std::vector<std::string> listedUnitNames(std::string_view output, std::span<const std::string_view> suffixes);

// What the specifiers of a unit file stand for under one service manager:
// the user's own, or the machine's (whose user is root).
struct ServiceManagerValues {
    std::string home;              // %h
    std::string userName;          // %u
    std::string userId;            // %U
    std::string runtimeDirectory;  // %t
    std::string stateDirectory;    // %S
    std::string cacheDirectory;    // %C
    std::string logsDirectory;     // %L
    std::string configDirectory;   // %E

    // The machine's manager: root's home and name, /run, /var/lib, ...
    static ServiceManagerValues machine();
    // This user's manager, from the password database and the environment as
    // it is now ($XDG_RUNTIME_DIR, $XDG_STATE_HOME, ...).
    static ServiceManagerValues currentUser();

    bool operator==(const ServiceManagerValues&) const = default;
};

// `text` of the file `unitFile` of `unit` with its specifiers replaced as
// systemd replaces them: the unit's names (%n %N %p %P %i %I %j %J %f), its
// file (%y %Y), the manager's folders and user (above), /tmp and /var/tmp
// (%T %V), and "%%". A specifier not among these is left as written.
std::string expandUnitSpecifiers(std::string_view text, std::string_view unit, std::string_view unitFile,
                                 const ServiceManagerValues& manager);

}  // namespace tidvane::platform
