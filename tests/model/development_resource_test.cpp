/*
 * Pins down how a development resource is identified and how its kinds and states pass through
 * text. An id joins the kind's title with the path or, when there is no path, with the resource's
 * title. Kinds and states are parsed back from their titles by exact match, and any other text
 * tried here gives nullopt. The last test looks for absolute or repeated entries in the location
 * tables.
 */
#include "model/development_resource.h"
#include "support/resource_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tidvane {
namespace {

using Kind = DevelopmentResource::Kind;
using test::ResourceState;

DevelopmentResource resource(Kind kind, std::string title, std::optional<std::string> url) {
    return {.kind = kind, .title = std::move(title), .url = std::move(url)};
}

TEST(DevelopmentResource, IdIsKindAndPathOrTitle) {
    struct Case {
        DevelopmentResource resource;
        std::string id;
    };
    // The kind's title comes first, then a colon, then the url if it is set and the title
    // otherwise. With neither a url nor a title the id still ends in its colon, as in "Ferramentas
    // de IA:".
    const std::vector<Case> cases{
        {resource(Kind::worktree, "app", "/home/a/dev/app"), "Projetos e worktrees:/home/a/dev/app"},
        {resource(Kind::ios, "iPhone 15", std::nullopt), "Simuladores iOS:iPhone 15"},
        {resource(Kind::android, "Pixel", "/home/a/.android/avd/Pixel.avd"),
         "Emuladores Android:/home/a/.android/avd/Pixel.avd"},
        {resource(Kind::agent, "", std::nullopt), "Ferramentas de IA:"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.resource.id(), c.id);
}

TEST(DevelopmentResource, SamePathIsOneResourceOnlyWithinAKind) {
    auto project = resource(Kind::worktree, "app", "/home/a/dev/app");
    auto renamed = resource(Kind::worktree, "other title", "/home/a/dev/app");
    auto agent = resource(Kind::agent, "app", "/home/a/dev/app");
    EXPECT_EQ(project.id(), renamed.id());
    EXPECT_NE(project.id(), agent.id());
}

TEST(DevelopmentResource, TitlesParseBackExactly) {
    for (Kind kind : allDevelopmentKinds()) EXPECT_EQ(developmentKindFromTitle(title(kind)), kind);
    for (ResourceState state : allDevelopmentStates()) EXPECT_EQ(developmentStateFromTitle(title(state)), state);

    EXPECT_EQ(developmentStateFromTitle("Sem uso detectado \u00B7 revisar"), ResourceState::review);
    EXPECT_EQ(developmentStateFromTitle("Sem uso detectado . revisar"), std::nullopt);
    // U+2022 is a bullet that looks much like the U+00B7 middle dot of the real title, but no
    // look-alike is folded into it.
    EXPECT_EQ(developmentStateFromTitle("Sem uso detectado \u2022 revisar"), std::nullopt);
    EXPECT_EQ(developmentKindFromTitle("simuladores iOS"), std::nullopt);
}

TEST(DevelopmentLocations, TablesAreRelativeAndDistinct) {
    std::set<std::string_view> roots(DevelopmentLocations::projectRoots.begin(),
                                     DevelopmentLocations::projectRoots.end());
    // A set drops repeats, so equal sizes mean that no root is listed twice.
    EXPECT_EQ(roots.size(), DevelopmentLocations::projectRoots.size());
    for (auto root : roots) EXPECT_NE(root.front(), '/') << root;

    std::set<std::string_view> agentFolders;
    for (const auto& agent : DevelopmentLocations::agents) {
        EXPECT_TRUE(agent.folder.starts_with(".")) << agent.folder;
        agentFolders.insert(agent.folder);
    }
    EXPECT_EQ(agentFolders.size(), DevelopmentLocations::agents.size());
    // The index ties this check to the table's order: an agent inserted before the fourth entry
    // breaks it.
    EXPECT_EQ(DevelopmentLocations::agents[3].name, "Gemini / Antigravity");
}

}  // namespace
}  // namespace tidvane
