#include "inspection/file_usage_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/property_list.h"
#include "platform/system_tools.h"
#include "platform/unicode.h"
#include "platform/worker_registry.h"

// Taking a snapshot: the tools and /proc readings, and the facts assembled
// from them. The rules that judge a path against a snapshot are in
// file_usage_rules.cpp.

namespace tidvane {
namespace {

constexpr double openFilesTimeout = 20;
constexpr double processesTimeout = 8;

// Bundles come from the paths of any user's running programs, so their
// Info.plist may be a FIFO or a device: read only as a bounded regular file,
// so that capturing a snapshot cannot hang on it.
std::optional<std::string> readSmallFile(const std::string& path) {
    constexpr std::size_t limit = 4 * 1024 * 1024;
    return platform::readRegularFile(path, limit);
}

// The bundle identifier in an app bundle's Info.plist (XML or binary).
std::optional<std::string> bundleIdentifier(const std::string& bundlePath) {
    for (const char* relative : {"Contents/Info.plist", "Info.plist"}) {
        const auto content = readSmallFile(platform::appendPath(bundlePath, relative));
        if (!content) continue;
        // Parsed within the property-list bounds: a crafted list is unreadable, never a crash.
        const auto list = platform::PropertyList::parse(*content);
        if (!list || !list->root().isDictionary()) return std::nullopt;
        auto identifier = list->root().string("CFBundleIdentifier");
        if (!identifier || identifier->empty()) return std::nullopt;
        return identifier;
    }
    return std::nullopt;
}

// Running executables that lie inside app bundles name those apps.
void addApplications(FileUsageSnapshot& snapshot) {
    std::set<std::string> bundles;
    for (const auto& executable : snapshot.executablePaths) {
        if (const auto end = executable.find(".app/"); end != std::string::npos) {
            bundles.insert(executable.substr(0, end) + ".app");
        }
    }
    for (const auto& bundle : bundles) {
        const auto identifier = bundleIdentifier(bundle);
        if (!identifier) continue;
        const std::string lowered = platform::toLower(*identifier);
        snapshot.applicationIdentifiers.insert(lowered);
        std::string name = platform::lastPathComponent(bundle);
        name.resize(name.size() - std::string_view(".app").size());
        snapshot.applicationNames[lowered] = std::move(name);
    }
}

bool stopRequested(const ScanControl* control) { return control != nullptr && control->stopped(); }

std::set<int> commonPids(const std::set<int>& first, const std::set<int>& second) {
    std::set<int> common;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::inserter(common, common.end()));
    return common;
}

}  // namespace

std::string canonicalPath(std::string_view path) {
    if (path.starts_with('/')) return platform::resolveSymlinks(path);
    // A relative path is taken from the current folder, as a file URL would be.
    char buffer[PATH_MAX];
    const char* folder = ::getcwd(buffer, sizeof buffer);
    return platform::resolveSymlinks(platform::appendPath(folder != nullptr ? folder : "/", path));
}

FileUsageSnapshot FileUsageSnapshot::capture(const ScanControl* control) { return capture(control, LinuxSystemReader()); }

FileUsageSnapshot FileUsageSnapshot::capture(const ScanControl* control, const LinuxSystemReader& system) {
    // A pid registered both before and after the reading belonged to our
    // worker the whole time, so it cannot have been reused by another process
    // meanwhile. Our own pid is ours throughout.
    const std::set<int> workersBefore = WorkerRegistry::shared().snapshot();
    const auto ownProcesses = [&workersBefore] {
        std::set<int> own = commonPids(workersBefore, WorkerRegistry::shared().snapshot());
        own.insert(static_cast<int>(::getpid()));
        return own;
    };

    std::optional<std::vector<OpenFile>> openFiles;
    std::optional<std::vector<std::string>> executables;
    std::size_t uninspected = 0;
    std::optional<std::map<int, std::vector<std::string>>> arguments;
    std::map<int, platform::Date> starts;
    if (system.hasProcessTable()) {
        if (const auto processes = stopRequested(control) ? std::nullopt : system.processTable(control)) {
            const std::set<int> skipped = ownProcesses();
            openFiles.emplace();
            executables.emplace();
            arguments.emplace();
            for (const auto& process : *processes) {
                arguments->emplace(process.pid, process.arguments);
                if (process.started) starts.emplace(process.pid, *process.started);
                if (process.program) executables->push_back(*process.program);
                if (!process.inspected) ++uninspected;
                if (skipped.contains(process.pid)) continue;
                for (const auto& path : process.openPaths) openFiles->push_back({.path = path, .command = process.command});
            }
        }
    } else {
        const platform::SystemTools tools = platform::SystemTools::current();
        // -w: Linux lsof warns about unreachable mounts on standard error, which
        // would otherwise count as a failed check.
        const auto files = InspectionCommand::run(tools.lsof, {"-w", "-n", "-P", "-F0pcn"}, openFilesTimeout, control);
        openFiles = parseOpenFiles(files, ownProcesses());
        // Linux ps shows at most 15 characters of a command name; the program's
        // path comes from /proc for each process ps lists.
        const auto processes = InspectionCommand::run(tools.ps, {"-axo", "pid="}, processesTimeout, control);
        if (const auto pids = parseProcessIds(processes)) executables = system.executablePaths(*pids);
    }

    std::optional<std::vector<MountedImage>> images;
    if (!stopRequested(control)) images = system.mountedImages();

    FileUsageSnapshot snapshot = assemble(openFiles, executables, images);
    snapshot.uninspectedProcesses = uninspected;
    snapshot.processArguments = std::move(arguments);
    snapshot.processStarts = std::move(starts);
    return snapshot;
}

FileUsageSnapshot FileUsageSnapshot::parse(const InspectionCommandResult& files, const InspectionCommandResult& processes,
                                           const InspectionCommandResult& mounts, const std::set<int>& skippedPids) {
    return assemble(parseOpenFiles(files, skippedPids), parseProcessList(processes), parseDiskImageList(mounts));
}

FileUsageSnapshot FileUsageSnapshot::assemble(const std::optional<std::vector<OpenFile>>& openFiles,
                                              const std::optional<std::vector<std::string>>& executables,
                                              const std::optional<std::vector<MountedImage>>& images) {
    FileUsageSnapshot snapshot;
    snapshot.capturedAt = platform::now();

    if (openFiles) {
        // Processes share many files (libraries, folders): resolve each once,
        // and the folders on their ways once for all of them.
        std::unordered_map<std::string_view, std::string> canonical;
        platform::PathResolver pass;
        for (const auto& file : *openFiles) {
            auto [entry, added] = canonical.try_emplace(file.path);
            if (added) entry->second = file.path.starts_with('/') ? pass.resolve(file.path) : canonicalPath(file.path);
            snapshot.openPaths.insert(entry->second);
            if (!file.command.empty()) snapshot.openOwners[entry->second] = file.command;
        }
    } else {
        snapshot.issues.emplace_back(openFilesIssue);
    }

    if (executables) {
        snapshot.executablePaths = *executables;
    } else {
        snapshot.issues.emplace_back(processesIssue);
    }
    const std::set<std::string> distinct(snapshot.executablePaths.begin(), snapshot.executablePaths.end());
    std::set<std::string> resolved;
    for (const auto& executable : distinct) resolved.insert(canonicalPath(executable));
    snapshot.resolvedExecutablePaths.assign(resolved.begin(), resolved.end());
    addApplications(snapshot);

    if (images) {
        for (const auto& image : *images) {
            if (!image.imagePath.empty()) snapshot.mountedPaths.insert(canonicalPath(image.imagePath));
            for (const auto& mountPoint : image.mountPoints) snapshot.mountedPaths.insert(canonicalPath(mountPoint));
        }
    } else {
        snapshot.issues.emplace_back(mountsIssue);
    }
    return snapshot;
}

}  // namespace tidvane
