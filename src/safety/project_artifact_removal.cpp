#include "safety/project_artifact_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "model/development_resource.h"
#include "model/project_artifact_rules.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "safety/file_checks.h"
#include "safety/git_command.h"
#include "safety/safety_guard.h"
#include "safety/storage_paths.h"

namespace tidvane::ProjectArtifactRemoval {
namespace {

constexpr std::array<std::string_view, 2> kPlaceholderFiles = {".keep", ".gitkeep"};

constexpr double kIgnoredCheckSeconds = 4;
constexpr double kProbeCheckSeconds = 4;
constexpr double kVersionedFilesSeconds = 6;
constexpr double kUntrackedFilesSeconds = 6;
constexpr auto kNestedSearchTime = std::chrono::seconds(6);
// Deeper than this the search gives up rather than hold more folders open.
constexpr std::size_t kNestedSearchDepth = 128;

// A folder name some artifact rule uses: what its tool writes there (or what
// a cleanup removes and a restore puts back) is no work on the project.
bool isArtifactName(std::string_view name) {
    const auto& rules = ProjectArtifactPolicy::rules();
    return std::any_of(rules.begin(), rules.end(),
                       [&](const ProjectArtifactPolicy::Rule& rule) { return rule.names.contains(name); });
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

bool listsAnyPath(std::string_view nulSeparatedPaths) {
    return nulSeparatedPaths.find_first_not_of('\0') != std::string_view::npos;
}

enum class NestedSearch { none, found, unknown };

// Looks through the whole folder, links never followed, for the administrative
// folder (or file, for a linked worktree or a submodule) of a working copy.
NestedSearch findNestedRepository(const std::string& folder, const ScanControl* control) {
    const auto deadline = std::chrono::steady_clock::now() + kNestedSearchTime;
    std::vector<platform::DirectoryStream> open;
    auto push = [&](int fd) {
        if (fd < 0) return false;
        open.emplace_back(platform::UniqueFd(fd));
        return true;
    };
    if (!push(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
        return NestedSearch::unknown;
    std::size_t seen = 0;
    while (!open.empty()) {
        if (++seen % 1024 == 0 &&
            (std::chrono::steady_clock::now() > deadline || (control != nullptr && control->stopped()))) {
            return NestedSearch::unknown;
        }
        platform::DirectoryStream& current = open.back();
        const std::optional<platform::DirectoryEntry> entry = current.next();
        if (!entry) {
            if (current.error() != 0) return NestedSearch::unknown;
            open.pop_back();
            continue;
        }
        if (isVersionControlFolderName(entry->nameView())) return NestedSearch::found;
        using Type = platform::DirectoryEntry::Type;
        bool directory = entry->type() == Type::folder;
        if (entry->type() == Type::unknown) {
            struct stat info {};
            if (::fstatat(current.fd(), entry->name(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return NestedSearch::unknown;
            directory = S_ISDIR(info.st_mode);
        }
        if (!directory) continue;
        if (open.size() >= kNestedSearchDepth) return NestedSearch::unknown;
        if (!push(::openat(current.fd(), entry->name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
            return NestedSearch::unknown;
    }
    return NestedSearch::none;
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
        // Only what lies inside is ignored, and maybe not all of it: a "!"
        // exception, a rule that matched the probe by accident, "*.log" beside
        // an untracked notes file. Files git would offer to add must stay.
        auto untracked = GitCommand::run({"--no-optional-locks", "-C", repository, "ls-files", "-z",
                                          "--others", "--exclude-standard", "--", relative},
                                         kUntrackedFilesSeconds, control);
        if (!finishedWithStatus(untracked, 0)) return std::string(ignoreUnconfirmedText);
        if (listsAnyPath(untracked.output)) return std::string(notIgnoredText);
    }
    auto versioned =
        GitCommand::run({"--no-optional-locks", "-C", repository, "ls-files", "-z", "--", relative},
                        kVersionedFilesSeconds, control);
    if (!finishedWithStatus(versioned, 0)) return std::string(versionedUnconfirmedText);
    if (listsVersionedFiles(versioned.output)) return std::string(versionedFilesText);
    switch (findNestedRepository(platform::resolveSymlinks(platform::appendPath(repository, relative)),
                                 control)) {
        case NestedSearch::none:
            return std::nullopt;
        case NestedSearch::found:
            return std::string(nestedRepositoryText);
        case NestedSearch::unknown:
            break;
    }
    return std::string(nestedRepositoryUnconfirmedText);
}

}  // namespace

std::vector<std::string> projectRoots(const std::string& home) {
    std::vector<std::string> roots;
    roots.reserve(DevelopmentLocations::projectFolders.size());
    for (auto name : DevelopmentLocations::projectFolders) roots.push_back(platform::appendPath(home, name));
    return roots;
}

std::optional<platform::Date> lastActivity(const std::string& path) {
    // The project folder's own time changes whenever one of its artifacts is
    // removed or restored, so only the times of what it holds count.
    const std::string project = platform::parentPath(path);
    const auto names = platform::directoryNames(project);
    if (!names) return std::nullopt;
    std::optional<platform::Date> latest;
    for (const auto& name : *names) {
        if (isArtifactName(name)) continue;
        const auto date = platform::modificationDate(platform::appendPath(project, name));
        if (date && (!latest || *date > *latest)) latest = date;
    }
    return latest;
}

std::optional<std::string> removalBlocker(const std::string& path, const std::string& home,
                                          const ScanControl* control) {
    const std::string standardized = platform::standardizePath(path);
    if (!ProjectArtifactPolicy::rule(standardized)) return std::string(notRecognisedText);
    if (!StoragePaths::reachedWithoutLinks(standardized, home))
        return std::string(symbolicLinkText);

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
