/*
 * Finds which installed desktop applications are running and asks one to quit. read() takes the
 * applications from installedApplications(), maps them by program name, then walks the process
 * folders in pid order and groups the matching processes of one user by application identifier.
 * Each process is kept with its start ticks, which quit() compares again before it signals, so a
 * pid reused in the meantime is passed over. The parsed desktop entries are cached between calls
 * under cacheLock_ and read again once a folder's modification time differs.
 */
#include "platform/running_applications.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/pidfd.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/directory_reader.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::int64_t kilobyte = 1024;

// Programs whose processes run anything at all: an entry that starts one of
// them says nothing about which processes are the application's, and quitting
// every shell of the user would be a disaster.
constexpr std::string_view genericRunners[] = {
    "sh",   "bash",     "dash",       "zsh",  "fish",     "ksh",        "csh",    "tcsh", "env",
    "perl", "ruby",     "node",       "java", "gjs",      "mono",       "wine",   "lua",  "flatpak",
    "snap", "xdg-open", "gtk-launch", "gio",  "exo-open", "kioclient5", "pkexec", "sudo"};

bool isGenericRunner(std::string_view program) {
    // The prefix also covers versioned names such as python3.
    return program.starts_with("python") || std::find(std::begin(genericRunners), std::end(genericRunners),
                                                      program) != std::end(genericRunners);
}

// Nanoseconds, so two changes within one second can still differ: 5 s and 7 ns give 5000000007. A
// missing folder gives -1, which changes once the folder appears and so makes the cache stale.
std::int64_t modificationTime(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

std::vector<int> processIds(const std::string& procFolder) {
    std::vector<int> pids;
    for (const auto& name : directoryNames(procFolder).value_or(std::vector<std::string>{})) {
        const auto pid = parseUnsignedDecimal(name);
        // Names such as "self" are not numbers and drop out here; the upper bound keeps the cast
        // to int exact.
        if (pid && *pid > 0 && *pid <= static_cast<std::uint64_t>(INT32_MAX))
            pids.push_back(static_cast<int>(*pid));
    }
    // read() relies on this order to give an application the lowest of its pids as id.
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

DesktopEntry parseDesktopEntry(std::string_view content, std::string identifier) {
    const auto keys = DesktopEntryKeys::parse(content);
    const auto value = [&](std::string_view key) { return keys.value(key); };

    DesktopEntry entry;
    entry.hidden = value("Hidden") == "true";
    const auto exec = value("Exec");
    // An absent Type differs from "Application" as well, so such an entry yields no application.
    // The hidden flag is already set on what is returned.
    if (entry.hidden || value("Type") != "Application" || value("NoDisplay") == "true" || !exec) return entry;
    const std::string program = lastPathComponent(execProgram(*exec));
    if (program.empty() || isGenericRunner(program)) return entry;

    auto name = keys.localized("Name");
    auto icon = value("Icon");
    // An empty Icon line counts as no icon, so callers have one case to handle.
    if (icon && icon->empty()) icon.reset();
    entry.application = DesktopApplication{.identifier = std::move(identifier),
                                           .name = name.value_or(std::string{}),
                                           .icon = std::move(icon),
                                           .program = program};
    return entry;
}

std::optional<std::uint64_t> parseStartTicks(std::string_view stat) {
    // "pid (command) state ppid ...": the command may hold blanks and
    // parentheses, so the fields are counted after the last ')'.
    const auto commandEnd = stat.rfind(')');
    if (commandEnd == std::string_view::npos) return std::nullopt;
    const auto fields = splitWords(withoutTrailingNewline(stat.substr(commandEnd + 1)));
    // Splitting starts after the command, so the state has index 0 and the 22nd field index 19; at
    // least 20 words must follow the parenthesis.
    constexpr std::size_t startTimeField = 22 - 3;  // the 22nd field; the state is the 3rd
    if (fields.size() <= startTimeField) return std::nullopt;
    return parseUnsignedDecimal(fields[startTimeField]);
}

std::optional<unsigned> parseRealUserId(std::string_view status) {
    std::optional<unsigned> userId;
    forEachLine(status, [&](std::string_view line) {
        // The first usable line wins; forEachLine cannot be stopped, so later lines are passed
        // over.
        if (userId || !line.starts_with("Uid:")) return;
        const auto words = splitWords(line.substr(4));
        if (words.empty()) return;
        // The line lists the real, effective, saved and file system ids in that order, so the
        // first word is the real one.
        const auto value = parseUnsignedDecimal(words.front());
        if (value && *value <= UINT32_MAX) userId = static_cast<unsigned>(*value);
    });
    return userId;
}

std::optional<std::int64_t> parseProportionalSetBytes(std::string_view smapsRollup) {
    std::optional<std::int64_t> bytes;
    forEachLine(smapsRollup, [&](std::string_view line) {
        // The colon is part of the match, which keeps out longer keys such as Pss_Anon.
        if (bytes || !line.starts_with("Pss:")) return;
        const auto words = splitWords(line.substr(4));
        if (words.size() != 2 || words[1] != "kB") return;
        const auto kilobytes = parseUnsignedDecimal(words[0]);
        // Checked before multiplying, so the product cannot overflow: "Pss: 1234 kB" gives 1263616
        // bytes.
        if (kilobytes && *kilobytes <= static_cast<std::uint64_t>(INT64_MAX / kilobyte)) {
            bytes = static_cast<std::int64_t>(*kilobytes) * kilobyte;
        }
    });
    return bytes;
}

RunningApplicationReader::RunningApplicationReader(std::string root, std::vector<std::string> dataDirectories,
                                                   unsigned userId)
    : root_(std::move(root)), dataDirectories_(std::move(dataDirectories)), userId_(userId) {}

std::vector<DesktopApplication> RunningApplicationReader::installedApplications() const {
    std::vector<std::string> folders;
    std::vector<std::int64_t> times;
    for (const auto& dataDirectory : dataDirectories_) {
        folders.push_back(appendPath(dataDirectory, "applications"));
        // Taken before the folders are listed: a change during the scan leaves an older time in
        // the cache, and the next call scans again.
        times.push_back(modificationTime(folders.back()));
    }
    // Held through the whole scan, so concurrent callers wait for one result and never see times
    // and applications that do not belong together.
    const std::lock_guard lock(cacheLock_);
    if (times == cachedFolderTimes_) return cachedApplications_;

    // A desktop file id found in a more important folder hides the same id
    // further down, also when that first entry is hidden or no application.
    std::set<std::string, std::less<>> seen;
    std::vector<DesktopApplication> applications;
    for (const auto& folder : folders) {
        auto names = directoryNames(folder).value_or(std::vector<std::string>{});
        // Gives a fixed order within a folder, which decides the entry read() keeps when two start
        // the same program.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            auto identifier = desktopFileIdentifier(name);
            // The identifier is recorded before the file is read, so an unreadable entry hides the
            // same one further down too.
            if (!identifier || !seen.insert(*identifier).second) continue;
            const FileRead file = readWholeFile(appendPath(folder, name));
            if (file.error != 0) continue;
            auto entry = parseDesktopEntry(file.content, std::move(*identifier));
            if (entry.application) applications.push_back(std::move(*entry.application));
        }
    }
    cachedFolderTimes_ = std::move(times);
    cachedApplications_ = applications;
    return applications;
}

std::vector<RunningApplication> RunningApplicationReader::read() const {
    // Several entries may start the same program; the most important one names it.
    std::map<std::string, DesktopApplication, std::less<>> byProgram;
    for (auto& application : installedApplications())
        byProgram.emplace(application.program, std::move(application));

    const std::string procFolder = appendPath(root_, "proc");
    std::map<std::string, RunningApplication, std::less<>> byIdentifier;
    for (const int pid : processIds(procFolder)) {
        const std::string folder = appendPath(procFolder, std::to_string(pid));
        // One link read tells most processes apart; the rest only for those of an application.
        const auto executable = readLink(folder + "/exe");
        if (!executable) continue;  // kernel threads, other users' processes, or gone meanwhile
        // A program replaced by an update while it runs shows as "/usr/bin/editor (deleted)";
        // without the suffix it still matches "editor".
        const auto application = byProgram.find(lastPathComponent(withoutDeletedSuffix(*executable)));
        if (application == byProgram.end()) continue;
        const FileRead status = readWholeFile(folder + "/status");
        // An id that could not be parsed is an empty optional, which equals no user id, so the
        // process is skipped.
        if (status.error != 0 || parseRealUserId(status.content) != userId_) continue;
        const FileRead stat = readWholeFile(folder + "/stat");
        const auto startTicks = stat.error == 0 ? parseStartTicks(stat.content) : std::nullopt;
        const FileRead rollup = readWholeFile(folder + "/smaps_rollup");
        const auto memory = rollup.error == 0 ? parseProportionalSetBytes(rollup.content) : std::nullopt;
        // A process that ended between these reads is left out whole, so the memory total and the
        // process list cover the same processes.
        if (!startTicks || !memory) continue;

        // Grouped by identifier: the first process creates the entry and later ones add their
        // memory and pid to it.
        auto [entry, added] = byIdentifier.try_emplace(application->second.identifier);
        RunningApplication& running = entry->second;
        if (added) {
            running.id = pid;  // pids come in ascending order
            running.name = application->second.name;
            running.identifier = application->second.identifier;
            running.icon = application->second.icon;
        }
        running.memoryBytes += *memory;
        running.processes.push_back({.pid = pid, .startTicks = *startTicks});
    }

    std::vector<RunningApplication> running;
    running.reserve(byIdentifier.size());
    for (auto& [identifier, application] : byIdentifier) running.push_back(std::move(application));
    // The map is ordered by identifier; this puts the applications in order of their lowest pid. A
    // pid belongs to one application, so no two ids are equal.
    std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return running;
}

int RunningApplicationReader::quit(const RunningApplication& application) const {
    // Counts the signals sent, not the processes that ended: a process may handle SIGTERM slowly
    // or ignore it.
    int reached = 0;
    for (const auto& process : application.processes) {
        // Skips this very process, which may be among the application's own.
        if (process.pid <= 0 || process.pid == ::getpid()) continue;
        const UniqueFd pidfd(pidfdOpen(process.pid));
        if (!pidfd) continue;  // ended
        // Read after the pidfd was opened: when the pid still shows the start
        // time we saw, the pidfd is on that very process.
        const std::string folder = "/proc/" + std::to_string(process.pid);
        // Read from the real /proc and not below root_, because pidfdOpen acts on the live
        // system's pids.
        const FileRead stat = readWholeFile(folder + "/stat");
        const FileRead status = readWholeFile(folder + "/status");
        // Start ticks that cannot be parsed also differ from the stored ones, so in doubt no
        // signal is sent.
        if (stat.error != 0 || parseStartTicks(stat.content) != process.startTicks) continue;
        // Matching start ticks show it is the same process, but a process can change its user id
        // while it runs, so that is checked anew.
        if (status.error != 0 || parseRealUserId(status.content) != userId_) continue;
        // A process that ends after the checks makes this fail and is not counted.
        if (pidfdSendSignal(pidfd.get(), SIGTERM) == 0) ++reached;
    }
    return reached;
}

}  // namespace tidvane::platform
