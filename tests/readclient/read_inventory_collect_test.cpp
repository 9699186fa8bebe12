/*
 * Drives a read session through collect with real, scripted and faked workers, and checks what it
 * concludes from the journal they write. A call reduces the given paths to their outermost roots,
 * sends those still open to a worker run, and turns the journal's lines into entries, listed and
 * finished roots, and errors. A root that was not read to its end stays in interrupted, and a
 * later call reads it again. This state lasts between calls, so many tests collect twice on one
 * session. The session also keeps the mode of its first call and owns a private folder that goes
 * with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/file_url.h"
#include "platform/uuid.h"
#include "model/protected_file_names.h"
#include "readclient/read_inventory.h"
#include "readclient/read_process.h"
#include "readclient/test_helpers.h"
#include "readcore/read_request.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

// Far above what the small trees here hold, so the limit on entries plays no part in the tests
// that pass it.
constexpr std::int64_t entryLimit = 500'000;

using test::exists;

// Empty lines are dropped, so a doubled or final newline does not count as a record.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) result.push_back(line);
    }
    return result;
}

// The session's journal: the one JSON-lines file in its folder.
std::string journalOf(const ReadInventory& session) {
    for (const auto& file : std::filesystem::directory_iterator(session.directory())) {
        if (file.path().extension() == ".jsonl") return file.path().string();
    }
    return {};
}

// An ordered copy, so that two sets compare by their paths alone and a failure prints them sorted.
std::set<std::string> keys(const PathSet& paths) { return {paths.begin(), paths.end()}; }

// Equal sizes and a match in b for each entry of a are enough, because a map holds each path once:
// b has no room for an extra one.
bool sameEntries(const PathMap<ReadEntry>& a, const PathMap<ReadEntry>& b) {
    return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const auto& item) {
               const auto other = b.find(item.first);
               return other != b.end() && other->second == item.second;
           });
}

// Runs are counted through a file because each worker is a separate process and shares no memory
// with the test.
class CollectTest : public ReadClientTest {
protected:
    // The real worker behind a script that counts its runs.
    std::string countingWorker() {
        return writeScript(dir, "counting", "echo run >> '" + runLog + "'\nexec '" TIDVANE_WORKER_PATH "' \"$@\"");
    }
    // Each run adds one line. Before the first run there is no log, and the count is 0.
    std::size_t runs() const { return lines(readFile(runLog)).size(); }

    // Built from dir, which belongs to the base class and so exists before this member is
    // initialized.
    const std::string runLog = dir / "runs";
};

TEST_F(CollectTest, SessionFolderIsPrivateAndGoesWithItsLastOwner) {
    auto session = ReadInventory::create(context);
    const std::string folder = session->directory();
    // The session reports its folder in standard form, so the private root is brought to the same
    // form before comparing.
    EXPECT_EQ(platform::parentPath(folder), platform::standardizePath(privateRoot));
    const std::string name = platform::lastPathComponent(folder);
    ASSERT_TRUE(name.starts_with("Tidvane-read-"));
    // 13 is the length of "Tidvane-read-"; what follows must be a UUID and nothing else.
    const auto uuid = platform::Uuid::parse(name.substr(13));
    ASSERT_TRUE(uuid.has_value());
    // parse also takes lower case, so only this comparison shows that the folder's name uses the
    // upper-case form.
    EXPECT_EQ(uuid->text(), name.substr(13));
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits: access for the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    dir.writeFile("tree/a", "x");
    // The read leaves a journal in the folder, so the release below has to remove a folder that is
    // not empty.
    session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    auto task = session;  // a running task keeps the session alive
    session.reset();
    EXPECT_TRUE(exists(folder));
    task.reset();
    EXPECT_FALSE(exists(folder));
}

// The roots a call reads, and the caller's paths each root is asked to read first.
// The outermost roots, in the order the caller first names them or something
// inside them, all read by one worker run; the run walks each root with the
// caller's paths inside it first.
TEST_F(CollectTest, ReadsTheOutermostRootsInTheOrderTheCallerNamesThem) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> roots;
        std::vector<std::string> priorities;
    };
    // In the first case /a/b is named before /a but lies inside it, so /a takes its place as the
    // second root while the priorities keep all three paths. In the last case /a/./b/ becomes /a/b
    // and its repeat stays among the priorities but not the roots; /a/bc remains a root because
    // sharing leading characters with /a/b does not put it inside.
    const std::vector<Case> cases = {
        {{"/c", "/a/b", "/a"}, {"/c", "/a"}, {"/c", "/a/b", "/a"}},
        {{"/x/y", "/", "/x"}, {"/"}, {"/x/y", "/", "/x"}},
        {{"/a/./b/", "/a/b", "/a/bc"}, {"/a/b", "/a/bc"}, {"/a/b", "/a/b", "/a/bc"}},
    };
    const std::string requests = dir / "requests";
    // Copies the request and does no reading. The added newline keeps the requests of separate
    // runs on separate lines, so the number of lines is the number of runs.
    chooseWorker(
        writeScript(dir, "recorder", "cat \"$1\" >> '" + requests + "'\necho >> '" + requests + "'"));
    for (const auto& c : cases) {
        ::unlink(requests.c_str());
        // A new session for each case, because roots left open by one would otherwise carry into
        // the next.
        const auto session = ReadInventory::create(context);
        const auto state = session->collect(c.given, ReadMode::list, 30, 60, 1234, control);

        const auto sent = lines(readFile(requests));
        ASSERT_EQ(sent.size(), 1u);
        const auto request = decodeReadRequest(sent[0]);
        EXPECT_EQ(request.walkRoots(), c.roots);
        // The single root field is filled even when there are several roots, with the first of
        // them.
        EXPECT_EQ(request.root, c.roots.front());
        EXPECT_EQ(request.priorities, c.priorities);
        EXPECT_EQ(request.mode, ReadMode::list);
        EXPECT_NE(sent[0].find(R"("mode":"list")"), std::string::npos) << sent[0];
        EXPECT_EQ(request.maxEntries, 1234);
        EXPECT_EQ(request.sensitiveNames, protectedFileNames());
        EXPECT_EQ(platform::parentPath(request.journal), session->directory());
        EXPECT_FALSE(request.targets || request.threads);
        if (c.roots.size() == 1) {
            // One root: the request every worker has always read, its time the root's.
            EXPECT_FALSE(request.roots || request.rootSeconds);
            // collect was given 30 seconds for each root and 60 for the call. One root gets at
            // most 30 - 0.2 = 29.8; the loose lower bound allows for time spent before the request
            // is written.
            EXPECT_LE(request.seconds, 30 - 0.2);
            EXPECT_GT(request.seconds, 20);
        } else {
            // Several: the call's time for the run, each root's within it.
            EXPECT_LE(request.seconds, 60 - 0.2);
            EXPECT_GT(request.seconds, 50);
            // An exact value, unlike the run's time above: a root's share is not reduced by what
            // the call has already used.
            EXPECT_EQ(request.rootSeconds, 30 - 0.2);
        }
        for (const auto& root : c.roots) {
            // Nothing was read, so nothing is finished and every root stays open.
            EXPECT_TRUE(session->interrupted().contains(root)) << root;
        }
        EXPECT_TRUE(state.errors.empty());
        EXPECT_TRUE(session->canResume());
    }
}

// Several roots are read by one worker run; a root that is missing stays open
// with its error, and a later call starts a run for it alone.
TEST_F(CollectTest, ReadsSeveralRootsWithOneWorkerRun) {
    dir.writeFile("tree/one/p/.git/HEAD", "ref");
    dir.writeFile("tree/two/q/.git/HEAD", "ref");
    const std::string one = tree + "/one";
    const std::string two = tree + "/two";
    const std::string missing = tree + "/missing";
    std::vector<std::vector<std::string>> runs;  // the roots of each run
    // Notes the roots of each request, whose path is the first argument, and then hands over to
    // the real process runner, so the reads themselves are genuine.
    useRunner([&](const std::string& executable, const std::vector<std::string>& arguments, double seconds,
                  const ScanControl& runControl, const std::function<void()>& tick) {
        runs.push_back(decodeReadRequest(readFile(arguments.at(0))).walkRoots());
        return ReadProcess::run(executable, arguments, seconds, runControl, tick);
    });
    std::vector<std::string> reported;
    const auto session = ReadInventory::create(context);
    auto state = session->collect({one, missing, two}, ReadMode::repositories, 8, 30, entryLimit, control,
                                  [&](const ScanProgress& progress) { reported.push_back(progress.path); });
    // The missing root is sent with the others and in its place; it is the worker that finds out
    // it is not there.
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{one, missing, two}}));
    EXPECT_TRUE(state.repositories.contains(one + "/p") && state.repositories.contains(two + "/q"));
    EXPECT_TRUE(state.finished.contains(one) && state.finished.contains(two));
    EXPECT_TRUE(state.errors.contains(missing));
    EXPECT_EQ(session->interrupted(), std::set<std::string>{missing});
    ASSERT_FALSE(reported.empty());
    // Progress follows the order of the roots, so the last report names the last one.
    EXPECT_EQ(reported.back(), two);

    // one and two are finished, which leaves only the missing root to send.
    state = session->collect({one, missing, two}, ReadMode::repositories, 8, 30, entryLimit, control);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.back(), std::vector<std::string>{missing});
}

TEST_F(CollectTest, ListModeReadsTheMembersOfOneFolder) {
    dir.writeFile("tree/a", "hello");
    dir.writeFile("tree/d/inner", "x");
    const auto session = ReadInventory::create(context);
    std::vector<ScanProgress> reports;
    const auto state = session->collect({tree}, ReadMode::list, 10, 10, entryLimit, control,
                                        [&](const ScanProgress& progress) { reports.push_back(progress); });

    EXPECT_TRUE(state.entries.contains(tree));
    EXPECT_TRUE(state.entries.contains(tree + "/a"));
    EXPECT_TRUE(state.entries.contains(tree + "/d"));
    // List mode records the subfolder d itself but does not go into it.
    EXPECT_FALSE(state.entries.contains(tree + "/d/inner"));
    EXPECT_TRUE(state.listed.contains(tree));
    EXPECT_TRUE(state.finished.contains(tree));
    EXPECT_TRUE(state.errors.empty());
    EXPECT_TRUE(session->interrupted().empty());
    EXPECT_FALSE(session->canResume());
    ASSERT_FALSE(reports.empty());
    // The first count, 3, agrees with the entries above: tree, a and d.
    EXPECT_EQ(reports.back(), (ScanProgress{tree, 3, 1, 1, std::nullopt}));
}

TEST_F(CollectTest, CompleteRootsAreNotReadAgain) {
    dir.writeFile("tree/d/f", "x");
    chooseWorker(countingWorker());
    const auto session = ReadInventory::create(context);
    session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    // The folder d lies inside tree, so the only root of this call is tree, which is already
    // complete: no worker starts, and the entries come from the session's state.
    const auto again = session->collect({tree + "/d", tree}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_EQ(runs(), 1u);
    EXPECT_TRUE(again.entries.contains(tree + "/d/f"));
    EXPECT_TRUE(session->interrupted().empty());
}

// Listed but not finished: only the duplicate search has work left (its
// hashing), so only it reads the root again.
TEST_F(CollectTest, ListedButUnfinishedRootIsReadAgainOnlyByTheDuplicateSearch) {
    // There is an entry and a listed event but no finished event, the state this test is about.
    const std::string journal =
        entryLine(makeEntry(tree, EntryKind::directory, 1)) + eventLine(EventKind::listed, tree);
    for (const auto& [mode, expectedRuns] :
         std::vector<std::pair<ReadMode, std::size_t>>{{ReadMode::duplicates, 2}, {ReadMode::hash, 1}}) {
        SCOPED_TRACE(rawValue(mode));
        ::unlink(runLog.c_str());
        // The script writes the prepared journal instead of reading the disk, and its last command
        // logs the run.
        chooseWorker(
            writeJournalWorker(dir, "seeding", journal, "echo run >> '" + runLog + "'"));
        const auto session = ReadInventory::create(context);
        session->collect({tree}, mode, 10, 10, entryLimit, control);
        session->collect({tree}, mode, 10, 10, entryLimit, control);
        EXPECT_EQ(runs(), expectedRuns);
    }
}

// A line that could not be decoded may have said anything about any root.
// Its error sits on "/", where the entry of a root "/" clears it; the root
// must stay incomplete all the same, and be read again.
TEST_F(CollectTest, AnInvalidRecordLeavesTheRootIncompleteEvenAfterAnEventForSlash) {
    // The third line has no path and cannot be decoded. The entry for "/" and the finished event
    // for /r come after it, so a session that trusted the latest lines alone would take /r as
    // complete.
    const std::string journal = entryLine(makeEntry("/r", EntryKind::directory, 1)) +
                                eventLine(EventKind::listed, "/r") + "{\"kind\":\"listed\"}\n" +
                                entryLine(makeEntry("/", EntryKind::directory, 2)) +
                                eventLine(EventKind::finished, "/r");
    chooseWorker(writeJournalWorker(dir, "seeding", journal, "echo run >> '" + runLog + "'"));
    const auto session = ReadInventory::create(context);
    session->collect({"/r"}, ReadMode::hash, 10, 10, entryLimit, control);
    const auto state = session->collect({"/r"}, ReadMode::hash, 10, 10, entryLimit, control);
    // The second call ran a worker again although the journal says that /r is finished.
    EXPECT_EQ(runs(), 2u);
    ASSERT_TRUE(state.errors.contains("/"));
    EXPECT_EQ(state.errors.at("/"), "Registro de leitura inválido; inicie uma nova análise.");
    EXPECT_FALSE(session->measurement("/r").complete);
    EXPECT_TRUE(session->canResume());
}

TEST_F(CollectTest, SessionServesOneModeOnly) {
    chooseWorker(countingWorker());
    const auto session = ReadInventory::create(context);
    session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    const auto interruptedBefore = session->interrupted();

    // An unusual spelling of tree: the refusal below is filed under the path exactly as the caller
    // gave it, not under its standard form.
    const std::string given = tree + "/./";
    const auto state = session->collect({given}, ReadMode::list, 10, 10, entryLimit, control);
    EXPECT_EQ(state.errors.at(given), "Inicie uma nova análise: esta sessão não pode ser reutilizada com segurança.");
    EXPECT_EQ(session->readMode(), ReadMode::hash);
    // A refused call changes nothing: neither the mode nor the open roots, and no worker is
    // started.
    EXPECT_EQ(session->interrupted(), interruptedBefore);
    EXPECT_EQ(runs(), 1u);
}

TEST_F(CollectTest, NoTimeLeftLeavesEveryRootInterrupted) {
    chooseWorker(countingWorker());
    const auto session = ReadInventory::create(context);
    const auto one = dir.makeDir("one");
    const auto two = dir.makeDir("two");
    // The 10 is the time for each root and the 0 the time for the whole call, so the call's limit
    // alone keeps both roots from being read.
    session->collect({one, two}, ReadMode::hash, 10, 0, entryLimit, control);
    EXPECT_EQ(session->interrupted(), (std::set<std::string>{one, two}));
    EXPECT_EQ(runs(), 0u);

    // The same outcome by the other way, with time left but the control stopped before the call. A
    // second session is used because the first already has both roots open and would prove
    // nothing.
    control.stop();
    const auto stopped = ReadInventory::create(context);
    stopped->collect({one, two}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_EQ(stopped->interrupted(), (std::set<std::string>{one, two}));
    EXPECT_EQ(runs(), 0u);
}

// A root whose worker never started has not been read: the session must say
// so (an error and an open root) until that root is read, even when other
// roots are read in the meantime.
TEST_F(CollectTest, RootWhoseWorkerDidNotStartStaysIncompleteUntilItIsRead) {
    // With its mode set to executable, this file is found like a real worker and fails only when
    // it is started, which gives a different message from a missing one.
    const auto notAProgram = dir.writeFile("garbage", std::string("\x7f\x01\x02\x03", 4));
    ::chmod(notAProgram.c_str(), 0755);
    struct Case {
        const char* name;
        std::function<void()> breakWorker;
        std::string expectedPrefix;
    };
    const std::vector<Case> cases = {
        {"worker missing", [&] { chooseWorker(dir / "missing"); },
         "Auxiliar de leitura ausente. Reinstale o aplicativo completo."},
        {"not a program", [&] { chooseWorker(notAProgram); },
         "Não foi possível iniciar a leitura: "},
        {"no free slot",
         [&] { useRunner([](auto&&...) -> ReadProcessResult { throw ReadProcessError(); }); },
         "Não foi possível iniciar a leitura: Há leituras anteriores em encerramento. Tente novamente em instantes."},
    };
    const auto one = dir.makeDir("one");
    const auto two = dir.makeDir("two");
    dir.writeFile("one/f", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = ReadInventory::create(context);
        // The worker is broken after the session was created, and repaired below while the same
        // session is in use: the choice has to be looked up for each call, not kept from creation.
        c.breakWorker();
        auto state = session->collect({one}, ReadMode::hash, 10, 10, entryLimit, control);
        ASSERT_TRUE(state.errors.contains(one));
        EXPECT_TRUE(state.errors.at(one).starts_with(c.expectedPrefix)) << state.errors.at(one);
        EXPECT_TRUE(session->interrupted().contains(one));
        EXPECT_TRUE(session->canResume());

        // An empty runner brings back the real one, which the last case had replaced.
        useRunner(nullptr);
        useBuiltWorker();
        state = session->collect({two}, ReadMode::hash, 10, 10, entryLimit, control);
        EXPECT_TRUE(state.finished.contains(two));
        // The successful read of two must not wipe out the failure of one, or the session would
        // look complete with a root never read.
        EXPECT_TRUE(state.errors.contains(one));
        EXPECT_TRUE(session->interrupted().contains(one));
        EXPECT_FALSE(session->measurement(one).complete);

        state = session->collect({one}, ReadMode::hash, 10, 10, entryLimit, control);
        // Only a read of the root itself clears its error and closes it.
        EXPECT_TRUE(state.errors.empty());
        EXPECT_TRUE(session->interrupted().empty());
        EXPECT_TRUE(session->measurement(one).complete);
    }
}

TEST_F(CollectTest, SessionWithoutAFolderSaysWhyNothingCanBeRead) {
    // Without the private root the session cannot make its folder. create still returns a session,
    // with an empty directory, and the reason appears when something is to be read.
    std::filesystem::remove_all(privateRoot);
    const auto session = ReadInventory::create(context);
    EXPECT_EQ(session->directory(), "");

    const auto state = session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    ASSERT_TRUE(state.errors.contains(tree));
    EXPECT_TRUE(state.errors.at(tree).starts_with("Não foi possível iniciar a leitura: ")) << state.errors.at(tree);
    EXPECT_TRUE(session->interrupted().contains(tree));

    // summarize reports the same reason, as an issue on the path instead of an error of the
    // session.
    const auto sizes = session->summarize({tree}, 10, 10, 100, control);
    EXPECT_TRUE(sizes.at(tree).issues.front().starts_with("Não foi possível iniciar a leitura: "));
}

// How a worker's run ends decides what the session records for its root.
TEST_F(CollectTest, RecordsHowEachWorkerEnded) {
    const std::string root = tree;
    // The error in this journal belongs to the child x, so by itself it puts no error on the root;
    // it is the missing finished event that keeps the root open.
    const std::string begun = entryLine(makeEntry(root, EntryKind::directory, 1)) +
                              eventLine(EventKind::error, root + "/x", "Sem acesso: " + root + "/x");
    const std::string finished = entryLine(makeEntry(root, EntryKind::directory, 1)) +
                                 eventLine(EventKind::listed, root) + eventLine(EventKind::finished, root);
    const std::string failed = "O auxiliar não concluiu a leitura: " + root;
    // rootError is the exact message expected on the root, or nothing if the root must have no
    // error; interrupted tells whether the root stays open.
    struct Case {
        const char* name;
        std::string journal;
        std::string tail;
        double seconds;
        bool stopWhileRunning;
        std::optional<std::string> rootError;
        bool interrupted;
    };
    // A bad exit or a crash puts an error on the root, while running out of time or being
    // cancelled only leaves it open. The last two cases use the finished journal on purpose: a run
    // that had to be stopped leaves its root open even though its lines say finished.
    const std::vector<Case> cases = {
        {"finished", finished, "exit 0", 10, false, std::nullopt, false},
        {"ended without finishing", begun, "exit 0", 10, false, std::nullopt, true},
        {"exited with an error", begun, "exit 1", 10, false, failed, true},
        {"crashed in the middle of a line", begun + R"({"kind":"listed","pa)", "kill -SEGV $$", 10, false, failed,
         true},
        {"stopped at its time limit", finished, scripts::neverEnds, 0.3, false, std::nullopt, true},
        {"cancelled", finished, scripts::neverEnds, 60, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The seconds of a case are the root's limit; the call's own 60 seconds are never the
        // shorter of the two.
        chooseWorker(writeJournalWorker(dir, "fake", c.journal, c.tail));
        ScanControl runControl;
        const auto session = ReadInventory::create(context);
        // Stopped once its lines have arrived, so the check below does not
        // depend on how fast the machine starts a script.
        const auto state = session->collect({root}, ReadMode::hash, c.seconds, 60, entryLimit, runControl,
                                            [&](const ScanProgress& progress) {
                                                if (c.stopWhileRunning && progress.entries > 0) runControl.stop();
                                            });
        if (c.rootError) {
            ASSERT_TRUE(state.errors.contains(root));
            EXPECT_EQ(state.errors.at(root), *c.rootError);
        } else {
            EXPECT_FALSE(state.errors.contains(root));
        }
        EXPECT_EQ(session->interrupted().contains(root), c.interrupted);
        // With a limit of 0.3 seconds the script may be stopped before it has written a line, so
        // entries are required only in the longer cases.
        if (c.seconds > 1) {
            EXPECT_TRUE(state.entries.contains(root));
        }
        // Errors of lines that cannot be decoded are filed under "/". The half line of the crash
        // case has no newline and must wait as unfinished text, not count as an invalid record.
        EXPECT_FALSE(state.errors.contains("/")) << "a torn line was read as a record";
        EXPECT_FALSE(session->keepFiles());
    }
}

// The next worker cuts a torn last line off the journal before appending;
// the session's reader must not glue the new lines onto the old half line.
TEST_F(CollectTest, ReadAfterAWorkerDiedMidLineContinuesCleanly) {
    dir.writeFile("tree/f", "x");
    const auto session = ReadInventory::create(context);
    // Leaves one whole line and the beginning of another, without a newline, and then kills
    // itself.
    chooseWorker(writeJournalWorker(
        dir, "crashing", entryLine(makeEntry(tree, EntryKind::directory, 1)) + R"({"kind":"begin","path":")",
        "kill -SEGV $$"));
    session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);

    useBuiltWorker();
    // The same session and so the same journal: its reader has already seen the half line that the
    // built worker removes.
    const auto state = session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_TRUE(state.finished.contains(tree));
    EXPECT_TRUE(session->interrupted().empty());

    // What the session knows is exactly what the journal's lines say.
    JournalReader fresh;
    // Repeated until update returns true, so that the comparison sees the whole journal and not a
    // part of it.
    while (!fresh.update(journalOf(*session), 1 << 20)) {
    }
    // The session read the journal in steps while it changed, the fresh reader from the start in
    // its final form. Any line lost or joined wrongly on the way would make the two differ.
    EXPECT_TRUE(sameEntries(state.entries, fresh.state().entries));
    EXPECT_EQ(keys(state.listed), keys(fresh.state().listed));
    EXPECT_TRUE(state.errors.empty());
}

TEST_F(CollectTest, UnreadableJournalLeavesTheRootOpen) {
    // Makes a folder where the journal file should be, so there is nothing the session can read as
    // lines, although the script itself ends normally.
    chooseWorker(writeScript(dir, "odd", std::string(scripts::findJournal) + "\nmkdir \"$journal\""));
    const auto session = ReadInventory::create(context);
    const auto state = session->collect({tree}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_TRUE(state.entries.empty());
    EXPECT_TRUE(session->interrupted().contains(tree));
    EXPECT_FALSE(session->measurement(tree).complete);
}

// A worker that survives SIGKILL poisons the session: no further read, and
// its files stay behind when the session is released.
TEST_F(CollectTest, UnstoppableWorkerPoisonsTheSession) {
    // No process is started: the runner calls tick once, as a running read would, and returns the
    // result of a worker that could not be ended.
    useRunner([](const std::string&, const std::vector<std::string>&, double,
                                        const ScanControl&, const std::function<void()>& tick) {
        tick();
        return ReadProcessResult{true, false, true, -1};
    });
    const auto one = dir.makeDir("one");
    const auto two = dir.makeDir("two");
    auto session = ReadInventory::create(context);
    auto state = session->collect({one, two}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_EQ(state.errors.at(one), "O sistema ainda está encerrando a leitura. Resultado parcial preservado.");
    // The error sits on the first root, but both stay open.
    EXPECT_EQ(session->interrupted(), (std::set<std::string>{one, two}));
    EXPECT_TRUE(session->keepFiles());

    // The real runner is back, so the refusals that follow come from the session's own memory of
    // the failed stop.
    useRunner(nullptr);
    state = session->collect({two}, ReadMode::hash, 10, 10, entryLimit, control);
    EXPECT_EQ(state.errors.at(two), "Inicie uma nova análise: esta sessão não pode ser reutilizada com segurança.");
    // Summaries are refused as well, with the same text as an issue.
    const auto sizes = session->summarize({two}, 5, 5, 100, control);
    EXPECT_EQ(sizes.at(two).issues,
              std::vector<std::string>{"Inicie uma nova análise: esta sessão não pode ser reutilizada com segurança."});

    const std::string folder = session->directory();
    session.reset();
    EXPECT_TRUE(exists(folder));
}

TEST_F(CollectTest, EmptyRootListFixesTheModeAndReadsNothing) {
    chooseWorker(countingWorker());
    const auto session = ReadInventory::create(context);
    const auto state = session->collect({}, ReadMode::artifacts, 10, 10, entryLimit, control);
    // The call itself sets the mode, without any worker run.
    EXPECT_EQ(session->readMode(), ReadMode::artifacts);
    EXPECT_TRUE(state.entries.empty());
    EXPECT_EQ(runs(), 0u);
}

}  // namespace
}  // namespace tidvane
