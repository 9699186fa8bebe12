#pragma once

// Git worktrees judged by what git and the usage snapshot can prove. A
// worktree that looks abandoned may hold uncommitted work, commits that exist
// nowhere else or an agent's unfinished task, so nothing here ever deletes,
// prunes or repairs anything, and no failure is read as permission to remove.

#include <string>
#include <string_view>
#include <vector>

#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "model/development_resource.h"
#include "platform/scan_control.h"

namespace tidvane {

// One entry of `git worktree list --porcelain -z`.
struct WorktreeRecord {
    std::string path;    // absolute, as git prints it
    std::string head;    // object name of the current commit; empty when git printed none
    std::string branch;  // full reference name (refs/heads/main); empty when none
    bool detached = false;
    bool locked = false;    // with or without a reason
    bool prunable = false;  // with or without a reason

    bool operator==(const WorktreeRecord&) const = default;
};

namespace WorktreeInspector {

inline constexpr std::string_view guidance =
    "Revise o vínculo na ferramenta que criou a worktree. O Tidvane preserva projetos e não usa git worktree "
    "remove --force nem apaga branches.";

// Why status() did not run git: some repository it would read names a program
// git could start, or could not be checked (GitCommand::configurationRunsPrograms).
inline constexpr std::string_view programsNotVerifiedText =
    "A configuração do repositório ou de um repositório dentro dele pode iniciar programas (filter, textconv, "
    "fsmonitor, include ou protocol) ou não pôde ser lida; o Git não foi executado para conferir alterações.";

inline constexpr double listSeconds = 3;
inline constexpr double statusSeconds = 3;
inline constexpr double remoteReferenceSeconds = 2;

// The records in the order git printed them (the main worktree first). Empty
// or unrecognised output gives no record. Pure.
std::vector<WorktreeRecord> parse(std::string_view output);

// The worktree's resource: `main` tells whether the record is its
// repository's main worktree; `status` and `remoteRefs` are the answers of
// status() and remoteReferences() in that worktree. Only a linked worktree
// that is unlocked, registered completely, clean, contained in a remote
// reference and free of open files stays in review. Pure.
DevelopmentResource assess(const WorktreeRecord& record, bool main, const InspectionCommandResult& status,
                           const InspectionCommandResult& remoteRefs, const FileUsageSnapshot& usage);

// The three git questions asked about worktrees, run through GitCommand::run
// (no fsmonitor, no hooks, no connection, no configuration but the
// repositories' and, for status, the user's own ignore file, no inherited
// GIT_* variables, no optional locks).
// None of them fetches, pushes, prunes or writes anything. Each blocks for up
// to its limit plus the runner's grace; stoppable through `control`; thread-safe.
//
// The worktree list of one repository (listSeconds).
InspectionCommandResult listWorktrees(const std::string& repository, const ScanControl* control);
// Changed, untracked and ignored files of one worktree (statusSeconds); git is
// not started, and the error is programsNotVerifiedText, where a repository it
// would read names a program it could start.
InspectionCommandResult status(const std::string& worktree, const ScanControl* control);
// The remote-tracking references that contain the worktree's current commit
// (remoteReferenceSeconds): only what is already recorded locally.
InspectionCommandResult remoteReferences(const std::string& worktree, const ScanControl* control);

}  // namespace WorktreeInspector
}  // namespace tidvane
