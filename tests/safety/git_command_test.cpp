#include "safety/git_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git_repo.h"
#include "inspection/inspection_command.h"
#include "safety/project_artifact_removal.h"
#include "safety_test_home.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using namespace ProjectArtifactRemoval;

class GitCommandTest : public test::SafetyHomeTest {};

// What the user's own git answers: their configuration, the system's and
// their home's, with nothing of the test's environment steering it.
int usersCheckIgnore(const std::string& repository, const std::string& path) {
    const auto answer = InspectionCommand::run(test::kRealGit, {"-C", repository, "check-ignore", "-q", path},
                                               30, nullptr, "GIT_");
    return answer.timedOut ? -1 : answer.exitCode;
}

// The user's ignore file is the one their own git reads: the one their
// configuration names wherever it names it, else the default below
// XDG_CONFIG_HOME; and where their configuration cannot be read, nothing of
// theirs counts as ignored.
TEST_F(GitCommandTest, TheUsersIgnoreFileIsTheOneTheirGitReads) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // in the home: path, content
        int usersGit;  // what the user's `git check-ignore -q node_modules` ends with
        bool ignored;
    };
    const std::string namesGlobal = "[core]\n\texcludesFile = ~/.gitignore_global\n";
    const std::vector<Case> cases = {
        {"~/.gitconfig names a file that does not list it, the default file does",
         {{".gitconfig", namesGlobal},
          {".gitignore_global", "*.swp\n"},
          {".config/git/ignore", "node_modules/\n"}},
         1, false},
        {"~/.gitconfig names a file that lists it, the default file does not",
         {{".gitconfig", namesGlobal},
          {".gitignore_global", "node_modules/\n"},
          {".config/git/ignore", "*.swp\n"}},
         0, true},
        {"no file named: the default file lists it", {{".config/git/ignore", "node_modules/\n"}}, 0, true},
        {"~/.gitconfig wins over the configuration below XDG_CONFIG_HOME",
         {{".config/git/config", "[core]\n\texcludesFile = ~/.ignore-xdg\n"},
          {".ignore-xdg", "node_modules/\n"},
          {".gitconfig", namesGlobal},
          {".gitignore_global", "*.swp\n"}},
         1, false},
        {"named in a file included for the repositories below ~/Projects",
         {{".gitconfig", "[includeIf \"gitdir:~/Projects/\"]\n\tpath = ~/.gitconfig-projects\n"},
          {".gitconfig-projects", namesGlobal},
          {".gitignore_global", "node_modules/\n"}},
         0, true},
        {"a configuration git cannot read",
         {{".gitconfig", "[core\n"}, {".config/git/ignore", "node_modules/\n"}},
         128, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Projects/app" + std::to_string(++n);
        const std::string app = makeHomeDir(name);
        writeHomeFile(name + "/package.json", "{}");
        writeHomeFile(name + "/node_modules/left-pad/index.js");
        test::initRepository(app);  // before the home's configuration: it may stop git
        for (const auto& [path, content] : c.files) writeHomeFile(path, content);

        ASSERT_EQ(usersCheckIgnore(app, "node_modules"), c.usersGit);
        const std::string node = app + "/node_modules";
        const auto expected = c.ignored ? std::nullopt : std::optional<std::string>(notIgnoredText);
        EXPECT_EQ(removalBlocker(node, home(), nullptr), expected);
        const GitAnswers answers = GitAnswers::ask({node}, home(), nullptr);
        EXPECT_EQ(removalBlocker(node, home(), nullptr, &answers), expected) << "asked together";

        for (const auto& [path, content] : c.files) ASSERT_EQ(::unlink(home(path).c_str()), 0);
    }
}

TEST_F(GitCommandTest, TheUsersIgnoreFileIsReadByGitAsOneExpandedValue) {
    const std::string app = makeHomeDir("Projects/app");
    test::initRepository(app);
    EXPECT_EQ(GitCommand::userExcludes(app, nullptr).file, std::nullopt) << "git's default";
    writeHomeFile(".gitconfig", "[core]\n\texcludesFile = ~/.gitignore_global\n");
    EXPECT_EQ(GitCommand::userExcludes(app, nullptr).file, home(".gitignore_global"));
    // The repository's own value is the last one git reads.
    test::runGit(app, {"config", "core.excludesFile", "/elsewhere/ignore"});
    EXPECT_EQ(GitCommand::userExcludes(app, nullptr).file, "/elsewhere/ignore");
    writeHomeFile(".gitconfig", "[core\n");
    EXPECT_EQ(GitCommand::userExcludes(app, nullptr).file, GitCommand::UserExcludes::none().file);
    ScanControl stopped;
    stopped.stop();
    ASSERT_EQ(::unlink(home(".gitconfig").c_str()), 0);
    EXPECT_EQ(GitCommand::userExcludes(app, &stopped).file, GitCommand::UserExcludes::none().file);
}

// The index's version, rewritten in place: the reader knows versions 2 to 4
// only, and a later one, whatever it reads like, is left to git.
TEST_F(GitCommandTest, AnIndexOfALaterVersionIsLeftToGit) {
    struct Case {
        const char* name;
        const char* written;  // the version git writes before it is relabelled
    };
    const Case cases[] = {{"laid out as version 2", "2"}, {"laid out as version 4", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = makeHomeDir(std::string("Projects/v") + c.written);
        writeHomeFile(std::string("Projects/v") + c.written + "/src/main.c");
        writeHomeFile(std::string("Projects/v") + c.written + "/src/util.c");
        test::initRepository(root);
        test::commitAll(root);
        test::runGit(root, {"update-index", "--index-version", c.written});
        ASSERT_TRUE(GitCommand::versionedPaths(root).has_value()) << "as git wrote it";
        ASSERT_FALSE(GitCommand::configurationRunsPrograms(root)) << "as git wrote it";

        const std::string index = root + "/.git/index";
        std::string bytes = test::readFile(index);
        ASSERT_GE(bytes.size(), 8u);
        bytes[7] = '\x05';
        test::writeFile(index, bytes);
        EXPECT_EQ(GitCommand::versionedPaths(root), std::nullopt);
        EXPECT_TRUE(GitCommand::configurationRunsPrograms(root));
    }
}

// Each repository holds the next as a gitlink, none naming a program: git
// could go that deep, the rule follows it only so far, and deeper is doubt.
TEST_F(GitCommandTest, GitlinksAndSubmodulesAreFollowedOnlySoDeep) {
    struct Case {
        int nested;  // repositories inside the outermost, each in the one before
        bool runsPrograms;
    };
    for (const Case c : {Case{8, false}, Case{9, true}}) {
        SCOPED_TRACE(c.nested);
        std::string relative = "Projects/chain" + std::to_string(c.nested);
        std::vector<std::string> chain;
        for (int level = 0; level <= c.nested; ++level) {
            if (level > 0) relative += "/lib";
            writeHomeFile(relative + "/file.txt", "x\n");
            chain.push_back(home(relative));
        }
        for (const auto& repository : chain) test::initRepository(repository);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) test::commitAll(*it);
        EXPECT_EQ(GitCommand::configurationRunsPrograms(chain.front()), c.runsPrograms);
    }

    // Submodules' repositories kept inside each other's, as git keeps them.
    for (const Case c : {Case{9, false}, Case{10, true}}) {
        SCOPED_TRACE(c.nested);
        const std::string relative = "Projects/modules" + std::to_string(c.nested);
        const std::string root = makeHomeDir(relative);
        test::initRepository(root);
        std::string folder = relative + "/.git";
        for (int level = 0; level < c.nested; ++level) {
            folder += "/modules/lib";
            writeHomeFile(folder + "/HEAD", "ref: refs/heads/main\n");
            writeHomeFile(folder + "/config", "[core]\n\tbare = false\n");
        }
        EXPECT_EQ(GitCommand::configurationRunsPrograms(root), c.runsPrograms);
    }
}

}  // namespace
}  // namespace tidvane
