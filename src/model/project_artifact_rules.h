#pragma once

// Folders inside a software project that a build tool or package manager
// creates and can create again. A folder counts as an artifact only when the
// project around it shows the matching tool (a marker next to it), when it
// holds the tool's own marker itself, or, for a name only one tool uses
// (__pycache__), by its name alone. One name may belong to several rules
// (build: Gradle's beside its build file, CMake's holding its cache); the
// first rule that recognises the folder wins.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane {

class ProjectArtifactPolicy {
public:
    struct Rule {
        std::set<std::string, std::less<>> names{};  // exact, case-sensitive folder names
        std::vector<std::string> markers{};          // any one of them next to the folder
        std::optional<std::string> contentMarker{};  // when set, must exist inside the folder instead
        std::string kind{};                          // short name used in the wording of findings
        std::string consequence{};                   // what removing costs and how it comes back
        // The folder can be rebuilt only from a list of what it holds that
        // the project keeps (a virtual environment's packages).
        bool needsPackageRecord = false;
        // A smaller folder is not worth a row. Python's bytecode sits in many
        // small folders, one per package, so any that holds something counts.
        std::int64_t minimumBytes = 1'048'576;
        // Offered, never recommended: what it holds costs the user more than
        // a build to have again (a project's SDKs, notebook backups).
        bool chosenByUser = false;
        // The folder holds a copy of files beside it (Jupyter's checkpoints,
        // "<name>-checkpoint<.ext>" for "<name><.ext>"): it counts only while
        // each copy's file is still there, since a copy whose file is gone
        // is the last one of that file.
        bool copiesFilesBeside = false;
    };

    ProjectArtifactPolicy() = delete;

    // The rules, in the order they are tried.
    static const std::vector<Rule>& rules();

    // The rule that recognises the folder at `path` (taken as written), or
    // nullptr. Markers are tested for existence, following symbolic links; a
    // folder of copies is read for the files it copies.
    static const Rule* rule(std::string_view path);

    // Whether a folder of this name, once recognised, is the user's to choose
    // and never recommended. By the name alone: reads nothing.
    static bool chosenByUser(std::string_view name);

    // Whether the project of the folder at `path`, recognised by `rule`,
    // records what the folder holds, so its tool can rebuild it: always, but
    // for a rule that needs a package record, which the project must keep
    // beside the folder (requirements*.txt, a pyproject.toml that declares
    // dependencies, Pipfile, poetry.lock, uv.lock or environment.yml). Reads
    // the project folder's names and at most its pyproject.toml.
    static bool recordsPackages(const Rule& rule, std::string_view path);

    // The folder of the project the artifact at `path` belongs to, below the
    // project root `root` that holds it: the nearest folder above the
    // artifact, up to `root`, that shows a project (a working copy's .git, a
    // build or package file some rule names, a record of Python packages);
    // the artifact's parent when none does. An artifact deep in a project
    // (tests/__pycache__) is dated by the whole project, as the project's
    // other artifacts are. Tests names for existence, following links.
    static std::string projectFolder(std::string_view path, std::string_view root);
};

}  // namespace tidvane
