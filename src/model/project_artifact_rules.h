#pragma once

// Folders inside a software project that a build tool or package manager
// creates and can create again. A folder counts as an artifact only when the
// project around it shows the matching tool (a marker next to it), or when it
// holds the tool's own marker itself.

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
    };

    ProjectArtifactPolicy() = delete;

    // The eleven rules, in the order they are tried.
    static const std::vector<Rule>& rules();

    // The rule that recognises the folder at `path` (taken as written), or
    // nullptr. Markers are tested for existence, following symbolic links.
    static const Rule* rule(std::string_view path);
};

}  // namespace tidvane
