#include "analysis/artifact_discovery.h"

#include <sys/stat.h>

#include <algorithm>

#include "inspection/parallel.h"
#include "model/project_artifact_rules.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "safety/project_artifact_removal.h"
#include "safety/safety_guard.h"
#include "safety/safety_violation_error.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

constexpr const char* kPartialIssue =
    "Busca de artefatos de projetos parcial; analise novamente para ampliar.";
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr const char* kRebuildableText = ". Ignorada pelo Git e recriável. Projeto ";
constexpr const char* kNoPackageRecordText =
    ". Ignorada pelo Git, mas o projeto não registra os pacotes (requirements.txt, pyproject.toml, Pipfile, "
    "poetry.lock, uv.lock ou environment.yml): recriá-la exige saber quais reinstalar. Projeto ";
// Where no repository holds the project, or git did not confirm the folder is
// ignored, the note says only what the rule knows.
constexpr const char* kNoRepositoryRebuildableText =
    ". Recriável; o projeto não está em um repositório Git. Projeto ";
constexpr const char* kNoRepositoryNoPackageRecordText =
    ". O projeto não está em um repositório Git nem registra os pacotes (requirements.txt, pyproject.toml, "
    "Pipfile, poetry.lock, uv.lock ou environment.yml): recriá-la exige saber quais reinstalar. Projeto ";
constexpr const char* kUnconfirmedRebuildableText = ". Recriável. Projeto ";
constexpr const char* kUnconfirmedNoPackageRecordText =
    ". O projeto não registra os pacotes (requirements.txt, pyproject.toml, Pipfile, poetry.lock, uv.lock ou "
    "environment.yml): recriá-la exige saber quais reinstalar. Projeto ";

// What the note says of git and of rebuilding: "Ignorada pelo Git" only where
// a repository holds the project and the removal-safety check, which asked
// git, lets the folder go.
const char* gitAndRebuildText(const std::string& project, bool protectedNow, bool rebuildable) {
    if (!StoragePaths::repositoryAncestor(project))
        return rebuildable ? kNoRepositoryRebuildableText : kNoRepositoryNoPackageRecordText;
    if (protectedNow) return rebuildable ? kUnconfirmedRebuildableText : kUnconfirmedNoPackageRecordText;
    return rebuildable ? kRebuildableText : kNoPackageRecordText;
}

// The longest of `roots` (standardized) that holds `folder`, or nothing.
const std::string* holdingRoot(const std::string& folder, const std::vector<std::string>& roots) {
    const std::string* best = nullptr;
    for (const auto& root : roots) {
        const bool holds =
            folder == root || (root == "/" ? folder.starts_with("/") : folder.starts_with(root + "/"));
        if (holds && (!best || root.size() > best->size())) best = &root;
    }
    return best;
}

// A candidate as far as it is known before its project's date: the note
// ends with the project's idle time.
struct Examined {
    ArtifactDiscovery::Item item;
    std::string project;  // the folder the project's date is read from
    std::string noteStart;
};

std::optional<Examined> examine(const std::string& path, const std::vector<std::string>& roots,
                                const SafetyGuard::Context& safety, const ScanControl& control) {
    if (control.stopped()) return std::nullopt;
    const auto* rule = ProjectArtifactPolicy::rule(path);
    if (!rule) return std::nullopt;

    Examined examined;
    ArtifactDiscovery::Item& item = examined.item;
    item.url = path;
    try {
        SafetyGuard::validateCanMoveToTrash(path, safety);
    } catch (const SafetyViolationError& refusal) {
        item.protection = refusal.what();
    }
    const std::string project = platform::standardizePath(platform::parentPath(path));
    const std::string* root = holdingRoot(project, roots);
    examined.project = root ? ProjectArtifactPolicy::projectFolder(
                                  platform::appendPath(project, platform::lastPathComponent(path)), *root)
                            : project;
    item.title = projectName(project, roots) + " · " + platform::lastPathComponent(path);
    item.rebuildable = ProjectArtifactPolicy::recordsPackages(*rule, path);
    examined.noteStart =
        rule->kind + gitAndRebuildText(project, item.protection.has_value(), item.rebuildable);
    return examined;
}

}  // namespace

std::string projectName(const std::string& project, const std::vector<std::string>& roots) {
    const std::string* best = holdingRoot(project, roots);
    if (!best || project == *best) return platform::lastPathComponent(project);
    return project.substr(*best == "/" ? 1 : best->size() + 1);
}

IdleTime idleTime(std::optional<platform::Date> lastActivity, platform::Date now) {
    if (!lastActivity) return {std::nullopt, "sem data de alteração"};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *lastActivity).count();
    const std::int64_t days = seconds / kSecondsPerDay;
    if (days < 1) return {std::max<std::int64_t>(days, 0), "alterado hoje"};
    return {days, "sem alterações há " + std::to_string(days) + " dias"};
}

ArtifactDiscovery discoverArtifacts(const std::string& home, const std::vector<std::string>& extraRoots,
                                    const ScanControl& control) {
    std::vector<std::string> roots;
    for (const auto root : DevelopmentLocations::projectRoots)
        roots.push_back(platform::appendPath(home, root));
    roots.insert(roots.end(), extraRoots.begin(), extraRoots.end());
    std::erase_if(roots, [](const std::string& root) { return !platform::entryExists(root); });
    if (roots.empty() || control.stopped()) return {};

    // A session of its own, let go on return: every analysis walks the
    // project roots afresh.
    const auto session = ReadInventory::create();
    const ReadJournal journal = session->collect(
        roots, ReadMode::artifacts, ArtifactDiscoveryLimits::walkSecondsPerRoot,
        ArtifactDiscoveryLimits::walkTotalSeconds, ArtifactDiscoveryLimits::walkEntryLimit, control);

    std::vector<std::string> standardizedRoots;
    for (const auto& root : roots) standardizedRoots.push_back(platform::standardizePath(root));

    ArtifactDiscovery discovery;
    // A root inside another is read with it, and the worker does not walk it
    // again: its container's end counts as its own.
    const auto read = [&](const std::string& root) {
        return std::any_of(
            journal.finished.begin(), journal.finished.end(),
            [&](const std::string& finished) { return ReadJournal::contains(finished, root); });
    };
    discovery.partial =
        journal.finished.empty() || !std::all_of(standardizedRoots.begin(), standardizedRoots.end(), read);

    std::vector<std::string> candidates(journal.artifacts.begin(), journal.artifacts.end());
    std::sort(candidates.begin(), candidates.end());
    // git is asked about every candidate of a working copy at once, not as
    // the gate reaches each one.
    const auto gitAnswers = ProjectArtifactRemoval::GitAnswers::ask(candidates, home, &control);
    const SafetyGuard::Context safety{.home = home, .gitAnswers = &gitAnswers};
    auto examined = Parallel::map(candidates, [&](const std::string& path) {
        return examine(path, standardizedRoots, safety, control);
    });
    // Each project's files are read once, however many artifacts it holds.
    std::vector<std::string> projects;
    for (const auto& candidate : examined) {
        if (candidate) projects.push_back(candidate->project);
    }
    std::sort(projects.begin(), projects.end());
    projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
    const auto activity = Parallel::map(
        projects, [](const std::string& project) { return ProjectArtifactRemoval::lastActivity(project); });
    const platform::Date now = platform::now();
    for (auto& candidate : examined) {
        if (!candidate) continue;
        const auto at = std::lower_bound(projects.begin(), projects.end(), candidate->project);
        const IdleTime idle = idleTime(activity[static_cast<std::size_t>(at - projects.begin())], now);
        candidate->item.idleDays = idle.days;
        candidate->item.note = candidate->noteStart + idle.text + ".";
        discovery.items.push_back(std::move(candidate->item));
    }
    return discovery;
}

void apply(IntelligentStorageScanner& scanner, const ArtifactDiscovery& discovery) {
    if (discovery.partial) scanner.report.issues.push_back(kPartialIssue);
    for (const auto& item : discovery.items) {
        scanner.append(item.url, {.title = item.title,
                                  .category = JunkCategory::projectArtifacts,
                                  .review = true,
                                  .preserve = item.protection,
                                  .note = item.note,
                                  .idleDays = item.idleDays,
                                  .rebuildable = item.rebuildable,
                                  .removalGateAsked = !item.protection});
    }
}

}  // namespace tidvane
