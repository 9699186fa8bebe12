/*
 * Lists a repository's Git worktrees and grades one at a time from the output of Git queries and a
 * usage snapshot. listWorktrees produces the NUL-separated text that parse splits into records;
 * status and remoteReferences query a single worktree, and assess combines their raw results with
 * its record. assess runs nothing itself, so a failed command has to arrive as a result with a
 * non-zero exit code or a timeout. The findings it collects are ordered, and that order settles
 * the state.
 */
#include "devtools/worktree_inspection.h"

#include <optional>

#include "platform/file_url.h"
#include "safety/git_command.h"

namespace tidvane::WorktreeInspector {
namespace {

using State = DevelopmentResource::State;

constexpr std::string_view kWorktreePrefix = "worktree ";
constexpr std::string_view kHeadPrefix = "HEAD ";
constexpr std::string_view kBranchPrefix = "branch ";

// An attribute given alone or followed by a space and a reason.
bool isFlag(std::string_view line, std::string_view name) {
    // "locked" and "locked disk removed" both match; "lockedx" does not, because a space has to
    // follow the name.
    return line == name || (line.starts_with(name) && line.substr(name.size()).starts_with(' '));
}

// One check of the assessment: the line it adds and, when it decides, the state.
struct Finding {
    std::string line;
    std::optional<State> state;
};

bool failed(const InspectionCommandResult& result) { return result.exitCode != 0 || result.timedOut; }

bool onlySpace(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

Finding statusFinding(const InspectionCommandResult& status) {
    // Failure is tested before emptiness, since a failed command may also leave no output and
    // would otherwise read as a clean worktree.
    if (failed(status))
        return {"Não foi possível conferir alterações, arquivos novos e ignorados.", State::unknown};
    // Ignored files count too: a worktree's build output or local settings
    // may be all that is left of someone's work.
    if (!status.output.empty()) {
        return {
            "Existem alterações, arquivos não rastreados ou ignorados. Todo o conteúdo permanece preservado.",
            State::preserved};
    }
    return {"Git não encontrou alterações, arquivos novos ou ignorados.", std::nullopt};
}

Finding remoteFinding(const InspectionCommandResult& remoteRefs) {
    // for-each-ref succeeds with no output when no remote reference contains the commit, so the
    // exit code alone proves nothing. A failure takes the same branch and preserves the worktree.
    if (failed(remoteRefs) || onlySpace(remoteRefs.output)) {
        return {
            "Commit atual não confirmado em uma referência remota local; commits locais ou destacados "
            "preservados.",
            State::preserved};
    }
    return {
        "Commit atual alcançável por referência remota já registrada localmente. Não foi feito fetch ou "
        "push.",
        std::nullopt};
}

Finding usageFinding(const std::string& path, const FileUsageSnapshot& usage) {
    // Finding no blocker in an incomplete snapshot would prove nothing, so completeness is tested
    // first.
    if (!usage.issues.empty())
        return {"Verificação de processos ou arquivos abertos incompleta.", State::unknown};
    if (auto blocker = usage.blockerDetail(path)) return {blocker->reason, State::inUse};
    return {"Nenhum arquivo aberto foi identificado neste caminho no momento da análise.", std::nullopt};
}

}  // namespace

std::vector<WorktreeRecord> parse(std::string_view output) {
    std::vector<WorktreeRecord> records;
    std::optional<WorktreeRecord> current;
    while (true) {
        // Records are cut at their "worktree " line, not at the empty field between them, which
        // matches no attribute. The fields "worktree /r", "HEAD ab", "", "worktree /w", "detached"
        // give /r with head "ab", then /w with `detached` set. Fields before the first "worktree "
        // line are skipped.
        const std::size_t end = output.find('\0');
        const std::string_view line = output.substr(0, end);
        if (line.starts_with(kWorktreePrefix)) {
            if (current) records.push_back(std::move(*current));
            current.emplace();
            current->path = line.substr(kWorktreePrefix.size());
        } else if (current) {
            if (line.starts_with(kHeadPrefix)) {
                current->head = line.substr(kHeadPrefix.size());
            } else if (line.starts_with(kBranchPrefix)) {
                current->branch = line.substr(kBranchPrefix.size());
            } else if (line == "detached") {
                current->detached = true;
            } else if (isFlag(line, "locked")) {
                current->locked = true;
            } else if (isFlag(line, "prunable")) {
                current->prunable = true;
            }
        }
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    // No later "worktree " line closes the last record, so it is added here.
    if (current) records.push_back(std::move(*current));
    return records;
}

DevelopmentResource assess(const WorktreeRecord& record, bool main, const InspectionCommandResult& status,
                           const InspectionCommandResult& remoteRefs, const FileUsageSnapshot& usage) {
    DevelopmentResource resource;
    resource.kind = DevelopmentResource::Kind::worktree;
    resource.title = platform::lastPathComponent(record.path);
    resource.url = record.path;
    resource.guidance = std::string(guidance);
    // Review is the starting point and no finding sets it again, so a later check without a
    // decision leaves an earlier state standing.
    resource.state = State::review;

    // Every check adds its line; the last one that decides sets the state.
    std::vector<Finding> findings;
    if (main)
        findings.push_back(
            {"Pasta principal do repositório; não é uma worktree temporária.", State::preserved});
    if (record.locked) findings.push_back({"Árvore de trabalho bloqueada pelo Git.", State::preserved});
    if (record.prunable) {
        findings.push_back(
            {"Registro Git incompleto ou marcado como removível. Isso não prova que os arquivos "
             "possam ser apagados.",
             State::unknown});
    }
    findings.push_back(statusFinding(status));
    findings.push_back(remoteFinding(remoteRefs));
    findings.push_back(usageFinding(record.path, usage));
    findings.push_back(
        {"Sessões e tarefas futuras dos agentes não são certificadas pelo Git. Ausência de processo "
         "não significa abandono.",
         std::nullopt});

    for (auto& finding : findings) {
        resource.evidence.push_back(std::move(finding.line));
        // A locked worktree with a clean status, a commit on a remote reference and a blocker in a
        // complete snapshot goes from review to preserved to inUse. Without the blocker it stays
        // preserved.
        if (finding.state) resource.state = *finding.state;
    }
    return resource;
}

InspectionCommandResult listWorktrees(const std::string& repository, const ScanControl* control) {
    // -z keeps a path containing a line break in one piece and yields the NULs that parse splits
    // on. --no-optional-locks keeps Git from taking locks for side work such as refreshing the
    // index.
    return GitCommand::run({"--no-optional-locks", "-C", repository, "worktree", "list", "--porcelain", "-z"},
                           listSeconds, control);
}

InspectionCommandResult status(const std::string& worktree, const ScanControl* control) {
    // Returns before `git status` starts when the configuration check answers true. The exit code
    // of -1 counts as failed, so statusFinding answers unknown and not clean.
    if (GitCommand::configurationRunsPrograms(worktree))
        return {.output = {}, .error = std::string(programsNotVerifiedText), .exitCode = -1, .timedOut = false};
    // What status calls untracked or ignored, as the user's git would.
    return GitCommand::run({"--no-optional-locks", "-C", worktree, "status", "--porcelain=v1", "-z",
                            "--untracked-files=all", "--ignored=matching"},
                           statusSeconds, control, GitCommand::userExcludes(worktree, control));
}

InspectionCommandResult remoteReferences(const std::string& worktree, const ScanControl* control) {
    // Reads only references already stored locally, without contacting a remote. HEAD names a
    // commit in a detached worktree too, so the query needs no branch.
    return GitCommand::run({"--no-optional-locks", "-C", worktree, "for-each-ref", "--contains=HEAD",
                            "--format=%(refname)", "refs/remotes"},
                           remoteReferenceSeconds, control);
}

}  // namespace tidvane::WorktreeInspector
