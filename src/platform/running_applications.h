#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_entry.h"

// The user's running desktop applications: processes matched to the
// applications installed through freedesktop.org desktop entries
// (<data folder>/applications/<id>.desktop), one entry per application with
// the memory of all its processes.
namespace tidvane::platform {

// A process as it was seen: its pid and when it started, in clock ticks after
// boot. The pair tells a process from a later one that got the same pid.
struct ProcessIdentity {
    int pid = 0;
    std::uint64_t startTicks = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

struct RunningApplication {
    int id = 0;              // the lowest pid among its processes
    std::string name;        // the entry's Portuguese name when it has one, else its name; may be empty
    std::string identifier;  // the desktop file id without ".desktop"
    std::optional<std::string> icon;         // the entry's icon: a theme icon name or a path
    std::int64_t memoryBytes = 0;            // proportional set sizes of its processes, summed
    std::vector<ProcessIdentity> processes;  // in pid order
    bool operator==(const RunningApplication&) const = default;
};

// An installed application as its desktop entry describes it.
struct DesktopApplication {
    std::string identifier;
    std::string name;
    std::optional<std::string> icon;
    std::string program;  // file name of the program Exec starts; processes are matched on it
    bool operator==(const DesktopApplication&) const = default;
};

// What one desktop file says, read from its "[Desktop Entry]" group.
struct DesktopEntry {
    // Hidden entries are deleted ones: they hide entries of the same id in
    // folders of lower importance, and count as not installed.
    bool hidden = false;
    // Nothing when the entry is no application to match running processes
    // with: not of type Application, NoDisplay, no Exec, or an Exec that
    // starts a shell or an interpreter (whose processes belong to anything).
    std::optional<DesktopApplication> application;
};
DesktopEntry parseDesktopEntry(std::string_view content, std::string identifier);

// Reads /proc below `root` and the desktop entries of `dataDirectories`.
// Thread-safe: the installed applications are cached under a lock and read
// again when one of their folders changed (an entry added, removed or
// replaced; package managers and editors that save by renaming do that).
class RunningApplicationReader {
public:
    RunningApplicationReader(std::string root, std::vector<std::string> dataDirectories, unsigned userId);

    // The applications with at least one process of `userId` whose memory
    // could be read, ordered by id.
    std::vector<RunningApplication> read() const;

    // Sends SIGTERM through a pidfd to each process of the application that is
    // still the same process (same start time, read from the running
    // system's /proc after the pidfd was opened) and belongs to `userId`.
    // This process is never signalled. Returns how many were reached.
    int quit(const RunningApplication& application) const;

    // The installed applications, most important folder first.
    std::vector<DesktopApplication> installedApplications() const;

private:
    std::string root_;
    std::vector<std::string> dataDirectories_;
    unsigned userId_;

    mutable std::mutex cacheLock_;
    mutable std::vector<std::int64_t> cachedFolderTimes_;
    mutable std::vector<DesktopApplication> cachedApplications_;
};

// Start time of a process from the text of /proc/<pid>/stat.
std::optional<std::uint64_t> parseStartTicks(std::string_view stat);
// Real user id from the text of /proc/<pid>/status.
std::optional<unsigned> parseRealUserId(std::string_view status);
// Proportional set size in bytes from the text of /proc/<pid>/smaps_rollup.
std::optional<std::int64_t> parseProportionalSetBytes(std::string_view smapsRollup);

}  // namespace tidvane::platform
