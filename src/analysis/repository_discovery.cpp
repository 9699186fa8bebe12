#include "analysis/repository_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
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
constexpr const char* kConfigurationRunsPrograms =
    "A configuração do repositório pode iniciar programas (filter, textconv, fsmonitor ou include); o Git "
    "não "
    "foi executado para conferir alterações.";

// A configuration file larger than this is not examined: doubt, so no git.
constexpr std::size_t kConfigurationByteLimit = 1 << 20;
// Submodule repositories nest; past this depth the answer is doubt.
constexpr int kSubmoduleDepthLimit = 8;

// The project roots below the home, then the chosen folders, where something is.
std::vector<std::string> presentRoots(const std::string& home, const std::vector<std::string>& extraRoots) {
    std::vector<std::string> roots;
    for (const auto root : DevelopmentLocations::projectRoots)
        roots.push_back(platform::appendPath(home, root));
    roots.insert(roots.end(), extraRoots.begin(), extraRoots.end());
    std::erase_if(roots, [](const std::string& root) { return !platform::entryExists(root); });
    return roots;
}

// Git work may start only while the analysis runs and the window is open.
struct GitWindow {
    const ScanControl* control;
    Clock::time_point deadline;

    bool open() const { return !(control && control->stopped()) && Clock::now() < deadline; }
    template <typename Body>
    auto ifOpen(Body&& body) const -> std::optional<decltype(body())> {
        if (!open()) return std::nullopt;
        return body();
    }
};

// --- the repository's own configuration ------------------------------------

std::optional<std::string> readSmallFile(const std::string& path, bool& unreadable) {
    platform::FileRead file = platform::readRegularFilePrefix(path, kConfigurationByteLimit);
    if (!file) {
        if (file.error != ENOENT && platform::entryExists(path)) unreadable = true;
        return std::nullopt;
    }
    if (file.truncated) {
        unreadable = true;
        return std::nullopt;
    }
    return std::move(file.content);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isFalse(const std::string& value) {
    const auto v = lowered(value);
    return v == "false" || v == "no" || v == "off" || v == "0";
}

// Whether one configuration file names a program git could start, or makes
// git read another file that might. A line this reader does not understand
// counts as naming one.
bool configurationRunsPrograms(std::string_view text) {
    std::string section;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string rest = trimmed(line);
        if (rest.empty() || rest[0] == '#' || rest[0] == ';') continue;
        if (rest[0] == '[') {
            const auto close = rest.find(']');
            if (close == std::string::npos) return true;
            const std::string header = rest.substr(1, close - 1);
            const auto nameEnd = header.find_first_of(" \t.\"");
            section = lowered(trimmed(header.substr(0, nameEnd)));
            rest = trimmed(rest.substr(close + 1));
            if (rest.empty() || rest[0] == '#' || rest[0] == ';') continue;
        }
        const auto keyEnd = rest.find_first_of(" \t=");
        const std::string key = lowered(rest.substr(0, keyEnd));
        std::string value;
        if (const auto equals = rest.find('='); equals != std::string::npos)
            value = trimmed(rest.substr(equals + 1));
        if (section == "filter" || section == "include" || section == "includeif") return true;
        if (key == "textconv") return true;
        if (section == "core" && key == "fsmonitor" && !isFalse(value)) return true;
    }
    return false;
}

std::string resolvedAgainst(const std::string& folder, std::string path) {
    path = trimmed(path);
    if (path.empty()) return {};
    return platform::standardizePath(path.front() == '/' ? path : platform::appendPath(folder, path));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The submodules' repositories kept inside a repository's own folder.
bool submodulesRunPrograms(const std::string& modules, int depth) {
    if (!isDirectory(modules)) return false;
    if (depth > kSubmoduleDepthLimit) return true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(modules, error), end; !error && it != end;
         it.increment(error)) {
        const std::string child = it->path().string();
        if (!isDirectory(child)) continue;
        bool unreadable = false;
        const auto config = readSmallFile(platform::appendPath(child, "config"), unreadable);
        if (unreadable || (config && configurationRunsPrograms(*config))) return true;
        if (submodulesRunPrograms(platform::appendPath(child, "modules"), depth + 1)) return true;
        // A submodule's folder can also hold further submodules' folders by path.
        if (!platform::entryExists(platform::appendPath(child, "HEAD")) && submodulesRunPrograms(child, depth + 1))
            return true;
    }
    return static_cast<bool>(error);
}

}  // namespace

bool repositoryConfigurationRunsPrograms(const std::string& worktree) {
    const std::string dotGit = platform::appendPath(worktree, ".git");
    std::string gitFolder;
    if (isDirectory(dotGit)) {
        gitFolder = dotGit;
    } else if (!platform::entryExists(dotGit) && platform::entryExists(platform::appendPath(worktree, "HEAD"))) {
        gitFolder = worktree;  // a bare repository, listed as its own main worktree
    } else {
        bool unreadable = false;
        const auto pointer = readSmallFile(dotGit, unreadable);
        if (!pointer || !pointer->starts_with("gitdir:")) return true;
        gitFolder = resolvedAgainst(worktree, pointer->substr(pointer->find(':') + 1));
        if (gitFolder.empty() || !isDirectory(gitFolder)) return true;
    }

    bool unreadable = false;
    std::string common = gitFolder;
    if (const auto pointer = readSmallFile(platform::appendPath(gitFolder, "commondir"), unreadable)) {
        common = resolvedAgainst(gitFolder, *pointer);
        if (common.empty() || !isDirectory(common)) return true;
    }
    for (const auto& file :
         {platform::appendPath(common, "config"), platform::appendPath(gitFolder, "config.worktree")}) {
        const auto text = readSmallFile(file, unreadable);
        if (text && configurationRunsPrograms(*text)) return true;
    }
    return unreadable || submodulesRunPrograms(platform::appendPath(common, "modules"), 0);
}

RepositoryDiscovery discoverRepositories(const RepositoryDiscoveryInput& input,
                                         const RepositoryDiscoveryLimits& limits) {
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

    const GitWindow window{&control,
                           Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(limits.gitWindowSeconds))};

    std::vector<std::string> repositories(journal.repositories.begin(), journal.repositories.end());
    std::sort(repositories.begin(), repositories.end());

    // None: not asked. Empty: asked, and git gave no worktree.
    const auto lists =
        Parallel::mapWithWidth(repositories, limits.gitProcesses, [&](const std::string& repository) {
            return window.ifOpen([&] {
                const auto answer = WorktreeInspector::listWorktrees(repository, &control);
                if (answer.exitCode != 0 || answer.timedOut) return std::vector<WorktreeRecord>{};
                return WorktreeInspector::parse(answer.output);
            });
        });

    RepositoryDiscovery discovery;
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
                if (!kept.insert(record.path).second) continue;
                discovery.worktrees.push_back({record, std::nullopt});
                isMain.push_back(n == 0);
            }
        }
    }

    std::vector<std::size_t> indices(discovery.worktrees.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    auto resources = Parallel::mapWithWidth(
        indices, limits.gitProcesses, [&](std::size_t i) -> std::optional<DevelopmentResource> {
            const auto& record = discovery.worktrees[i].record;
            if (const auto cached = input.known.find(record.path); cached != input.known.end())
                return cached->second;
            return window.ifOpen([&] {
                if (repositoryConfigurationRunsPrograms(record.path)) {
                    // git status could start one of those programs: judged
                    // without it, and never taken for clean.
                    InspectionCommandResult notRun;
                    notRun.error = kConfigurationRunsPrograms;
                    auto resource = WorktreeInspector::assess(record, isMain[i], notRun, notRun, input.usage);
                    std::replace(
                        resource.evidence.begin(), resource.evidence.end(),
                        std::string("Não foi possível conferir alterações, arquivos novos e ignorados."),
                        std::string(kConfigurationRunsPrograms));
                    resource.state = DevelopmentResource::State::unknown;
                    return resource;
                }
                const auto status = WorktreeInspector::status(record.path, &control);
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
