#include "inspection/linux_system_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <set>

#include "inspection/parallel.h"
#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/running_applications.h"

namespace tidvane {
namespace {

using platform::directoryNames;
using platform::FileRead;
using platform::LinkRead;
using platform::readLinkAt;
using platform::readWholeFile;
using platform::readWholeFileAt;
using platform::UniqueFd;
using platform::withoutDeletedSuffix;
using platform::withoutTrailingNewline;

bool isOctalEscape(std::string_view text, std::size_t index) {
    return text[index] == '\\' && index + 3 < text.size() &&
           text.substr(index + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
}

// Mount points in mountinfo write space, tab, line feed and backslash as \ooo.
std::string decodeOctalEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isOctalEscape(text, i)) {
            decoded += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto end = line.find(' ');
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    return fields;
}

struct Mount {
    std::string device;  // "major:minor"
    std::string source;
    std::string mountPoint;
};

// "id parent major:minor root mount-point options [optional...] - type source super-options"
std::optional<Mount> parseMountLine(std::string_view line) {
    const auto fields = splitFields(line);
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) return std::nullopt;
    return Mount{.device = std::string(fields[2]),
                 .source = decodeOctalEscapes(fields[separator + 2]),
                 .mountPoint = decodeOctalEscapes(fields[4])};
}

struct LoopDevice {
    std::string backingFile;
    std::vector<std::string> names;    // "loop0", "loop0p1", ...
    std::vector<std::string> devices;  // their "major:minor"
};

bool hasEnded(int error) { return error == ENOENT || error == ESRCH; }
// Not ours to read (another user's process, one that may not be traced), or
// a place deeper than a path can name (PATH_MAX), which the kernel will not
// write out: that fact is missing, as it is from lsof.
bool isUnreadable(int error) { return error == EACCES || error == EPERM || error == ENAMETOOLONG; }

// The arguments of a command line as /proc writes it: each ends in a NUL
// (a process that rewrote its own may leave the last one without).
std::vector<std::string> splitArguments(std::string_view commandLine) {
    std::vector<std::string> arguments;
    while (!commandLine.empty()) {
        const auto end = commandLine.find('\0');
        arguments.emplace_back(commandLine.substr(0, end));
        if (end == std::string_view::npos) break;
        commandLine.remove_prefix(end + 1);
    }
    return arguments;
}

// The program a process runs, read through its /proc folder: the target of
// exe, else the first word of its command line. `error` is set only for a
// failure other than the process having ended.
struct Program {
    std::optional<std::string> path;
    bool ended = false;
    int error = 0;
};

// `exe` is the reading of the folder's exe link.
Program programOf(int processFolder, const LinkRead& exe) {
    if (exe) return {.path = std::string(withoutDeletedSuffix(exe.target)), .ended = false, .error = 0};
    // Not ours to inspect, or no program file: the command line still names it.
    const FileRead commandLine = readWholeFileAt(processFolder, "cmdline");
    if (hasEnded(commandLine.error)) return {.path = std::nullopt, .ended = true, .error = 0};
    if (commandLine.error != 0) return {.path = std::nullopt, .ended = false, .error = commandLine.error};
    const std::string_view program = std::string_view(commandLine.content).substr(0, commandLine.content.find('\0'));
    if (program.empty()) return {};  // kernel threads have none
    return {.path = std::string(program), .ended = false, .error = 0};
}

// Unix socket inode -> the path it is bound to, from proc/net/unix
// ("Num RefCount Protocol Flags Type St Inode Path"). Abstract and unbound
// sockets have no path beginning with "/" and are left out.
std::map<std::uint64_t, std::string> unixSocketPaths(std::string_view table) {
    std::map<std::uint64_t, std::string> paths;
    platform::forEachLine(table, [&](std::string_view line) {
        std::size_t position = 0;
        std::string_view inode;
        for (int field = 0; field < 7; ++field) {
            const auto start = line.find_first_not_of(' ', position);
            if (start == std::string_view::npos) return;
            position = std::min(line.find(' ', start), line.size());
            if (field == 6) inode = line.substr(start, position - start);
        }
        const auto start = line.find_first_not_of(' ', position);
        if (start == std::string_view::npos || line[start] != '/') return;
        if (const auto number = platform::parseUnsignedDecimal(inode)) paths[*number] = line.substr(start);
    });
    return paths;
}

// The files named in proc/<pid>/maps ("address perms offset device inode
// path"). The kernel writes a line feed in a name as "\012" and marks a file
// removed since it was mapped with " (deleted)", which lsof leaves out: the
// name as written and each of those readings count.
void addMappedFiles(std::string_view maps, std::set<std::string>& paths) {
    platform::forEachLine(maps, [&](std::string_view line) {
        std::size_t position = 0;
        for (int field = 0; field < 5 && position != std::string_view::npos; ++field) {
            const auto start = line.find_first_not_of(' ', position);
            position = start == std::string_view::npos ? start : line.find(' ', start);
        }
        if (position == std::string_view::npos) return;
        const auto start = line.find_first_not_of(' ', position);
        if (start == std::string_view::npos || line[start] != '/') return;
        const std::string_view name = line.substr(start);
        for (const std::string_view reading : {name, withoutDeletedSuffix(name)}) {
            paths.emplace(reading);
            std::string decoded(reading);
            for (std::size_t at; (at = decoded.find("\\012")) != std::string::npos;) decoded.replace(at, 4, "\n");
            paths.insert(std::move(decoded));
        }
    });
}

// How reading one process went.
// The boot time, in seconds since 1970, from the "btime" line of proc/stat.
std::optional<std::uint64_t> bootSeconds(int procFolder) {
    const FileRead stat = readWholeFileAt(procFolder, "stat");
    if (stat.error != 0) return std::nullopt;
    std::optional<std::uint64_t> seconds;
    platform::forEachLine(stat.content, [&](std::string_view line) {
        if (!seconds && line.starts_with("btime ")) seconds = platform::parseUnsignedDecimal(line.substr(6));
    });
    return seconds;
}

enum class ProcessRead { read, ended, failed };

struct ProcessReading {
    ProcessRead outcome = ProcessRead::read;
    ProcessFacts facts;
};

// Reads one process through its /proc folder, opened once: should the
// process end and its id be taken by another, every later read fails
// instead of reaching the newcomer.
ProcessReading readProcess(int procFolder, int pid, const std::map<std::uint64_t, std::string>& sockets,
                           std::optional<std::uint64_t> bootSeconds) {
    ProcessReading reading;
    ProcessFacts& facts = reading.facts;
    facts.pid = pid;
    const auto ended = [&] { return ProcessReading{.outcome = ProcessRead::ended, .facts = {}}; };
    const auto failed = [&] { return ProcessReading{.outcome = ProcessRead::failed, .facts = {}}; };
    // A failure other than the process ending or a fact we may not read
    // fails the reading.
    const auto judge = [&](int error) -> std::optional<ProcessReading> {
        if (error == 0) return std::nullopt;
        if (hasEnded(error)) return ended();
        if (isUnreadable(error)) {
            facts.inspected = false;
            return std::nullopt;
        }
        return failed();
    };

    const UniqueFd folder(::openat(procFolder, std::to_string(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (auto verdict = judge(folder ? 0 : errno)) return *verdict;
    if (!folder) return reading;  // hidden from us whole
    const FileRead command = readWholeFileAt(folder.get(), "comm");
    if (auto verdict = judge(command.error)) return *verdict;
    facts.command = lsofCommandName(platform::withoutTrailingNewline(command.content));
    const LinkRead exe = readLinkAt(folder.get(), "exe");
    Program program = programOf(folder.get(), exe);
    if (program.ended) return ended();
    if (auto verdict = judge(program.error)) return *verdict;
    facts.program = std::move(program.path);
    const FileRead commandLine = readWholeFileAt(folder.get(), "cmdline");
    if (auto verdict = judge(commandLine.error)) return *verdict;
    facts.arguments = splitArguments(commandLine.content);
    // A start that cannot be read stays unknown: the process still runs.
    const FileRead stat = readWholeFileAt(folder.get(), "stat");
    const auto ticks = stat.error == 0 ? platform::parseStartTicks(stat.content) : std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticks && bootSeconds && ticksPerSecond > 0) {
        facts.started = platform::fromUnixNanoseconds(
            static_cast<std::int64_t>(*bootSeconds) * 1'000'000'000 +
            static_cast<std::int64_t>(*ticks * 1'000'000'000 / static_cast<std::uint64_t>(ticksPerSecond)));
    }

    std::set<std::string> paths;
    // What lsof lists as the working folder, the root folder and the program
    // file (a kernel thread has none).
    for (const char* link : {"cwd", "root"}) {
        LinkRead target = readLinkAt(folder.get(), link);
        if (auto verdict = judge(target.error)) return *verdict;
        if (target.target.starts_with('/')) paths.insert(std::move(target.target));
    }
    if (exe.error != ENOENT) {
        if (auto verdict = judge(exe.error)) return *verdict;
        if (exe.target.starts_with('/')) paths.insert(exe.target);
    }
    const FileRead maps = readWholeFileAt(folder.get(), "maps");
    if (auto verdict = judge(maps.error)) return *verdict;
    addMappedFiles(maps.content, paths);

    const UniqueFd descriptors(::openat(folder.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (auto verdict = judge(descriptors ? 0 : errno)) return *verdict;
    if (descriptors) {
        const auto names = platform::directoryNamesAt(descriptors.get());
        if (!names) return hasEnded(errno) ? ended() : failed();
        for (const auto& name : *names) {
            LinkRead target = readLinkAt(descriptors.get(), name);
            if (hasEnded(target.error)) continue;  // closed meanwhile
            if (auto verdict = judge(target.error)) return *verdict;
            if (target.target.starts_with('/')) {
                paths.insert(std::move(target.target));
            } else if (target.target.starts_with("socket:[")) {
                const auto inode = platform::parseUnsignedDecimal(
                    std::string_view(target.target).substr(8, target.target.size() - 9));
                if (const auto socket = inode ? sockets.find(*inode) : sockets.end(); socket != sockets.end()) {
                    paths.insert(socket->second);
                }
            }
        }
    }
    facts.openPaths.assign(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    return reading;
}

}  // namespace

LinuxSystemReader::LinuxSystemReader(std::string root) : root_(std::move(root)) {}

std::string LinuxSystemReader::at(const std::string& relative) const { return platform::appendPath(root_, relative); }

std::optional<std::vector<std::string>> LinuxSystemReader::executablePaths(const std::vector<int>& pids) const {
    const UniqueFd proc(::open(at("proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) return std::nullopt;
    std::vector<std::string> executables;
    executables.reserve(pids.size());
    for (const int pid : pids) {
        const UniqueFd folder(::openat(proc.get(), std::to_string(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder && hasEnded(errno)) continue;  // ended meanwhile
        if (!folder) return std::nullopt;
        Program program = programOf(folder.get(), readLinkAt(folder.get(), "exe"));
        if (program.error != 0) return std::nullopt;
        if (program.path) executables.push_back(std::move(*program.path));
    }
    return executables;
}

std::optional<std::vector<std::string>> LinuxSystemReader::runningExecutables() const {
    const auto names = platform::directoryNames(at("proc"));
    if (!names) return std::nullopt;
    std::vector<int> pids;
    for (const auto& name : *names) {
        const auto pid = platform::parseUnsignedDecimal(name);
        if (pid && *pid > 0 && *pid <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            pids.push_back(static_cast<int>(*pid));
    }
    std::sort(pids.begin(), pids.end());
    return executablePaths(pids);
}

bool LinuxSystemReader::hasProcessTable() const { return ::faccessat(AT_FDCWD, at("proc/self").c_str(), F_OK, 0) == 0; }

std::optional<std::vector<ProcessFacts>> LinuxSystemReader::processTable(const ScanControl* control) const {
    const UniqueFd proc(::open(at("proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) return std::nullopt;
    const auto names = platform::directoryNamesAt(proc.get());
    if (!names) return std::nullopt;
    std::vector<int> pids;
    for (const auto& name : *names) {
        const auto pid = platform::parseUnsignedDecimal(name);
        if (pid && *pid > 0 && *pid <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            pids.push_back(static_cast<int>(*pid));
        }
    }
    std::sort(pids.begin(), pids.end());

    const FileRead socketTable = readWholeFileAt(proc.get(), "net/unix");
    if (socketTable.error != 0 && socketTable.error != ENOENT) return std::nullopt;
    const auto sockets = unixSocketPaths(socketTable.content);

    const auto boot = bootSeconds(proc.get());
    const auto stopped = [control] { return control != nullptr && control->stopped(); };
    auto readings = Parallel::map(pids, [&](int pid) {
        // A stopped reading is an incomplete one.
        if (stopped()) return ProcessReading{.outcome = ProcessRead::failed, .facts = {}};
        return readProcess(proc.get(), pid, sockets, boot);
    });
    if (stopped()) return std::nullopt;
    std::vector<ProcessFacts> processes;
    processes.reserve(readings.size());
    for (auto& reading : readings) {
        if (reading.outcome == ProcessRead::failed) return std::nullopt;
        if (reading.outcome == ProcessRead::read) processes.push_back(std::move(reading.facts));
    }
    return processes;
}

std::optional<std::vector<MountedImage>> LinuxSystemReader::mountedImages() const {
    const auto blockNames = directoryNames(at("sys/block"));
    if (!blockNames) return std::nullopt;

    std::vector<LoopDevice> loops;
    for (const auto& name : *blockNames) {
        if (!name.starts_with("loop")) continue;
        const std::string folder = "sys/block/" + name;
        const FileRead backing = readWholeFile(at(folder + "/loop/backing_file"));
        if (backing.error == ENOENT) continue;  // nothing attached
        if (backing.error != 0) return std::nullopt;

        LoopDevice loop{.backingFile = std::string(withoutDeletedSuffix(withoutTrailingNewline(backing.content))),
                        .names = {name},
                        .devices = {}};
        for (const auto& child : directoryNames(at(folder)).value_or(std::vector<std::string>{})) {
            if (child.starts_with(name + "p")) loop.names.push_back(child);
        }
        for (const auto& deviceName : loop.names) {
            const std::string devFile = deviceName == name ? folder + "/dev" : folder + "/" + deviceName + "/dev";
            const FileRead device = readWholeFile(at(devFile));
            if (device.error == 0) loop.devices.emplace_back(withoutTrailingNewline(device.content));
        }
        loops.push_back(std::move(loop));
    }

    const FileRead mountInfo = readWholeFile(at("proc/self/mountinfo"));
    if (mountInfo.error != 0) return std::nullopt;
    std::vector<Mount> mounts;
    std::string_view lines = mountInfo.content;
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const auto line = lines.substr(0, end);
        if (!line.empty()) {
            auto mount = parseMountLine(line);
            if (!mount) return std::nullopt;
            mounts.push_back(std::move(*mount));
        }
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }

    std::vector<MountedImage> images;
    images.reserve(loops.size());
    for (const auto& loop : loops) {
        MountedImage image{.imagePath = loop.backingFile, .mountPoints = {}};
        for (const auto& mount : mounts) {
            const bool sameDevice = std::find(loop.devices.begin(), loop.devices.end(), mount.device) != loop.devices.end();
            const bool sameSource = mount.source.starts_with("/dev/") &&
                                    std::find(loop.names.begin(), loop.names.end(), mount.source.substr(5)) != loop.names.end();
            if (sameDevice || sameSource) image.mountPoints.push_back(mount.mountPoint);
        }
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace tidvane
