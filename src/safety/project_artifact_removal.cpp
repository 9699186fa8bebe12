#include "safety/project_artifact_removal.h"

#include <sys/stat.h>

#include <array>

#include "model/project_artifact_rules.h"
#include "platform/file_url.h"
#include "safety/git_command.h"
#include "safety/storage_paths.h"

namespace tidvane::ProjectArtifactRemoval {
namespace {

constexpr std::array<std::string_view, 5> kProjectRootNames = {"dev", "Developer", "Projects", "Code",
                                                               "Workspace"};
constexpr std::array<std::string_view, 2> kPlaceholderFiles = {".keep", ".gitkeep"};

constexpr double kIgnoredCheckSeconds = 4;
constexpr double kProbeCheckSeconds = 4;
constexpr double kVersionedFilesSeconds = 6;

std::optional<platform::Date> modificationDate(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    using namespace std::chrono;
    return platform::Date(duration_cast<platform::Date::duration>(seconds(info.st_mtim.tv_sec) +
                                                                  nanoseconds(info.st_mtim.tv_nsec)));
}

bool finishedWithStatus(const InspectionCommandResult& result, int status) {
    return !result.timedOut && result.exitCode == status;
}

// A path inside the folder is ignored also when the ignore rules match only
// the folder's contents (tmp/*, log/*.log): ask about a typical file in it.
std::string probeInside(const std::string& relative) {
    return relative + "/" +
           (platform::lastPathComponent(relative) == "log" ? "development.log" : "cache/probe");
}

bool isPlaceholder(std::string_view name) {
    for (auto placeholder : kPlaceholderFiles) {
        if (name == placeholder) return true;
    }
    return false;
}

bool listsVersionedFiles(std::string_view nulSeparatedPaths) {
    while (!nulSeparatedPaths.empty()) {
        std::size_t end = nulSeparatedPaths.find('\0');
        std::string_view listed = nulSeparatedPaths.substr(0, end);
        nulSeparatedPaths =
            end == std::string_view::npos ? std::string_view{} : nulSeparatedPaths.substr(end + 1);
        if (!listed.empty() && !isPlaceholder(platform::lastPathComponent(listed))) return true;
    }
    return false;
}

std::optional<std::string> gitBlocker(const std::string& repository, const std::string& relative,
                                      const ScanControl* control) {
    auto checkIgnore = [&](const std::string& path, double seconds) {
        return GitCommand::run({"--no-optional-locks", "-C", repository, "check-ignore", "-q", "--", path},
                               seconds, control);
    };
    if (!finishedWithStatus(checkIgnore(relative, kIgnoredCheckSeconds), 0)) {
        auto probe = checkIgnore(probeInside(relative), kProbeCheckSeconds);
        if (finishedWithStatus(probe, 1)) return std::string(notIgnoredText);
        if (!finishedWithStatus(probe, 0)) return std::string(ignoreUnconfirmedText);
    }
    auto versioned =
        GitCommand::run({"--no-optional-locks", "-C", repository, "ls-files", "-z", "--", relative},
                        kVersionedFilesSeconds, control);
    if (!finishedWithStatus(versioned, 0)) return std::string(versionedUnconfirmedText);
    if (listsVersionedFiles(versioned.output)) return std::string(versionedFilesText);
    return std::nullopt;
}

}  // namespace

std::vector<std::string> projectRoots(const std::string& home) {
    std::vector<std::string> roots;
    roots.reserve(kProjectRootNames.size());
    for (auto name : kProjectRootNames) roots.push_back(platform::appendPath(home, name));
    return roots;
}

std::optional<platform::Date> lastActivity(const std::string& path) {
    const std::string project = platform::parentPath(path);
    std::vector<std::string> candidates = {project};
    if (const auto* rule = ProjectArtifactPolicy::rule(path)) {
        for (const auto& marker : rule->markers) candidates.push_back(platform::appendPath(project, marker));
    }
    std::optional<platform::Date> latest;
    for (const auto& candidate : candidates) {
        auto date = modificationDate(candidate);
        if (date && (!latest || *date > *latest)) latest = date;
    }
    return latest;
}

std::optional<std::string> removalBlocker(const std::string& path, const ScanControl* control) {
    const std::string standardized = platform::standardizePath(path);
    if (!ProjectArtifactPolicy::rule(standardized)) return std::string(notRecognisedText);
    if (platform::resolveSymlinks(standardized) != standardized) return std::string(symbolicLinkText);

    auto repository = StoragePaths::repositoryAncestor(platform::parentPath(standardized));
    if (!repository) return std::nullopt;
    const std::string root = platform::standardizePath(*repository);
    if (root == standardized || !StoragePaths::contains(root, standardized))
        return std::string(repositoryFolderText);

    const std::string relative = standardized.substr(root == "/" ? 1 : root.size() + 1);
    // git reads a leading ':' as pathspec magic (":(top)lib/x" names lib/x), so
    // it would answer about another folder than this one.
    if (relative.starts_with(':')) return std::string(ignoreUnconfirmedText);
    return gitBlocker(root, relative, control);
}

}  // namespace tidvane::ProjectArtifactRemoval
