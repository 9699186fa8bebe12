/*
 * Drives the journal walk over temporary trees and checks the journal it leaves, line by line
 * where the order is known and by membership where it depends on the file system. A walk writes a
 * root's entry, then for each folder it reads begin, the members and listed, and finished at the
 * end; since it appends, a second walk over the same journal resumes the first. Tests force cuts
 * and faults by passing their own clock and status reader, or by editing the journal between two
 * walks. Later tests compare walks on several threads with the journal of one.
 */
#include "readcore/journal_walk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal_test_support.h"
#include "platform/spawn.h"
#include "readcore/summary_test_trees.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::journalLines;
using test::journalRequest;
using test::readdirOrder;
using test::TempDir;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;

// A temporary tree, a journal outside it, and helpers that turn the journal into short lines.
// walk() returns the whole journal, earlier runs included, so tests of a resumed run skip the
// lines they had before, and tests that want a fresh start unlink the journal.
class JournalWalkTest : public ::testing::Test {
protected:
    // Runs one walk of `root` (the tree's folder unless given) and returns the journal's lines.
    std::vector<std::string> walk(ReadMode mode, JournalWalkOptions options = {},
                                  std::function<void(ReadRequest&)> adjust = {}) {
        ReadRequest request = journalRequest(root, journal, mode);
        if (adjust) adjust(request);
        runJournalWalk(request, std::move(options));
        return lines();
    }
    std::vector<std::string> lines() const { return journalLines(journal, root); }

    // The walk records members in the order the folder lists them, which differs between file
    // systems; asking readdir for that order lets exact sequences be compared. The folder must not
    // change between the walk and this call.
    std::vector<std::string> entriesInReaddirOrder(const std::string& folder, const std::string& shortFolder) {
        std::vector<std::string> expected;
        for (const auto& name : readdirOrder(folder)) expected.push_back("entry " + shortFolder + "/" + name);
        return expected;
    }

    // Extends an empty file without writing to it, so it has a large logical size but takes next
    // to no disk space. The modes that filter by size go by the logical one.
    void makeSparseFile(const std::string& relative, off_t size) {
        const std::string path = tree.writeFile(relative);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
    }

    void appendLine(const ReadEvent& event) {
        std::ofstream(journal, std::ios::app | std::ios::binary) << encodeEventLine(event);
    }

    // root and journal are initialised from the two folders, so they must stay declared below
    // them.
    TempDir tree;
    TempDir session;
    std::string root = tree.path();
    std::string journal = session / "journal";
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// d gets an entry as a member of the root, but no begin: its inner file stays unseen.
TEST_F(JournalWalkTest, ListModeReadsTheRootsMembersWithoutDescending) {
    tree.writeFile("a", "x");
    tree.writeFile("d/inner", "y");
    EXPECT_THAT(walk(ReadMode::list), ElementsAreArray(concat({{"entry R", "begin R"}, entriesInReaddirOrder(root, "R"),
                                                       {"listed R", "finished R"}})));
    struct stat status;
    ASSERT_EQ(stat(journal.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A folder given to hash mode is walked, not hashed: no hash line is expected for a. There is one
// subfolder, so the order after the root's listing is fixed.
TEST_F(JournalWalkTest, AModeWithoutRulesWalksEveryFolder) {
    tree.writeFile("a", "x");
    tree.makeDir("d");
    EXPECT_THAT(walk(ReadMode::hash), ElementsAreArray(concat({{"entry R", "begin R"}, entriesInReaddirOrder(root, "R"),
                                                       {"listed R", "begin R/d", "listed R/d", "finished R"}})));
}

// The walk starts at sub, so elsewhere can be reached only through the link; secret among the
// entries would mean it was followed. The hard link is recorded as a second entry with the same
// identity as the file.
TEST_F(JournalWalkTest, RecordsLinksAndHardLinksWithoutFollowingThem) {
    const std::string file = tree.writeFile("sub/ação.txt", "conteúdo");
    tree.writeFile("elsewhere/secret", "s");
    ASSERT_EQ(link(file.c_str(), (tree / "sub/hard").c_str()), 0);
    ASSERT_EQ(symlink((tree / "elsewhere").c_str(), (tree / "sub/to-elsewhere").c_str()), 0);

    runJournalWalk(journalRequest(tree / "sub", journal, ReadMode::plain));
    EXPECT_THAT(journalLines(journal, tree / "sub"),
                ElementsAreArray(concat({{"entry R", "begin R"}, entriesInReaddirOrder(tree / "sub", "R"),
                                         {"listed R", "finished R"}})));
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    const auto& entries = reader.state().entries;
    EXPECT_EQ(entries.at(tree / "sub/to-elsewhere").kind, EntryKind::link);
    EXPECT_EQ(entries.at(tree / "sub/hard").identity(), entries.at(file).identity());
    EXPECT_FALSE(entries.contains(tree / "sub/to-elsewhere/secret"));
}

TEST_F(JournalWalkTest, CutsATornTailBeforeAppending) {
    tree.makeDir("d");
    const std::string whole = encodeEventLine(ReadEvent{EventKind::error, "/elsewhere", std::nullopt, "x", std::nullopt});
    // A whole line followed by the start of another, as a process stopped in mid-write leaves it.
    // Appending straight after it would join the two pieces into one unreadable line.
    std::ofstream(journal, std::ios::binary) << whole << "{\"kind\":\"begi";
    walk(ReadMode::plain);
    const std::string text = test::readFile(journal);
    EXPECT_EQ(text.rfind(whole, 0), 0u);
    // The first new line starts right where the whole lines ended.
    EXPECT_TRUE(std::string_view(text).substr(whole.size()).starts_with("{\"kind\":\"entry\",")) << text;
    EXPECT_THAT(lines(), Not(Contains(::testing::StartsWith("invalid"))));
    EXPECT_EQ(lines().back(), "finished R");
}

TEST_F(JournalWalkTest, AReplayCutByTheDeadlineWritesNothing) {
    tree.writeFile("f", "x");
    // A whole first line, then one line of 12 MiB that never ends: a replay
    // in slices meets the clock before it has read it all.
    const std::string first = encodeEventLine(ReadEvent{EventKind::finished, "/elsewhere", std::nullopt, std::nullopt, std::nullopt});
    std::ofstream(journal, std::ios::binary) << first << std::string(12 << 20, 'x');
    const std::string before = test::readFile(journal);
    SteadyTime now = std::chrono::steady_clock::now();
    JournalWalkOptions slowClock;
    // Each look at the clock moves it on 10 seconds. With 15 allowed, the second look after the
    // one that sets the start is past the deadline.
    slowClock.now = [&] { return now += std::chrono::seconds(10); };
    walk(ReadMode::plain, slowClock, [](ReadRequest& r) { r.seconds = 15; });
    // Not even the endless line may be cut: a replay that stopped early does not know where the
    // whole lines end. A plain comparison keeps 12 MiB out of the failure message.
    EXPECT_TRUE(test::readFile(journal) == before) << "the journal changed";
}

TEST_F(JournalWalkTest, BudgetsSpentAtTheStartRecordTheRootOnly) {
    tree.writeFile("f", "x");
    struct Case {
        const char* name;
        double seconds;
        std::int64_t maxEntries;
    };
    // Zero and negative time count alike as spent. The root's own entry costs nothing, but no
    // folder is begun, so there is neither begin nor finished.
    for (const auto& c : {Case{"no time", 0, 100}, Case{"negative time", -3, 100}, Case{"no entries", 60, 0}}) {
        SCOPED_TRACE(c.name);
        unlink(journal.c_str());
        EXPECT_THAT(walk(ReadMode::plain, {}, [&](ReadRequest& r) { r.seconds = c.seconds; r.maxEntries = c.maxEntries; }),
                    ElementsAreArray({"entry R"}));
    }
}

TEST_F(JournalWalkTest, AFileRootIsFinishedAtOnceOutsideHashMode) {
    // No time is left, yet the root finishes: one entry is all there is to a file here. In hash
    // mode a file root without time stays unfinished.
    root = tree.writeFile("only", "x");
    EXPECT_THAT(walk(ReadMode::list, {}, [](ReadRequest& r) { r.seconds = 0; }), ElementsAreArray({"entry R", "finished R"}));
}

TEST_F(JournalWalkTest, JoinsMemberNamesWithOneSlash) {
    tree.writeFile("d/a", "x");
    // The trailing slash is not doubled in the members' paths and is gone from the path under
    // which the root finishes.
    runJournalWalk(journalRequest(root + "/", journal, ReadMode::plain));
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    EXPECT_TRUE(reader.state().entries.contains(root + "/d/a"));
    EXPECT_TRUE(reader.state().finished.contains(root));
}

TEST_F(JournalWalkTest, AnUnreadableRootIsOneErrorLine) {
    root = tree / "missing";
    EXPECT_THAT(walk(ReadMode::list), ElementsAreArray({"error R | Não foi possível ler: R"}));
}

TEST_F(JournalWalkTest, ASecondRunOverAnUnchangedFinishedTreeReadsNoFolder) {
    tree.writeFile("a/b/c", "x");
    const auto first = walk(ReadMode::plain);
    EXPECT_EQ(first.back(), "finished R");
    const auto second = walk(ReadMode::plain);
    // Skipping the first run's lines leaves those of the second: the root's entry is written
    // again, and with nothing changed no folder is begun.
    EXPECT_THAT(std::vector<std::string>(second.begin() + static_cast<long>(first.size()), second.end()),
                ElementsAreArray({"entry R", "finished R"}));
}

TEST_F(JournalWalkTest, StopsWhenTheEntryBudgetIsSpent) {
    for (const char* name : {"1", "2", "3", "4", "5"}) tree.writeFile(name, "x");
    auto expected = concat({{"entry R", "begin R"}, entriesInReaddirOrder(root, "R")});
    // The root's entry and begin, then the three members the budget pays for. The root is not
    // charged, and there is no listed line because the folder was cut.
    expected.resize(5);
    EXPECT_THAT(walk(ReadMode::plain, {}, [](ReadRequest& r) { r.maxEntries = 3; }), ElementsAreArray(expected));
}

// A run of several roots: "root short-path" for each line, the root also
// written as a short path ("-" when the line names none).
class SeveralRootsWalkTest : public JournalWalkTest {
protected:
    std::vector<std::string> walkRoots(ReadMode mode, const std::vector<std::string>& roots,
                                       std::function<void(ReadRequest&)> adjust = {},
                                       JournalWalkOptions options = {}) {
        ReadRequest request = journalRequest(roots.front(), journal, mode);
        request.roots = roots;
        if (adjust) adjust(request);
        runJournalWalk(request, std::move(options));
        std::vector<std::string> named;
        for (const auto& raw : test::rawLines(journal)) {
            const auto event = decodeEventLine(raw);
            if (!event) {
                named.push_back("invalid: " + raw);
                continue;
            }
            named.push_back((event->root ? shorten(*event->root) : "-") + " " + std::string(rawValue(event->kind)) +
                            " " + shorten(event->path));
        }
        return named;
    }
    // Replaces the root at the front only, so a path outside the tree is returned as it is.
    std::string shorten(const std::string& path) const {
        return path.starts_with(root) ? "R" + path.substr(root.size()) : path;
    }
};

TEST_F(SeveralRootsWalkTest, WalksEachRootInTurnAndNamesItOnEveryLine) {
    tree.writeFile("a/f", "x");
    tree.writeFile("b/g", "x");
    // The root that is missing costs one error line and does not stop the one after it.
    EXPECT_THAT(walkRoots(ReadMode::list, {tree / "a", tree / "missing", tree / "b"}),
                ElementsAreArray({"R/a entry R/a", "R/a begin R/a", "R/a entry R/a/f", "R/a listed R/a",
                                  "R/a finished R/a", "R/missing error R/missing", "R/b entry R/b", "R/b begin R/b",
                                  "R/b entry R/b/g", "R/b listed R/b", "R/b finished R/b"}));
    // A request of one root names none, as every request did before.
    unlink(journal.c_str());
    for (const auto& line : walk(ReadMode::list)) EXPECT_FALSE(line.empty());
    for (const auto& raw : test::rawLines(journal)) EXPECT_EQ(raw.find("\"root\""), std::string::npos) << raw;
}

// Nested roots in either order: no folder is listed twice, each line belongs
// to the root whose walk wrote it, and both roots finish.
TEST_F(SeveralRootsWalkTest, NestedRootsListEachFolderOnce) {
    tree.writeFile("in/deep/f", "x");
    tree.writeFile("g", "x");
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "inner first" : "outer first");
        unlink(journal.c_str());
        const std::vector<std::string> roots =
            innerFirst ? std::vector<std::string>{tree / "in", root} : std::vector<std::string>{root, tree / "in"};
        const auto lines = walkRoots(ReadMode::plain, roots);
        // A multiset, so that a folder begun twice would be counted twice and fail the comparison.
        std::multiset<std::string> begun;
        for (const auto& line : lines) {
            // " begin " is 7 characters long, so "R/in begin R/in/deep" gives "R/in/deep".
            if (line.find(" begin ") != std::string::npos) begun.insert(line.substr(line.find(" begin ") + 7));
        }
        EXPECT_EQ(begun, (std::multiset<std::string>{"R", "R/in", "R/in/deep"}));
        // Whichever root comes first lists in/deep; the other finds it done and leaves it out.
        EXPECT_THAT(lines, Contains(innerFirst ? "R/in begin R/in/deep" : "R begin R/in/deep"));
        EXPECT_THAT(lines, Contains("R finished R"));
        EXPECT_THAT(lines, Contains("R/in finished R/in"));
        EXPECT_EQ(lines.back(), innerFirst ? "R finished R" : "R/in finished R/in");
    }
}

// The entry budget is the run's: what the first root spends, a later root
// cannot; a root met once it is spent is not begun and stays unfinished.
TEST_F(SeveralRootsWalkTest, TheRootsShareTheRunsEntryBudget) {
    for (const char* name : {"a/1", "a/2", "a/3", "b/1", "b/2", "b/3"}) tree.writeFile(name, "x");
    tree.makeDir("c");
    // The three members of a leave one of the four entries for b, which is begun and cut after its
    // first member; c gets no line, not even its own entry.
    const auto lines = walkRoots(ReadMode::list, {tree / "a", tree / "b", tree / "c"},
                                 [](ReadRequest& r) { r.maxEntries = 4; });
    EXPECT_THAT(lines, Contains("R/a finished R/a"));
    EXPECT_THAT(lines, Contains("R/b begin R/b"));
    EXPECT_THAT(lines, Not(Contains("R/b finished R/b")));
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("R/c ")) << line;
}

// Each root has its own time within the run's: a root that uses all of its
// own is cut, and the next root still gets its turn.
TEST_F(SeveralRootsWalkTest, ARootCutByItsOwnTimeLeavesTheNextItsTurn) {
    for (int i = 0; i < 50; ++i) tree.writeFile("slow/f" + std::to_string(i), "x");
    tree.writeFile("next/g", "x");
    JournalWalkOptions options;
    // Every look at the clock moves it on a second.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    const SteadyTime start = std::chrono::steady_clock::now();
    // With 10 seconds per root, slow is cut after about ten looks, before its listing ends; next
    // then starts with ten seconds of its own. The 1000 seconds of the run are not reached. The
    // counter is atomic, so now may be called from several threads.
    options.now = [ticks, start] { return start + std::chrono::seconds(ticks->fetch_add(1)); };
    const auto lines = walkRoots(ReadMode::list, {tree / "slow", tree / "next"},
                                 [](ReadRequest& r) {
                                     r.seconds = 1000;
                                     r.rootSeconds = 10;
                                 },
                                 std::move(options));
    EXPECT_THAT(lines, Not(Contains("R/slow finished R/slow")));
    EXPECT_THAT(lines, Contains("R/next entry R/next"));
    EXPECT_THAT(lines, Contains("R/next finished R/next"));
}

TEST_F(JournalWalkTest, ListsAgainTheFoldersThatCarryErrors) {
    tree.writeFile("x/y", "x");
    tree.writeFile("z/w", "x");
    for (const char* folder : {"", "/x", "/z"}) {
        // The entries are read from the real tree, so the walk finds these folders unchanged and
        // has no reason of that kind to list them again.
        appendLine({EventKind::entry, root + folder, ReadEntry::read(root + folder, {}), std::nullopt, std::nullopt});
        appendLine({EventKind::listed, root + folder, std::nullopt, std::nullopt, std::nullopt});
    }
    // The error lies on a member, y, but what is listed again is its folder x. The root and z,
    // both listed and free of errors, are not begun.
    appendLine({EventKind::error, root + "/x/y", std::nullopt, "Não foi possível ler: " + root + "/x/y", std::nullopt});
    const std::size_t before = lines().size();
    const auto all = walk(ReadMode::plain);
    EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                ElementsAreArray({"entry R", "begin R/x", "entry R/x/y", "listed R/x", "finished R"}));
}

TEST_F(JournalWalkTest, AResumedRunListsACutFolderAgainWithoutChargingKnownMembers) {
    for (const char* name : {"m1", "m2", "m3", "m4"}) tree.writeFile(name, "x");
    // The clock passes the deadline as soon as the second member has been read.
    SteadyTime now = std::chrono::steady_clock::now();
    int reads = 0;
    JournalWalkOptions cut;
    cut.now = [&] { return now; };
    cut.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        // The root is the first reading and the second member the third. That member is still
        // recorded, then the clock stands an hour on, past the 600 seconds allowed, and the
        // listing ends without listed.
        if (++reads == 3) now += std::chrono::hours(1);
        return readEntryAt(folder, name, std::move(path), names);
    };
    const auto members = entriesInReaddirOrder(root, "R");
    const auto first = walk(ReadMode::plain, cut);
    EXPECT_THAT(first, ElementsAreArray(std::vector<std::string>{"entry R", "begin R", members[0], members[1]}));

    // Two members are new to the journal; a budget of three lets the listing end only if the known two are free.
    const auto all = walk(ReadMode::plain, {}, [](ReadRequest& r) { r.maxEntries = 3; });
    // The first run left four lines. The folder was begun but not listed, so it is read again from
    // its first member and the two known ones are written again.
    EXPECT_THAT(std::vector<std::string>(all.begin() + 4, all.end()),
                ElementsAreArray(concat({{"entry R", "begin R"}, members, {"listed R", "finished R"}})));
}

// A finished journal loses its "finished" line and one folder's "entry" line
// is damaged: the resumed run must not finish while that entry is missing.
TEST_F(JournalWalkTest, AResumedRunOverADamagedEntryLineNeverFinishesWithoutThatEntry) {
    for (const char* file : {"a/f", "b/f", "c/f"}) tree.writeFile(file, "x");
    const std::string damaged = root + "/b";
    // Matches the raw JSON text. With the quote and comma after the path it fits the folder's own
    // entry, not those of its members.
    const std::string damagedEntryStart = "{\"kind\":\"entry\",\"path\":\"" + damaged + "\",";
    struct Case {
        const char* damage;
        std::function<std::string(std::string)> apply;
    };
    // The last case removes 17 characters, the 12 of ,"dataless": and the 5 of false. Each damage
    // keeps the line in its place but makes it undecodable.
    const Case cases[] = {
        {"cut short", [](std::string line) { return line.substr(0, line.size() / 2); }},
        {"a byte that is not UTF-8 in its path",
         [](std::string line) { return line.insert(line.find("/b\"") + 1, "\xff"); }},
        {"its entry without one of its keys",
         [](std::string line) { return line.erase(line.find(",\"dataless\":"), 17); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        unlink(journal.c_str());
        ASSERT_EQ(walk(ReadMode::plain).back(), "finished R");
        std::string edited;
        int damagedLines = 0;
        for (const std::string& line : test::rawLines(journal)) {
            // Without this line the journal reads as a run that was cut, so the next walk resumes
            // it.
            if (line.starts_with("{\"kind\":\"finished\"")) continue;
            const bool isDamaged = line.starts_with(damagedEntryStart);
            damagedLines += isDamaged;
            edited += (isDamaged ? c.apply(line) : line) + "\n";
        }
        ASSERT_EQ(damagedLines, 1);
        test::writeFile(journal, edited, 0600);

        walk(ReadMode::plain);
        JournalReader reader;
        reader.update(journal, INT64_MAX);
        ASSERT_TRUE(reader.sawInvalidRecord());
        // Not finishing is an allowed result too; what is ruled out is a finished root with R/b
        // unknown.
        if (reader.state().finished.contains(root)) {
            EXPECT_TRUE(reader.state().entries.contains(damaged)) << "finished without the entry of R/b";
        }
    }
}

TEST_F(JournalWalkTest, ARootInAnotherFormIsReadAndResumedLikeItsStandardForm) {
    for (int folder = 0; folder < 6; ++folder) {
        for (int file = 0; file < 10; ++file) {
            tree.writeFile("d" + std::to_string(folder) + "/f" + std::to_string(file), "x");
        }
    }
    // sub must exist for the forms that go through it and back. With it the tree has 67 members:
    // 60 files and 7 folders.
    tree.makeDir("sub");
    for (const std::string& form : {root + "/", root + "//", root + "/.", root + "/sub/..", root + "/./sub/../"}) {
        SCOPED_TRACE(form);
        unlink(journal.c_str());
        // Runs of five new members each, resumed until one finishes.
        int runs = 0;
        JournalReader reader;
        do {
            // A root that never finished would loop for ever; the bound ends the test instead. At
            // five new members a run, 67 take at least 14 runs.
            ASSERT_LT(++runs, 100);
            walk(ReadMode::plain, {}, [&](ReadRequest& r) {
                r.root = form;
                r.maxEntries = 5;
            });
            reader.update(journal, INT64_MAX);
        } while (reader.state().finished.empty());
        EXPECT_GT(runs, 10);
        // Every form is filed under one key, the root without its additions; a second key would
        // mean that a form was taken for another folder.
        EXPECT_EQ(reader.state().finished.size(), 1u);
        EXPECT_TRUE(reader.state().finished.contains(root));
        int files = 0;
        for (const auto& [path, entry] : reader.state().entries) files += entry.kind == EntryKind::file;
        EXPECT_EQ(files, 60);
        EXPECT_EQ(lines().front(), "entry R");
    }
}

// Paths past PATH_MAX (4,096 bytes) cannot be opened in one call; the walk
// must still read such a tree whole.
TEST_F(JournalWalkTest, ReadsAChainDeeperThanThePathLimit) {
    const std::int64_t entries = test::makeDeepChain(root, 100, 10, 5000);  // paths of up to 20,000 bytes
    runJournalWalk(journalRequest(root, journal, ReadMode::plain));
    JournalReader reader;
    // Reads the journal in slices of 1 MiB; update returns true once the end is reached.
    while (!reader.update(journal, 1 << 20)) {
    }
    const ReadJournal& state = reader.state();
    EXPECT_EQ(static_cast<std::int64_t>(state.entries.size()), entries + 1);
    // The message is built only when the check fails, that is, when there is a first error. A path
    // may run to 20,000 bytes, so the text is cut to 80.
    EXPECT_TRUE(state.errors.empty()) << state.errors.begin()->second.substr(0, 80);
    EXPECT_TRUE(state.finished.contains(root));
    std::int64_t logical = 0;
    for (const auto& [path, entry] : state.entries) logical += entry.kind == EntryKind::file ? entry.logical : 0;
    EXPECT_EQ(logical, 10 * 5000);
}

// A chain holds one member per folder, so its journal is known line by line
// whatever order the file system lists members in.
std::vector<std::string> chainJournal(const std::vector<std::string>& names) {
    std::vector<std::string> lines = {"entry R", "begin R"};
    std::string folder = "R";
    // For the one name a this gives entry R, begin R, entry R/a, listed R, begin R/a, listed R/a,
    // finished R: a folder is closed before the one inside it is begun.
    for (const std::string& name : names) {
        lines.push_back("entry " + folder + "/" + name);
        lines.push_back("listed " + folder);
        folder += "/" + name;
        lines.push_back("begin " + folder);
    }
    lines.push_back("listed " + folder);
    lines.push_back("finished R");
    return lines;
}

TEST_F(JournalWalkTest, WritesAChainInItsOneOrderOnOneThreadOrSeveral) {
    std::vector<std::string> names;
    std::string relative;
    for (int level = 0; level < 40; ++level) {
        names.push_back(level % 3 == 0 ? "nível " + std::to_string(level) : "l" + std::to_string(level));
        relative += (relative.empty() ? "" : "/") + names.back();
    }
    tree.makeDir(relative);
    for (const ReadMode mode : {ReadMode::plain, ReadMode::hash}) {
        for (const std::int64_t threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, mode " + std::string(rawValue(mode)));
            unlink(journal.c_str());
            JournalWalkOptions options;
            options.walkingThreads = threads;
            EXPECT_THAT(walk(mode, options), ElementsAreArray(chainJournal(names)));
        }
    }
}

// Each folder of a chain keeps its name and its parent: had the run's state
// kept whole paths (for its entry, its listing and its visit), this chain
// (paths of up to 140 KB) would take about 200 MB. Walked in a child whose
// data may grow by 64 MiB at most; the journal itself holds every path four
// times and is read back a line at a time. (One walking thread: a child
// forked after the shared pool's threads started cannot use the pool, and
// folders this deep are listed by the walk's own thread in any case.)
TEST_F(JournalWalkTest, WalksAChainOfSevenHundredLevelsWithinBoundedMemory) {
    const std::int64_t entries = test::makeDeepChain(root, 700, 100, 10);
    // A limit holds for a whole process, so a child takes it. Its exit status tells what went
    // wrong: 2 for a limit that could not be set, 3 for a walk that threw, as one out of memory
    // would.
    const int exitStatus = test::runInChild([&] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (A sanitizer's own shadow memory counts against the limit: under
        // one, the chain is only walked and its journal checked.)
        std::ifstream processStatus("/proc/self/status");
        std::string line;
        rlim_t data = 0;
        while (std::getline(processStatus, line)) {
            // The figure follows the 7 characters of VmData: and is in kB. stoull skips the blanks
            // before the number and stops at the unit.
            if (line.starts_with("VmData:")) data = std::stoull(line.substr(7)) * 1024;
        }
        // The limit counts what the process already holds, so the 64 MiB are added to its present
        // size.
        const rlimit limit{data + (64 << 20), data + (64 << 20)};
        if (data == 0 || setrlimit(RLIMIT_DATA, &limit) != 0) return 2;
#endif
        try {
            JournalWalkOptions options;
            options.walkingThreads = 1;
            runJournalWalk(journalRequest(root, journal, ReadMode::hash), options);
        } catch (...) {
            return 3;
        }
        return 0;
    });
    ASSERT_EQ(exitStatus, 0);
    std::ifstream lines(journal);
    std::int64_t entryLines = 0;
    std::int64_t otherLines = 0;
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        (line.starts_with(R"({"kind":"entry",)") ? entryLines : otherLines) += 1;
        // 30 characters are enough: the fixed start of a finished line takes 27, and the first 3
        // of the root follow.
        last = line.substr(0, 30);
    }
    EXPECT_EQ(entryLines, entries + 1);
    EXPECT_EQ(otherLines, 2 * 700 + 2 + 1);  // begin and listed for every folder, the root's and "finished"
    EXPECT_EQ(last, R"({"kind":"finished","path":")" + root.substr(0, 3));
}

TEST_F(JournalWalkTest, AFolderThatCannotBeOpenedIsTriedAgainByEveryRun) {
    const std::string locked = tree.makeDir("locked");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Root opens every folder: the walks run as an ordinary user.
    auto walkUnprivileged = [&] {
        ReadRequest request = journalRequest(root, journal, ReadMode::plain);
        // One walking thread: a child forked after the shared pool's threads
        // started (by an earlier test of this process) cannot use the pool.
        JournalWalkOptions oneThread;
        oneThread.walkingThreads = 1;
        EXPECT_EQ(test::runUnprivileged([&] { runJournalWalk(request, oneThread); }, {root, session.path()}), 0);
        return lines();
    };
    const auto first = walkUnprivileged();
    ASSERT_FALSE(first.empty());
    EXPECT_THAT(first, IsSupersetOf({"begin R/locked", "error R/locked | Sem acesso: R/locked"}));
    // The run goes on after the error, but a folder left unread keeps the root unfinished.
    EXPECT_NE(first.back(), "finished R");
    const auto all = walkUnprivileged();
    // The second run goes straight to the locked folder: the rest was listed without errors and is
    // not begun again.
    EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(first.size()), all.end()),
                ElementsAreArray({"entry R", "begin R/locked", "error R/locked | Sem acesso: R/locked"}));
    chmod(locked.c_str(), 0700);
}

TEST_F(JournalWalkTest, DoesNotCrossOntoAnotherDevice) {
    tree.writeFile("mount/inside", "x");
    tree.writeFile("local", "x");
    JournalWalkOptions options;
    options.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        auto entry = readEntryAt(folder, name, path, names);
        // Another device number is what a mount point looks like to the walk, so no real mount is
        // needed.
        if (entry && path == tree / "mount") entry->device += 1;
        return entry;
    };
    const auto result = walk(ReadMode::plain, options);
    // An error takes the place of the entry and nothing inside is read, but unlike a folder
    // without access this one does not keep the root from finishing.
    EXPECT_THAT(result, Contains("error R/mount | Outro volume não percorrido: R/mount"));
    EXPECT_THAT(result, Not(Contains("entry R/mount")));
    EXPECT_THAT(result, Not(Contains(::testing::HasSubstr("inside"))));
    EXPECT_EQ(result.back(), "finished R");
}

TEST_F(JournalWalkTest, RecordsMembersWhoseStatusCannotBeRead) {
    tree.writeFile("vanishing", "x");
    tree.writeFile("kept", "x");
    JournalWalkOptions options;
    options.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        if (path == tree / "vanishing") return std::optional<ReadEntry>();
        return readEntryAt(folder, name, std::move(path), names);
    };
    // The error takes the member's place; its neighbours, the listing and the run go on as usual.
    EXPECT_THAT(walk(ReadMode::plain, options), IsSupersetOf({"error R/vanishing | Não foi possível ler: R/vanishing",
                                                        "entry R/kept", "listed R", "finished R"}));
}

TEST_F(JournalWalkTest, ReportsNamesThatAreNotUtf8AndGoesOn) {
    tree.writeFile("bad\xff", "x");
    tree.writeFile("good", "x");
    // The byte 0xff occurs in no UTF-8 text, so the line cannot carry the name; a placeholder
    // stands in the path, and the message names the folder.
    EXPECT_THAT(walk(ReadMode::plain),
                IsSupersetOf({"error R/[nome não decodificável] | Nome de arquivo não decodificável em R",
                              "entry R/good", "listed R", "finished R"}));
}

TEST_F(JournalWalkTest, AMemberNamedLikeThePlaceholderDoesNotClearTheUndecodableError) {
    // The fault shows when the real member is listed after the undecodable
    // one: pick a name that the folder lists in that order.
    const std::string placeholder = "[nome não decodificável]";
    tree.writeFile(placeholder, "x");
    bool ordered = false;
    // The listing order depends on the file system and cannot be chosen, so names are tried until
    // one comes before the placeholder. One that comes after is removed again, to leave a single
    // bad name in the folder.
    for (int attempt = 0; attempt < 64 && !ordered; ++attempt) {
        const std::string bad = "bad\xff" + std::to_string(attempt);
        tree.writeFile(bad, "x");
        const auto order = readdirOrder(root);
        ordered = std::find(order.begin(), order.end(), bad) < std::find(order.begin(), order.end(), placeholder);
        if (!ordered) unlink((tree / bad).c_str());
    }
    ASSERT_TRUE(ordered);
    walk(ReadMode::plain);
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    EXPECT_TRUE(reader.state().entries.contains(root + "/" + placeholder));
    const auto error = reader.state().errors.find(root + "/" + placeholder);
    ASSERT_NE(error, reader.state().errors.end());
    EXPECT_EQ(error->second, "Nome de arquivo não decodificável em " + root);
}

TEST_F(JournalWalkTest, RepositoriesModeRecordsRepositoriesAndSkipsHeavyFolders) {
    // proj has a .git folder and other a .git file; both count as repositories.
    tree.makeDir("proj/.git");
    tree.writeFile("proj/src/main.c", "x");
    tree.writeFile("other/.git", "gitdir: elsewhere");
    tree.writeFile("lib/node_modules/pkg/index.js", "x");
    tree.writeFile("file.txt", "x");
    std::string deep = "deep";
    for (int level = 2; level <= 13; ++level) deep += "/" + std::to_string(level);
    // deep and the names 2 to 13 make 13 levels. The last one is recorded and listed but not
    // begun, so 14 is not seen.
    tree.makeDir(deep + "/14");
    const auto result = walk(ReadMode::repositories);
    EXPECT_THAT(result, IsSupersetOf(std::vector<std::string>{
                            "entry R/proj", "repository R/proj", "listed R/proj", "repository R/other",
                            "entry R/lib/node_modules", "listed R/lib/node_modules", "entry R/" + deep,
                            "listed R/" + deep, "finished R"}));
    // A folder with listed but no begin was closed without being read, as heavy folders and
    // repositories are.
    for (const std::string& absent : std::vector<std::string>{"begin R/proj", "entry R/proj/src",
                                                              "begin R/lib/node_modules", "begin R/" + deep,
                                                              "entry R/file.txt"}) {
        EXPECT_THAT(result, Not(Contains(absent)));
    }
}

TEST_F(JournalWalkTest, ArtifactsModeRecordsArtifactFoldersAndPassesOverHiddenOnes) {
    tree.writeFile("build/out.o", "x");
    tree.makeDir(".claude/inner");
    tree.makeDir(".cache/inner");
    tree.makeDir("Tool.app/Contents");
    tree.writeFile("file.txt", "x");
    const auto result = walk(ReadMode::artifacts);
    // .claude is read although hidden, while .cache, a hidden folder like it, is recorded and
    // closed unread, as are build and the package Tool.app.
    EXPECT_THAT(result, IsSupersetOf({"entry R/build", "artifact R/build", "listed R/build", "begin R/.claude",
                                      "entry R/.claude/inner", "entry R/.cache", "listed R/.cache",
                                      "entry R/Tool.app", "listed R/Tool.app", "finished R"}));
    for (const char* absent : {"begin R/build", "entry R/build/out.o", "begin R/.cache", "begin R/Tool.app",
                               "entry R/file.txt"}) {
        EXPECT_THAT(result, Not(Contains(absent)));
    }
}

// Packages are folders: a regular file named like one (a git bundle) is a file.
TEST_F(JournalWalkTest, DuplicatesModeRecordsOnlyVisibleFilesOfAtLeastOneMebibyte) {
    // What is left out: a hidden file, one of 500 KiB, and the contents of two folders with
    // package names, the second in mixed case. Both inner files have 3 MiB, so if they were
    // recorded they would be hashed too; the two files that do count differ in size, which keeps
    // hash lines out of the six.
    makeSparseFile(".big", 5 << 20);
    makeSparseFile("small", 500 << 10);
    makeSparseFile("two", 2 << 20);
    makeSparseFile("Photos.photoslibrary/inner", 3 << 20);
    makeSparseFile("Kit.Bundle/inner", 3 << 20);
    makeSparseFile("Thing.BUNDLE", 4 << 20);
    const auto lines = walk(ReadMode::duplicates);
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 2), ElementsAreArray({"entry R", "begin R"}));
    EXPECT_THAT(std::vector(lines.begin() + 2, lines.begin() + 4),
                ::testing::UnorderedElementsAre("entry R/two", "entry R/Thing.BUNDLE"));
    EXPECT_THAT(std::vector(lines.begin() + 4, lines.end()), ElementsAreArray({"listed R", "finished R"}));
}

TEST_F(JournalWalkTest, PrioritiesDecideWhichFoldersAreReadFirst) {
    for (const char* folder : {"a/x", "b/x", "c/x"}) tree.makeDir(folder);
    auto begins = [](const std::vector<std::string>& lines) {
        std::vector<std::string> folders;
        for (const auto& line : lines) {
            if (line.starts_with("begin ")) folders.push_back(line.substr(6));
        }
        return folders;
    };
    // With two priorities their folders come first, in the order given and each with all below it;
    // c follows.
    auto prioritized = walk(ReadMode::plain, {}, [&](ReadRequest& r) { r.priorities = {root + "/b", root + "/a"}; });
    EXPECT_THAT(begins(prioritized), ElementsAreArray({"R", "R/b", "R/b/x", "R/a", "R/a/x", "R/c", "R/c/x"}));

    unlink(journal.c_str());
    auto order = readdirOrder(root);
    // A single priority does not put its folder first: the folder listed last is read first, and
    // its subfolder right after it.
    std::vector<std::string> depthFirst = {"R"};
    for (auto name = order.rbegin(); name != order.rend(); ++name) {
        depthFirst.push_back("R/" + *name);
        depthFirst.push_back("R/" + *name + "/x");
    }
    auto single = walk(ReadMode::plain, {}, [&](ReadRequest& r) { r.priorities = {root + "/b"}; });
    EXPECT_THAT(begins(single), ElementsAreArray(depthFirst));
}

// Modes "largeFiles", "hash" and the plain walk list folders on helper
// threads ahead of the walk. A tree with what changes their lines: hidden
// members, packages, an undecodable name, a member whose status cannot be
// read, a link, big and small files, deep and wide folders.
class LargeFilesWalkTest : public JournalWalkTest {
protected:
    void SetUp() override {
        for (int top = 0; top < 6; ++top) {
            std::string folder = "top" + std::to_string(top);
            for (int level = 0; level < 4; ++level) {
                folder += "/level" + std::to_string(level);
                for (int file = 0; file < 5; ++file) tree.writeFile(folder + "/f" + std::to_string(file), "x");
            }
            makeSparseFile("top" + std::to_string(top) + "/big", (16 + top) << 20);
        }
        // These files are larger than the big ones that largeFiles does record, so where one is
        // missing the cause is its hidden name or its package, not its size.
        makeSparseFile("top1/.hidden-big", 40 << 20);
        makeSparseFile("top2/.hidden/inner-big", 40 << 20);
        makeSparseFile("top3/Tool.app/Contents/big", 40 << 20);
        tree.writeFile("top4/bad\xff", "x");
        tree.writeFile("top5/vanishing", "x");
        // From inside top5 the target top0 does not exist; the link is recorded as what it is, not
        // resolved.
        ASSERT_EQ(symlink("top0", (tree / "top5/link").c_str()), 0);
    }

    static constexpr ReadMode modes[] = {ReadMode::largeFiles, ReadMode::hash, ReadMode::plain};

    // The member withheld here is withheld on every walk, so journals made with one thread and
    // with several describe the same tree. The path is captured by value because the options
    // outlive this call.
    JournalWalkOptions options(std::int64_t threads) {
        JournalWalkOptions options;
        options.walkingThreads = threads;
        options.readEntry = [vanishing = tree / "top5/vanishing"](int folder, const char* name, std::string path,
                                                                  const SensitiveNames& names) {
            if (path == vanishing) return std::optional<ReadEntry>();
            return readEntryAt(folder, name, std::move(path), names);
        };
        return options;
    }
};

TEST_F(LargeFilesWalkTest, SeveralThreadsWriteTheJournalOfOneThread) {
    for (const ReadMode mode : modes) {
        SCOPED_TRACE(rawValue(mode));
        unlink(journal.c_str());
        walk(mode, options(1));
        // Raw lines, so that whole entries are compared and not just kinds and paths.
        const std::vector<std::string> expected = test::rawLines(journal);
        ASSERT_THAT(lines(), IsSupersetOf({"entry R/top0/big", "entry R/top5/link",
                                           "error R/top5/vanishing | Não foi possível ler: R/top5/vanishing",
                                           "error R/top4/[nome não decodificável] | Nome de arquivo não decodificável em R/top4",
                                           "finished R"}));
        for (const char* passedOver : {"entry R/top1/.hidden-big", "entry R/top2/.hidden", "entry R/top3/Tool.app"}) {
            if (mode == ReadMode::largeFiles) {
                ASSERT_THAT(lines(), Not(Contains(passedOver)));
            } else {
                ASSERT_THAT(lines(), Contains(passedOver));
            }
        }

        // The walk's own thread (the one that lists the root) holds back its
        // first member further down (10 s at most) until another thread has read
        // one, so the helpers must take part.
        std::mutex mutex;
        std::condition_variable helped;
        std::optional<std::thread::id> walker;
        std::set<std::thread::id> helpers;
        bool waited = false;
        JournalWalkOptions several = options(4);
        several.readEntry = [&, inner = several.readEntry](int folder, const char* name, std::string path,
                                                           const SensitiveNames& names) {
            // Counts the slashes after the root: 0 for the root, 1 for its members, 2 or more
            // further down. The first thread to read a member of the root is taken for the walker.
            const auto slashes = std::count(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end(), '/');
            std::unique_lock lock(mutex);
            if (slashes == 1 && !walker) walker = std::this_thread::get_id();
            if (walker && std::this_thread::get_id() != *walker) {
                helpers.insert(std::this_thread::get_id());
                helped.notify_all();
            } else if (slashes >= 2 && !waited) {
                // Held once in all three rounds. The wait releases the mutex, without which no
                // helper could register.
                waited = true;
                helped.wait_for(lock, std::chrono::seconds(10), [&] { return !helpers.empty(); });
            }
            lock.unlock();
            return inner(folder, name, std::move(path), names);
        };
        for (int round = 0; round < 3; ++round) {
            unlink(journal.c_str());
            walk(mode, several);
            EXPECT_THAT(test::rawLines(journal), ElementsAreArray(expected)) << "round " << round;
        }
        // Without a helper the rounds above would have compared one thread with itself.
        EXPECT_FALSE(helpers.empty());
    }
}

// The objects `find` lists, each once: the hash walk on several threads
// records every one of them (but the one whose status the test withholds).
TEST_F(LargeFilesWalkTest, SeveralThreadsRecordWhatFindLists) {
    TempDir scratch;
    platform::SpawnOptions spawn;
    spawn.executable = "/usr/bin/find";
    spawn.arguments = {root};
    spawn.stdoutPath = scratch / "find.out";
    ASSERT_TRUE(platform::ChildProcess::spawn(spawn).wait().exited);
    std::multiset<std::string> found;
    std::ifstream listing(scratch / "find.out");
    for (std::string line; std::getline(listing, line);) {
        // These two are recorded as errors, not entries.
        if (line != root + "/top5/vanishing" && line.find('\xff') == std::string::npos) found.insert(line);
    }
    walk(ReadMode::hash, options(8));
    JournalReader reader;
    reader.update(journal, INT64_MAX);
    std::multiset<std::string> recorded;
    for (const auto& [path, entry] : reader.state().entries) recorded.insert(path);
    // find prints the root too and does not follow links, just as the walk does; a multiset also
    // shows a path listed twice.
    EXPECT_EQ(recorded, found);
    EXPECT_EQ(lines().back(), "finished R");
}

TEST_F(LargeFilesWalkTest, ACutBySeveralThreadsIsWhatOneThreadWroteUpToThenAndAResumedRunFinishes) {
    for (const ReadMode mode : modes) {
        SCOPED_TRACE(rawValue(mode));
        unlink(journal.c_str());
        walk(mode, options(1));
        const std::vector<std::string> whole = test::rawLines(journal);

        for (const int cutAfter : {1, 7, 40}) {
            unlink(journal.c_str());
            std::atomic<int> reads{0};
            const SteadyTime start = std::chrono::steady_clock::now();
            JournalWalkOptions several = options(4);
            several.readEntry = [&, inner = several.readEntry](int folder, const char* name, std::string path,
                                                               const SensitiveNames& names) {
                // Counts the helpers' readings ahead of the walk as well, so the point of the cut
                // can move from run to run. What is checked is therefore not its place but that
                // the lines are the beginning of the one-thread journal.
                ++reads;
                return inner(folder, name, std::move(path), names);
            };
            several.now = [&] { return start + (reads.load() > cutAfter ? std::chrono::hours(1) : std::chrono::hours(0)); };
            walk(mode, several);
            const std::vector<std::string> cut = test::rawLines(journal);
            // A shorter journal proves that the cut took place and keeps the range below inside
            // whole.
            ASSERT_LT(cut.size(), whole.size()) << "cut after " << cutAfter;
            EXPECT_THAT(cut, ElementsAreArray(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.size())))
                << "cut after " << cutAfter;

            // Resumed with the real clock. The order of the lines is not compared, since a folder
            // that was cut is begun anew.
            walk(mode, options(4));
            EXPECT_THAT(lines(), Contains("finished R")) << "cut after " << cutAfter;
            EXPECT_THAT(lines(), IsSupersetOf({"entry R/top0/big", "entry R/top5/big", "entry R/top3/level0"}));
        }
    }
}

TEST_F(JournalWalkTest, FailsWhenTheJournalCannotBeOpened) {
    journal = session / "missing-folder/journal";
    EXPECT_THROW(walk(ReadMode::plain), JournalError);
    // The walk does not create the missing folder to make room for the journal.
    EXPECT_NE(access(journal.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tidvane
