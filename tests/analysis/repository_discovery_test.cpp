#include "analysis/repository_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "analysis_test_home.h"
#include "devtools/worktree_inspection.h"
#include "platform/system_tools.h"
#include "readcore/read_request.h"
#include "safety/git_command.h"
#include "safety/git_repo.h"
#include "safety/planted_programs.h"
#include "support/file_helpers.h"
#include "support/resource_state.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

using namespace std::string_literals;
using test::ResourceState;

std::string joinedEvidence(const DevelopmentResource& resource) {
    std::string text;
    for (const auto& line : resource.evidence) text += (text.empty() ? "" : " ") + line;
    return text;
}

// Real repositories in the home's project folder "dev": a clone of a local
// remote with linked worktrees in each state, a broken .git file and a bare
// repository.
class RepositoryDiscoveryTest : public test::AnalysisHomeTest {
protected:
    RepositoryDiscoveryTest() {
        // No configuration of the machine's user may change what git does.
        env_.set("HOME", dir_.makeDir("git-home")).set("XDG_CONFIG_HOME", dir_ / "git-home/.config");
        test::runGit(dir_.path(), {"init", "-q", "--bare", "-b", "main", "origin.git"});
        app_ = dir_.makeDir("home/dev/app");
        test::runGit(app_, {"init", "-q", "-b", "main"});
        dir_.writeFile("home/dev/app/main.c", "int main(void) { return 0; }\n");
        test::commitAll(app_);
        test::runGit(app_, {"remote", "add", "origin", dir_ / "origin.git"});
        test::runGit(app_, {"push", "-q", "-u", "origin", "main"});
    }

    std::string addWorktree(const std::string& name, const std::string& branch) {
        test::runGit(app_, {"worktree", "add", "-q", "-b", branch, home("dev/" + name)});
        return home("dev/" + name);
    }

    RepositoryDiscoveryInput input(std::map<std::string, DevelopmentResource> known = {}) {
        return {home(), {}, ReadInventory::create(), std::move(known), FileUsageSnapshot{}, &control_};
    }

    // A scanner that plans, so the rows the discovery offers can be read back.
    IntelligentStorageScanner planningScanner() {
        IntelligentStorageScanner scanner(home(), {}, control_, ReadInventory::create());
        scanner.planning = true;
        return scanner;
    }

    test::ScopedEnv env_;
    std::string app_;
};

TEST_F(RepositoryDiscoveryTest, FindsEachWorktreeOnceAndJudgesItFromGit) {
    const auto clean = addWorktree("app-clean", "clean");
    const auto dirty = addWorktree("app-dirty", "dirty");
    dir_.writeFile("home/dev/app-dirty/main.c", "changed\n");
    const auto unpushed = addWorktree("app-unpushed", "unpushed");
    dir_.writeFile("home/dev/app-unpushed/new.c", "new\n");
    test::commitAll(unpushed);
    // A .git file that points nowhere, and a bare repository (no .git entry).
    dir_.writeFile("home/dev/broken/.git", "gitdir: " + (dir_ / "gone") + "\n");
    test::runGit(home("dev"), {"init", "-q", "--bare", "shared.git"});

    const auto found = discoverRepositories(input());

    std::map<std::string, ResourceState> states;
    for (const auto& [record, resource] : found.worktrees) {
        ASSERT_TRUE(resource) << record.path;
        EXPECT_TRUE(states.emplace(record.path, resource->state).second) << "listed twice: " << record.path;
    }
    EXPECT_EQ(states, (std::map<std::string, ResourceState>{{app_, ResourceState::preserved},
                                                    {clean, ResourceState::review},
                                                    {dirty, ResourceState::preserved},
                                                    {unpushed, ResourceState::preserved}}));
    EXPECT_EQ(found.unlisted, std::vector<std::string>{home("dev/broken")});
    EXPECT_FALSE(found.listingPending);
    EXPECT_TRUE(found.errors.empty());
    EXPECT_FALSE(found.canResume);
    // Every linked worktree is itself found as a repository; the main one is
    // still the one marked main.
    for (const auto& [record, resource] : found.worktrees) {
        const bool markedMain =
            joinedEvidence(*resource).find("Pasta principal do repositório") != std::string::npos;
        EXPECT_EQ(markedMain, record.path == app_) << record.path;
    }

    auto scanner = planningScanner();
    apply(scanner, found);
    std::map<std::string, CatalogRow> rows;
    for (const auto& entry : scanner.planned) rows.emplace(entry.url, entry.row);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.at(home("dev/broken")).title, "Projeto · broken");
    EXPECT_EQ(rows.at(home("dev/broken")).preserve,
              "Projeto preservado; registro de worktrees não verificado.");
    for (const auto& [record, resource] : found.worktrees) {
        const auto& row = rows.at(record.path);
        EXPECT_EQ(row.title, "Projeto · " + platform::lastPathComponent(record.path));
        EXPECT_EQ(row.preserve, joinedEvidence(*resource)) << "every project row is protected";
        EXPECT_FALSE(row.category);
        EXPECT_FALSE(row.review);
    }
    EXPECT_EQ(scanner.report.developmentResources.size(), 4u);
    EXPECT_EQ(scanner.report.issues,
              std::vector<std::string>{"Não foi possível listar worktrees em " + home("dev/broken")});
    EXPECT_EQ(scanner.inventory->worktreeAssessments.size(), 4u);
    EXPECT_FALSE(scanner.inventory->gitChecksPending);
}

// git status can run a clean filter from the repository's own configuration;
// the discovery must never be the one that starts it.
TEST_F(RepositoryDiscoveryTest, LeavesGitStatusAloneWhenTheRepositoryNamesPrograms) {
    const auto marker = dir_ / "filter-ran";
    test::runGit(app_, {"config", "filter.mark.clean", "sh -c 'touch " + marker + "; cat'"});
    dir_.writeFile("home/dev/app/.gitattributes", "* filter=mark\n");
    test::commitAll(app_);
    ::unlink(marker.c_str());
    // Changed times make git read the file again, through its filter.
    test::setModifiedAgo(app_ + "/main.c", std::chrono::seconds(-5));

    const auto found = discoverRepositories(input());

    ASSERT_EQ(found.worktrees.size(), 1u);
    const auto& resource = found.worktrees[0].resource;
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->state, ResourceState::unknown);
    EXPECT_NE(joinedEvidence(*resource).find("o Git não foi executado para conferir alterações"),
              std::string::npos);
    struct stat info {};
    EXPECT_NE(::lstat(marker.c_str(), &info), 0) << "the repository's filter was started";

    // Not cached: asked again when the analysis continues.
    auto scanner = planningScanner();
    apply(scanner, found);
    EXPECT_TRUE(scanner.inventory->worktreeAssessments.empty());
    EXPECT_TRUE(scanner.inventory->gitChecksPending);
    EXPECT_EQ(scanner.planned.size(), 1u);
}

// Every repository of a project that git could reach, each way it could be
// told to start a program: the discovery starts none, and every worktree whose
// status could have started one is reported unverified, never clean.
TEST_F(RepositoryDiscoveryTest, StartsNoProgramAnyRepositoryOfAProjectNames) {
    int n = 0;
    for (const auto& planted : test::plantedPrograms()) {
        SCOPED_TRACE(planted.name);
        const std::string scratch = dir_.makeDir("planted/" + std::to_string(++n));
        test::PlantedProject project(dir_ / "pattern/webapp", scratch, scratch + "/root/webapp");
        project.plant(planted);

        auto searched = input();
        searched.extraRoots = {scratch + "/root"};
        const auto found = discoverRepositories(searched);

        EXPECT_FALSE(project.programRan()) << project.ran();
        std::map<std::string, DevelopmentResource> resources;
        for (const auto& [record, resource] : found.worktrees) {
            ASSERT_TRUE(resource) << record.path;
            resources.emplace(record.path, *resource);
        }
        // Repositories inside a repository are not listed on their own; the
        // project's linked worktree is.
        ASSERT_TRUE(resources.contains(project.project()));
        ASSERT_TRUE(resources.contains(project.nestedWorktree()));
        const auto& judged = resources.at(project.judged(planted));
        const bool unverified =
            joinedEvidence(judged).find(WorktreeInspector::programsNotVerifiedText) != std::string::npos;
        EXPECT_EQ(unverified, !test::gitMayRun(planted));
        if (unverified) {
            EXPECT_EQ(judged.state, ResourceState::unknown);
        }
    }
}

TEST_F(RepositoryDiscoveryTest, RecognisesConfigurationsThatStartPrograms) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> settings;  // `git config` arguments in the main repository
        bool runsPrograms;
    };
    const std::vector<Case> cases = {
        {"plain", {{"core.autocrlf", "false"}, {"remote.x.url", "/somewhere"}}, false},
        {"filter", {{"filter.lfs.process", "git-lfs filter-process"}}, true},
        {"filter in capitals", {{"Filter.X.Smudge", "cat"}}, true},
        {"textconv", {{"diff.pdf.textconv", "pdftotext"}}, true},
        {"fsmonitor program", {{"core.fsmonitor", "/usr/local/bin/watch"}}, true},
        {"fsmonitor off", {{"core.fsmonitor", "false"}}, false},
        {"include", {{"include.path", "/tmp/other.config"}}, true},
        {"conditional include", {{"includeIf.gitdir:/x/.path", "/tmp/other.config"}}, true},
        {"a transport allowed again", {{"protocol.ext.allow", "always"}}, true},
        {"every transport allowed again", {{"protocol.allow", "always"}}, true},
        {"protocol version", {{"protocol.version", "2"}}, false},
        {"hooks elsewhere", {{"core.hooksPath", "/somewhere/hooks"}}, false},
        {"unknown object format", {{"extensions.objectFormat", "sha512"}}, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto repository = dir_.makeDir(std::string("configs/") + entry.name);
        test::runGit(repository, {"init", "-q"});
        for (const auto& setting : entry.settings) {
            std::vector<std::string> arguments{"config"};
            arguments.insert(arguments.end(), setting.begin(), setting.end());
            test::runGit(repository, arguments);
        }
        EXPECT_EQ(GitCommand::configurationRunsPrograms(repository), entry.runsPrograms);
    }

    // A linked worktree answers for its repository's configuration.
    const auto linked = addWorktree("app-linked", "linked");
    EXPECT_FALSE(GitCommand::configurationRunsPrograms(linked));
    test::runGit(app_, {"config", "filter.mark.clean", "cat"});
    EXPECT_TRUE(GitCommand::configurationRunsPrograms(linked));

    // A submodule's configuration counts: git status goes into it.
    const auto outer = dir_.makeDir("configs/outer");
    test::runGit(outer, {"init", "-q"});
    dir_.writeFile("configs/outer/.git/modules/lib/config", "[core]\n\tbare = false\n");
    EXPECT_FALSE(GitCommand::configurationRunsPrograms(outer));
    dir_.writeFile("configs/outer/.git/modules/lib/config",
                   "[core]\n\tbare = false\n[filter \"x\"]\n\tclean = cat\n");
    EXPECT_TRUE(GitCommand::configurationRunsPrograms(outer));

    // Doubt: no repository behind the .git file, or no .git at all.
    dir_.writeFile("configs/dangling/.git", "gitdir: " + (dir_ / "nowhere") + "\n");
    EXPECT_TRUE(GitCommand::configurationRunsPrograms(dir_ / "configs/dangling"));
    EXPECT_TRUE(GitCommand::configurationRunsPrograms(dir_.makeDir("configs/none")));
}

// git status starts another git in every gitlink its index records that is
// checked out with a repository; the rule reads the index as git writes it,
// in each of its forms, and doubts any index it cannot read.
TEST_F(RepositoryDiscoveryTest, JudgesEachRepositoryTheIndexLeadsGitInto) {
    struct Case {
        const char* name;
        std::vector<std::string> initOptions;
        std::vector<std::vector<std::string>> commands;  // git in the project, after the gitlink is added
        bool programNamed;                               // the inner repository names a filter
        bool runsPrograms;
    };
    const std::vector<Case> cases = {
        {"version 2", {}, {{"update-index", "--index-version", "2"}}, true, true},
        {"version 2, inner repository harmless", {}, {{"update-index", "--index-version", "2"}}, false, false},
        {"version 3", {}, {{"add", "-N", "later.txt"}}, true, true},
        {"version 4", {}, {{"update-index", "--index-version", "4"}}, true, true},
        {"version 4, inner repository harmless", {}, {{"update-index", "--index-version", "4"}}, false, false},
        {"SHA-256 objects", {"--object-format=sha256"}, {}, true, true},
        {"SHA-256 objects, inner repository harmless", {"--object-format=sha256"}, {}, false, false},
        {"split index", {}, {{"update-index", "--split-index"}}, false, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto project = dir_.makeDir(std::string("indexes/") + entry.name);
        std::vector<std::string> init{"init", "-q"};
        init.insert(init.end(), entry.initOptions.begin(), entry.initOptions.end());
        test::runGit(project, init);
        // Names that share beginnings, which version 4 writes shortened.
        for (const char* file : {"src/app/one.c", "src/app/two.c", "src/lib/three.c", "zz.txt", "later.txt"})
            dir_.writeFile(std::string("indexes/") + entry.name + "/" + file, "x\n");
        const auto inner = dir_.makeDir(std::string("indexes/") + entry.name + "/src/vendor/chartlib");
        test::runGit(inner, init);
        test::commitAll(inner);
        test::runGit(project, {"add", "src", "zz.txt"});
        for (const auto& command : entry.commands) test::runGit(project, command);
        if (entry.programNamed) test::runGit(inner, {"config", "filter.fmt.clean", "cat"});
        EXPECT_EQ(GitCommand::configurationRunsPrograms(project), entry.runsPrograms);
    }

    // A gitlink with no repository checked out is not entered; an index git
    // could not have written is doubt.
    const auto project = dir_ / "indexes/version 2";
    ASSERT_EQ(::rename((project + "/src/vendor/chartlib/.git").c_str(), (dir_ / "away").c_str()), 0);
    dir_.makeDir("indexes/version 2/src/vendor/chartlib/.github");
    EXPECT_FALSE(GitCommand::configurationRunsPrograms(project));
    for (const std::string& bytes : {"not an index"s, "DIRC\0\0\0\x02\0\0\0\x05"s + std::string(40, '\0')}) {
        dir_.writeFile("indexes/version 2/.git/index", bytes);
        EXPECT_TRUE(GitCommand::configurationRunsPrograms(project));
    }

    // Configuration text the way git reads it, not only the way git writes it.
    const auto plain = dir_.makeDir("indexes/plain");
    test::runGit(plain, {"init", "-q"});
    for (const std::string& text : {"\xEF\xBB\xBF[filter \"x\"]\n\tclean = cat\n"s,
                                    "[core] [filter \"x\"] clean = cat\n"s, "[core\n"s}) {
        dir_.writeFile("indexes/plain/.git/config", text);
        EXPECT_TRUE(GitCommand::configurationRunsPrograms(plain)) << text;
    }
}

TEST_F(RepositoryDiscoveryTest, LeavesRepositoriesPendingWhenGitMayNotRun) {
    addWorktree("app-clean", "clean");
    // The window closes before any list is asked; then, with the walk already
    // done, an analysis that continues and is stopped at once.
    const auto session = ReadInventory::create();
    ScanControl stopped;
    stopped.stop();
    struct Case {
        const char* name;
        double window;
        const ScanControl* control;
    };
    for (const auto& entry : {Case{"window closed", 0, &control_}, Case{"analysis stopped", 35, &stopped}}) {
        SCOPED_TRACE(entry.name);
        auto given = input();
        given.discovery = session;
        given.control = entry.control;
        const auto found = discoverRepositories(given, {.gitWindowSeconds = entry.window});
        EXPECT_TRUE(found.listingPending);
        EXPECT_TRUE(found.worktrees.empty());
        EXPECT_TRUE(found.unlisted.empty());

        auto scanner = planningScanner();
        apply(scanner, found);
        EXPECT_TRUE(scanner.planned.empty());
        EXPECT_TRUE(scanner.report.developmentResources.empty());
        EXPECT_TRUE(scanner.inventory->gitChecksPending);
        EXPECT_NE(std::find(scanner.report.issues.begin(), scanner.report.issues.end(),
                            "Inventário Git parcial: alguns projetos ainda precisam ser verificados."),
                  scanner.report.issues.end());
    }
}

// Every project root of the home and every chosen folder is walked by one
// worker run.
TEST_F(RepositoryDiscoveryTest, WalksEveryProjectRootInOneWorkerRun) {
    const std::string other = dir_.makeDir("elsewhere/lib");
    test::runGit(other, {"init", "-q", "-b", "main"});
    dir_.makeDir("home/Projects");
    dir_.makeDir("home/.claude/worktrees");
    std::vector<std::vector<std::string>> runs;  // the roots each worker run walked
    ReadContext context;
    context.runWorker = [&](const std::string& executable, const std::vector<std::string>& arguments,
                            double seconds, const ScanControl& runControl, const std::function<void()>& tick) {
        runs.push_back(decodeReadRequest(test::readFile(arguments.at(0))).walkRoots());
        return ReadProcess::run(executable, arguments, seconds, runControl, tick);
    };
    auto given = input();
    given.discovery = ReadInventory::create(context);
    given.extraRoots = {other};
    const auto found = discoverRepositories(given);
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{
                        {home("dev"), home("Projects"), home(".claude/worktrees"), other}}));
    EXPECT_TRUE(given.discovery->state().repositories.contains(app_));
    EXPECT_TRUE(given.discovery->state().repositories.contains(other));
    EXPECT_FALSE(given.discovery->canResume());
    EXPECT_FALSE(found.listingPending);
}

TEST_F(RepositoryDiscoveryTest, ReusesKnownAssessmentsWithoutGit) {
    const auto clean = addWorktree("app-clean", "clean");
    // A git that can list worktrees and nothing else.
    const auto fakeGit =
        dir_.writeFile("tools/git", "#!/bin/sh\ncase \"$*\" in\n*'worktree list'*) printf 'worktree " + app_ +
                                        "\\000HEAD 1\\000\\000worktree " + clean +
                                        "\\000HEAD 1\\000\\000' ;;\n*) echo \"$*\" >> '" +
                                        (dir_ / "tools/asked") + "'; exit 1 ;;\nesac\n");
    ::chmod(fakeGit.c_str(), 0755);
    auto tools = platform::SystemTools::current();
    tools.git = fakeGit;
    platform::ScopedSystemTools scoped(tools);

    DevelopmentResource cached{.kind = DevelopmentResource::Kind::worktree,
                               .title = "app-clean",
                               .url = clean,
                               .state = ResourceState::review,
                               .evidence = {"from an earlier pass"}};
    const auto found = discoverRepositories(input({{clean, cached}}));

    ASSERT_EQ(found.worktrees.size(), 2u);
    EXPECT_EQ(found.worktrees[1].record.path, clean);
    ASSERT_TRUE(found.worktrees[1].resource);
    EXPECT_EQ(found.worktrees[1].resource->state, ResourceState::review);
    EXPECT_EQ(found.worktrees[1].resource->evidence, cached.evidence);
    // The other worktree was asked, and git's failure leaves it unverified.
    ASSERT_TRUE(found.worktrees[0].resource);
    EXPECT_NE(found.worktrees[0].resource->state, ResourceState::review);
    EXPECT_EQ(found.worktrees[0].resource->evidence[1],
              "Não foi possível conferir alterações, arquivos novos e ignorados.");
    EXPECT_EQ(test::readFile(dir_ / "tools/asked").find(clean), std::string::npos)
        << "git was asked about a worktree already assessed";
}

TEST_F(RepositoryDiscoveryTest, AssessmentsCutShortAreOwedAndNeverRowed) {
    RepositoryDiscovery found;
    WorktreeRecord record;
    record.path = app_;
    found.worktrees.push_back({record, std::nullopt});
    found.errors = {"Pasta ilegível: " + app_};
    found.canResume = true;
    auto scanner = planningScanner();
    apply(scanner, found);
    EXPECT_TRUE(scanner.planned.empty());
    EXPECT_TRUE(scanner.inventory->gitChecksPending);
    EXPECT_EQ(scanner.report.issues,
              (std::vector<std::string>{
                  "Verificação de worktrees parcial; nenhuma foi apagada.", "Pasta ilegível: " + app_,
                  "Descoberta de projetos parcial. Projetos continuam protegidos, inclusive fora "
                  "do inventário."}));
}

// The limits that keep a slow repository from holding up the analysis: the
// walk's budgets, the window in which git may start, and each git question's
// own time limit.
TEST(RepositoryDiscoveryLimitsTest, TheWalkAndGitAreBoundedAsTheAnalysisExpects) {
    EXPECT_EQ(RepositoryDiscoveryLimits::walkSecondsPerRoot, 8);
    EXPECT_EQ(RepositoryDiscoveryLimits::walkTotalSeconds, 30);
    EXPECT_EQ(RepositoryDiscoveryLimits::walkEntryLimit, 500'000);
    EXPECT_EQ(RepositoryDiscoveryLimits{}.gitWindowSeconds, 35);
    EXPECT_EQ(WorktreeInspector::listSeconds, 3);
    EXPECT_EQ(WorktreeInspector::statusSeconds, 3);
    EXPECT_EQ(WorktreeInspector::remoteReferenceSeconds, 2);
}

}  // namespace
}  // namespace tidvane
