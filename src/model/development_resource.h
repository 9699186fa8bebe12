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

    // Home-relative folders where projects and agent worktrees are looked for.
    static constexpr std::array<std::string_view, 15> projectRoots{
        "dev",
        "Developer",
        "Projects",
        "Code",
        "Workspace",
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
};

}  // namespace tidvane
