#include "safety/project_artifact_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <variant>

#include "inspection/parallel.h"
#include "model/development_resource.h"
#include "model/project_artifact_rules.h"
#include "platform/content_times.h"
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

std::vector<std::string> inRepository(const std::string& repository, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--no-optional-locks", "-C", repository});
    return arguments;
}

std::vector<std::string> withPaths(std::vector<std::string> arguments,
                                   const std::vector<std::string>& paths) {
    arguments.push_back("--");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    return arguments;
}

const std::vector<std::string> kVersionedQuestion = {"ls-files", "-z"};
const std::vector<std::string> kUntrackedQuestion = {"ls-files", "-z", "--others", "--exclude-standard"};
// Without -z (which check-ignore takes only with --stdin) git prints each
// ignored path as given, on a line, unless it quotes it: batched paths are
// ones it never quotes with core.quotePath off.
const std::vector<std::string> kIgnoredQuestion = {"-c", "core.quotePath=false", "check-ignore"};

using GitBatch = GitAnswers::Batch;

bool holds(const std::vector<std::string>& sorted, const std::string& path) {
    return std::binary_search(sorted.begin(), sorted.end(), path);
}

// What a listing printed for paths inside `relative`, as git would print it
// asked about `relative` alone.
std::string listedInside(const GitBatch& batch, const std::string& relative) {
    std::string output;
    const std::string folder = relative + "/";
    for (auto it = std::lower_bound(batch.listed.begin(), batch.listed.end(), relative);
         it != batch.listed.end() && it->starts_with(relative); ++it) {
        if (*it == relative || it->starts_with(folder)) output.append(*it).push_back('\0');
    }
    return output;
}

InspectionCommandResult answered(int status, std::string output = {}) {
    return {.output = std::move(output), .error = {}, .exitCode = status, .timedOut = false};
}

// A working copy's git questions, each taken from a batch that answered it,
// else asked alone.
class Questions {
public:
    Questions(const std::string& repository, const ScanControl* control,
              const GitAnswers::Repository* batches)
        : repository_(repository), control_(control), batches_(batches) {}

    InspectionCommandResult ignored(const std::string& path, double seconds) const {
        if (const GitBatch* batch = answering(&GitAnswers::Repository::ignored, path))
            return answered(holds(batch->listed, path) ? 0 : 1);
        return ask(withPaths({"check-ignore", "-q"}, {path}), seconds, true);
    }
    InspectionCommandResult versionedInside(const std::string& relative) const {
        return listing(&GitAnswers::Repository::versioned, kVersionedQuestion, relative,
                       kVersionedFilesSeconds, false);
    }
    InspectionCommandResult untrackedInside(const std::string& relative) const {
        return listing(&GitAnswers::Repository::untracked, kUntrackedQuestion, relative,
                       kUntrackedFilesSeconds, true);
    }

private:
    using Member = std::optional<GitBatch> GitAnswers::Repository::*;

    const GitBatch* answering(Member member, const std::string& path) const {
        if (batches_ == nullptr) return nullptr;
        const auto& batch = batches_->*member;
        return batch && holds(batch->asked, path) ? &*batch : nullptr;
    }
    InspectionCommandResult listing(Member member, const std::vector<std::string>& question,
                                    const std::string& relative, double seconds, bool ignoring) const {
        if (const GitBatch* batch = answering(member, relative))
            return answered(0, listedInside(*batch, relative));
        return ask(withPaths(question, {relative}), seconds, ignoring);
    }
    // `ignoring`: git's answer depends on the ignore rules, the user's own file among them.
    InspectionCommandResult ask(std::vector<std::string> arguments, double seconds, bool ignoring) const {
        return GitCommand::run(inRepository(repository_, std::move(arguments)), seconds, control_,
                               ignoring ? userExcludes() : GitCommand::UserExcludes::none());
    }
    // Read once, and only when a question asked alone needs it.
    const GitCommand::UserExcludes& userExcludes() const {
        if (!userExcludes_) userExcludes_ = GitCommand::userExcludes(repository_, control_);
        return *userExcludes_;
    }

    const std::string& repository_;
    const ScanControl* control_;
    const GitAnswers::Repository* batches_;
    mutable std::optional<GitCommand::UserExcludes> userExcludes_;
};

std::optional<std::string> gitBlocker(const std::string& repository, const std::string& relative,
                                      const Questions& git, const ScanControl* control) {
    if (!finishedWithStatus(git.ignored(relative, kIgnoredCheckSeconds), 0)) {
        auto probe = git.ignored(probeInside(relative), kProbeCheckSeconds);
        if (finishedWithStatus(probe, 1)) return std::string(notIgnoredText);
        if (!finishedWithStatus(probe, 0)) return std::string(ignoreUnconfirmedText);
        // Only what lies inside is ignored, and maybe not all of it: a "!"
        // exception, a rule that matched the probe by accident, "*.log" beside
        // an untracked notes file. Files git would offer to add must stay.
        auto untracked = git.untrackedInside(relative);
        if (!finishedWithStatus(untracked, 0)) return std::string(ignoreUnconfirmedText);
        if (listsAnyPath(untracked.output)) return std::string(notIgnoredText);
    }
    auto versioned = git.versionedInside(relative);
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

// An artifact folder inside a working copy, as git is asked about it.
struct InRepository {
    std::string root;
    std::string relative;
};

// Where removalBlocker's git questions about `path` go: a working copy and
// the folder relative to it; or why the folder stays without asking; or
// neither when no working copy holds it.
std::variant<std::monostate, std::string, InRepository> locate(const std::string& path,
                                                               const std::string& home) {
    const std::string standardized = platform::standardizePath(path);
    if (!ProjectArtifactPolicy::rule(standardized)) return std::string(notRecognisedText);
    if (!StoragePaths::reachedWithoutLinks(standardized, home)) return std::string(symbolicLinkText);

    auto repository = StoragePaths::repositoryAncestor(platform::parentPath(standardized));
    if (!repository) return std::monostate{};
    std::string root = platform::standardizePath(*repository);
    if (root == standardized || !StoragePaths::contains(root, standardized))
        return std::string(repositoryFolderText);

    std::string relative = standardized.substr(root == "/" ? 1 : root.size() + 1);
    // git reads a leading ':' as pathspec magic (":(top)lib/x" names lib/x), so
    // it would answer about another folder than this one.
    if (relative.starts_with(':')) return std::string(ignoreUnconfirmedText);
    return InRepository{std::move(root), std::move(relative)};
}

// Paths a batch can carry: printed back by check-ignore as given, read back
// unchanged, and read by ls-files as themselves, not as patterns. The rest
// are asked alone.
bool batchable(const std::string& relative) {
    for (unsigned char c : relative) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '*' || c == '?' || c == '[') return false;
    }
    return decodeUtf8Lossy(relative) == relative;
}

constexpr std::size_t kPathsPerRun = 256;
// Working copies asked side by side: each waits on git, which mostly waits
// on the disk.
constexpr std::size_t kGitProcesses = 6;

// How a question ends: a listing (-z) with status 0; a search (check-ignore,
// one path a line) with 0 when it printed a path and 1 when it printed none.
enum class Reply { listing, search };

// One question about `paths` (sorted), in runs of at most kPathsPerRun
// paths; nothing unless every run ended by itself as its reply should.
std::optional<GitBatch> askBatch(const std::string& repository, const std::vector<std::string>& question,
                                 const std::vector<std::string>& paths, Reply reply, double seconds,
                                 const ScanControl* control, const GitCommand::UserExcludes& excludes) {
    GitBatch batch{.asked = paths, .listed = {}};
    const char separator = reply == Reply::listing ? '\0' : '\n';
    for (std::size_t first = 0; first < paths.size(); first += kPathsPerRun) {
        const std::vector<std::string> part(
            paths.begin() + static_cast<std::ptrdiff_t>(first),
            paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), first + kPathsPerRun)));
        const auto result =
            GitCommand::run(inRepository(repository, withPaths(question, part)), seconds, control, excludes);
        const bool printed = listsAnyPath(result.output);
        const bool expected = reply == Reply::listing ? finishedWithStatus(result, 0)
                                                      : finishedWithStatus(result, printed ? 0 : 1);
        if (!expected) return std::nullopt;
        for (std::string_view rest = result.output; !rest.empty();) {
            const std::size_t end = rest.find(separator);
            if (end != 0) batch.listed.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    std::sort(batch.listed.begin(), batch.listed.end());
    return batch;
}

// What ls-files would list inside `relatives` (sorted), read from the
// working copy's index: one git start fewer for each working copy an analysis
// asks about. Nothing when the index cannot be read that way.
std::optional<GitBatch> versionedFromIndex(const std::string& root,
                                           const std::vector<std::string>& relatives) {
    auto paths = GitCommand::versionedPaths(root);
    if (!paths) return std::nullopt;
    GitBatch batch{.asked = relatives, .listed = {}};
    const auto insideAsked = [&](std::string_view path) {
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            if (std::binary_search(relatives.begin(), relatives.end(), path.substr(0, slash))) return true;
        }
        return std::binary_search(relatives.begin(), relatives.end(), path);
    };
    for (auto& path : *paths) {
        if (insideAsked(path)) batch.listed.push_back(std::move(path));
    }
    std::sort(batch.listed.begin(), batch.listed.end());
    return batch;
}

GitAnswers::Repository askRepository(const std::string& root, const std::vector<std::string>& relatives,
                                     const ScanControl* control) {
    GitAnswers::Repository answers;
    std::vector<std::string> asked;
    for (const auto& relative : relatives) {
        asked.push_back(relative);
        asked.push_back(probeInside(relative));
    }
    std::sort(asked.begin(), asked.end());
    const auto excludes = GitCommand::userExcludes(root, control);
    answers.ignored =
        askBatch(root, kIgnoredQuestion, asked, Reply::search, kIgnoredCheckSeconds, control, excludes);
    answers.versioned = versionedFromIndex(root, relatives);
    if (!answers.versioned) {
        answers.versioned =
            askBatch(root, kVersionedQuestion, relatives, Reply::listing, kVersionedFilesSeconds, control,
                     GitCommand::UserExcludes::none());
    }
    if (answers.ignored) {
        std::vector<std::string> ignoredInside;  // only what lies inside is ignored
        for (const auto& relative : relatives) {
            if (!holds(answers.ignored->listed, relative) &&
                holds(answers.ignored->listed, probeInside(relative)))
                ignoredInside.push_back(relative);
        }
        if (!ignoredInside.empty()) {
            answers.untracked = askBatch(root, kUntrackedQuestion, ignoredInside, Reply::listing,
                                         kUntrackedFilesSeconds, control, excludes);
        }
    }
    return answers;
}

}  // namespace

GitAnswers GitAnswers::ask(const std::vector<std::string>& paths, const std::string& home,
                           const ScanControl* control) {
    std::map<std::string, std::vector<std::string>> relativesByRoot;
    for (const auto& path : paths) {
        auto where = locate(path, home);
        if (auto* inside = std::get_if<InRepository>(&where); inside && batchable(inside->relative))
            relativesByRoot[inside->root].push_back(std::move(inside->relative));
    }
    std::vector<std::string> roots;
    for (auto& [root, relatives] : relativesByRoot) {
        std::sort(relatives.begin(), relatives.end());
        relatives.erase(std::unique(relatives.begin(), relatives.end()), relatives.end());
        roots.push_back(root);
    }
    auto repositories = Parallel::mapWithWidth(roots, kGitProcesses, [&](const std::string& root) {
        return askRepository(root, relativesByRoot.at(root), control);
    });
    GitAnswers answers;
    for (std::size_t i = 0; i < roots.size(); ++i)
        answers.repositories_.emplace(roots[i], std::move(repositories[i]));
    return answers;
}

const GitAnswers::Repository* GitAnswers::repository(const std::string& root) const {
    const auto found = repositories_.find(root);
    return found == repositories_.end() ? nullptr : &found->second;
}

std::vector<std::string> projectRoots(const std::string& home) {
    std::vector<std::string> roots;
    roots.reserve(DevelopmentLocations::projectFolders.size());
    for (auto name : DevelopmentLocations::projectFolders) roots.push_back(platform::appendPath(home, name));
    return roots;
}

std::optional<platform::Date> lastActivity(const std::string& project) {
    // A folder's own time changes whenever something in it is removed or
    // restored (an artifact, at any depth, by a cleanup and its undo), so only
    // the times of the project's files count, as they count for a recent change.
    return platform::lastContentWrite(project, isArtifactName);
}

std::optional<std::string> removalBlocker(const std::string& path, const std::string& home,
                                          const ScanControl* control, const GitAnswers* answers) {
    const auto where = locate(path, home);
    if (const auto* blocker = std::get_if<std::string>(&where)) return *blocker;
    const auto* inside = std::get_if<InRepository>(&where);
    if (inside == nullptr) return std::nullopt;
    const Questions git(inside->root, control, answers ? answers->repository(inside->root) : nullptr);
    return gitBlocker(inside->root, inside->relative, git, control);
}

}  // namespace tidvane::ProjectArtifactRemoval
