#pragma once

// Where the project-artifact exception of the safety gate applies, how long a
// project has been idle, and whether git lets a recognised artifact folder go.
// (The rule table itself is ProjectArtifactPolicy, in the model.)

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

// The latest modification date among what the artifact's project folder holds
// (its files and folders, links not followed), leaving out the folders some
// artifact rule names; not the project folder's own date, which a cleanup or
// a restore of an artifact changes. Nothing when none can be read.
std::optional<platform::Date> lastActivity(const std::string& path);

// Why the artifact folder at `path` must stay, or nothing when git confirms it
// is ignored, holds no file it would keep (versioned ones but placeholders, or
// untracked ones that are not ignored) and no other working copy lies inside
// it (or it lies in no working copy), and it is reached from `home` without a
// link. Every git run can be stopped through `control`. Blocks for up to about
// half a minute; any uncertainty is a reason to keep the folder.
std::optional<std::string> removalBlocker(const std::string& path, const std::string& home,
                                          const ScanControl* control);

}  // namespace tidvane::ProjectArtifactRemoval
