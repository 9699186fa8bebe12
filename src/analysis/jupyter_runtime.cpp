#include "analysis/jupyter_runtime.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>

#include "platform/content_times.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "platform/unicode.h"
#include "safety/storage_paths.h"

namespace tidvane::JupyterRuntime {
namespace {

constexpr std::string_view kKernelPrefix = "kernel-";
constexpr std::string_view kKernelSuffix = ".json";
constexpr std::array<std::string_view, 2> kServerPrefixes{"jpserver-", "nbserver-"};
constexpr std::array<std::string_view, 2> kServerSuffixes{".json", "-open.html"};

}  // namespace

std::optional<RuntimeFile> runtimeFileOf(std::string_view name) {
    if (name.size() > kKernelPrefix.size() + kKernelSuffix.size() && name.starts_with(kKernelPrefix) &&
        name.ends_with(kKernelSuffix)) {
        return RuntimeFile{.kind = RuntimeFile::Kind::kernel};
    }
    for (const auto prefix : kServerPrefixes) {
        if (!name.starts_with(prefix)) continue;
        for (const auto suffix : kServerSuffixes) {
            if (!name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
            const auto pid = platform::parseUnsignedDecimal(
                name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
            if (pid && *pid > 0 && *pid <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                return RuntimeFile{.kind = RuntimeFile::Kind::server, .serverPid = static_cast<int>(*pid)};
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
        if (folder == standardizedHome || !StoragePaths::contains(standardizedHome, folder)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

bool belongsToRunningProcess(const RuntimeFile& file, std::string_view name,
                             const std::map<int, std::vector<std::string>>& processes) {
    const auto mentions = [](const std::vector<std::string>& arguments, std::string_view text, bool anyCase) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
            return (anyCase ? platform::toLower(argument) : argument).find(text) != std::string::npos;
        });
    };
    if (file.kind == RuntimeFile::Kind::server) {
        const auto process = processes.find(file.serverPid);
        return process != processes.end() && mentions(process->second, "jupyter", true);
    }
    // By its name, wherever the command line puts the folder (a link to it,
    // a relative path): a kernel whose file is in doubt is a running one.
    return std::any_of(processes.begin(), processes.end(),
                       [&](const auto& process) { return mentions(process.second, name, false); });
}

}  // namespace tidvane::JupyterRuntime

namespace tidvane {
namespace {

constexpr const char* kKernelNote =
    "Arquivo de conexão de um kernel do Jupyter que já terminou; o Jupyter cria outro a cada kernel.";
constexpr const char* kServerNote =
    "Arquivo de um servidor do Jupyter que já terminou; o Jupyter cria outros a cada servidor.";

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void scanJupyterRuntime(IntelligentStorageScanner& scanner) {
    // Without the running processes (or with a reading that failed) a live
    // kernel's file cannot be told from a stale one.
    const auto& processes = scanner.usage.processArguments;
    if (!processes || !scanner.usage.issues.empty()) return;
    const platform::Date now = platform::now();
    for (const auto& folder : JupyterRuntime::runtimeFolders(scanner.home)) {
        for (const auto& child : scanner.children(folder)) {
            const std::string name = platform::lastPathComponent(child);
            const auto file = JupyterRuntime::runtimeFileOf(name);
            if (!file || !isRegularFile(child)) continue;
            if (JupyterRuntime::belongsToRunningProcess(*file, name, *processes)) continue;
            // A kernel or server starting right now may not show in the
            // processes read a moment ago.
            if (platform::changedRecently(child, now)) continue;
            const bool kernel = file->kind == JupyterRuntime::RuntimeFile::Kind::kernel;
            scanner.append(child, {.title = std::string(kernel ? "Jupyter · kernel encerrado ("
                                                               : "Jupyter · servidor encerrado (") +
                                            name + ")",
                                   .category = JunkCategory::devCaches,
                                   .note = kernel ? kKernelNote : kServerNote});
        }
    }
}

}  // namespace tidvane
