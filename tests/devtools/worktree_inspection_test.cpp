/*
 * Follows a Git worktree from the listing to the verdict shown to the user: the listing is parsed
 * into records, each record is judged from Git's answers and the open files, and the result
 * carries a state with its evidence. The parse and assess tests feed handwritten answers. The
 * repository tests run real Git on a temporary clone and chain listWorktrees, parse, status,
 * remoteReferences and assess. A thread through all of them is that a failed, timed-out or
 * withheld answer comes with a sign of failure, so that its empty output is not taken for a clean
 * worktree.
 */
#include "devtools/worktree_inspection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/git_repo.h"
#include "safety/guarded_removal.h"
#include "safety/planted_programs.h"
#include "support/resource_state.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::string_literals;
using test::ResourceState;

// The evidence lines, as the user reads them.
const std::string kMain = "Pasta principal do repositório; não é uma worktree temporária.";
const std::string kLocked = "Árvore de trabalho bloqueada pelo Git.";
// Deciding on its own, this line gives the state unknown, as the text suggests; a later rule can
// still turn it into preserved.
const std::string kPrunable =
    "Registro Git incompleto ou marcado como removível. Isso não prova que os arquivos possam ser apagados.";
// Also stands for a status that timed out, even when its exit code is 0.
const std::string kStatusFailed = "Não foi possível conferir alterações, arquivos novos e ignorados.";
const std::string kDirty =
    "Existem alterações, arquivos não rastreados ou ignorados. Todo o conteúdo permanece preservado.";
const std::string kClean = "Git não encontrou alterações, arquivos novos ou ignorados.";
// Covers a check that failed or timed out as well as one that found no reference: in each case the
// commits might exist nowhere else.
const std::string kUnconfirmed =
    "Commit atual não confirmado em uma referência remota local; commits locais ou destacados preservados.";
const std::string kReachable =
    "Commit atual alcançável por referência remota já registrada localmente. Não foi feito fetch ou push.";
const std::string kUsageIncomplete = "Verificação de processos ou arquivos abertos incompleta.";
// Appears when the usage snapshot is complete and holds nothing for this path; an incomplete one
// gives the line above instead.
const std::string kNoOpenFile = "Nenhum arquivo aberto foi identificado neste caminho no momento da análise.";
// Closes the evidence in every case below, whatever the state.
const std::string kAgents =
    "Sessões e tarefas futuras dos agentes não são certificadas pelo Git. Ausência de processo não significa "
    "abandono.";

WorktreeRecord record(std::string path, std::string head = {}, std::string branch = {}, bool detached = false,
                      bool locked = false, bool prunable = false) {
    // Filled by position, so the order here has to follow the order of the fields in
    // WorktreeRecord.
    return {std::move(path), std::move(head), std::move(branch), detached, locked, prunable};
}

// The input has the form of Git's porcelain listing with NUL separators: a NUL ends each line and
// an empty line ends a record. That is why a path may contain a line break.
TEST(WorktreeParseTest, ReadsTheRecordsGitPrints) {
    struct Case {
        const char* what;
        // Has to be a std::string built from literals with the s suffix; a plain literal would be
        // cut at its first NUL. When adding cases, mind that a digit right after \0 would be read
        // as part of the escape.
        std::string output;
        std::vector<WorktreeRecord> expected;
    };
    // Keywords must match whole and in case. "locked agent run 42" sets locked and drops the
    // reason, while "lockedout", "Locked" and "prunable-no" set nothing, and a bare "HEAD" leaves
    // the commit empty. Attributes before the first "worktree" line have no record to belong to
    // and are dropped. A last record without its closing separator still counts.
    const Case cases[] = {
        {"main and one linked worktree",
         "worktree /p/app\0HEAD 1f2e3d\0branch refs/heads/main\0\0"
         "worktree /p/app-feature\0HEAD 4c5b6a\0branch refs/heads/feature/x\0\0"s,
         {record("/p/app", "1f2e3d", "refs/heads/main"),
          record("/p/app-feature", "4c5b6a", "refs/heads/feature/x")}},
        {"flags with and without reasons",
         "worktree /p/bare.git\0bare\0\0"
         "worktree /p/a\0HEAD 11\0detached\0locked agent run 42\0\0"
         "worktree /p/b\0HEAD 22\0branch refs/heads/b\0prunable\0\0"
         "worktree /p/c\0HEAD 33\0branch refs/heads/c\0locked\0prunable gitdir file points to non-existent location\0\0"s,
         {record("/p/bare.git"), record("/p/a", "11", "", true, true),
          record("/p/b", "22", "refs/heads/b", false, false, true),
          record("/p/c", "33", "refs/heads/c", false, true, true)}},
        {"prefixes compared exactly",
         "worktree /p/a\0detached-ish\0lockedout\0Locked\0prunable-no\0head 99\0HEAD\0\0"s,
         {record("/p/a")}},
        {"lines before the first worktree",
         "HEAD 77\0locked\0branch refs/heads/x\0worktree /p/a\0\0"s,
         {record("/p/a")}},
        {"a path holding a line break",
         "worktree /p/two\nlines\0HEAD 1\0\0"s,
         {record("/p/two\nlines", "1")}},
        {"no final separator", "worktree /p/a\0HEAD 1"s, {record("/p/a", "1")}},
        {"empty output", "", {}},
        {"not a worktree list", "fatal: not a git repository (or any of the parent directories): .git\n", {}},
    };
    for (const auto& c : cases) {
        // The records are compared in order and in every field, so a flag that slips into the
        // neighbouring record fails too.
        EXPECT_EQ(WorktreeInspector::parse(c.output), c.expected) << c.what;
    }
}

// The error text stays empty: these cases vary just the output, the exit code and the timeout.
InspectionCommandResult answered(std::string output, int exitCode = 0, bool timedOut = false) {
    return {std::move(output), "", exitCode, timedOut};
}

// Rules run in a fixed order: main, locked or prunable, status, remote references, usage. Each
// adds its evidence, and a rule that decides overwrites the state set before it. For a prunable,
// dirty worktree, prunable sets unknown and the changes then set preserved.
TEST(WorktreeAssessTest, EachRuleAddsItsLineAndTheLastDecidingOneSetsTheState) {
    const std::string path = "/p/app-feature";
    // No output with exit code 0 is how Git reports a worktree without changes, so the exit code
    // is all that separates this from a failure.
    const auto clean = answered("");
    const auto pushed = answered("refs/remotes/origin/main\n");
    FileUsageSnapshot incomplete;
    incomplete.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
    FileUsageSnapshot holding;
    // The open file lies below the worktree's path, not at it, and still counts as use of the
    // worktree.
    holding.openPaths = {path + "/src/main.c"};

    // Whether a worktree is the main one is passed separately because the record does not tell;
    // the repository test derives it from the position in the listing.
    struct Case {
        const char* what;
        WorktreeRecord record;
        bool main;
        InspectionCommandResult status;
        InspectionCommandResult remoteRefs;
        FileUsageSnapshot usage;
        ResourceState expected;
        std::vector<std::string> evidence;
    };
    // The first case has nothing against it and ends in review, the mildest state in this table;
    // the others add one or more findings. A failed status alone gives unknown, and together with
    // an unconfirmed commit it gives preserved, since the remote rule comes later. Incomplete
    // usage comes last and pulls even a locked main worktree back to unknown.
    const Case cases[] = {
        {"clean, pushed, free linked worktree",
         record(path),
         false,
         clean,
         pushed,
         {},
         ResourceState::review,
         {kClean, kReachable, kNoOpenFile, kAgents}},
        {"main, unverified, unpushed and in use",
         record(path),
         true,
         answered("", 128),
         answered(""),
         holding,
         ResourceState::inUse,
         {kMain, kStatusFailed, kUnconfirmed, "Arquivos abertos por um processo.", kAgents}},
        {"locked",
         record(path, "", "", false, true),
         false,
         clean,
         pushed,
         {},
         ResourceState::preserved,
         {kLocked, kClean, kReachable, kNoOpenFile, kAgents}},
        {"prunable",
         record(path, "", "", false, false, true),
         false,
         clean,
         pushed,
         {},
         ResourceState::unknown,
         {kPrunable, kClean, kReachable, kNoOpenFile, kAgents}},
        {"prunable but dirty",
         record(path, "", "", false, false, true),
         false,
         answered(" M a.c\0"s),
         pushed,
         {},
         ResourceState::preserved,
         {kPrunable, kDirty, kReachable, kNoOpenFile, kAgents}},
        {"only ignored files",
         record(path),
         false,
         answered("!! build/\0"s),
         pushed,
         {},
         ResourceState::preserved,
         {kDirty, kReachable, kNoOpenFile, kAgents}},
        {"status failed",
         record(path),
         false,
         answered("", 128),
         pushed,
         {},
         ResourceState::unknown,
         {kStatusFailed, kReachable, kNoOpenFile, kAgents}},
        {"status timed out with status 0",
         record(path),
         false,
         answered("", 0, true),
         pushed,
         {},
         ResourceState::unknown,
         {kStatusFailed, kReachable, kNoOpenFile, kAgents}},
        {"status failed and commit unconfirmed",
         record(path),
         false,
         answered("", 128),
         answered("", 129),
         {},
         ResourceState::preserved,
         {kStatusFailed, kUnconfirmed, kNoOpenFile, kAgents}},
        {"remote references only white space",
         record(path),
         false,
         clean,
         answered("\n \t\r\n"),
         {},
         ResourceState::preserved,
         {kClean, kUnconfirmed, kNoOpenFile, kAgents}},
        {"remote references timed out",
         record(path),
         false,
         clean,
         answered("refs/remotes/o/m\n", 0, true),
         {},
         ResourceState::preserved,
         {kClean, kUnconfirmed, kNoOpenFile, kAgents}},
        {"usage incomplete outranks everything before",
         record(path, "", "", false, true),
         true,
         clean,
         answered(""),
         incomplete,
         ResourceState::unknown,
         {kMain, kLocked, kClean, kUnconfirmed, kUsageIncomplete, kAgents}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto resource = WorktreeInspector::assess(c.record, c.main, c.status, c.remoteRefs, c.usage);
        EXPECT_EQ(resource.state, c.expected);
        // Order counts as well as content, since these are the lines as the user reads them from
        // top to bottom.
        EXPECT_EQ(resource.evidence, c.evidence);
    }
}

// The title is the last part of the path with its space kept, and url holds the plain path: no
// scheme is put before it and the space is not encoded.
TEST(WorktreeAssessTest, NamesTheWorktreeByItsFolder) {
    const auto resource = WorktreeInspector::assess(record("/p/agents/fix login"), false, answered(""),
                                                    answered("refs/remotes/origin/main\n"), {});
    EXPECT_EQ(resource.kind, DevelopmentResource::Kind::worktree);
    EXPECT_EQ(resource.title, "fix login");
    EXPECT_EQ(resource.url, "/p/agents/fix login");
    EXPECT_EQ(
        resource.guidance,
        "Revise o vínculo na ferramenta que criou a worktree. O Tidvane preserva projetos e não usa git "
        "worktree remove --force nem apaga branches.");
}

// Real repositories: a remote, its clone with worktrees in every state git
// can report, asked and judged the way the analysis does it.
class WorktreeRepositoryTest : public ::testing::Test {
protected:
    WorktreeRepositoryTest() {
        // No configuration of the machine's user may change what git prints.
        env_.set("HOME", dir_.makeDir("home")).set("XDG_CONFIG_HOME", dir_ / "home/.config");
        // Naming the branch keeps the tests independent of the default branch the installed Git
        // would choose.
        test::runGit(dir_.path(), {"init", "-q", "--bare", "-b", "main", "origin.git"});
        repository_ = dir_.makeDir("app");
        test::runGit(repository_, {"init", "-q", "-b", "main"});
        // Committed with the first commit, so every worktree added later checks it out and treats
        // build/ as ignored.
        dir_.writeFile("app/.gitignore", "build/\n");
        dir_.writeFile("app/main.c", "int main(void) { return 0; }\n");
        test::commitAll(repository_);
        test::runGit(repository_, {"remote", "add", "origin", dir_ / "origin.git"});
        // The push also records refs/remotes/origin/main in the clone. Without that reference no
        // commit could be confirmed, and even the clean worktrees would be preserved.
        test::runGit(repository_, {"push", "-q", "-u", "origin", "main"});
    }


    // Each worktree starts at the repository's current commit, which has been pushed, so it counts
    // as confirmed until a test commits something in it. Returns the absolute path of the new
    // folder.
    std::string addWorktree(const std::string& name, std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{"worktree", "add", "-q"};
        // The options go in before the path, the order in which Git documents this command.
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir_ / name);
        test::runGit(repository_, arguments);
        return dir_ / name;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    // The main worktree, from which the others are added and listed.
    std::string repository_;
};

TEST_F(WorktreeRepositoryTest, JudgesEachWorktreeByWhatGitProves) {
    addWorktree("wt-clean", {"-b", "clean"});
    // Detached, but on the pushed commit, so it is judged like the clean one.
    addWorktree("wt-detached", {"--detach"});
    const std::string dirty = addWorktree("wt-dirty", {"-b", "dirty"});
    dir_.writeFile("wt-dirty/notes.txt", "unfinished\n");
    const std::string ignored = addWorktree("wt-ignored", {"-b", "ignored"});
    // Matches the committed build/ pattern, so the file is ignored and not untracked. It still has
    // to lead to preserved, as ignored files can be work too.
    dir_.writeFile("wt-ignored/build/out.o", "object");
    addWorktree("wt-locked", {"--lock", "--reason", "agent at work", "-b", "locked"});
    const std::string ahead = addWorktree("wt-ahead", {"-b", "ahead"});
    dir_.writeFile("wt-ahead/feature.c", "void f(void) {}\n");
    // Commits in the worktree without a push: its files are clean, and the unpushed commit alone
    // must preserve it.
    test::commitAll(ahead);
    const std::string missing = addWorktree("wt-missing", {"-b", "missing"});
    // Deletes the folder behind Git's back. The registration stays in the repository, which is
    // what makes Git report the worktree as prunable.
    SafetyGuard::deleteTree(missing);

    const auto listing = WorktreeInspector::listWorktrees(repository_, nullptr);
    ASSERT_EQ(listing.exitCode, 0) << listing.error;
    const auto records = WorktreeInspector::parse(listing.output);
    // The main worktree and the seven added above. Fatal, because the first record is read next.
    ASSERT_EQ(records.size(), 8u);
    // Git lists the main worktree first, and the loop below depends on that when it passes i == 0
    // as the main flag.
    EXPECT_EQ(records[0].path, repository_);
    EXPECT_EQ(records[0].branch, "refs/heads/main");

    struct Expected {
        ResourceState state;
        bool detached;
        bool locked;
        bool prunable;
    };
    // Keyed by folder name, so the order in which Git lists the linked worktrees does not matter.
    const std::map<std::string, Expected> expected = {
        {"app", {ResourceState::preserved, false, false, false}},
        {"wt-clean", {ResourceState::review, false, false, false}},
        {"wt-detached", {ResourceState::review, true, false, false}},
        {"wt-dirty", {ResourceState::preserved, false, false, false}},
        {"wt-ignored", {ResourceState::preserved, false, false, false}},
        {"wt-locked", {ResourceState::preserved, false, true, false}},
        {"wt-ahead", {ResourceState::preserved, false, false, false}},
        // Status and remote check both fail in a folder that is gone.
        {"wt-missing", {ResourceState::preserved, false, false, true}},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& worktree = records[i];
        const std::string name = platform::lastPathComponent(worktree.path);
        SCOPED_TRACE(name);
        ASSERT_TRUE(expected.contains(name));
        const Expected& want = expected.at(name);
        // A full SHA-1 in hexadecimal. The deleted worktree has one too, because Git takes it from
        // the registration and not from the folder.
        EXPECT_EQ(worktree.head.size(), 40u);
        EXPECT_EQ(worktree.detached, want.detached);
        EXPECT_EQ(worktree.locked, want.locked);
        EXPECT_EQ(worktree.prunable, want.prunable);

        // The usage snapshot is left empty, so the state rests on what Git answered. For wt-ahead,
        // status is clean and decides nothing, the remote check finds no reference, and the result
        // is preserved.
        const auto resource =
            WorktreeInspector::assess(worktree, i == 0, WorktreeInspector::status(worktree.path, nullptr),
                                      WorktreeInspector::remoteReferences(worktree.path, nullptr), {});
        EXPECT_EQ(resource.state, want.state);
        if (name == "wt-missing") {
            // Shows how the state came about: prunable and the failed status each stand for
            // unknown, then the unconfirmed commit makes it preserved.
            EXPECT_EQ(resource.evidence, (std::vector<std::string>{kPrunable, kStatusFailed, kUnconfirmed,
                                                                   kNoOpenFile, kAgents}));
        }
    }
    // Asking changed nothing: the work and the registrations are all still there.
    EXPECT_EQ(WorktreeInspector::parse(WorktreeInspector::listWorktrees(repository_, nullptr).output),
              records);
    // Two characters of status, a space, the path and a closing NUL. An ignored folder comes as
    // one entry, so build/ stands for everything in it.
    EXPECT_EQ(WorktreeInspector::status(dirty, nullptr).output, "?? notes.txt\0"s);
    EXPECT_EQ(WorktreeInspector::status(ignored, nullptr).output, "!! build/\0"s);
}

// Untracked or ignored as the user's own git tells: their configuration names
// the ignore file, and the default one it passes over is not read.
TEST_F(WorktreeRepositoryTest, StatusReadsTheIgnoreFileTheUsersGitReads) {
    // The same file is asked about twice; just the user's configuration changes in between.
    dir_.writeFile("app/notes.txt", "unfinished\n");
    // With XDG_CONFIG_HOME set to home/.config, this is the ignore file Git reads by default, so
    // the file is reported as ignored at first.
    dir_.writeFile("home/.config/git/ignore", "notes.txt\n");
    EXPECT_EQ(WorktreeInspector::status(repository_, nullptr).output, "!! notes.txt\0"s);
    // Setting core.excludesFile replaces the default ignore file instead of adding to it. The new
    // list names only *.swp, so notes.txt changes from ignored to untracked although the first
    // file still lists it.
    dir_.writeFile("home/.gitconfig", "[core]\n\texcludesFile = ~/.gitignore_global\n");
    dir_.writeFile("home/.gitignore_global", "*.swp\n");
    EXPECT_EQ(WorktreeInspector::status(repository_, nullptr).output, "?? notes.txt\0"s);
}

TEST_F(WorktreeRepositoryTest, GitSteeredFromTheEnvironmentIsNotObeyed) {
    // Added before the variables are set, so that they can affect the questions asked below but
    // not the preparation.
    const std::string clean = addWorktree("wt-clean", {"-b", "clean"});
    // An inherited variable that would point git at another repository.
    env_.set("GIT_DIR", dir_ / "origin.git").set("GIT_WORK_TREE", dir_.path());
    // If GIT_DIR were obeyed, the answer would come from the bare repository, which has its own
    // branch but no remote references, and the output would be empty.
    EXPECT_EQ(WorktreeInspector::remoteReferences(clean, nullptr).output, "refs/remotes/origin/main\n");
    // The clone and wt-clean. The bare repository would have listed itself alone.
    EXPECT_EQ(WorktreeInspector::parse(WorktreeInspector::listWorktrees(repository_, nullptr).output).size(),
              2u);
}

// Asking git about any worktree of a project never starts a program that one
// of its repositories names; where git status could start one, it is not
// asked and says why, so the worktree is never taken for clean.
TEST_F(WorktreeRepositoryTest, NoProgramARepositoryNamesIsStarted) {
    // Numbers the scratch folders, so that each planted program gets a project of its own and
    // leaves no trace in the next one.
    int n = 0;
    for (const auto& planted : test::plantedPrograms()) {
        SCOPED_TRACE(planted.name);
        const std::string scratch = dir_.makeDir("planted/" + std::to_string(++n));
        test::PlantedProject project(dir_ / "pattern/webapp", scratch, scratch + "/webapp");
        project.plant(planted);

        // Every worktree of the project is asked, not just the one that is judged, because a
        // program may be started from whichever one Git is working in.
        for (const auto& worktree : project.worktrees()) {
            SCOPED_TRACE(worktree);
            EXPECT_EQ(WorktreeInspector::listWorktrees(worktree, nullptr).exitCode, 0);
            const auto status = WorktreeInspector::status(worktree, nullptr);
            const auto remote = WorktreeInspector::remoteReferences(worktree, nullptr);
            // Must come after the three questions: the answers of the other worktrees are not
            // checked, but asking them is part of what programRan looks at.
            if (worktree != project.judged(planted)) continue;
            // Where Git may be run, both questions must be answered normally, so that caution does
            // not turn into refusing everything.
            if (test::gitMayRun(planted)) {
                EXPECT_EQ(status.exitCode, 0) << status.error;
                EXPECT_EQ(remote.exitCode, 0) << remote.error;
            } else {
                EXPECT_EQ(status.error, WorktreeInspector::programsNotVerifiedText);
                // Together with the text, the exit code matters: assess treats a status with a
                // nonzero code as failed, whereas empty output with code 0 would read as clean.
                EXPECT_NE(status.exitCode, 0);
            }
        }
        // Checked before the plain status below, which starts the program on purpose.
        EXPECT_FALSE(project.programRan()) << project.ran();

        // The same git with nothing turned off does start it.
        if (planted.as != test::PlantedAs::textconv) {
            // Proves that the planted program would really run, without which the check above
            // could pass for the wrong reason. A textconv program is left out because it converts
            // files for showing differences, which git status does not do.
            test::PlantedProject::plainStatus(project.judged(planted));
            EXPECT_TRUE(project.programRan()) << "planted where git status does not go";
        }
    }
}

// Each of the three questions must return a failure when the scan was stopped beforehand.
TEST_F(WorktreeRepositoryTest, AStoppedScanAsksGitNothing) {
    ScanControl stopped;
    stopped.stop();
    for (const auto& result : {WorktreeInspector::listWorktrees(repository_, &stopped),
                               WorktreeInspector::status(repository_, &stopped),
                               WorktreeInspector::remoteReferences(repository_, &stopped)}) {
        // An empty answer with code 0 would mean a clean worktree, so the nonzero code is what
        // keeps a stopped scan from being mistaken for one.
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.empty());
    }
}

}  // namespace
}  // namespace tidvane
