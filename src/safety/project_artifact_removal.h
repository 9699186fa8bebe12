#pragma once

// Where the project-artifact exception of the safety gate applies, how long a
// project has been idle, and whether git lets a recognised artifact folder go.
// (The rule table itself is ProjectArtifactPolicy, in the model.)

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"
#include "platform/scan_control.h"

namespace tidvane::ProjectArtifactRemoval {

inline constexpr std::string_view notRecognisedText = "Não é um artefato de projeto reconhecido.";
inline constexpr std::string_view symbolicLinkText = "Link simbólico preservado.";
inline constexpr std::string_view repositoryFolderText = "Pasta coincide com o repositório; preservada.";
inline constexpr std::string_view notIgnoredText =
    "A pasta não está no .gitignore do projeto; pode conter arquivos versionados.";
inline constexpr std::string_view ignoreUnconfirmedText =
    "O Git não confirmou que a pasta é ignorada; preservada.";
inline constexpr std::string_view versionedUnconfirmedText =
    "O Git não confirmou a ausência de arquivos versionados; preservada.";
inline constexpr std::string_view versionedFilesText = "Contém arquivos versionados pelo Git; preservada.";
// Another working copy inside the folder has history and work of its own that
// the enclosing repository does not see.
inline constexpr std::string_view nestedRepositoryText = "Contém outro repositório; preservada.";
inline constexpr std::string_view nestedRepositoryUnconfirmedText =
    "Não foi possível confirmar que a pasta não contém outro repositório; preservada.";

// The project roots below `home`, DevelopmentLocations::projectFolders in
// their order: dev, Developer, Projects, Code, Workspace, then the Linux
// spellings projects, code, workspace, src, git and repos, then the IDEs' own
// project folders (IdeaProjects, AndroidStudioProjects, ..., eclipse-workspace).
std::vector<std::string> projectRoots(const std::string& home);

// The latest time a file of the project folder `project`
// (ProjectArtifactPolicy::projectFolder) was written
// (platform::lastContentWrite; links not followed), leaving out the folders
// some artifact rule names at any depth; never a folder's own time, which a
// cleanup or a restore of an artifact changes. Nothing when the project holds
// no file but its artifacts or cannot be read whole.
std::optional<platform::Date> lastActivity(const std::string& project);

// What git answered about many artifact folders at once: for each working
// copy, one run per question for all of its folders, where asking folder by
// folder starts git twice or three times for each. The answers are inputs to
// removalBlocker's rule, never a rule of their own: a folder no batch answered
// (not asked, or its batch failed or was cut short) is asked alone. They
// describe the moment they were asked; a removal asks again.
class GitAnswers {
public:
    // What git printed for one question about several paths of one working
    // copy, relative to it, and which paths were asked.
    struct Batch {
        std::vector<std::string> asked;   // sorted
        std::vector<std::string> listed;  // sorted
    };
    struct Repository {
        std::optional<Batch> ignored;    // check-ignore of the folders and of a file inside each
        std::optional<Batch> versioned;  // ls-files
        std::optional<Batch> untracked;  // ls-files --others --exclude-standard
    };

    // Asks about those of `paths` that removalBlocker would ask git about;
    // the working copies side by side. Every git run can be stopped through
    // `control`.
    static GitAnswers ask(const std::vector<std::string>& paths, const std::string& home,
                          const ScanControl* control);

    // The answers about the working copy at `root` (standardized), if asked.
    const Repository* repository(const std::string& root) const;

private:
    std::map<std::string, Repository> repositories_;
};

// Why the artifact folder at `path` must stay, or nothing when git confirms it
// is ignored, holds no file it would keep (versioned ones but placeholders, or
// untracked ones that are not ignored) and no other working copy lies inside
// it (or it lies in no working copy), and it is reached from `home` without a
// link. Every git run can be stopped through `control`; what `answers` holds
// about the folder is taken instead of asking git again. Blocks for up to
// about half a minute; any uncertainty is a reason to keep the folder.
std::optional<std::string> removalBlocker(const std::string& path, const std::string& home,
                                          const ScanControl* control, const GitAnswers* answers = nullptr);

}  // namespace tidvane::ProjectArtifactRemoval
