#pragma once

// A developer's resource that the analysis found but does not measure as junk
// (a project or worktree, a simulator, an emulator, an AI agent's data), and
// the home-relative folders where the inspectors look for them.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane {

struct DevelopmentResource {
    enum class Kind { worktree, ios, android, agent };
    enum class State { inUse, preserved, review, unknown };

    Kind kind = Kind::worktree;
    std::string title{};
    std::optional<std::string> url{};  // absolute path, when it has one
    State state = State::unknown;
    std::vector<std::string> evidence{};  // one observation a line, in the order found
    std::string guidance{};

    // The kind's title, ":", then the path, or the title when there is no path.
    // Lists and screens tell resources apart by it; there is no other equality.
    std::string id() const;
};

std::string_view title(DevelopmentResource::Kind kind);  // also its text value
std::string_view title(DevelopmentResource::State state);
std::optional<DevelopmentResource::Kind> developmentKindFromTitle(std::string_view title);
std::optional<DevelopmentResource::State> developmentStateFromTitle(std::string_view title);
std::span<const DevelopmentResource::Kind> allDevelopmentKinds();
std::span<const DevelopmentResource::State> allDevelopmentStates();

struct DevelopmentLocations {
    struct Agent {
        std::string_view folder{};  // relative to the home folder
        std::string_view name{};
    };

    // The AI agents' data folders, in the order the agent inspection tries them.
    static constexpr std::array<Agent, 6> agents{{
        {".codex", "Codex"},
        {".claude", "Claude Code"},
        {".cursor", "Cursor"},
        {".gemini", "Gemini / Antigravity"},
        {".maestri", "Maestri"},
        {".maestro", "Maestro"},
    }};

    // The user's own project folders: the names macOS matches in any case,
    // then the ones Linux homes spell in lower case (a case-sensitive file
    // system tells ~/projects from ~/Projects), then the folders the JetBrains
    // IDEs and Eclipse create new projects in. The safety gate protects them.
    static constexpr std::array<std::string_view, 21> projectFolders{
        "dev",           "Developer",        "Projects",         "Code",
        "Workspace",     "projects",         "code",             "workspace",
        "src",           "git",              "repos",            "IdeaProjects",
        "AndroidStudioProjects", "PycharmProjects", "CLionProjects", "GolandProjects",
        "WebstormProjects", "RiderProjects", "PhpstormProjects", "RubymineProjects",
        "eclipse-workspace",
    };

    // Where agents keep their worktrees and scratch projects.
    static constexpr std::array<std::string_view, 10> agentWorktreeFolders{
        "Documents/Codex",
        ".codex/worktrees",
        ".claude/worktrees",
        ".claude/spares",
        ".cursor/worktrees",
        ".maestri/workspaces",
        ".maestro/worktrees",
        ".gemini/antigravity/scratch",
        ".gemini/antigravity-ide",
        ".gemini/antigravity-cli",
    };

    // Home-relative folders where projects and agent worktrees are looked for.
    static constexpr auto projectRoots = [] {
        std::array<std::string_view, projectFolders.size() + agentWorktreeFolders.size()> roots{};
        std::size_t next = 0;
        for (const auto folder : projectFolders) roots[next++] = folder;
        for (const auto folder : agentWorktreeFolders) roots[next++] = folder;
        return roots;
    }();
};

}  // namespace tidvane
