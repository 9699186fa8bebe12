/*
 * Checks the rules that decide whether a project's artifact folder may be removed, and how old a
 * project counts as, on small projects built in a temporary home. The central call,
 * removalBlocker, gives no value where removal may go ahead and otherwise a text saying what keeps
 * the folder. Many cases ask it twice, once alone and once with GitAnswers gathered beforehand,
 * and expect the same verdict unless the two ways take the versioned files from different sources.
 * Real git builds the repositories; scripts put in its place through ScopedSystemTools count runs,
 * fail at a chosen step or record what they were handed. Further cases hold the index reader,
 * GitCommand::versionedPaths, against git's own listing.
 */
#include "safety/project_artifact_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "git_repo.h"
#include "inspection/inspection_command.h"
#include "platform/system_tools.h"
#include "safety/git_command.h"
#include "safety/safety_violation_error.h"
#include "safety_test_home.h"
#include "script_tool.h"
#include "support/fake_tool.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using test::readFile;

using namespace ProjectArtifactRemoval;

// Fixture for the tests below. app_ stays empty until a test calls makeApp, so a test that uses
// app_ or the paths under Projects/app has to call it first; the others build projects of their
// own in the same temporary home.
class ProjectArtifactRemovalTest : public test::SafetyHomeTest {
protected:
    // A working copy at ~/Projects/app: a Node and Rails project whose
    // .gitignore lists node_modules/, the contents of tmp/ and the logs in log/.
    void makeApp() {
        app_ = makeHomeDir("Projects/app");
        writeHomeFile("Projects/app/package.json", "{}");
        writeHomeFile("Projects/app/Gemfile");
        writeHomeFile("Projects/app/.gitignore", "node_modules/\ntmp/*\nlog/*.log\n");
        writeHomeFile("Projects/app/node_modules/left-pad/index.js");
        writeHomeFile("Projects/app/.next/cache/x");
        writeHomeFile("Projects/app/tmp/cache/x");
        writeHomeFile("Projects/app/log/.keep");
        writeHomeFile("Projects/app/log/development.log");
        // The repository is made once .gitignore and the artifacts are on disk, so the ignore
        // rules already hold when the commit is made and node_modules/, tmp/cache/x and
        // log/development.log stay out of the index.
        test::initRepository(app_);
        test::commitAll(app_);
    }

    std::string app_;
};

TEST_F(ProjectArtifactRemovalTest, ProjectRootsLieBelowTheHome) {
    // Vectors compare element by element, so the order counts as well as the names. Spellings that
    // differ only in case, such as Projects and projects, are separate entries, because on a
    // case-sensitive volume they are separate folders.
    EXPECT_EQ(projectRoots("/Users/u"),
              (std::vector<std::string>{"/Users/u/dev", "/Users/u/Developer", "/Users/u/Projects", "/Users/u/Code",
                                        "/Users/u/Workspace", "/Users/u/projects", "/Users/u/code",
                                        "/Users/u/workspace", "/Users/u/src", "/Users/u/git", "/Users/u/repos",
                                        "/Users/u/IdeaProjects", "/Users/u/AndroidStudioProjects",
                                        "/Users/u/PycharmProjects", "/Users/u/CLionProjects",
                                        "/Users/u/GolandProjects", "/Users/u/WebstormProjects",
                                        "/Users/u/RiderProjects", "/Users/u/PhpstormProjects",
                                        "/Users/u/RubymineProjects", "/Users/u/eclipse-workspace"}));
}

TEST_F(ProjectArtifactRemovalTest, RealGitDecidesForFoldersInAWorkingCopy) {
    makeApp();
    // Rails: log/.keep is a versioned placeholder; a versioned log is not.
    const std::string rails = makeHomeDir("Projects/rails");
    writeHomeFile("Projects/rails/Gemfile");
    writeHomeFile("Projects/rails/.gitignore", "log/*.log\n");
    writeHomeFile("Projects/rails/log/.keep");
    writeHomeFile("Projects/rails/log/production.log");
    test::initRepository(rails);
    test::runGit(rails, {"add", "-A"});
    test::runGit(rails, {"add", "-f", "log/production.log"});
    test::commitAll(rails);
    // Ignored, but a file inside was versioned anyway.
    writeHomeFile("Projects/app/web/package.json", "{}");
    writeHomeFile("Projects/app/web/node_modules/vendored.js");
    // The pattern node_modules/ has no slash before its end, so it matches at any depth and
    // web/node_modules is ignored too. Without -f git would refuse to add the file.
    test::runGit(app_, {"add", "-f", "web/node_modules/vendored.js"});
    // A name git would read as pathspec magic: ":(top)lib/node_modules" asks about lib/node_modules.
    writeHomeFile("Projects/app/:(top)lib/package.json", "{}");
    writeHomeFile("Projects/app/:(top)lib/node_modules/vendored.js");
    // The leading :(literal) makes git take the rest as the path is spelled. Without it :(top)
    // would be read as magic and git would look for lib/node_modules/vendored.js, which does not
    // exist.
    test::runGit(app_, {"add", "-f", ":(literal):(top)lib/node_modules/vendored.js"});
    // A name git prints quoted.
    writeHomeFile("Projects/app/say \"hi\"/package.json", "{}");
    writeHomeFile("Projects/app/say \"hi\"/node_modules/x.js");
    test::commitAll(app_);

    struct Case {
        std::string relative;
        std::optional<std::string_view> expected;
    };
    // Neither docs nor dist is created. docs already fails to be recognised as an artifact, while
    // dist, with package.json beside it, gets as far as the ignore question and stops there. The
    // :(top)lib folder holds a versioned file, so an answer that was really about lib/node_modules
    // must not let it go; the expected text says the question stayed unconfirmed.
    const Case cases[] = {
        {"Projects/app/node_modules", std::nullopt},
        {"Projects/app/.next", notIgnoredText},
        {"Projects/app/tmp", std::nullopt},  // only its contents are ignored: the probe decides
        {"Projects/app/log", std::nullopt},  // log/development.log is ignored, log/.keep a placeholder
        {"Projects/rails/log", versionedFilesText},
        {"Projects/app/web/node_modules", versionedFilesText},
        {"Projects/app/:(top)lib/node_modules", ignoreUnconfirmedText},
        {"Projects/app/docs", notRecognisedText},
        {"Projects/app/dist", notIgnoredText},
        {"Projects/app/say \"hi\"/node_modules", std::nullopt},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back(home(c.relative));
    // One call gathers the answers for all the paths, which span two working copies, app and
    // rails. A mix-up between the two, or between folders of one, would show as a verdict that
    // differs from the one asked alone.
    const GitAnswers answers = GitAnswers::ask(paths, home(), nullptr);
    for (const auto& c : cases) {
        const auto expected = c.expected ? std::optional<std::string>(*c.expected) : std::nullopt;
        EXPECT_EQ(removalBlocker(home(c.relative), home(), nullptr), expected) << c.relative;
        EXPECT_EQ(removalBlocker(home(c.relative), home(), nullptr, &answers), expected)
            << c.relative << ", asked together";
    }
}

// Asked together, a working copy's folders cost one git run per question,
// whatever their number, but for the versioned files, which its index tells;
// judging them afterwards runs none.
TEST_F(ProjectArtifactRemovalTest, FoldersAskedTogetherCostOneGitRunPerQuestion) {
    makeApp();
    const std::string runs = dir_ / "git-runs";
    platform::SystemTools tools;
    // The script adds a line for each start and then hands over to the git that current() names.
    // That path has to be read before `scoped` puts the script in place: read afterwards it would
    // name the script itself, which would then start itself without end.
    tools.git =
        test::writeScript(dir_ / "counting-git", "echo run >> '" + runs + "'\nexec '" +
                                                     platform::SystemTools::current().git + "' \"$@\"\n");
    platform::ScopedSystemTools scoped(tools);
    // node_modules is ignored, .next is not; only the contents of tmp and of
    // log are ignored, so they are also asked for files git would add.
    const std::vector<std::string> paths = {home("Projects/app/node_modules"), home("Projects/app/.next"),
                                            home("Projects/app/tmp"), home("Projects/app/log")};
    const GitAnswers answers = GitAnswers::ask(paths, home(), nullptr);
    const std::string asked = "run\nrun\nrun\n";  // the user's ignore file, check-ignore, untracked files
    EXPECT_EQ(readFile(runs), asked);
    const std::optional<std::string> expected[] = {std::nullopt, std::string(notIgnoredText), std::nullopt,
                                                   std::nullopt};
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(removalBlocker(paths[i], home(), nullptr, &answers), expected[i]) << paths[i];
    // The script only appends, so an unchanged file shows that the loop above was answered from
    // `answers` alone. One more line here would mean that some folder's answer was missing and git
    // was asked again.
    EXPECT_EQ(readFile(runs), asked);
}

// The working copy's index, read without git, lists what `git ls-files`
// lists, in each form git writes it; where it cannot be read so, git is asked.
TEST_F(ProjectArtifactRemovalTest, TheIndexListsWhatGitListsOrLeavesTheAnswerToGit) {
    // With -z each name ends in a NUL and is never quoted, so não/ação.txt arrives as its plain
    // bytes. For "a\0b\0" the first round takes a and leaves "b\0", the second takes b and leaves
    // nothing, which ends the loop; empty output gives an empty list.
    const auto lsFiles = [](const std::string& repository) {
        const auto result =
            InspectionCommand::run(test::kRealGit, {"-C", repository, "ls-files", "-z"}, 30, nullptr);
        std::vector<std::string> paths;
        for (std::string_view rest = result.output; !rest.empty();) {
            const auto end = rest.find('\0');
            paths.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        return paths;
    };
    // The names strain the reader. node_modules-old sorts before node_modules/ because '-' is
    // below '/', so the two share a prefix without one lying in the other. The long path has 200 +
    // 14 = 214 bytes and is followed by node_modules-old/x.js, which shares only its first n:
    // version 4, which stores how many bytes of the previous name to drop, must write 213, too
    // much for one byte of its variable-length number.
    const auto project = [&](const std::string& name) {
        const std::string root = makeHomeDir("Projects/" + name);
        writeHomeFile("Projects/" + name + "/node_modules/kept.js");
        writeHomeFile("Projects/" + name + "/node_modules-old/x.js");
        writeHomeFile("Projects/" + name + "/src/main.c");
        writeHomeFile("Projects/" + name + "/" + std::string(200, 'n') + "/long-name.txt");
        writeHomeFile("Projects/" + name + "/não/ação.txt");
        return root;
    };
    struct Case {
        const char* name;
        const char* objectFormat;
        std::vector<std::vector<std::string>> after;  // after the commit
        bool readable;
    };
    // Each form changes what the reader meets. An intent to add needs the extended flags of
    // version 3, version 4 shortens names against the previous entry, and SHA-256 object names
    // take 32 bytes instead of 20, which moves the fields after them. A split index keeps entries
    // in a second file, and a sparse one lets a single entry stand for a whole folder, so neither
    // gives the full list by itself and the reader has to decline.
    const Case cases[] = {
        {"version 2", "sha1", {}, true},
        {"version 3, an intent to add", "sha1", {{"add", "-N", "later.txt"}}, true},
        {"version 4", "sha1", {{"update-index", "--index-version", "4"}}, true},
        {"SHA-256 names", "sha256", {}, true},
        {"split", "sha1", {{"update-index", "--split-index"}}, false},
        {"sparse", "sha1", {{"sparse-checkout", "set", "--cone", "--sparse-index", "src"}}, false},
    };
    for (const auto& c : cases) {
        // &c - cases is the case's position in the array, giving p0, p1 and so on. It works only
        // because c is a reference into the array; a copy would have an unrelated address.
        const std::string root = project(std::string("p") + std::to_string(&c - cases));
        test::runGit(root, {"init", "-q", std::string("--object-format=") + c.objectFormat, "."});
        test::commitAll(root);
        // Written after the commit, so that add -N finds a file git does not know yet. In the
        // other cases it stays untracked and must appear in neither list.
        writeHomeFile("Projects/p" + std::to_string(&c - cases) + "/later.txt");
        for (const auto& step : c.after) test::runGit(root, step);
        const auto read = GitCommand::versionedPaths(root);
        if (!c.readable) {
            // Declining has to be no value, not an empty list: an empty list would say that
            // nothing is versioned, and a folder could be let go on the strength of it.
            EXPECT_FALSE(read.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.name;
        auto sorted = *read;
        // The reader's order is not part of what is checked. std::string compares bytes as
        // unsigned values, which is also the order git lists paths in, so names with accents land
        // in the same place on both sides.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, lsFiles(root)) << c.name;
    }

    // A linked worktree has an index of its own.
    const std::string main = project("main");
    test::initRepository(main);
    test::commitAll(main);
    test::runGit(main, {"worktree", "add", "-q", home("Projects/linked"), "-b", "linked"});
    // Added in the linked worktree only. The main working copy's index does not hold added.txt, so
    // finding it at the end proves that the linked worktree's own index was read and not the one
    // in the main .git folder.
    writeHomeFile("Projects/linked/added.txt");
    test::runGit(home("Projects/linked"), {"add", "added.txt"});
    const auto linked = GitCommand::versionedPaths(home("Projects/linked"));
    ASSERT_TRUE(linked.has_value());
    auto sorted = *linked;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, lsFiles(home("Projects/linked")));
    EXPECT_NE(std::find(sorted.begin(), sorted.end(), "added.txt"), sorted.end());
}

// Commits what `app` holds, its ignored build/generated/Api.java as well.
void commitWithGeneratedFile(const std::string& app) {
    test::runGit(app, {"add", "."});
    // build/ is ignored by the project's .gitignore, so the add before it leaves this file out and
    // only -f versions it. build/tmp/cache.bin is never forced and stays ignored.
    test::runGit(app, {"add", "-f", "build/generated/Api.java"});
    test::runGit(app, {"commit", "-q", "-m", "state"});
}

// A configuration may put the work tree elsewhere than the folder holding
// .git; the index then names paths relative to that other folder, and only
// git knows which of them lie in the artifact. Each case keeps a generated
// file of the Gradle build folder app/build under version control.
TEST_F(ProjectArtifactRemovalTest, WhereTheWorkTreeIsNotTheFolderHoldingGitGitAnswers) {
    struct Case {
        const char* name;
        // Turns the folder `app` (holding build.gradle and build/) of the
        // project `project` into a working copy in its own way.
        void (*make)(const std::string& project, const std::string& app, const std::string& apart);
        bool indexRead;     // the index is read without git, and lists what ls-files lists
        bool runsPrograms;  // configurationRunsPrograms: doubt where the gitlinks cannot be found
    };
    // Git resolves a relative core.worktree from the git folder, not from the folder holding it:
    // from project/app/.git, ../.. is project and .. is app. In the first four cases the index
    // therefore says app/build/generated/Api.java. In the fifth the paths would fit, yet a
    // configured work tree still leaves the listing to git, though without doubt about programs.
    // Only the last, which sets no work tree elsewhere, has its index read.
    const Case cases[] = {
        {"core.worktree=../.. names the folder above",
         [](const std::string&, const std::string& app, const std::string&) {
             test::initRepository(app);
             test::runGit(app, {"config", "core.worktree", "../.."});
             commitWithGeneratedFile(app);
         },
         false, true},
        {"core.worktree names the folder above by its absolute path",
         [](const std::string& project, const std::string& app, const std::string&) {
             test::initRepository(app);
             test::runGit(app, {"config", "core.worktree", project});
             commitWithGeneratedFile(app);
         },
         false, true},
        {"config.worktree, turned on by extensions.worktreeConfig, names the folder above",
         [](const std::string&, const std::string& app, const std::string&) {
             test::initRepository(app);
             // Has to come before the --worktree setting. With the extension off, git config
             // --worktree writes to the repository's ordinary configuration, and the case would no
             // longer exercise config.worktree.
             test::runGit(app, {"config", "extensions.worktreeConfig", "true"});
             test::runGit(app, {"config", "--worktree", "core.worktree", "../.."});
             commitWithGeneratedFile(app);
         },
         false, true},
        {"a .git file names a git folder made with --git-dir and --work-tree for the folder above",
         [](const std::string& project, const std::string& app, const std::string& apart) {
             const std::vector<std::string> apartGit = {"--git-dir=" + apart, "--work-tree=" + project};
             // --git-dir and --work-tree are options of git itself and must stand before the
             // command, so they go in front: {"init", "-q"} becomes --git-dir=… --work-tree=… init
             // -q.
             const auto with = [&](std::vector<std::string> arguments) {
                 arguments.insert(arguments.begin(), apartGit.begin(), apartGit.end());
                 return arguments;
             };
             test::runGit(project, with({"init", "-q"}));
             test::runGit(project, with({"add", "app"}));
             test::runGit(project, with({"add", "-f", "app/build/generated/Api.java"}));
             test::runGit(project, with({"commit", "-q", "-m", "state"}));
             // Written last: git adds nothing below a folder holding .git.
             test::writeFile(app + "/.git", "gitdir: " + apart + "\n");
         },
         false, true},
        {"core.worktree names the folder holding .git itself",
         [](const std::string&, const std::string& app, const std::string&) {
             test::initRepository(app);
             test::runGit(app, {"config", "core.worktree", ".."});
             commitWithGeneratedFile(app);
         },
         false, false},
        {"a .git file names a git folder kept apart (--separate-git-dir)",
         [](const std::string&, const std::string& app, const std::string& apart) {
             // Git writes the .git file itself here and the work tree remains app. The index thus
             // names build/generated/Api.java just as seen from app, which is why this one can be
             // read directly.
             test::runGit(app, {"init", "-q", "--separate-git-dir=" + apart, "."});
             commitWithGeneratedFile(app);
         },
         true, false},
    };
    for (const auto& c : cases) {
        const std::string name = "w" + std::to_string(&c - cases);
        const std::string project = makeHomeDir("Projects/" + name);
        const std::string app = makeHomeDir("Projects/" + name + "/app");
        writeHomeFile("Projects/" + name + "/app/build.gradle");
        writeHomeFile("Projects/" + name + "/app/.gitignore", "build/\n");
        writeHomeFile("Projects/" + name + "/app/build/generated/Api.java", "class Api {}");
        writeHomeFile("Projects/" + name + "/app/build/tmp/cache.bin", "x");
        c.make(project, app, dir_ / (name + "-apart.git"));

        const auto listed =
            InspectionCommand::run(test::kRealGit, {"-C", app, "ls-files", "-z", "--", "build"}, 30, nullptr);
        // Confirms the set-up before anything is judged. ls-files prints paths relative to the
        // folder it runs in, so the answer is the same whether the index says build/… or
        // app/build/…. The NUL is added as a character, since inside a string literal it would end
        // the text.
        ASSERT_EQ(listed.output, std::string("build/generated/Api.java") + '\0') << c.name;
        const auto read = GitCommand::versionedPaths(app);
        EXPECT_EQ(read.has_value(), c.indexRead) << c.name;
        if (read) {
            EXPECT_NE(std::find(read->begin(), read->end(), "build/generated/Api.java"), read->end())
                << c.name;
        }
        EXPECT_EQ(GitCommand::configurationRunsPrograms(app), c.runsPrograms) << c.name;

        const std::string artifact = app + "/build";
        // Expected in every case, whether or not the index could be read. Taking
        // app/build/generated/Api.java as relative to app would find nothing under build/, and the
        // folder with its versioned file would be offered for removal.
        EXPECT_EQ(removalBlocker(artifact, home(), nullptr), std::string(versionedFilesText)) << c.name;
        const GitAnswers answers = GitAnswers::ask({artifact}, home(), nullptr);
        EXPECT_EQ(removalBlocker(artifact, home(), nullptr, &answers), std::string(versionedFilesText))
            << c.name << ", asked together";
    }
}

// Git confirmed only that something inside the folder is ignored, or that the
// folder is ignored while another working copy lies in it: files git would
// offer to add, and the other working copy's own work, keep the folder.
TEST_F(ProjectArtifactRemovalTest, FilesGitWouldKeepOrAnotherWorkingCopyInsideKeepTheFolder) {
    struct Project {
        std::string name;
        std::string ignore;                           // .gitignore
        std::vector<std::string> untracked;           // files left out of the commit
        std::vector<std::string> nestedRepositories;  // folders made working copies of their own
        std::string artifact;
        std::optional<std::string_view> expected;
    };
    const Project projects[] = {
        {"exception", "tmp/*\n!tmp/keep.txt\n", {"tmp/keep.txt", "tmp/cache/x"}, {}, "tmp", notIgnoredText},
        {"accidental", "cache/\n", {"tmp/notes.txt", "tmp/cache/x"}, {}, "tmp", notIgnoredText},
        {"logs", "*.log\n", {"log/notes.txt", "log/development.log"}, {}, "log", notIgnoredText},
        {"only-ignored", "tmp/*\n", {"tmp/cache/x", "tmp/pids/server.pid"}, {}, "tmp", std::nullopt},
        {"nested",
         "node_modules/\n",
         {"node_modules/dep/index.js"},
         {"node_modules/dep"},
         "node_modules",
         nestedRepositoryText},
        {"nested-deep", "tmp/*\n", {"tmp/a/b/c/x"}, {"tmp/a/b"}, "tmp", nestedRepositoryText},
    };
    for (const auto& project : projects) {
        const std::string root = makeHomeDir("Projects/" + project.name);
        writeHomeFile("Projects/" + project.name + "/Gemfile");
        writeHomeFile("Projects/" + project.name + "/package.json", "{}");
        writeHomeFile("Projects/" + project.name + "/.gitignore", project.ignore);
        test::initRepository(root);
        test::commitAll(root);
        // These files come after the commit so that git sees them as untracked or ignored, not
        // versioned. The inner repositories come last, when the folders they turn into working
        // copies already exist and the outer commit can no longer take them in.
        for (const auto& file : project.untracked)
            writeHomeFile("Projects/" + project.name + "/" + file, "x");
        for (const auto& nested : project.nestedRepositories) test::initRepository(root + "/" + nested);

        const std::string artifact = root + "/" + project.artifact;
        const auto expected = project.expected ? std::optional<std::string>(*project.expected) : std::nullopt;
        EXPECT_EQ(removalBlocker(artifact, home(), nullptr), expected) << project.name;
        const GitAnswers answers = GitAnswers::ask({artifact}, home(), nullptr);
        EXPECT_EQ(removalBlocker(artifact, home(), nullptr, &answers), expected)
            << project.name << ", asked together";
    }
}

// A notebook deleted after the offer leaves its checkpoint the only copy:
// the check right before removal, which asks the same rule, keeps the folder.
TEST_F(ProjectArtifactRemovalTest, ANotebooksLastCopyStaysRightBeforeRemoval) {
    writeHomeFile("Projects/nb/X.ipynb", "{}");
    const std::string checkpoints = home("Projects/nb/.ipynb_checkpoints");
    writeHomeFile("Projects/nb/.ipynb_checkpoints/X-checkpoint.ipynb", "{}");
    EXPECT_EQ(removalBlocker(checkpoints, home(), nullptr), std::nullopt);
    EXPECT_NO_THROW(SafetyGuard::validateCanMoveToTrash(checkpoints, safety_));

    ASSERT_EQ(::unlink(home("Projects/nb/X.ipynb").c_str()), 0);
    // The path is the same as a moment ago and only the notebook beside it is gone. The verdict
    // depends on the disk at the time of the call, so one obtained when the folder was offered
    // must not be carried over to the removal.
    EXPECT_EQ(removalBlocker(checkpoints, home(), nullptr), std::string(notRecognisedText));
    EXPECT_THROW(SafetyGuard::validateCanMoveToTrash(checkpoints, safety_), SafetyViolationError);
}

TEST_F(ProjectArtifactRemovalTest, NoGitIsAskedOutsideAWorkingCopyOrForUnrecognisedOrLinkedFolders) {
    // The fake git records its calls, and the empty record checked at the end is what shows that
    // each verdict below was reached without git.
    const std::string git = test::writeFakeTool(dir_.path(), "git");
    platform::SystemTools tools;
    tools.git = git;
    platform::ScopedSystemTools scoped(tools);

    writeHomeFile("Projects/loose/package.json", "{}");
    makeHomeDir("Projects/loose/node_modules");
    makeHomeDir("Projects/bare/node_modules");  // no package.json beside it
    writeHomeFile("Projects/linked/package.json", "{}");
    // linked has its own package.json, so its node_modules would be recognised if it were a real
    // folder; the link is the only thing against it. With alias the last part of the path is a
    // real folder and the link lies above it, so looking at the last part alone would not be
    // enough.
    ASSERT_EQ(
        ::symlink(home("Projects/loose/node_modules").c_str(), home("Projects/linked/node_modules").c_str()),
        0);
    ASSERT_EQ(::symlink(home("Projects/loose").c_str(), home("Projects/alias").c_str()), 0);

    struct Case {
        std::string relative;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"Projects/loose/node_modules", std::nullopt},
        {"Projects/bare/node_modules", notRecognisedText},
        {"Projects/linked/node_modules", symbolicLinkText},
        {"Projects/alias/node_modules", symbolicLinkText},
    };
    for (const auto& c : cases) {
        auto blocker = removalBlocker(home(c.relative), home(), nullptr);
        EXPECT_EQ(blocker, c.expected ? std::optional<std::string>(*c.expected) : std::nullopt) << c.relative;
    }
    EXPECT_TRUE(test::readFakeToolCalls(git).empty());
}

TEST_F(ProjectArtifactRemovalTest, AnyUncertaintyOfGitKeepsTheFolder) {
    makeApp();
    const std::string node = home("Projects/app/node_modules");
    struct Case {
        const char* name;
        std::string script;
        std::string_view expected;
        // Asked together, the versioned files come from the working copy's
        // index, where node_modules holds none, and git's listing is not asked.
        std::optional<std::string_view> expectedTogether;
    };
    // check-ignore exits with 0 for ignored, 1 for not ignored and 128 on an error, and the
    // scripts play these out step by step. A plain 1 leads to a second question about a
    // cache/probe path inside the folder, and a yes there to the listing with --others; a failure
    // at either point keeps the folder. The last script prints .gitkeep before a.js, so the
    // verdict has to look past the first name.
    const Case cases[] = {
        {"git failing", "exit 128\n", ignoreUnconfirmedText, ignoreUnconfirmedText},
        {"probe failing after a plain no", "case \"$*\" in *cache/probe*) exit 128;; esac\nexit 1\n",
         ignoreUnconfirmedText, ignoreUnconfirmedText},
        {"listing failing", "case \"$*\" in *ls-files*) exit 128;; esac\nexit 0\n", versionedUnconfirmedText,
         std::nullopt},
        {"untracked listing failing after the probe",
         "case \"$*\" in *--others*) exit 128;; *cache/probe*) exit 0;; esac\nexit 1\n",
         ignoreUnconfirmedText, ignoreUnconfirmedText},
        {"a listed file",
         "case \"$*\" in *ls-files*) printf 'node_modules/.gitkeep\\0node_modules/a.js\\0';; esac\n",
         versionedFilesText, std::nullopt},
    };
    const auto text = [](std::optional<std::string_view> blocker) {
        return blocker ? std::optional<std::string>(*blocker) : std::nullopt;
    };
    for (const auto& c : cases) {
        platform::SystemTools tools;
        // Each round overwrites the same script, and `scoped` puts it in place for that round
        // only. The repository was built by makeApp beforehand, so these failures never touch the
        // set-up.
        tools.git = test::writeScript(dir_ / "git", c.script);
        platform::ScopedSystemTools scoped(tools);
        EXPECT_EQ(removalBlocker(node, home(), nullptr), std::string(c.expected)) << c.name;
        const GitAnswers answers = GitAnswers::ask({node}, home(), nullptr);
        EXPECT_EQ(removalBlocker(node, home(), nullptr, &answers), text(c.expectedTogether))
            << c.name << ", asked together";
    }
    {
        // An index this reader does not take (here a split one): git's own
        // listing answers, and its failure keeps the folder.
        test::runGit(app_, {"update-index", "--split-index"});
        platform::SystemTools tools;
        tools.git = test::writeScript(dir_ / "git", "case \"$*\" in *ls-files*) exit 128;; esac\nexit 0\n");
        platform::ScopedSystemTools scoped(tools);
        const GitAnswers answers = GitAnswers::ask({node}, home(), nullptr);
        EXPECT_EQ(removalBlocker(node, home(), nullptr, &answers), std::string(versionedUnconfirmedText))
            << "split index, listing failing, asked together";
    }

    platform::SystemTools missing;
    // A git that cannot be started must count like one that fails: the first question gets no
    // answer, and the folder stays.
    missing.git = dir_ / "no-such-git";
    platform::ScopedSystemTools scoped(missing);
    EXPECT_EQ(removalBlocker(node, home(), nullptr), std::string(ignoreUnconfirmedText)) << "git missing";
}

TEST_F(ProjectArtifactRemovalTest, AStoppedAnalysisEndsTheChecksWithABlocker) {
    makeApp();
    ScanControl control;
    // Stopped before the call, so no check gets to finish. The same folder has no blocker when the
    // control is null, as the real-git cases show, so the text can come only from the stop: an
    // interrupted check must never pass for a yes.
    control.stop();
    EXPECT_EQ(removalBlocker(home("Projects/app/node_modules"), home(), &control),
              std::string(ignoreUnconfirmedText));
}

TEST_F(ProjectArtifactRemovalTest, GitRunsWithoutRepositoryProgramsOrInheritedGitVariables) {
    makeApp();
    const std::string node = home("Projects/app/node_modules");

    // The repository asks git to start a program on every status read.
    const std::string marker = dir_ / "fsmonitor-ran";
    const std::string monitor = test::writeScript(dir_ / "monitor", "touch '" + marker + "'\nexit 1\n");
    test::runGit(app_, {"config", "core.fsmonitor", monitor});
    test::ScopedEnv env;
    // GIT_DIR names a folder that does not exist, so a git that inherited it would fail and the
    // folder would be blocked. Finding no blocker below therefore shows that these variables were
    // not passed on.
    env.set("GIT_DIR", dir_ / "nowhere").set("GIT_WORK_TREE", dir_.path()).set("GIT_OPTIONAL_LOCKS", "1");
    env.set("GIT_CONFIG_GLOBAL", dir_ / "elsewhere.config").set("GIT_CONFIG_NOSYSTEM", "0");

    EXPECT_EQ(removalBlocker(node, home(), nullptr), std::nullopt);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "the repository's fsmonitor program ran";

    // What git is handed, exactly.
    const std::string recorded = dir_ / "git-environment";
    platform::SystemTools tools;
    // Every run appends its GIT_ variables, sorted, and then its arguments one to a line, so the
    // file keeps the runs in order. Exiting with 0 and printing nothing reads as ignored to
    // check-ignore and as nothing versioned to ls-files, which is why no blocker is expected.
    tools.git = test::writeScript(dir_ / "recording-git", "env | grep '^GIT_' | sort >> '" + recorded +
                                                              "'\nprintf '%s\\n' \"$@\" >> '" + recorded +
                                                              "'\nexit 0\n");
    platform::ScopedSystemTools scoped(tools);
    EXPECT_EQ(removalBlocker(node, home(), nullptr), std::nullopt);
    const std::string flags =
        "-c\ncore.fsmonitor=false\n-c\ncore.hooksPath=/dev/null\n-c\nprotocol.allow=never\n";
    // The user's ignore file, read from every configuration git reads; this
    // git names none, so the user's rules ignore nothing.
    const std::string excludesRead = "GIT_OPTIONAL_LOCKS=0\n" + flags +
                                     "--no-pager\n--no-optional-locks\n-C\n" + app_ +
                                     "\nconfig\n--includes\n--null\n--path\n--get\ncore.excludesFile\n";
    const std::string excludes = "-c\ncore.excludesFile=/dev/null\n";
    // Only the repositories' own configuration: not the system's, not the user's.
    const std::string variables = "GIT_CONFIG_GLOBAL=/dev/null\nGIT_CONFIG_NOSYSTEM=1\nGIT_OPTIONAL_LOCKS=0\n";
    // The whole file is compared, so a further run, option or GIT_ variable fails the test, as
    // does a changed order. The three runs are config, check-ignore and ls-files; a yes from
    // check-ignore needs no probe. The first has no GIT_CONFIG_GLOBAL at all: it reads the user's
    // configuration, but not the file the caller's variable pointed to.
    EXPECT_EQ(readFile(recorded), excludesRead + variables + flags + excludes + "--no-optional-locks\n-C\n" +
                                      app_ + "\ncheck-ignore\n-q\n--\nnode_modules\n" + variables + flags +
                                      excludes + "--no-optional-locks\n-C\n" + app_ +
                                      "\nls-files\n-z\n--\nnode_modules\n");
}

// A cleanup or a restore of an artifact changes the project folder's own
// time: only what the project holds, its artifacts left out, tells its age.
TEST_F(ProjectArtifactRemovalTest, LastActivityIsTheLatestOfTheProjectsOwnFiles) {
    using namespace std::chrono;
    // AT_SYMLINK_NOFOLLOW sets the time of the entry itself and not of a link's target. A failed
    // ASSERT leaves only this lambda, so the test would carry on with the wrong time.
    auto setModified = [](const std::string& path, std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>>
            entries;  // in the project: name ("/" ends a folder), time
        std::optional<std::int64_t> expected;
    };
    // Entries are made in the order listed, and a folder comes after the files in it, because
    // creating a file renews its folder's time. In the third case src/main.py at 1,700,000 beats
    // package.json at 1,000,000, while the 3,000,000 of main.pyc is left out with __pycache__.
    // With nothing but artifacts there is no date at all, not a date of zero.
    const std::vector<Case> cases = {
        {"the newest file", {{"package.json", 2'000'000}, {"index.js", 1'500'000}}, 2'000'000},
        {"a folder's own time does not count", {{"package.json", 1'000'000}, {"src/", 1'800'000}}, 1'000'000},
        {"files at any depth do, artifacts at any depth do not",
         {{"package.json", 1'000'000},
          {"src/main.py", 1'700'000},
          {"src/__pycache__/main.pyc", 3'000'000},
          {"src/__pycache__/", 3'000'000},
          {"src/", 3'000'000}},
         1'700'000},
        {"its artifacts do not",
         {{"package.json", 1'000'000},
          {"node_modules/", 3'000'000},
          {"dist/", 3'000'000},
          {".next/", 3'000'000}},
         1'000'000},
        {"a virtual environment's project", {{"main.py", 1'200'000}, {".venv/", 3'000'000}}, 1'200'000},
        {"nothing but artifacts", {{"node_modules/", 3'000'000}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir project;
        for (const auto& [name, time] : c.entries) {
            const std::string path = name.ends_with('/') ? project.makeDir(name.substr(0, name.size() - 1))
                                                         : project.writeFile(name, "x");
            setModified(path, time);
        }
        // Set last, since creating each entry has just changed the project folder's time. At
        // 4,000,000 it is later than every entry, so counting it would spoil every case.
        setModified(project.path(), 4'000'000);  // as a restore leaves it
        const auto expected = c.expected ? std::optional(platform::Date(seconds(*c.expected)))
                                         : std::optional<platform::Date>();
        EXPECT_EQ(lastActivity(project.path()), expected);
    }
    // A project that no longer exists gives no date and raises no error.
    EXPECT_EQ(lastActivity(home("Projects/gone")), std::nullopt);
}

}  // namespace
}  // namespace tidvane
