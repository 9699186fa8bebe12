/*
 * Checks how the rebuildable folders of projects are found, titled, dated and explained, and how
 * that result reaches a scanner. Most tests lay out real folders in a temporary home, run
 * discoverArtifacts on them and compare the items with exact paths and texts. Some pass the result
 * on to apply(), which fills planned rows when the scanner's planning flag is set and findings
 * otherwise. Files, dates and commits have to be in place before the discovery, because its items
 * describe the home as it was then. Where the runs of git matter, a script takes its place; the
 * tests at the end call the naming and dating rules directly.
 */
#include "analysis/artifact_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "analysis_test_home.h"
#include "platform/system_tools.h"
#include "safety/git_repo.h"
#include "safety/script_tool.h"
#include "support/fake_tool.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

using std::chrono::hours;

// Points HOME and the configuration folder at a folder beside the analysed home, so the ignore
// rules and settings of whoever runs the tests do not change git's answers, and the discovery does
// not walk into it.
class ArtifactDiscoveryTest : public test::AnalysisHomeTest {
protected:
    ArtifactDiscoveryTest() {
        env_.set("HOME", dir_.makeDir("git-home")).set("XDG_CONFIG_HOME", dir_ / "git-home/.config");
    }

    // A project folder holding `files`, then one artifact folder with some content.
    std::string project(const std::string& relative, const std::vector<std::string>& files,
                        const std::string& artifact) {
        // A name in `files` may lie inside the artifact, as .venv/pyvenv.cfg does, for kinds
        // recognised by their content. An empty list leaves the artifact without a marker beside
        // it. The returned path is the one an item's url must equal.
        for (const auto& file : files) dir_.writeFile("home/" + relative + "/" + file, "{}");
        dir_.writeFile("home/" + relative + "/" + artifact + "/content", "x");
        return home(relative + "/" + artifact);
    }

    // Hides the base class's member of the same name, which goes on holding the worker variable;
    // changes made through one are not made through the other.
    test::ScopedEnv env_;
};

TEST_F(ArtifactDiscoveryTest, NamesEachRecognisedFolderAfterItsProject) {
    // Here the root folder dev is itself a project. Its title is then the root's own name, as
    // there is nothing below the root to name it by.
    const auto direct = project("dev", {"package.json"}, "node_modules");
    const auto web = project("dev/web", {"package.json"}, "node_modules");
    const auto api = project("dev/group/api", {"Cargo.toml"}, "target");
    const auto venv = project("dev/py", {".venv/pyvenv.cfg", "requirements.txt"}, ".venv");
    // DerivedData lies in the same project, yet the expected list holds just Pods for it.
    const auto pods = project("dev/ios", {"Podfile", "DerivedData/Build/x"}, "Pods");
    const auto gradle = project("dev/gradle", {"build.gradle"}, "build");
    project("dev/plain", {"README"}, "build");  // no tool's marker: not an artifact
    const auto client = project("Projects/client/app", {"package.json"}, "node_modules");
    // Idle for 45 days: the project folder and its marker.
    for (const auto& path : {home("dev/web/package.json"), home("dev/web")}) {
        // 45 * 24 + 1 hours are 45 whole days and one hour, counted as 45. The files inside
        // node_modules keep today's date, so an artifact's own content must not make its project
        // look active. Dating comes after the writes, which would renew the folder's time.
        test::setModifiedAgo(path, hours(45 * 24 + 1));
    }

    // The extra root shortens the title of client/app to "app"; counted from Projects it would be
    // "client/app".
    const auto found = discoverArtifacts(home(), {home("Projects/client")}, control_);

    EXPECT_FALSE(found.partial);
    std::vector<std::pair<std::string, std::string>> titles;
    for (const auto& item : found.items) titles.emplace_back(item.url, item.title);
    // The whole list is compared, so the order counts too: it follows the bytes of the paths, with
    // "Projects" before "dev" and dev/node_modules between dev/ios and dev/py. The unmarked
    // dev/plain must be missing from it.
    EXPECT_EQ(titles, (std::vector<std::pair<std::string, std::string>>{
                          {client, "app · node_modules"},
                          {gradle, "gradle · build"},
                          {api, "group/api · target"},
                          {pods, "ios · Pods"},
                          {direct, "dev · node_modules"},
                          {venv, "py · .venv"},
                          {web, "web · node_modules"},
                      }));
    for (const auto& item : found.items) {
        EXPECT_FALSE(item.protection) << item.url << ": " << item.protection.value_or("");
        if (item.url == web) {
            EXPECT_EQ(item.idleDays, 45);
            EXPECT_EQ(
                item.note,
                "Dependências Node.js. Recriável; o projeto não está em um repositório Git. Projeto sem "
                "alterações há 45 dias.");
        } else {
            EXPECT_EQ(item.idleDays, 0) << item.url;
        }
    }
    // Index 3 is the Pods folder by the order checked above; a project added earlier in that order
    // moves it.
    EXPECT_EQ(found.items[3].note,
              "Dependências CocoaPods. Recriável; o projeto não está em um repositório Git. Projeto alterado "
              "hoje.");
}

// An artifact deep in a project (tests/__pycache__) is dated by the whole
// project, as its other artifacts are, never by the folder it happens to sit
// in; a folder that shows no project up to the root is dated by itself.
TEST_F(ArtifactDiscoveryTest, EveryArtifactOfAProjectIsDatedByTheWholeProject) {
    const auto venv =
        project("dev/llm-finetune", {"pyproject.toml", "train.py", ".venv/pyvenv.cfg"}, ".venv");
    // No source file and no marker lies beside this bytecode, so its date can come from the
    // enclosing project alone.
    const auto onlyBytecode = project("dev/llm-finetune/tests", {}, "__pycache__");
    const auto oldPackage = project("dev/llm-finetune/src/trainer", {"loop.py"}, "__pycache__");
    const auto loose = project("dev/scripts", {"tool.py"}, "__pycache__");
    // The newest file decides: against 90 days for pyproject.toml and 60 for loop.py, the two
    // hours of train.py make the whole project changed today, the trainer package included.
    test::setModifiedAgo(home("dev/llm-finetune/train.py"), hours(2));
    test::setModifiedAgo(home("dev/llm-finetune/pyproject.toml"), hours(24 * 90));
    test::setModifiedAgo(home("dev/llm-finetune/src/trainer/loop.py"), hours(24 * 60 + 1));
    // Just the file is dated back, while its folder was changed a moment ago; the 20 days expected
    // below therefore come from the file.
    test::setModifiedAgo(home("dev/scripts/tool.py"), hours(24 * 20 + 1));

    const auto found = discoverArtifacts(home(), {}, control_);

    struct Dated {
        std::optional<std::int64_t> idleDays;
        std::string idleText;
        bool operator==(const Dated&) const = default;
    };
    std::map<std::string, Dated> dated;
    for (const auto& item : found.items) {
        // The idle sentence comes last and starts with a capital, so the search from the end skips
        // "o projeto" earlier in the note. If the sentence were missing, substr would throw
        // instead of yielding a wrong text.
        dated[item.url] = {item.idleDays, item.note.substr(item.note.rfind("Projeto "))};
    }
    EXPECT_EQ(dated, (std::map<std::string, Dated>{
                         {venv, {0, "Projeto alterado hoje."}},
                         {onlyBytecode, {0, "Projeto alterado hoje."}},
                         {oldPackage, {0, "Projeto alterado hoje."}},
                         {loose, {20, "Projeto sem alterações há 20 dias."}},
                     }));
}

// A case-sensitive file system tells ~/projects from ~/Projects: the lower-case
// names Linux homes use are roots of their own.
TEST_F(ArtifactDiscoveryTest, TheProjectFoldersOfLinuxHomesAreRootsToo) {
    // Each title below lacks the root's name, "site" rather than "projects/site", which shows that
    // the folder serves as a root and not as a group within one.
    const auto site = project("projects/site", {"package.json"}, "node_modules");
    const auto cli = project("src/cli", {"Cargo.toml"}, "target");
    const auto lib = project("repos/lib", {"package.json"}, "node_modules");
    const auto tool = project("git/tool", {"package.json"}, "node_modules");
    const auto app = project("code/app", {"package.json"}, "node_modules");
    const auto api = project("workspace/api", {"Cargo.toml"}, "target");
    project("other/app", {"package.json"}, "node_modules");  // no project root

    const auto found = discoverArtifacts(home(), {}, control_);

    std::vector<std::pair<std::string, std::string>> titles;
    for (const auto& item : found.items) titles.emplace_back(item.url, item.title);
    EXPECT_EQ(titles, (std::vector<std::pair<std::string, std::string>>{
                          {app, "app · node_modules"},
                          {tool, "tool · node_modules"},
                          {site, "site · node_modules"},
                          {lib, "lib · node_modules"},
                          {cli, "cli · target"},
                          {api, "api · target"},
                      }));
}

// The IDEs create new projects in folders of their own: an Android Studio
// project keeps its build output beside the module's build file and the
// wrapper's state beside the settings file.
TEST_F(ArtifactDiscoveryTest, TheIdesOwnProjectFoldersAreRoots) {
    // One Gradle project gives three items: the module's build, found by the module's own build
    // file, and the root's build and .gradle, both found by the settings file. Title and path
    // together keep them apart.
    const auto moduleBuild = project("AndroidStudioProjects/Notes/app", {"build.gradle.kts"}, "build");
    const auto rootBuild = project("AndroidStudioProjects/Notes", {"settings.gradle.kts"}, "build");
    const auto wrapperState = project("AndroidStudioProjects/Notes", {"settings.gradle.kts"}, ".gradle");
    const auto idea = project("IdeaProjects/server", {"build.gradle"}, "build");
    const auto eclipse = project("eclipse-workspace/tool", {"pom.xml"}, "target");
    const auto pycharm = project("PycharmProjects/bot", {".venv/pyvenv.cfg", "requirements.txt"}, ".venv");

    const auto found = discoverArtifacts(home(), {}, control_);

    std::vector<std::pair<std::string, std::string>> titles;
    for (const auto& item : found.items) titles.emplace_back(item.url, item.title);
    EXPECT_EQ(titles, (std::vector<std::pair<std::string, std::string>>{
                          {wrapperState, "Notes · .gradle"},
                          {moduleBuild, "Notes/app · build"},
                          {rootBuild, "Notes · build"},
                          {idea, "server · build"},
                          {pycharm, "bot · .venv"},
                          {eclipse, "tool · target"},
                      }));
    EXPECT_FALSE(found.partial);
}

TEST_F(ArtifactDiscoveryTest, ReportsTheSafetyRefusalOfAFolderGitMayTrack) {
    // The folder's content is written before the commit and nothing ignores it, so it becomes a
    // versioned file, the case in which removal must be refused.
    const auto modules = project("dev/tracked", {"package.json"}, "node_modules");
    test::initRepository(home("dev/tracked"));
    test::commitAll(home("dev/tracked"));

    const auto found = discoverArtifacts(home(), {}, control_);

    // The size is asserted rather than expected because the lines after it index the list, and
    // would read past its end if the test went on.
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].url, modules);
    ASSERT_TRUE(found.items[0].protection);
    EXPECT_NE(found.items[0].protection->find("versionados"), std::string::npos)
        << *found.items[0].protection;

    IntelligentStorageScanner scanner(home(), {}, control_, ReadInventory::create());
    // Has to be set before apply(): the rows then stay in `planned`, where their fields can be
    // compared without the folder being measured.
    scanner.planning = true;
    apply(scanner, found);
    ASSERT_EQ(scanner.planned.size(), 1u);
    const auto& row = scanner.planned[0].row;
    EXPECT_EQ(row.title, "tracked · node_modules");
    EXPECT_EQ(row.category, JunkCategory::projectArtifacts);
    EXPECT_TRUE(row.review);
    // The refusal travels with the row word for word, so the gate can use the discovery's answer.
    EXPECT_EQ(row.preserve, found.items[0].protection);
    EXPECT_EQ(row.note, found.items[0].note);
    EXPECT_EQ(row.idleDays, 0);
    EXPECT_TRUE(scanner.report.issues.empty());
}

// The discovery asks the removal's gate (and so git) about each folder it
// finds; the gate of the analysis takes that answer rather than running git
// once more per project folder, while a row that brings no answer still asks.
TEST_F(ArtifactDiscoveryTest, TheGatesAnswerAtDiscoveryStandsWithoutAskingGitAgain) {
    const auto modules = project("dev/app", {"package.json"}, "node_modules");
    // Written before the commit, so that node_modules stays out of the index and the discovery
    // finds no reason to protect it.
    dir_.writeFile("home/dev/app/.gitignore", "node_modules/\n");
    test::initRepository(home("dev/app"));
    test::commitAll(home("dev/app"));
    // Large enough to be offered, written before the last hour.
    dir_.writeFile("home/dev/app/node_modules/content", std::string(2 << 20, 'a'));
    test::setModifiedAgo(modules + "/content", hours(2));

    // Runs while git still works. Its answer is the one under test, so replacing the tool any
    // earlier would spoil the items themselves.
    const auto found = discoverArtifacts(home(), {}, control_);
    ASSERT_EQ(found.items.size(), 1u);
    ASSERT_FALSE(found.items[0].protection) << *found.items[0].protection;

    // From here on git cannot vouch for anything.
    auto tools = platform::SystemTools::current();
    tools.git = test::writeFakeTool(dir_.makeDir("tools"), "git", test::failing("git indisponível"));
    // Stays in force to the end of the test, so it covers both scanners below.
    const platform::ScopedSystemTools noGit(tools);

    IntelligentStorageScanner scanner(home(), {}, control_);
    // Moves this scanner's clock two hours ahead, because the change times of files just made
    // cannot be set back.
    scanner.now = &readingTime;
    apply(scanner, found);
    ASSERT_EQ(scanner.report.findings.size(), 1u);
    // With git failing, a review result and an unchanged note can come just from the answer stored
    // in the item.
    EXPECT_EQ(scanner.report.findings[0].disposition, StorageDisposition::review);
    EXPECT_EQ(scanner.report.findings[0].reason, found.items[0].note);

    // The same folder is appended by hand, without that answer. The gate must then ask git, and no
    // answer from git has to end in protection rather than in an offer.
    IntelligentStorageScanner asking(home(), {}, control_);
    asking.append(modules, {.title = "app · node_modules", .category = JunkCategory::projectArtifacts, .review = true});
    ASSERT_EQ(asking.report.findings.size(), 1u);
    EXPECT_EQ(asking.report.findings[0].disposition, StorageDisposition::protected_);
}

// git is asked about a working copy's folders together: one run per
// question, however many folders it holds; the versioned files come from its
// index.
TEST_F(ArtifactDiscoveryTest, AWorkingCopysFoldersCostOneGitRunPerQuestion) {
    // Listed in path order (node_modules sorts before packages), so that item i can be compared
    // directly with entry i.
    const std::vector<std::string> modules = {
        project("dev/mono", {"package.json"}, "node_modules"),
        project("dev/mono/packages/a", {"package.json"}, "node_modules"),
        project("dev/mono/packages/b", {"package.json"}, "node_modules")};
    dir_.writeFile("home/dev/mono/.gitignore", "node_modules/\n");
    test::initRepository(home("dev/mono"));
    test::commitAll(home("dev/mono"));

    const std::string runs = dir_ / "git-runs";
    auto tools = platform::SystemTools::current();
    // The script notes a line and then becomes the real git with the same arguments, so output and
    // exit status are unchanged. Its text is built before the assignment and thus names the
    // previous tool, not the script itself.
    tools.git = test::writeScript(dir_ / "counting-git",
                                  "echo run >> '" + runs + "'\nexec '" + tools.git + "' \"$@\"\n");
    // Installed after the repository is made and committed, so the log holds the runs of the
    // discovery alone.
    const platform::ScopedSystemTools counting(tools);

    const auto found = discoverArtifacts(home(), {}, control_);
    ASSERT_EQ(found.items.size(), modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(found.items[i].url, modules[i]);
        EXPECT_FALSE(found.items[i].protection) << *found.items[i].protection;
    }
    // Three folders and two lines: asking both questions once per folder would have left six.
    EXPECT_EQ(test::readFile(runs), "run\nrun\n");  // the user's ignore file, check-ignore
}

// "Ignorada pelo Git" is said only where a repository holds the project and
// git lets the folder go; a notebook's checkpoints are offered only while
// each notebook they copy is still there.
TEST_F(ArtifactDiscoveryTest, EachNoteSaysWhatGitAndTheProjectShow) {
    struct Case {
        std::string project;             // below ~/dev
        std::vector<std::string> files;  // in the project
        std::string artifact;
        std::optional<std::string> ignore;  // a repository with this .gitignore; none: no repository
        std::optional<std::string> note;    // none: not offered
        bool protectedNow;
    };
    // The ending shared by the notes of artifacts that need no package record and whose project
    // lies outside a repository.
    const std::string recreated =
        ". Recriável; o projeto não está em um repositório Git. Projeto alterado hoje.";
    // The two environments have main.py but none of the package records, hence their longer notes.
    // In deleted-notebook the checkpoint of Y still has its notebook and that of X does not: one
    // orphan withholds the whole folder, and the last case shows that being ignored by git does
    // not change this.
    const Case cases[] = {
        {"ignored",
         {"package.json"},
         "node_modules",
         "node_modules/\n",
         "Dependências Node.js. Ignorada pelo Git e recriável. Projeto alterado hoje.",
         false},
        {"no-git", {"package.json"}, "node_modules", std::nullopt, "Dependências Node.js" + recreated, false},
        {"not-ignored",
         {"package.json"},
         "node_modules",
         "",
         "Dependências Node.js. Recriável. Projeto alterado hoje.",
         true},
        {"venv-ignored",
         {".venv/pyvenv.cfg", "main.py"},
         ".venv",
         ".venv/\n",
         "Ambiente virtual Python. Ignorada pelo Git, mas o projeto não registra os pacotes "
         "(requirements.txt, "
         "pyproject.toml, Pipfile, poetry.lock, uv.lock ou environment.yml): recriá-la exige saber quais "
         "reinstalar. Projeto alterado hoje.",
         false},
        {"venv-not-ignored",
         {".venv/pyvenv.cfg", "main.py"},
         ".venv",
         "",
         "Ambiente virtual Python. O projeto não registra os pacotes (requirements.txt, pyproject.toml, "
         "Pipfile, "
         "poetry.lock, uv.lock ou environment.yml): recriá-la exige saber quais reinstalar. Projeto alterado "
         "hoje.",
         true},
        {"notebook",
         {"X.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb"},
         ".ipynb_checkpoints",
         std::nullopt,
         "Cópias de segurança de notebooks Jupyter (.ipynb_checkpoints)" + recreated,
         false},
        // X.ipynb was deleted: its checkpoint is the only copy left.
        {"deleted-notebook",
         {"Y.ipynb", ".ipynb_checkpoints/Y-checkpoint.ipynb", ".ipynb_checkpoints/X-checkpoint.ipynb"},
         ".ipynb_checkpoints",
         std::nullopt,
         std::nullopt,
         false},
        {"deleted-notebook-in-git",
         {".ipynb_checkpoints/X-checkpoint.ipynb"},
         ".ipynb_checkpoints",
         ".ipynb_checkpoints/\n",
         std::nullopt,
         false},
    };
    // The projects are all laid out first and found by a single discovery, so every case must also
    // hold with the others beside it.
    for (const auto& c : cases) {
        const std::string relative = "dev/" + c.project;
        bool holdsFiles = false;
        for (const auto& file : c.files) {
            dir_.writeFile("home/" + relative + "/" + file, "{}");
            // The slash keeps a name that merely begins like the artifact from counting as a file
            // inside it.
            holdsFiles = holdsFiles || file.starts_with(c.artifact + "/");
        }
        // Filler is added just to an artifact that would otherwise not exist; a folder with listed
        // files keeps exactly those, since its content decides whether it is offered.
        if (!holdsFiles) dir_.writeFile("home/" + relative + "/" + c.artifact + "/content", "x");
        if (c.ignore) {
            // Comes before the commit, so the rules already hold when the files are added to the
            // index.
            dir_.writeFile("home/" + relative + "/.gitignore", *c.ignore);
            test::initRepository(home(relative));
            test::commitAll(home(relative));
        }
    }

    const auto found = discoverArtifacts(home(), {}, control_);

    for (const auto& c : cases) {
        const std::string path = home("dev/" + c.project + "/" + c.artifact);
        // Looked up by path, because the cases are not listed in the order of the items.
        const auto item =
            std::find_if(found.items.begin(), found.items.end(),
                         [&](const ArtifactDiscovery::Item& candidate) { return candidate.url == path; });
        if (!c.note) {
            EXPECT_EQ(item, found.items.end()) << c.project;
            // For a case that is not offered the iterator is the end of the list and must not be
            // dereferenced below.
            continue;
        }
        ASSERT_NE(item, found.items.end()) << c.project;
        EXPECT_EQ(item->note, *c.note) << c.project;
        EXPECT_EQ(item->protection.has_value(), c.protectedNow)
            << c.project << ": " << item->protection.value_or("");
    }
}

// What the walk of a C/C++, web and Python home finds besides dependencies.
TEST_F(ArtifactDiscoveryTest, FindsCMakeBuildsWebDistributionsAndPythonBytecode) {
    // CMake's cache lies inside the build folder and marks it as generated; a CMakeLists.txt
    // beside it is not that proof.
    const auto cmake = project("dev/engine", {"CMakeLists.txt", "build/CMakeCache.txt"}, "build");
    const auto dist = project("dev/site", {"package.json"}, "dist");
    // The inner folder is a Python package without a project file, so its title is its path below
    // the root, "tool/tool".
    const auto bytecode = project("dev/tool/tool", {"__init__.py", "cli.py"}, "__pycache__");
    project("dev/lib", {"pyproject.toml"}, "dist");  // a Python package's wheels: no web project
    project("dev/make", {"Makefile"}, "build");      // no CMake cache inside: not CMake's

    const auto found = discoverArtifacts(home(), {}, control_);

    std::vector<std::pair<std::string, std::string>> notes;
    for (const auto& item : found.items) notes.emplace_back(item.title, item.note);
    // Comparing the full list also shows that the two unmarked folders above gave no item.
    EXPECT_EQ(
        notes,
        (std::vector<std::pair<std::string, std::string>>{
            {"engine · build",
             "Build CMake. Recriável; o projeto não está em um repositório Git. Projeto alterado hoje."},
            {"site · dist",
             "Build JavaScript (dist). Recriável; o projeto não está em um repositório Git. Projeto alterado "
             "hoje."},
            {"tool/tool · __pycache__",
             "Bytecode Python (__pycache__). Recriável; o projeto não está em um repositório Git. Projeto "
             "alterado "
             "hoje."},
        }));
    std::vector<std::string> urls;
    for (const auto& item : found.items) urls.push_back(item.url);
    EXPECT_EQ(urls, (std::vector<std::string>{cmake, dist, bytecode}));
}

// A virtual environment is preselected only when its project records its
// packages; otherwise it is offered with the reason, never ticked.
TEST_F(ArtifactDiscoveryTest, AVirtualEnvironmentWithoutAPackageRecordIsNotPreselected) {
    const auto recorded = project("dev/api", {".venv/pyvenv.cfg", "requirements.txt"}, ".venv");
    const auto unrecorded = project("dev/notebook", {".venv/pyvenv.cfg", "analysis.py"}, ".venv");
    for (const auto& venv : {recorded, unrecorded}) {
        // writeFile takes paths relative to the temporary folder, so that prefix and its slash are
        // cut off: /tmp/t/home/dev/api/.venv becomes home/dev/api/.venv. The 1,200,000 bytes
        // exceed 1 MiB (1,048,576), so the folder is not left out as too small.
        dir_.writeFile(venv.substr(dir_.path().size() + 1) + "/lib/big.so", std::string(1'200'000, 'x'));
        // Has to follow the write, which gives the file and the folders it is put in a new time.
        test::setTreeModifiedAgo(venv, hours(2));  // no recent change to hold it back
    }

    const auto found = discoverArtifacts(home(), {}, control_);
    // The paths sort api before notebook, so item 0 is the environment with a package record and
    // item 1 the one without.
    ASSERT_EQ(found.items.size(), 2u);
    EXPECT_TRUE(found.items[0].rebuildable);
    EXPECT_EQ(
        found.items[0].note,
        "Ambiente virtual Python. Recriável; o projeto não está em um repositório Git. Projeto alterado "
        "hoje.");
    EXPECT_FALSE(found.items[1].rebuildable);
    EXPECT_EQ(found.items[1].note,
              "Ambiente virtual Python. O projeto não está em um repositório Git nem registra os pacotes "
              "(requirements.txt, pyproject.toml, Pipfile, poetry.lock, uv.lock ou environment.yml): "
              "recriá-la exige "
              "saber quais reinstalar. Projeto alterado hoje.");

    IntelligentStorageScanner scanner(home(), {}, control_);  // measures each folder itself
    scanner.now = &readingTime;
    apply(scanner, found);
    // Both environments hold files of the same sizes, so size does not separate them; they are
    // expected in the order of the items.
    ASSERT_EQ(scanner.report.findings.size(), 2u);
    EXPECT_EQ(scanner.report.findings[0].url, recorded);
    EXPECT_TRUE(scanner.report.findings[0].rebuildable);
    EXPECT_EQ(scanner.report.findings[1].url, unrecorded);
    EXPECT_FALSE(scanner.report.findings[1].rebuildable);
    EXPECT_EQ(scanner.report.findings[1].reason, found.items[1].note);
}

TEST_F(ArtifactDiscoveryTest, FindsNothingWithoutProjectRootsOrOnceStopped) {
    // A home without project folders has been searched in full: the result is empty but not
    // partial.
    EXPECT_EQ(discoverArtifacts(home(), {}, control_).items.size(), 0u);
    EXPECT_FALSE(discoverArtifacts(home(), {}, control_).partial);

    // Gives the discovery something to find, so that the empty result below can come just from the
    // stop.
    project("dev/web", {"package.json"}, "node_modules");
    ScanControl stopped;
    stopped.stop();
    const auto found = discoverArtifacts(home(), {}, stopped);
    EXPECT_TRUE(found.items.empty());
    // A stopped discovery does not call itself partial, so apply() would add no issue for it.
    EXPECT_FALSE(found.partial);
}

TEST(ArtifactDiscoveryRules, ApplyingAPartialDiscoveryAddsItsIssue) {
    ScanControl control;
    IntelligentStorageScanner scanner("/home/u", {}, control, ReadInventory::create());
    // Nothing is read here: there are no items, and the home path is just a name.
    scanner.planning = true;
    apply(scanner, ArtifactDiscovery{.items = {}, .partial = true});
    // The flag alone adds the message, exactly once, even when no item was found.
    EXPECT_EQ(
        scanner.report.issues,
        std::vector<std::string>{"Busca de artefatos de projetos parcial; analise novamente para ampliar."});
}

TEST(ArtifactDiscoveryRules, ProjectNameFollowsTheLongestRoot) {
    // The roots overlap on purpose. Projects/client/app matches three of them and is named after
    // the longest, giving "app". The root "/" catches what no other root holds and leaves the full
    // path without its leading slash.
    const std::vector<std::string> roots = {"/home/u/dev", "/home/u/Projects", "/home/u/Projects/client",
                                            "/"};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/dev/app", "app"},
        {"/home/u/dev/group/app", "group/app"},
        {"/home/u/dev", "dev"},
        {"/home/u/Projects/client/app", "app"},
        {"/home/u/Projects/other/app", "other/app"},
        {"/Volumes/Work/app", "Volumes/Work/app"},
        {"/home/u/devices/app", "home/u/devices/app"},  // "dev" is no prefix of "devices"
    };
    for (const auto& [project, name] : cases) EXPECT_EQ(projectName(project, roots), name) << project;
    // Without a matching root the name falls back to the last part of the path.
    EXPECT_EQ(projectName("/srv/app", {"/home/u/dev"}), "app");
}

TEST(ArtifactDiscoveryRules, IdleTimeCountsWholeDays) {
    // Taken once and passed in, so the ages below are exact however long the test takes.
    const auto now = platform::now();
    struct Case {
        std::optional<platform::Date> changed;
        std::optional<std::int64_t> days;
        const char* text;
    };
    // Days are rounded down: 30 hours give 1 and 45 days with 23 hours still give 45. A date 50
    // hours ahead, as a wrong clock can leave, counts as today and not as a negative age. A
    // missing date gives no number at all, which keeps it apart from 0.
    const std::vector<Case> cases = {
        {now - hours(30), 1, "sem alterações há 1 dias"},
        {now - hours(3), 0, "alterado hoje"},
        {now + hours(50), 0, "alterado hoje"},
        {now - hours(24 * 45 + 23), 45, "sem alterações há 45 dias"},
        {std::nullopt, std::nullopt, "sem data de alteração"},
    };
    for (const auto& entry : cases) {
        const auto idle = idleTime(entry.changed, now);
        EXPECT_EQ(idle.days, entry.days) << entry.text;
        EXPECT_EQ(idle.text, entry.text);
    }
}

}  // namespace
}  // namespace tidvane
