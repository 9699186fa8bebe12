#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/inspection_command.h"
#include "platform/scan_control.h"

namespace tidvane::GitCommand {

// Which file of the user's own ignore rules (core.excludesFile) git reads
// beside the repository's: what tells an artifact folder ignored or not, and
// status what is untracked.
struct UserExcludes {
    // The path handed to git as core.excludesFile; nothing: git's default,
    // $XDG_CONFIG_HOME/git/ignore (or ~/.config/git/ignore), which git finds
    // from the same variables as the user's git.
    std::optional<std::string> file;

    // None at all: git ignores only what the repository's own files say, a
    // part of what the user's git ignores.
    static UserExcludes none();
};

// Runs git (the SystemTools path) on a repository that was found on disk, not
// vetted. Whatever the repositories' configuration says, git starts no
// file-system monitor and no hook, and connects to nothing (so no transport,
// credential helper or ssh program, and no lazy fetch of a partial clone);
// no inherited GIT_* variable steers it, and it reads no configuration but the
// repositories' own and these overrides (not the system's, not the user's,
// whose filter drivers a repository's attributes could otherwise select).
// Of the user's configuration only the ignore file comes back, as `excludes`
// says. GIT_OPTIONAL_LOCKS=0 keeps it from taking locks in the user's working
// copy.
//
// What is left that a repository could make git start, a clean filter run by
// status on the files it hashes again, is judged by configurationRunsPrograms
// before status is asked.
InspectionCommandResult run(const std::vector<std::string>& arguments, double timeoutSeconds,
                            const ScanControl* control, const UserExcludes& excludes = UserExcludes::none());

// The core.excludesFile the user's git takes in the worktree at `worktree`:
// the last value of the system's, the user's and the repository's
// configuration, includes followed (those that depend on the repository as
// well), "~/" expanded. git itself reads them, asked for that one key, which
// starts no program. UserExcludes::none() when git could not tell (a
// configuration it cannot read, which stops the user's git too, or no answer
// in time): the user's ignore rules then ignore nothing.
UserExcludes userExcludes(const std::string& worktree, const ScanControl* control);

// Whether git, run in the worktree at `worktree`, could start a program that a
// repository's own configuration names: a filter, a text conversion, a
// file-system monitor, a protocol allowed anew, or an included file that could
// name any of them. Every repository git would enter counts: the worktree's
// own (its repository's configuration and the worktree's), the submodules'
// repositories kept inside it, and each populated gitlink its index records
// (a registered submodule, or a repository unpacked inside with its history),
// each judged by this same rule. True as well when any of them cannot be found
// or read as git writes it, or a configuration takes the work tree away from
// the folder (core.worktree naming another, core.bare), whose index then
// names gitlinks this rule cannot find: doubt never lets git run. Reads files
// only.
bool configurationRunsPrograms(const std::string& worktree);

// The paths the index of the worktree at `worktree` records, what `git
// ls-files` lists there, read from the index file itself without starting git.
// Nothing when the index cannot be read as git writes it (a split index, a
// sparse one, a version or size this reader does not take), the worktree's
// repository cannot be found, or git might take another folder as the work
// tree, whose paths the index names (a configuration that sets core.worktree
// or core.bare, in the repository's config or a config.worktree, or that
// includes another file): then git itself must be asked.
std::optional<std::vector<std::string>> versionedPaths(const std::string& worktree);

}  // namespace tidvane::GitCommand
