/*
 * Checks the sizes a ReadInventory session works out from what its workers reported. Most journal
 * tests run a fake worker that hands over hand-written text, so the expected bytes follow from the
 * entries alone; the resumed-read test uses the built worker on real files instead. The summarize
 * tests often wrap the built worker in a script that logs its launches, which shows whether a size
 * was measured again or remembered. Order matters: a test picks the worker, reads through collect
 * or summarize, and then asks the session for sizes or for what was interrupted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "readclient/read_inventory.h"
#include "readclient/read_process.h"
#include "readclient/test_helpers.h"

namespace tidvane {
namespace {

std::string partialText(const std::string& path) {
    return "Leitura parcial: há locais pendentes em " + path + ". Continue a análise para retomar.";
}

// Sizes from the journal state, for a tree the fake worker describes:
//   /r (listed)        dir  4096
//   /r/f               file 4096 / 100
//   /r/h               the same file as /r/f (a hard link)
//   /r/l               link
//   /r/s (listed)      dir  4096
//   /r/s/g             file 8192 / 5000
//   /r/<vcs> (listed)  dir  4096, sensitive
class JournalMeasurementTest : public ReadClientTest {
protected:
    // With listSub false, /r is still marked finished and /r/s/g still has an entry; the absent
    // listed event for /r/s is then the one thing that can make the size partial.
    std::string journal(const std::string& vcsName = ".git", bool listSub = true) const {
        // Entries f and h share the number 2, which makes them one file. Allocated bytes for /r
        // are then 4096 each for /r, f, s and the last folder plus 8192 for g, 24576 in all.
        // Logical bytes are 100 + 5000 = 5100: the 5 of the link is left out.
        std::string text = entryLine(makeEntry("/r", EntryKind::directory, 1, 4096)) +
                           entryLine(makeEntry("/r/f", EntryKind::file, 2, 4096, 100)) +
                           entryLine(makeEntry("/r/h", EntryKind::file, 2, 4096, 100)) +
                           entryLine(makeEntry("/r/l", EntryKind::link, 3, 0, 5)) +
                           entryLine(makeEntry("/r/s", EntryKind::directory, 4, 4096)) +
                           entryLine(makeEntry("/r/s/g", EntryKind::file, 5, 8192, 5000)) +
                           entryLine(makeEntry("/r/" + vcsName, EntryKind::directory, 6, 4096, 0, true)) +
                           eventLine(EventKind::listed, "/r") + eventLine(EventKind::listed, "/r/" + vcsName);
        if (listSub) text += eventLine(EventKind::listed, "/r/s");
        return text + eventLine(EventKind::finished, "/r");
    }

    // Picks the worker before the read, and builds a new session per call so that entries and
    // errors of one journal cannot reach another case.
    std::shared_ptr<ReadInventory> sessionReading(const std::string& text, ReadMode mode = ReadMode::hash) {
        chooseWorker(writeJournalWorker(dir, "fake", text));
        auto session = ReadInventory::create(context);
        session->collect({"/r"}, mode, 10, 10, 100, control);
        return session;
    }
};

TEST_F(JournalMeasurementTest, AddsUpEachObjectOnce) {
    struct Case {
        const char* name;
        std::string journal;
        std::string path;
        StorageMeasurement expected;
    };
    // The braces give allocated bytes, logical bytes, completeness, issues, whether a sensitive
    // entry is inside, and whether secrets are. In the last case, an error counts for /r/s when
    // its path is below it (/r/s/g) or above it (/), while /rx merely shares leading letters with
    // /r and is ignored. Its issues come sorted by text: the one for / is journaled first but
    // expected second.
    const std::vector<Case> cases = {
        {"whole tree", journal(), "/r", {4096 * 4 + 8192, 5100, true, {}, true, false}},
        {"given with a trailing slash", journal(), "/r/", {4096 * 4 + 8192, 5100, true, {}, true, false}},
        {"one folder", journal(), "/r/s", {4096 + 8192, 5000, true, {}, false, false}},
        {"one file", journal(), "/r/f", {4096, 100, true, {}, false, false}},
        {"a link", journal(), "/r/l", {0, 0, true, {}, false, false}},
        {"upper-case .GIT holds secrets", journal(".GIT"), "/r", {4096 * 4 + 8192, 5100, true, {}, true, true}},
        {"an unlisted folder below", journal(".git", false), "/r",
         {4096 * 4 + 8192, 5100, false, {partialText("/r")}, true, false}},
        {"a path never read", journal(), "/elsewhere", {0, 0, false, {partialText("/elsewhere")}, false, false}},
        {"errors at, below and above the path", journal() + eventLine(EventKind::error, "/", "B raiz") +
                                                    eventLine(EventKind::error, "/r/s/g", "A dentro") +
                                                    eventLine(EventKind::error, "/rx", "C ao lado"),
         "/r/s", {4096 + 8192, 5000, false, {"A dentro", "B raiz"}, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = sessionReading(c.journal);
        EXPECT_EQ(session->measurement(c.path), c.expected);
    }
}

// Journals of the modes that leave members out (hidden names, small files,
// folders only marked as listed) never give a whole size.
TEST_F(JournalMeasurementTest, OnlyModesThatReadEveryMemberGiveACompleteSize) {
    // The same finished journal is used in both loops, so the mode handed to collect is the sole
    // cause of the different answers.
    for (const ReadMode mode : {ReadMode::hash, ReadMode::list, ReadMode::plain}) {
        SCOPED_TRACE(rawValue(mode));
        EXPECT_TRUE(sessionReading(journal(), mode)->measurement("/r").complete);
    }
    for (const ReadMode mode : {ReadMode::duplicates, ReadMode::largeFiles, ReadMode::artifacts, ReadMode::repositories}) {
        SCOPED_TRACE(rawValue(mode));
        const auto measurement = sessionReading(journal(), mode)->measurement("/r");
        EXPECT_FALSE(measurement.complete);
        EXPECT_EQ(measurement.issues, std::vector<std::string>{"Tamanho parcial (leitura seletiva): /r"});
        EXPECT_EQ(measurement.allocatedBytes, 4096 * 4 + 8192);
    }
}

TEST_F(JournalMeasurementTest, EveryReadForgetsTheSizesComputedBefore) {
    const auto session = sessionReading(journal(".git", false));
    // Asking now matters: it makes the session work out a partial size, which the next read must
    // discard.
    EXPECT_FALSE(session->measurement("/r").complete);
    // This journal has no entries, just the event that was lacking, so a complete answer must join
    // it to what the first read left in the session.
    chooseWorker(writeJournalWorker(dir, "rest", eventLine(EventKind::listed, "/r/s")));
    session->collect({"/r"}, ReadMode::hash, 10, 10, 100, control);
    EXPECT_TRUE(session->measurement("/r").complete);
}

// A read cut inside a folder, files of that folder deleted, then a read that
// resumes and finishes: the folder is listed again without them, and the
// size must not count them any more.
TEST_F(JournalMeasurementTest, FilesGoneBeforeAResumedReadAddNothing) {
    // A fake worker replays fixed text; noticing deleted files takes one that really reads the
    // disk.
    useBuiltWorker();
    for (int file = 0; file < 10; ++file) dir.writeFile("tree/d/f" + std::to_string(file), std::string(5000, 'x'));
    const auto session = ReadInventory::create(context);
    // Six new members: the folder d, then five of its files.
    const ReadJournal cut = session->collect({tree}, ReadMode::hash, 10, 10, 6, control);
    ASSERT_FALSE(cut.finished.contains(tree));
    // Deletes exactly the files already journaled, as their remembered entries are the ones that
    // could be counted by mistake.
    std::vector<std::string> deleted;
    for (const auto& [path, entry] : cut.entries) {
        if (entry.kind == EntryKind::file) deleted.push_back(path);
    }
    ASSERT_EQ(deleted.size(), 5u);
    for (const auto& path : deleted) ASSERT_EQ(::unlink(path.c_str()), 0);

    const ReadJournal whole = session->collect({tree}, ReadMode::hash, 10, 10, 1000, control);
    ASSERT_TRUE(whole.finished.contains(tree));
    const StorageMeasurement size = session->measurement(tree);
    EXPECT_TRUE(size.complete);
    // Five of the ten files remain, 5 * 5000 = 25000 bytes; keeping the deleted ones would give
    // 50000.
    EXPECT_EQ(size.logicalBytes, 5 * 5000);
    EXPECT_FALSE(session->measurement(deleted.front()).complete);
    EXPECT_EQ(session->measurement(deleted.front()).logicalBytes, 0);
}

class SummarizeTest : public ReadClientTest {
protected:
    // Adds one line to runLog per launch, then execs the built worker with the same arguments, so
    // it keeps the script's process and signals sent there reach it.
    std::string countingWorker() {
        return writeScript(dir, "counting", "echo run >> '" + runLog + "'\nexec '" TIDVANE_WORKER_PATH "' \"$@\"");
    }
    std::size_t runs() const {
        std::istringstream in(readFile(runLog));
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    }

    const std::string runLog = dir / "runs";
};

TEST_F(SummarizeTest, MeasuresEveryLocationOnceWithOneWorker) {
    const auto file = dir.writeFile("tree/f", std::string(10'000, 'x'));
    dir.writeFile("tree/d/inner", std::string(3'000, 'y'));
    const auto folder = tree + "/d";
    const auto missing = tree + "/missing";
    chooseWorker(countingWorker());

    const auto session = ReadInventory::create(context);
    std::vector<ScanProgress> reports;
    // Five paths give three results: the repeated file and the folder with a trailing slash fold
    // into their first mention, and the missing path keeps a result of its own.
    const auto sizes = session->summarize({file, folder, file, missing, folder + "/"}, 10, 10, 1000, control,
                                          [&](const ScanProgress& progress) { reports.push_back(progress); });
    EXPECT_EQ(runs(), 1u);
    EXPECT_EQ(sizes.size(), 3u);

    // Allocated size depends on the file system, so it is taken from st_blocks, which Linux counts
    // in units of 512 bytes.
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(sizes.at(file), (StorageMeasurement{status.st_blocks * 512, 10'000, true, {}, false, false}));
    EXPECT_EQ(sizes.at(folder).logicalBytes, 3'000);
    EXPECT_TRUE(sizes.at(folder).complete);
    // A location that does not exist is incomplete, but reading it again would not help.
    EXPECT_EQ(sizes.at(missing).issues, std::vector<std::string>{"Não foi possível ler: " + missing});
    EXPECT_FALSE(sizes.at(missing).complete);
    EXPECT_TRUE(session->summaryInterrupted().empty());
    EXPECT_EQ(session->measurement(folder + "/."), sizes.at(folder));

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().path, "");
    EXPECT_EQ(reports.back().entries, session->summaryEntries());
    EXPECT_EQ(reports.back().completedRoots, reports.back().totalRoots);
    EXPECT_GE(session->summaryEntries(), 1);

    session->summarize({file, folder}, 10, 10, 1000, control);
    EXPECT_EQ(runs(), 1u) << "complete sizes are measured once per session";
}

TEST_F(SummarizeTest, PartialSizeIsMeasuredAgainByTheNextCall) {
    for (int i = 0; i < 5; ++i) dir.writeFile("tree/f" + std::to_string(i), "x");
    chooseWorker(countingWorker());
    const auto session = ReadInventory::create(context);

    // A budget of zero entries cuts the read short whatever the speed of the machine.
    auto sizes = session->summarize({tree}, 10, 10, 0, control);
    EXPECT_FALSE(sizes.at(tree).complete);
    EXPECT_TRUE(sizes.at(tree).issues.back().starts_with("Leitura parcial"));
    EXPECT_TRUE(session->summaryInterrupted().contains(tree));
    EXPECT_TRUE(session->canResume());

    sizes = session->summarize({tree}, 10, 10, 1000, control);
    EXPECT_EQ(runs(), 2u);
    EXPECT_TRUE(sizes.at(tree).complete);
    EXPECT_TRUE(session->summaryInterrupted().empty());
}

// Whatever keeps the worker from measuring, each pending location gets a
// partial size saying why, and the session stays resumable.
TEST_F(SummarizeTest, LocationsNotMeasuredGetAPartialSizeWithTheReason) {
    // Made executable, so that the launch fails because of its content and not its permissions.
    const auto notAProgram = dir.writeFile("garbage", std::string("\x7f\x01\x02\x03", 4));
    ::chmod(notAProgram.c_str(), 0755);
    struct Case {
        const char* name;
        std::function<void(ScanControl&)> arrange;
        bool stopWhileRunning;
        // Compared as a prefix, as the launch failure goes on with a reason after the colon.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"worker missing", [&](ScanControl&) { chooseWorker(dir / "missing"); }, false,
         "Auxiliar de leitura ausente. Reinstale o aplicativo completo."},
        {"not a program", [&](ScanControl&) { chooseWorker(notAProgram); }, false,
         "Não foi possível iniciar a leitura: "},
        {"stopped before", [](ScanControl& caseControl) { caseControl.stop(); }, false, partialText(tree)},
        {"stopped while running",
         [&](ScanControl&) { chooseWorker(writeScript(dir, "endless", scripts::neverEnds)); },
         true,
         partialText(tree)},
        {"output unreadable",
         [&](ScanControl&) {
             // Puts a folder at $journal, where the output would be a file, so nothing can be read
             // from it.
             chooseWorker(
                 writeScript(dir, "odd", std::string(scripts::findJournal) + "\nmkdir \"$journal\""));
         },
         false, partialText(tree)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanControl caseControl;
        c.arrange(caseControl);
        const auto session = ReadInventory::create(context);
        const auto sizes = session->summarize({tree}, 60, 60, 1000, caseControl, [&](const ScanProgress&) {
            if (c.stopWhileRunning) caseControl.stop();
        });
        const auto& size = sizes.at(tree);
        EXPECT_FALSE(size.complete);
        EXPECT_EQ(size.allocatedBytes, 0);
        ASSERT_EQ(size.issues.size(), 1u);
        EXPECT_TRUE(size.issues.front().starts_with(c.expected)) << size.issues.front();
        EXPECT_TRUE(session->summaryInterrupted().contains(tree));
        // The chosen worker outlasts a case; the case stopped before the run picks none and relies
        // on this reset.
        useBuiltWorker();
    }
}

}  // namespace
}  // namespace tidvane
