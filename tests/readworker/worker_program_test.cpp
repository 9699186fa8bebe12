// The worker program end to end: command line, exit statuses, messages.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "readcore/read_journal.h"
#include "readcore/read_request.h"
#include "readcore/read_worker.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

// Starts the worker binary with chosen arguments and checks what its caller can observe: exit
// status, both output streams and the journal. A typical test takes the valid JSON from
// `request()`, alters it, saves it with `writeRequest` and hands the path to `runWorker`, then
// reads the journal back. The `journal` member is copied into the JSON when `request()` is called,
// so a test that wants another output must set it first. The last test calls the thread count
// functions directly, without a child process.
extern char** environ;

namespace tidvane {
namespace {

using test::TempDir;
using ::testing::StartsWith;

// The initial -1 lies outside the 0 to 255 range of real exit statuses, so a worker that could not
// be started is not mistaken for one that ended.
struct Outcome {
    int status = -1;
    std::string standardError;
    std::string standardOutput;
};

using test::readFile;

// The exit status, or -1 when the worker did not end within a minute (it is
// then killed): a worker that blocks fails its test instead of hanging it.
int waitBriefly(pid_t pid) {
    int status = 0;
    // 6000 polls with a 10 ms sleep after each make up the minute.
    for (int polls = 0; polls < 6000; ++polls) {
        // With `WNOHANG` the call returns 0 while the child still runs. A child ended by a signal
        // has no exit status and also gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}

class WorkerProgramTest : public ::testing::Test {
protected:
    // Blocks until the worker has ended or been killed, then returns its status with everything it
    // wrote to the two streams.
    Outcome runWorker(const std::vector<std::string>& arguments) {
        std::vector<char*> argv = {const_cast<char*>(TIDVANE_WORKER_PATH)};
        // The pointers refer into the caller's strings, which outlive the spawn; the cast is there
        // because `posix_spawn` takes non-const `char*` elements.
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // The argument array must end with a null pointer.
        argv.push_back(nullptr);
        const std::string out = session / "stdout";
        const std::string err = session / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A worker that reads standard input gets end of file at once instead of waiting on the
        // terminal of the test run.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Truncating matters for tests that run the worker several times: without it, a shorter
        // output would keep the tail of the previous one.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Outcome outcome;
        // `posix_spawn` returns 0 on success; on failure the status stays -1.
        if (posix_spawn(&pid, TIDVANE_WORKER_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            outcome.status = waitBriefly(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.standardOutput = readFile(out);
        outcome.standardError = readFile(err);
        return outcome;
    }

    std::string writeRequest(const std::string& text) {
        const std::string path = session / "request.json";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // The request file with `mode` written as given, known to this build or not.
    nlohmann::json request(const std::string& mode = "list") {
        // Encoding a real request supplies all the keys; the mode is then replaced as plain text,
        // since the enum could not carry a name such as "Summary".
        nlohmann::json request = nlohmann::json::parse(encodeReadRequest(ReadRequest{
            tree.path(), journal, ReadMode::plain, 60, 1000, {}, {}, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt}));
        request["mode"] = mode;
        return request;
    }

    bool journalExists() const { return access(journal.c_str(), F_OK) == 0; }

    // The folder to be walked is kept apart from `session`, so request, journal and captured
    // output do not turn up among the entries read.
    TempDir tree;
    TempDir session;
    // Just a path: no file exists there until a test or the worker creates one.
    std::string journal = session / "journal";
};

TEST_F(WorkerProgramTest, WrongArgumentCountsExit64Silently) {
    // No argument and two arguments, on either side of the single path the worker accepts.
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        Outcome outcome = runWorker(arguments);
        EXPECT_EQ(outcome.status, 64);
        EXPECT_EQ(outcome.standardError, "");
        EXPECT_EQ(outcome.standardOutput, "");
    }
}

TEST_F(WorkerProgramTest, BadRequestsExit1WithTheMessageAndTouchNoOutput) {
    nlohmann::json fractional = request();
    fractional["maxEntries"] = 10.5;
    nlohmann::json missingKey = request();
    missingKey.erase("priorities");
    struct Case {
        const char* name;
        std::optional<std::string> text;  // absent: no request file at all
    };
    for (const auto& c : {Case{"missing file", std::nullopt}, Case{"empty file", ""}, Case{"not JSON", "{root"},
                          Case{"fractional count", fractional.dump()}, Case{"missing key", missingKey.dump()}}) {
        SCOPED_TRACE(c.name);
        // `absent.json` is not written by any case, so the worker gets a path to nothing.
        const std::string path = c.text ? writeRequest(*c.text) : session / "absent.json";
        Outcome outcome = runWorker({path});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_THAT(outcome.standardError, StartsWith("Leitura não concluída: "));
        // The first line feed is also the last character, so the message is exactly one line. An
        // empty text would satisfy this too, as both sides would be `npos`, but the prefix check
        // above rules it out.
        EXPECT_EQ(outcome.standardError.find('\n'), outcome.standardError.size() - 1);
        // Longer than prefix plus line feed, so some reason stands between them.
        EXPECT_GT(outcome.standardError.size(), std::string("Leitura não concluída: \n").size());
        EXPECT_EQ(outcome.standardOutput, "");
        // The request is refused before the journal is created.
        EXPECT_FALSE(journalExists());
    }
}

TEST_F(WorkerProgramTest, AJournalThatCannotBeOpenedExits1) {
    // Set before `request()` copies the path into the JSON.
    journal = session / "no-such-folder/journal";
    Outcome outcome = runWorker({writeRequest(request().dump())});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.standardError, StartsWith("Leitura não concluída: "));
}

TEST_F(WorkerProgramTest, ARunWritesTheJournalAndExits0) {
    tree.writeFile("a", "x");
    Outcome outcome = runWorker({writeRequest(request().dump())});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.standardOutput, "");
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    EXPECT_TRUE(reader.state().finished.contains(tree.path()));
    EXPECT_TRUE(reader.state().entries.contains(tree / "a"));
}

// One run walks every root of "roots" into the one journal, each line naming
// its root; a root that is not there is one error line and is not finished.
TEST_F(WorkerProgramTest, ARunOfSeveralRootsWalksThemAllAndNamesEachLinesRoot) {
    tree.writeFile("one/p/.git/HEAD", "ref");
    tree.writeFile("two/q/.git/HEAD", "ref");
    tree.writeFile("two/r/s", "x");
    // The missing root stands in the middle, which shows that the walk goes on to the next root
    // after the error.
    const std::vector<std::string> roots{tree / "one", tree / "missing", tree / "two"};
    nlohmann::json asked = request("repositories");
    asked["root"] = roots.front();
    asked["roots"] = roots;
    Outcome outcome = runWorker({writeRequest(asked.dump())});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standardError, "");

    std::vector<std::string> order;  // the roots as the lines first name them
    std::istringstream text(readFile(journal));
    for (std::string line; std::getline(text, line);) {
        const auto event = decodeEventLine(line);
        // An assertion, because the lines below dereference both the event and its root.
        ASSERT_TRUE(event && event->root) << line;
        EXPECT_TRUE(ReadJournal::contains(*event->root, event->path)) << line;
        // Adds a root when it differs from the previous line's, so lines for one, one, missing,
        // two give three names. If the roots' lines were interleaved, a name would appear twice
        // and the comparison with `roots` would fail.
        if (order.empty() || order.back() != *event->root) order.push_back(*event->root);
    }
    EXPECT_EQ(order, roots);
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    const ReadJournal& state = reader.state();
    EXPECT_EQ(state.finished.size(), 2u);
    EXPECT_TRUE(state.finished.contains(tree / "one") && state.finished.contains(tree / "two"));
    // `two/r` has no `.git` folder and so is not among the repositories.
    EXPECT_EQ(state.repositories.size(), 2u);
    EXPECT_TRUE(state.repositories.contains(tree / "one/p") && state.repositories.contains(tree / "two/q"));
    EXPECT_TRUE(state.errors.contains(tree / "missing"));
    EXPECT_EQ(reader.lastRoot(), tree / "two");
}

TEST_F(WorkerProgramTest, ARelativeRequestPathIsTakenFromTheCurrentFolder) {
    const std::string path = writeRequest(request().dump());
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    // The child inherits the current folder, which is how the bare file name below finds the
    // request.
    ASSERT_EQ(chdir(session.path().c_str()), 0);
    Outcome outcome = runWorker({"request.json"});
    // Restored before the checks, since the current folder belongs to the whole test process and
    // later tests share it.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(journalExists());
}

TEST_F(WorkerProgramTest, ModeNamesAreCaseSensitive) {
    tree.writeFile("d/inner", "x");
    // "Summary" is no summary: the journal walk reads the tree and finishes it.
    Outcome outcome = runWorker({writeRequest(request("Summary").dump())});
    // An unknown mode name is accepted and not reported as a bad request.
    EXPECT_EQ(outcome.status, 0);
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    EXPECT_TRUE(reader.state().entries.contains(tree / "d/inner"));
    EXPECT_TRUE(reader.state().finished.contains(tree.path()));
}

TEST_F(WorkerProgramTest, AnExistingJournalIsAppendedTo) {
    std::ofstream(journal) << encodeEventLine(ReadEvent{EventKind::finished, "/earlier", std::nullopt, std::nullopt, std::nullopt});
    // Gives the file a mode of its own, so that replacing it or resetting its permissions would
    // show in the check at the end.
    ASSERT_EQ(chmod(journal.c_str(), 0640), 0);
    EXPECT_EQ(runWorker({writeRequest(request().dump())}).status, 0);
    EXPECT_THAT(readFile(journal), StartsWith("{\"kind\":\"finished\",\"path\":\"/earlier\"}\n"));
    struct stat status;
    ASSERT_EQ(stat(journal.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(WorkerProgramTest, RefusesOutputsThatAreNotRegularFilesOrNotJournalsAndLeavesThemAlone) {
    // Gives the walk an entry, so a worker that wrongly accepted the output would have something
    // to write.
    tree.writeFile("a", "x");
    // One whole journal line followed by a line cut short. Appending to the link's target or
    // trimming its broken end would both change this text.
    const std::string journalText =
        encodeEventLine(ReadEvent{EventKind::finished, "/earlier", std::nullopt, std::nullopt, std::nullopt}) + "{\"kind\":\"begi";
    const std::string target = session / "target";
    const std::string output = session / "output";
    auto fifo = [&] {
        // Opening a FIFO for writing normally blocks until a reader appears; a worker that did so
        // would be killed after a minute and yield -1 instead of 1.
        EXPECT_EQ(mkfifo(output.c_str(), 0600), 0);
        return output;
    };
    auto linkTo = [&](const std::string& text) {
        std::ofstream(target, std::ios::binary) << text;
        EXPECT_EQ(symlink(target.c_str(), output.c_str()), 0);
        return output;
    };
    auto file = [&](const std::string& text) {
        std::ofstream(output, std::ios::binary) << text;
        return output;
    };
    struct Case {
        const char* name;
        const char* mode;
        std::function<std::string()> make;  // makes the output and returns its path
        // Left empty where the case has no link, which skips the check of the target.
        std::string targetText;             // what the link's target must still hold
    };
    for (const auto& c : std::vector<Case>{
             {"FIFO", "list", fifo, ""},
             {"FIFO as summary stream", "summary", fifo, ""},
             {"device", "list", [] { return std::string("/dev/zero"); }, ""},
             {"link to a journal", "list", [&] { return linkTo(journalText); }, journalText},
             {"link as summary stream", "summary", [&] { return linkTo("line\n"); }, "line\n"},
             {"file without a journal line first", "list", [&] { return file("notes\nmore notes"); }, ""},
             {"file without a line feed", "list", [&] { return file("secret"); }, ""},
         }) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, because `mkfifo` and `symlink` fail when the name is
        // taken. For the first case there is nothing to remove and the result is ignored.
        unlink(output.c_str());
        unlink(target.c_str());
        // Has to run before `request()` below, which copies the path.
        journal = c.make();
        struct stat before;
        // `lstat` describes the link itself, where `stat` would describe its target.
        ASSERT_EQ(lstat(journal.c_str(), &before), 0);
        // Regular files alone are read: reading the FIFO could block, and `/dev/zero` has no end.
        const std::string textBefore = S_ISREG(before.st_mode) ? readFile(journal) : "";

        Outcome outcome = runWorker({writeRequest(request(c.mode).dump())});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_THAT(outcome.standardError, StartsWith("Leitura não concluída: "));
        struct stat after;
        ASSERT_EQ(lstat(journal.c_str(), &after), 0);
        // The mode includes the file type, so a FIFO or link replaced by a regular file would be
        // noticed.
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readFile(journal), textBefore);
        }
        if (!c.targetText.empty()) {
            EXPECT_EQ(readFile(target), c.targetText);
        }
    }
}

// Without a request the processor count is held between 2 and 8: 1 gives 2, 5 stays 5, 12 gives 8.
// A request is held between 1 and 64 whatever the processor count, so 12 on one processor stays
// 12, while 0 and -3 give 1. `INT64_MAX` must give 64, which would fail if the value were narrowed
// to 32 bits before being bounded, as it would typically become -1 and end up as 1.
TEST(WorkerThreadCountTest, DefaultsToTheActiveProcessorsAndKeepsARequestWithinBounds) {
    struct Case {
        std::optional<std::int64_t> requested;
        std::int64_t processors;
        std::int64_t expected;
    };
    for (const auto& c : {Case{std::nullopt, 1, 2}, Case{std::nullopt, 5, 5}, Case{std::nullopt, 12, 8},
                          Case{12, 1, 12}, Case{0, 4, 1}, Case{-3, 4, 1}, Case{1'000'000, 4, 64},
                          Case{INT64_MAX, 4, 64}}) {
        EXPECT_EQ(ReadWorker::threadCount(c.requested, c.processors), c.expected);
    }
    // The real count depends on the machine, so just its lower bound is checked.
    EXPECT_GE(ReadWorker::activeProcessorCount(), 1);
}

}  // namespace
}  // namespace tidvane
