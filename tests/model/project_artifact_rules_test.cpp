#include "model/project_artifact_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane {
namespace {

// Position of the rule in the table, or -1 for none.
int ruleNumber(const ProjectArtifactPolicy::Rule* rule) {
    if (rule == nullptr) return -1;
    return static_cast<int>(rule - ProjectArtifactPolicy::rules().data());
}

TEST(ProjectArtifactRules, EveryNameBelongsToOneRule) {
    std::set<std::string> names;
    std::size_t count = 0;
    for (const auto& rule : ProjectArtifactPolicy::rules()) {
        names.insert(rule.names.begin(), rule.names.end());
        count += rule.names.size();
        EXPECT_EQ(rule.markers.empty(), rule.contentMarker.has_value()) << rule.kind;
    }
    EXPECT_EQ(ProjectArtifactPolicy::rules().size(), 11u);
    EXPECT_EQ(count, 19u);
    EXPECT_EQ(names.size(), count);
}

TEST(ProjectArtifactRules, RecognisesFoldersByTheirProject) {
    struct Case {
        std::string name;
        std::string folder;              // relative to the project
        std::vector<std::string> files;  // made in the project before the lookup
        int rule;                        // index in the table, -1 for none
    };
    const std::vector<Case> cases{
        {"node_modules beside package.json", "node_modules", {"package.json"}, 0},
        {"node_modules alone", "node_modules", {}, -1},
        {"names are case-sensitive", "Node_modules", {"package.json"}, -1},
        {"next cache", ".next", {"package.json"}, 1},
        {"swift build", ".build", {"Package.swift"}, 2},
        {"target beside pom.xml", "target", {"pom.xml"}, 3},
        {"target beside Cargo.toml", "target", {"Cargo.toml"}, 3},
        {"target alone", "target", {"package.json"}, -1},
        {"Pods", "Pods", {"Podfile"}, 4},
        {".venv holding pyvenv.cfg", ".venv/pyvenv.cfg", {}, -1},  // the file itself is not the folder
        {".venv holds its marker", ".venv", {".venv/pyvenv.cfg"}, 5},
        {"venv holds its marker", "venv", {"venv/pyvenv.cfg"}, 5},
        {".venv without marker", ".venv", {"requirements.txt", ".venv/bin/python"}, -1},
        {"dart tool", ".dart_tool", {"pubspec.yaml"}, 6},
        {"build beside build.gradle.kts", "build", {"build.gradle.kts"}, 7},
        {"build beside package.json only", "build", {"package.json"}, -1},
        {".gradle beside settings.gradle", ".gradle", {"settings.gradle"}, 7},
        {"tmp beside Gemfile", "tmp", {"Gemfile"}, 8},
        {"log beside Rakefile", "log", {"Rakefile"}, 9},
        {"log beside config.ru", "log", {"config.ru"}, 9},
        {"log in another project", "log", {"package.json"}, -1},
        {".local beside .gitignore", ".local", {".gitignore"}, 10},
        {"marker may be a folder", "node_modules", {"package.json/"}, 0},
        {"folder need not exist", "missing/node_modules", {"missing/package.json"}, 0},
        {"marker inside the folder does not count", "node_modules", {"node_modules/package.json"}, -1},
    };
    for (const auto& c : cases) {
        test::TempDir project;
        for (const auto& file : c.files) {
            if (file.ends_with('/')) {
                project.makeDir(file);
            } else {
                project.writeFile(file);
            }
        }
        EXPECT_EQ(ruleNumber(ProjectArtifactPolicy::rule(project / c.folder)), c.rule) << c.name;
    }
}

TEST(ProjectArtifactRules, MarkersAreFollowedThroughLinks) {
    test::TempDir project;
    std::string real = project.writeFile("real.json");
    ASSERT_EQ(::symlink((project / "nowhere").c_str(), (project / "package.json").c_str()), 0);
    EXPECT_EQ(ProjectArtifactPolicy::rule(project / "node_modules"), nullptr)
        << "a dangling link is no marker";

    ASSERT_EQ(::unlink((project / "package.json").c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), (project / "package.json").c_str()), 0);
    EXPECT_EQ(ruleNumber(ProjectArtifactPolicy::rule(project / "node_modules")), 0);
}

TEST(ProjectArtifactRules, RuleCarriesItsWording) {
    test::TempDir project;
    project.writeFile("Gemfile");
    const auto* rule = ProjectArtifactPolicy::rule(project / "tmp");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->kind, "Temporários e cache Rails/Ruby");
    EXPECT_EQ(rule->consequence, "O Rails recria tmp/cache, miniprofiler e sessões automaticamente.");
}

}  // namespace
}  // namespace tidvane
