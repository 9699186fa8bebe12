/*
 * Checks how ProjectArtifactPolicy recognises a project's rebuildable folders, from its rule table
 * and from what lies on disk. The tests build a small project in a test::TempDir, pass a folder's
 * path to rule() and look at the pointer it returns, through its position in the table or for
 * null. The rule found can then go to recordsPackages(), which tells whether the project lists
 * what the folder is rebuilt from. Files must be in place before the lookup, as the answer depends
 * on them.
 */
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
    // The subtraction has meaning only for a pointer into the table itself, so this relies on
    // rule() returning the address of an entry and not of a copy. The third entry gives 2.
    return static_cast<int>(rule - ProjectArtifactPolicy::rules().data());
}

// A folder is recognised in one way per rule; a name two rules share (build:
// Gradle's beside its build file, CMake's holding its cache) is told apart by
// what each rule looks for.
TEST(ProjectArtifactRules, RulesSharingANameLookForDifferentThings) {
    const auto& rules = ProjectArtifactPolicy::rules();
    for (const auto& rule : rules) {
        // A rule may have markers or a contentMarker but not both. It may also have neither, when
        // the folder is known by its name alone.
        EXPECT_FALSE(!rule.markers.empty() && rule.contentMarker.has_value()) << rule.kind;
    }
    for (std::size_t a = 0; a < rules.size(); ++a) {
        for (std::size_t b = a + 1; b < rules.size(); ++b) {
            for (const auto& name : rules[a].names) {
                if (!rules[b].names.contains(name)) continue;
                // Of two rules with a common name exactly one must have a contentMarker. A third
                // rule with that name would fail here, since two of the three would then agree.
                EXPECT_NE(rules[a].contentMarker.has_value(), rules[b].contentMarker.has_value())
                    << name << ": " << rules[a].kind << " / " << rules[b].kind;
            }
        }
    }
}

TEST(ProjectArtifactRules, RecognisesFoldersByTheirProject) {
    struct Case {
        std::string name;
        std::string folder;              // relative to the project
        std::vector<std::string> files;  // made in the project before the lookup
        int rule;                        // index in the table, -1 for none
    };
    // The numbers are positions in the table, so adding or moving a rule shifts the expected
    // values after it. Order also settles ties: with build.gradle beside it and CMakeCache.txt
    // inside, build fits both rule 7 and rule 11, and the earlier one, 7, is returned.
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
        {"CMake's build holds its cache", "build", {"build/CMakeCache.txt", "CMakeLists.txt"}, 11},
        {"Gradle's build beside its file comes first", "build", {"build.gradle", "build/CMakeCache.txt"}, 7},
        {"build beside CMakeLists.txt alone", "build", {"CMakeLists.txt", "build/Makefile"}, -1},
        {"dist of a project with package.json", "dist", {"package.json"}, 12},
        {"dist of a Python package", "dist", {"pyproject.toml"}, -1},
        {"__pycache__ by its name alone", "pkg/__pycache__", {}, 13},
        {"__pycache__ names are case-sensitive", "pkg/__PyCache__", {}, -1},
        {"Ruff's cache holds its tag", ".ruff_cache", {".ruff_cache/CACHEDIR.TAG"}, 14},
        {"a .ruff_cache without its tag", ".ruff_cache", {".ruff_cache/notes.txt"}, -1},
        {"mypy's cache holds its tag", ".mypy_cache", {".mypy_cache/CACHEDIR.TAG"}, 15},
        {"aider's tags cache holds its database", ".aider.tags.cache.v3", {".aider.tags.cache.v3/cache.db"}, 16},
        {"an aider folder without its database", ".aider.tags.cache.v3", {}, -1},
        {"a notebook's checkpoints by their name alone", "nb/.ipynb_checkpoints", {}, 17},
    };
    for (const auto& c : cases) {
        // Each case gets a project of its own, so a marker made for one row can't make the next
        // one match.
        test::TempDir project;
        for (const auto& file : c.files) {
            // A trailing slash makes a folder instead of a file. Many rows never create the folder
            // they ask about, so the lookup there works from the path's last name and the markers
            // beside it.
            if (file.ends_with('/')) {
                project.makeDir(file);
            } else {
                project.writeFile(file);
            }
        }
        EXPECT_EQ(ruleNumber(ProjectArtifactPolicy::rule(project / c.folder)), c.rule) << c.name;
    }
}

// Jupyter keeps in .ipynb_checkpoints a copy "<name>-checkpoint<.ext>" of
// each file "<name><.ext>" beside it. A copy whose file is gone is that
// file's last one: the folder is then no artifact, nor when it holds
// anything Jupyter would not have written there.
TEST(ProjectArtifactRules, NotebookCheckpointsCountOnlyWhileEachCopiedFileRemains) {
    struct Case {
        std::string name;
        std::vector<std::string> files;  // in the project; a trailing "/" makes a folder
        bool recognised;
    };
    // A copy's name leads back to its file by dropping the last "-checkpoint" before the last
    // extension: a.tar-checkpoint.gz belongs to a.tar.gz, and my-checkpoint-notes-checkpoint.ipynb
    // to my-checkpoint-notes.ipynb. The leading dot of .bashrc starts no extension, so its copy
    // ends in -checkpoint. An empty folder has no copy that lost its file, and so it counts.
    const std::vector<Case> cases{
        {"each notebook beside its copy",
         {"X.ipynb", "Y.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb",
          ".ipynb_checkpoints/Y-checkpoint.ipynb"},
         true},
        {"a notebook deleted, its copy left", {".ipynb_checkpoints/X-checkpoint.ipynb"}, false},
        {"one of two notebooks deleted",
         {"Y.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb", ".ipynb_checkpoints/Y-checkpoint.ipynb"},
         false},
        {"a notebook renamed", {"Z.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb"}, false},
        {"other files copied as Jupyter names them",
         {"a.tar.gz", ".bashrc", "Makefile", ".ipynb_checkpoints/a.tar-checkpoint.gz",
          ".ipynb_checkpoints/.bashrc-checkpoint", ".ipynb_checkpoints/Makefile-checkpoint"},
         true},
        {"a name with -checkpoint inside it",
         {"my-checkpoint-notes.ipynb", ".ipynb_checkpoints/my-checkpoint-notes-checkpoint.ipynb"},
         true},
        {"a file Jupyter does not write", {"X.ipynb", ".ipynb_checkpoints/notes.txt"}, false},
        {"a folder inside", {"X.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb/"}, false},
        {"the notebook's name as a dangling link",
         {".ipynb_checkpoints/X-checkpoint.ipynb", "X.ipynb@"},
         false},
        {"an empty folder", {".ipynb_checkpoints/"}, true},
    };
    for (const auto& c : cases) {
        test::TempDir project;
        for (const auto& file : c.files) {
            if (file.ends_with('/')) {
                project.makeDir(file);
            } else if (file.ends_with('@')) {
                // A trailing @ makes a link named by the rest of the text, pointing at "gone",
                // which no case creates. The name X.ipynb then exists with no file behind it, and
                // the copy must still be taken as the last one.
                ASSERT_EQ(::symlink((project / "gone").c_str(),
                                    (project / file.substr(0, file.size() - 1)).c_str()),
                          0);
            } else {
                project.writeFile(file);
            }
        }
        EXPECT_EQ(ProjectArtifactPolicy::rule(project / ".ipynb_checkpoints") != nullptr, c.recognised)
            << c.name;
    }
}

TEST(ProjectArtifactRules, MarkersAreFollowedThroughLinks) {
    test::TempDir project;
    std::string real = project.writeFile("real.json");
    // The target is missing at first, so a check that only asked whether the name package.json
    // exists would take the link for a marker.
    ASSERT_EQ(::symlink((project / "nowhere").c_str(), (project / "package.json").c_str()), 0);
    EXPECT_EQ(ProjectArtifactPolicy::rule(project / "node_modules"), nullptr)
        << "a dangling link is no marker";

    // symlink() fails with EEXIST when the name is taken, so the dangling link has to go before
    // the working one is made.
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

// A virtual environment is rebuilt from the packages its project records;
// other artifacts need no such record.
TEST(ProjectArtifactRules, AVirtualEnvironmentNeedsItsProjectsPackageRecord) {
    struct Case {
        std::string name;
        std::string folder;
        std::vector<std::pair<std::string, std::string>> files;  // made in the project: name, content
        bool records;
    };
    // Lock files and the like count by being there, even when empty, while pyproject.toml is
    // judged by its content. The commented-out dependencies line under [tool.black] doesn't count,
    // and neither does a requirements.txt one folder down in docs.
    const std::vector<Case> cases{
        {"nothing recorded", ".venv", {{"main.py", ""}}, false},
        {"requirements.txt", ".venv", {{"requirements.txt", "requests\n"}}, true},
        {"requirements-dev.txt", "venv", {{"requirements-dev.txt", "pytest\n"}}, true},
        {"requirements.in is only its source", ".venv", {{"requirements.in", "requests\n"}}, false},
        {"Pipfile", ".venv", {{"Pipfile", ""}}, true},
        {"poetry.lock", ".venv", {{"poetry.lock", ""}}, true},
        {"uv.lock", ".venv", {{"uv.lock", ""}}, true},
        {"environment.yml", ".venv", {{"environment.yml", ""}}, true},
        {"pyproject.toml with dependencies",
         ".venv",
         {{"pyproject.toml", "[project]\nname = \"app\"\ndependencies = [\"requests\"]\n"}},
         true},
        {"pyproject.toml with poetry's table",
         ".venv",
         {{"pyproject.toml",
           "[tool.poetry]\nname = \"app\"\n\n[tool.poetry.dependencies]\npython = \"^3.12\"\n"}},
         true},
        {"pyproject.toml that only configures tools",
         ".venv",
         {{"pyproject.toml", "[tool.black]\nline-length = 100\n# dependencies = [\"x\"]\n"}},
         false},
        {"a record in another folder", ".venv", {{"docs/requirements.txt", "sphinx\n"}}, false},
        {"node_modules needs no record", "node_modules", {{"package.json", "{}"}}, true},
    };
    for (const auto& c : cases) {
        test::TempDir project;
        // The marker inside is what makes .venv and venv match their rule. In the node_modules row
        // it plays no part: package.json beside the folder does that.
        project.writeFile(c.folder + "/pyvenv.cfg", "home = /usr/bin\n");
        for (const auto& [name, content] : c.files) project.writeFile(name, content);
        const auto* rule = ProjectArtifactPolicy::rule(project / c.folder);
        // A null rule ends the whole test here, with the rows after it unrun, because the next
        // line dereferences it.
        ASSERT_NE(rule, nullptr) << c.name;
        EXPECT_EQ(ProjectArtifactPolicy::recordsPackages(*rule, project / c.folder), c.records) << c.name;
    }
}

}  // namespace
}  // namespace tidvane
