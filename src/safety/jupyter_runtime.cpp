/*
 * Decides whether a Jupyter runtime file has to stay, by setting its name and last change against
 * the running processes. The name is parsed into a kind and a pid, and the processes come from the
 * process table or from an earlier usage snapshot, both turned into the same map keyed by pid.
 * keptBecause() judges a file on that map; blocker() wraps it for one path and reads the processes
 * only once the name and folder match. A process table, file time or process start that cannot be
 * read counts towards keeping the file.
 */
#include "safety/jupyter_runtime.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "inspection/linux_system_reader.h"
#include "platform/content_times.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "safety/storage_paths.h"

namespace tidvane::JupyterRuntime {
namespace {

constexpr std::string_view kKernelPrefix = "kernel-";
constexpr std::string_view kKernelSuffix = ".json";
constexpr std::array<std::string_view, 2> kServerPrefixes{"jpserver-", "nbserver-"};
constexpr std::array<std::string_view, 2> kServerSuffixes{".json", "-open.html"};

// A process start read from its ticks after boot and the boot time lands
// within a second of the truth; the wall clock set forward after the file
// was written (a network clock's first correction) moves it later still. A
// process that got the pid of an ended one starts long after: within this,
// it may be the one that wrote the file.
constexpr std::chrono::hours kStartTolerance{1};

constexpr const char* kUnreadableText = "Não foi possível ler o arquivo do Jupyter; preservado.";
constexpr const char* kProcessesUnknownText =
    "Não foi possível verificar os processos do Jupyter em execução; arquivo preservado.";
constexpr const char* kRecentText = "Arquivo do Jupyter alterado na última hora; preservado.";

std::optional<int> pidOf(std::string_view digits) {
    const auto pid = platform::parseUnsignedDecimal(digits);
    // Zero is refused because RuntimeFile uses 0 for "no pid", and the upper bound keeps the cast
    // to int from changing the value.
    if (!pid || *pid == 0 || *pid > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(*pid);
}

bool names(const Process& process, std::string_view name) {
    // A substring is enough, so both a full path after `-f` and an `--option=kernel-ab.json` form
    // match. A process whose arguments could not be read matches nothing here.
    return std::any_of(process.arguments.begin(), process.arguments.end(),
                       [&](const std::string& argument) { return argument.find(name) != std::string::npos; });
}

}  // namespace

std::optional<RuntimeFile> runtimeFileOf(std::string_view name) {
    // The size must be strictly greater, so "kernel-.json", which has no id, is not a runtime
    // file.
    if (name.size() > kKernelPrefix.size() + kKernelSuffix.size() && name.starts_with(kKernelPrefix) &&
        name.ends_with(kKernelSuffix)) {
        const auto id = name.substr(kKernelPrefix.size(), name.size() - kKernelPrefix.size() - kKernelSuffix.size());
        // kernel-4211.json gives pid 4211. An id that is no usable pid still makes a kernel file,
        // with pid 0, and is then tied to a process through command lines alone.
        return RuntimeFile{.kind = RuntimeFile::Kind::kernel, .pid = pidOf(id).value_or(0)};
    }
    for (const auto prefix : kServerPrefixes) {
        if (!name.starts_with(prefix)) continue;
        for (const auto suffix : kServerSuffixes) {
            // The size check also guards the subtraction below, since prefix and suffix can share
            // a hyphen: "jpserver-open.html" has 18 characters and passes both name tests, but 9 +
            // 10 is 19, and the unsigned length would wrap around.
            if (!name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
            // Unlike a kernel's, a server's name must carry a valid pid; otherwise it is not a
            // runtime file at all.
            if (const auto pid = pidOf(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))) {
                return RuntimeFile{.kind = RuntimeFile::Kind::server, .pid = *pid};
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> runtimeFolders(const std::string& home) {
    std::vector<std::string> candidates;
    if (auto folder = platform::absoluteEnvironmentPath("JUPYTER_RUNTIME_DIR")) candidates.push_back(*folder);
    if (auto runtime = platform::absoluteEnvironmentPath("XDG_RUNTIME_DIR")) {
        candidates.push_back(platform::appendPath(*runtime, "jupyter"));
    }
    const std::string data = platform::absoluteEnvironmentPath("XDG_DATA_HOME")
                                 .value_or(platform::appendPath(home, ".local/share"));
    candidates.push_back(platform::standardizePath(platform::appendPath(data, "jupyter/runtime")));

    const std::string standardizedHome = platform::standardizePath(home);
    std::vector<std::string> folders;
    for (auto& folder : candidates) {
        // The home itself is dropped too, so a variable pointing straight at it does not turn its
        // top level into a runtime folder.
        if (folder == standardizedHome || !StoragePaths::contains(standardizedHome, folder)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::optional<Processes> runningProcesses(const std::string& root) {
    const LinuxSystemReader system(root);
    // Both failures return nothing rather than an empty map, which a caller would read as no
    // process running.
    if (!system.hasProcessTable()) return std::nullopt;
    const auto table = system.processTable();
    if (!table) return std::nullopt;
    Processes processes;
    for (const auto& process : *table) processes.emplace(process.pid, Process{process.arguments, process.started});
    return processes;
}

std::optional<Processes> processesOf(const FileUsageSnapshot& usage) {
    if (!usage.processArguments) return std::nullopt;
    Processes processes;
    for (const auto& [pid, arguments] : *usage.processArguments) {
        const auto started = usage.processStarts.find(pid);
        // A pid without a recorded start stays in the map with an empty one, which keptBecause()
        // treats as possibly older than the file.
        processes.emplace(pid, Process{arguments, started != usage.processStarts.end()
                                                      ? std::optional<platform::Date>(started->second)
                                                      : std::nullopt});
    }
    return processes;
}

std::optional<std::string> keptBecause(const std::string& path, const Processes& processes, platform::Date now) {
    const std::string name = platform::lastPathComponent(path);
    const auto file = runtimeFileOf(name);
    if (!file) return std::nullopt;
    // Process starts are compared with this time, so without it the pid test below could not be
    // made.
    const auto written = platform::lastChangeOf(path);
    if (!written) return std::string(kUnreadableText);

    if (file->pid != 0) {
        // For a file last changed at 10:00, a process of that pid started at 10:40 still keeps it,
        // as 10:40 is within the tolerance ending at 11:00. One started at 11:30 is taken for a
        // later process that reused the pid, and the checks below go on.
        const auto process = processes.find(file->pid);
        // A start that cannot be read may be before the file's.
        if (process != processes.end() &&
            (!process->second.started || *process->second.started <= *written + kStartTolerance)) {
            return std::string(file->kind == RuntimeFile::Kind::server ? "Servidor do Jupyter em execução (processo "
                                                                       : "Kernel do Jupyter em execução (processo ") +
                   std::to_string(file->pid) + "); preservado.";
        }
    }
    // This also runs for a kernel file whose pid did not match, since another process may have
    // been given that file. The map is ordered, so the lowest matching pid is the one reported.
    if (file->kind == RuntimeFile::Kind::kernel) {
        // Started with it, wherever its command line puts the folder (a link
        // to it, a relative path): named in any way, it is in use.
        for (const auto& [pid, process] : processes) {
            if (names(process, name)) {
                return "Kernel do Jupyter em execução com este arquivo (processo " + std::to_string(pid) +
                       "); preservado.";
            }
        }
    }
    // Asked last, so that a running process is given as the reason when there is one.
    if (platform::changedRecently(path, now)) return std::string(kRecentText);
    return std::nullopt;
}

std::optional<std::string> blocker(const std::string& path, const std::string& home, platform::Date now,
                                   const std::string& systemRoot) {
    // The folders from runtimeFolders() are compared as text, so the path has to be spelled in the
    // same standardized way.
    const std::string standardized = platform::standardizePath(path);
    if (!runtimeFileOf(platform::lastPathComponent(standardized))) return std::nullopt;
    const auto folders = runtimeFolders(home);
    // Only the direct parent counts: a file with a matching name in a subfolder of a runtime
    // folder is not judged here.
    if (std::find(folders.begin(), folders.end(), platform::parentPath(standardized)) == folders.end()) {
        return std::nullopt;
    }
    const auto processes = runningProcesses(systemRoot);
    if (!processes) return std::string(kProcessesUnknownText);
    return keptBecause(standardized, *processes, now);
}

}  // namespace tidvane::JupyterRuntime
