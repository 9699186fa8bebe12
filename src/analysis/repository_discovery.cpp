/*
 * Finds Git repositories under the project folders, asks git for their worktrees and turns the
 * answers into protected rows. The work has two halves: discoverRepositories gathers everything
 * without touching the scanner, and apply later writes the result into the scanner and its report.
 * Gathering goes through a walk, one worktree listing per repository, a merge by path and one
 * assessment per worktree, with the listings and assessments sharing a single time window.
 * Whatever the window cuts off is recorded as not asked, which stays distinct from a failed
 * answer, so that apply can mark git checks as still owed.
 */
#include "analysis/repository_discovery.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "inspection/parallel.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kListingPendingIssue =
    "Inventário Git parcial: alguns projetos ainda precisam ser verificados.";
constexpr const char* kUnlistedPreserve = "Projeto preservado; registro de worktrees não verificado.";
constexpr const char* kUnlistedIssuePrefix = "Não foi possível listar worktrees em ";
constexpr const char* kAssessmentPendingIssue = "Verificação de worktrees parcial; nenhuma foi apagada.";
constexpr const char* kResumableIssue =
    "Descoberta de projetos parcial. Projetos continuam protegidos, inclusive fora do inventário.";
constexpr const char* kProjectTitlePrefix = "Projeto · ";

// The project roots below the home, then the chosen folders, where something is.
std::vector<std::string> presentRoots(const std::string& home, const std::vector<std::string>& extraRoots) {
    std::vector<std::string> roots;
    for (const auto root : DevelopmentLocations::projectRoots)
        roots.push_back(platform::appendPath(home, root));
    roots.insert(roots.end(), extraRoots.begin(), extraRoots.end());
    // Runs after both lists are joined, so a chosen folder that no longer exists is dropped too.
    // An empty result makes the caller skip the walk.
    std::erase_if(roots, [](const std::string& root) { return !platform::entryExists(root); });
    return roots;
}

// Git work may start only while the analysis runs and the window is open.
struct GitWindow {
    const ScanControl* control;
    Clock::time_point deadline;

    // Asked only before work starts: closing the window does not by itself interrupt a command
    // already running.
    bool open() const { return !(control && control->stopped()) && Clock::now() < deadline; }
    template <typename Body>
    auto ifOpen(Body&& body) const -> std::optional<decltype(body())> {
        // The empty optional means the body never ran, which callers must keep apart from a body
        // that ran and returned an empty value.
        if (!open()) return std::nullopt;
        return body();
    }
};

}  // namespace

RepositoryDiscovery discoverRepositories(const RepositoryDiscoveryInput& input,
                                         const RepositoryDiscoveryLimits& limits) {
    // Used when the caller gives no control, so the code below can hold a reference and need not
    // test for null.
    static const ScanControl never;
    const ScanControl& control = input.control ? *input.control : never;
    const auto session = input.discovery ? input.discovery : ReadInventory::create();

    const auto roots = presentRoots(input.home, input.extraRoots);
    const ReadJournal journal =
        roots.empty()
            ? session->state()
            : session->collect(roots, ReadMode::repositories, RepositoryDiscoveryLimits::walkSecondsPerRoot,
                               RepositoryDiscoveryLimits::walkTotalSeconds,
                               RepositoryDiscoveryLimits::walkEntryLimit, control);

    // Counted from here, after the walk has returned, so a slow walk takes nothing from git's
    // time. Listings and assessments share this one deadline: with the default 35 seconds,
    // listings that take 30 leave 5 in which assessments may start.
    const GitWindow window{&control,
                           Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(limits.gitWindowSeconds))};

    std::vector<std::string> repositories(journal.repositories.begin(), journal.repositories.end());
    // Makes the order of rows independent of the journal's, and settles which repository is first
    // to name a worktree that several list.
    std::sort(repositories.begin(), repositories.end());

    // None: not asked. Empty: asked, and git gave no worktree.
    const auto lists =
        Parallel::mapWithWidth(repositories, limits.gitProcesses, [&](const std::string& repository) {
            return window.ifOpen([&] {
                const auto answer = WorktreeInspector::listWorktrees(repository, &control);
                // Output that came with a failure or a timeout may be cut short, so it is
                // discarded whole and the repository ends up among the unlisted.
                if (answer.exitCode != 0 || answer.timedOut) return std::vector<WorktreeRecord>{};
                return WorktreeInspector::parse(answer.output);
            });
        });

    RepositoryDiscovery discovery;
    // Runs parallel to discovery.worktrees: both grow together below, so index i means the same
    // worktree in each.
    std::vector<bool> isMain;
    std::unordered_set<std::string> kept;
    for (std::size_t i = 0; i < repositories.size(); ++i) {
        if (!lists[i]) {
            discovery.listingPending = true;
        } else if (lists[i]->empty()) {
            discovery.unlisted.push_back(repositories[i]);
        } else {
            for (std::size_t n = 0; n < lists[i]->size(); ++n) {
                const auto& record = (*lists[i])[n];
                // Worktrees of one repository share a list. If two found repositories both list /a
                // and /b, the first adds both and the second adds nothing.
                if (!kept.insert(record.path).second) continue;
                discovery.worktrees.push_back({record, std::nullopt});
                // Git lists the main worktree first, so the position in git's list decides, not
                // the position among those kept.
                isMain.push_back(n == 0);
            }
        }
    }

    // The assessments map over indices because each needs both the record and its isMain flag.
    std::vector<std::size_t> indices(discovery.worktrees.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    auto resources = Parallel::mapWithWidth(
        indices, limits.gitProcesses, [&](std::size_t i) -> std::optional<DevelopmentResource> {
            const auto& record = discovery.worktrees[i].record;
            // Checked before the window, so an earlier assessment is reused even after the
            // deadline and costs no git command.
            if (const auto cached = input.known.find(record.path); cached != input.known.end())
                return cached->second;
            return window.ifOpen([&] {
                const auto status = WorktreeInspector::status(record.path, &control);
                if (status.error == WorktreeInspector::programsNotVerifiedText) {
                    // git status could start one of those programs: judged
                    // without it, and never taken for clean.
                    auto resource = WorktreeInspector::assess(record, isMain[i], status, status, input.usage);
                    // Swaps the general line for the precise reason. Only an element equal to this
                    // whole text is replaced, so the wording must match the line assess writes.
                    std::replace(
                        resource.evidence.begin(), resource.evidence.end(),
                        std::string("Não foi possível conferir alterações, arquivos novos e ignorados."),
                        status.error);
                    // Set last, over whatever state assess chose; apply relies on it to keep the
                    // worktree owed and out of the remembered assessments.
                    resource.state = DevelopmentResource::State::unknown;
                    return resource;
                }
                const auto remote = WorktreeInspector::remoteReferences(record.path, &control);
                return WorktreeInspector::assess(record, isMain[i], status, remote, input.usage);
            });
        });
    for (std::size_t i = 0; i < resources.size(); ++i)
        discovery.worktrees[i].resource = std::move(resources[i]);

    for (const auto& [path, message] : journal.errors) discovery.errors.push_back(message);
    discovery.canResume = session->canResume();
    return discovery;
}

// The pending flag is assigned once at the start and afterwards only raised. Assigning it after
// the loop would wipe out what the loop found owed.
void apply(IntelligentStorageScanner& scanner, const RepositoryDiscovery& discovery) {
    auto& report = scanner.report;
    const auto owed = [&] {
        if (scanner.inventory) scanner.inventory->gitChecksPending = true;
    };
    if (scanner.inventory) scanner.inventory->gitChecksPending = discovery.listingPending;
    if (discovery.listingPending) report.issues.push_back(kListingPendingIssue);

    for (const auto& repository : discovery.unlisted) {
        scanner.append(repository, {.title = kProjectTitlePrefix + platform::lastPathComponent(repository),
                                    .preserve = kUnlistedPreserve});
        // A repository git could not list is reported here but does not raise the pending flag.
        report.issues.push_back(kUnlistedIssuePrefix + repository);
    }

    for (const auto& [record, resource] : discovery.worktrees) {
        if (!resource) {
            owed();
            report.issues.push_back(kAssessmentPendingIssue);
            continue;
        }
        if (resource->state == DevelopmentResource::State::unknown) {
            owed();
        } else if (scanner.inventory) {
            // Remembered under the same path that discoverRepositories looks up in its known
            // assessments. Unknown ones are left out, so a continued analysis asks git about them
            // again.
            scanner.inventory->worktreeAssessments[record.path] = *resource;
        }
        report.developmentResources.push_back(*resource);
        std::string evidence;
        for (const auto& line : resource->evidence) evidence += (evidence.empty() ? "" : " ") + line;
        scanner.append(record.path, {.title = kProjectTitlePrefix + resource->title, .preserve = evidence});
    }

    report.issues.insert(report.issues.end(), discovery.errors.begin(), discovery.errors.end());
    if (discovery.canResume) report.issues.push_back(kResumableIssue);
}

void scanRepositories(IntelligentStorageScanner&) {}

}  // namespace tidvane
