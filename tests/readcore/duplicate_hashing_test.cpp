/*
 * Runs the journal walk over small temporary trees and checks the digests and errors it records,
 * in duplicates mode for files of equal size and in hash mode for a single file. The tests go
 * through run(), which walks once and returns the lines that walk appended; the journal stays
 * between calls, so a second run resumes from the first unless the test unlinks it. Clock and
 * status readings are replaced through JournalWalkOptions to bring about deadlines, changed files
 * and thread timings at a chosen moment.
 */
#include "readcore/duplicate_hashing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal_test_support.h"
#include "platform/file_ops.h"
#include "readcore/journal_walk.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::journalLines;
using test::journalRequest;
using test::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// SHA-256 of 2,000,000 bytes "a", and of nothing.
constexpr const char* digestOfA = "bcf7f9d1b4311c3352e60502255ce09a6744df84e8f2c89f79c4b5d74933a95a";
constexpr const char* digestOfNothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class DuplicateHashingTest : public ::testing::Test {
protected:
    // Counts the journal's lines before the walk and returns those after that mark, so a test sees
    // one run even when the journal holds several. Root and journal are read at call time, which
    // lets a test point root at a file first.
    std::vector<std::string> run(ReadMode mode, JournalWalkOptions options = {},
                                 std::function<void(ReadRequest&)> adjust = {}) {
        ReadRequest request = journalRequest(root, journal, mode);
        if (adjust) adjust(request);
        const std::size_t before = journalLines(journal, root).size();
        runJournalWalk(request, std::move(options));
        auto all = journalLines(journal, root);
        return {all.begin() + static_cast<long>(before), all.end()};
    }

    // Lines of the kinds hashing writes.
    static std::vector<std::string> hashingLines(const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const auto& line : lines) {
            // Entry lines follow the order in which the file system lists a folder, so they are
            // left out wherever the order of the hash and error lines is what counts.
            if (line.starts_with("hash ") || line.starts_with("error ")) kept.push_back(line);
        }
        return kept;
    }

    std::string writeRepeated(const std::string& relative, std::size_t size, char byte = 'a') {
        return tree.writeFile(relative, std::string(size, byte));
    }

    // A reader that marks `cloudPath` as cloud-only, the way a cloud file system would.
    static JournalWalkOptions withCloudOnly(std::string cloudPath) {
        JournalWalkOptions options;
        options.readEntry = [cloudPath](int folder, const char* name, std::string path,
                                        const SensitiveNames& names) {
            auto entry = readEntryAt(folder, name, path, names);
            if (entry && path == cloudPath) {
                entry->dataless = true;
                // The logical size is left alone: it keeps the file in the same size group as its
                // local twin while nothing of it is on disk.
                entry->allocated = 0;
            }
            return entry;
        };
        return options;
    }

    ReadJournal replay() const {
        JournalReader reader;
        reader.update(journal, INT64_MAX);
        return reader.state();
    }

    // The journal lives outside the tree, or the walk would list it as a member. root and journal
    // are built from tree and session and must stay declared after them.
    TempDir tree;
    TempDir session;
    std::string root = tree.path();
    std::string journal = session / "journal";
};

TEST_F(DuplicateHashingTest, HashesFilesThatShareTheirSizeInPathOrder) {
    writeRepeated("b", 2'000'000);
    writeRepeated("a", 2'000'000);
    writeRepeated("other-size", 2'000'001);
    const auto lines = run(ReadMode::duplicates);
    EXPECT_THAT(hashingLines(lines),
                ElementsAre(std::string("hash R/a | ") + digestOfA, std::string("hash R/b | ") + digestOfA));
    EXPECT_EQ(lines.back(), "finished R");
}

// A video untouched since 2023 must not read as opened today once its copies
// were compared.
TEST_F(DuplicateHashingTest, HashingLeavesTheAccessTimesAlone) {
    constexpr std::int64_t longAgo = 1672531200;  // 2023-01-01, before the files' last change
    const std::string paths[] = {writeRepeated("a.mkv", 2'000'000), writeRepeated("b.mkv", 2'000'000)};
    for (const auto& path : paths) {
        // The first time is the access time, the second the change time. With the access time
        // older than the change time, even a file system mounted with relatime would update it on
        // an ordinary read, so a plain open would show up below.
        const struct timespec times[2] = {{.tv_sec = longAgo, .tv_nsec = 0},
                                          {.tv_sec = 0, .tv_nsec = UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    EXPECT_THAT(
        hashingLines(run(ReadMode::duplicates)),
        ElementsAre(std::string("hash R/a.mkv | ") + digestOfA, std::string("hash R/b.mkv | ") + digestOfA));
    for (const auto& path : paths) {
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_atim.tv_sec, longAgo) << path;
    }
}

TEST_F(DuplicateHashingTest, LeavesFilesOfUniqueSizesUnread) {
    // All three reach the one mebibyte that duplicates mode asks for, so only their differing
    // sizes keep them from being hashed.
    writeRepeated("one", 1 << 20);
    writeRepeated("two", (1 << 20) + 1);
    writeRepeated("three", (1 << 20) + 2);
    EXPECT_THAT(hashingLines(run(ReadMode::duplicates)), IsEmpty());
}

TEST_F(DuplicateHashingTest, HashesEachNameOfAHardLinkedFile) {
    const std::string file = writeRepeated("first", 3 << 20, 'z');
    // Both names lead to one file, so they share a size by themselves and form a group of two.
    ASSERT_EQ(link(file.c_str(), (tree / "second").c_str()), 0);
    const auto lines = hashingLines(run(ReadMode::duplicates));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("hash R/first | "));
    EXPECT_EQ(lines[0].substr(lines[0].find('|')), lines[1].substr(lines[1].find('|')));
}

TEST_F(DuplicateHashingTest, ReportsACloudOnlyFileInsteadOfReadingIt) {
    writeRepeated("cloud", 2'000'000);
    writeRepeated("local", 2'000'000);
    EXPECT_THAT(hashingLines(run(ReadMode::duplicates, withCloudOnly(tree / "cloud"))),
                ElementsAre("error R/cloud | Arquivo apenas na nuvem; não foi baixado para comparar: R/cloud",
                            std::string("hash R/local | ") + digestOfA));
}

TEST_F(DuplicateHashingTest, ASecondRunOverUnchangedFilesHashesNothing) {
    writeRepeated("a", 2'000'000);
    writeRepeated("b", 2'000'000);
    run(ReadMode::duplicates);
    EXPECT_THAT(run(ReadMode::duplicates), ElementsAre("entry R", "finished R"));
}

TEST_F(DuplicateHashingTest, HashesAgainAFileRewrittenSinceItsDigest) {
    writeRepeated("a", 2'000'000);
    writeRepeated("b", 2'000'000);
    run(ReadMode::duplicates);
    // The new content has the old length, so size alone does not give the change away. Only a is
    // recorded and hashed again; b keeps the digest from the first run.
    writeRepeated("a", 2'000'000, 'c');
    const auto lines = run(ReadMode::duplicates);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "entry R");
    EXPECT_EQ(lines[1], "entry R/a");
    EXPECT_TRUE(lines[2].starts_with("hash R/a | "));
    EXPECT_NE(lines[2], std::string("hash R/a | ") + digestOfA);
    EXPECT_EQ(lines[3], "finished R");
}

TEST_F(DuplicateHashingTest, ReportsAHashedFileThatVanishedAndKeepsItsDigest) {
    writeRepeated("a", 2'000'000);
    writeRepeated("b", 2'000'000);
    run(ReadMode::duplicates);
    ASSERT_EQ(unlink((tree / "a").c_str()), 0);
    EXPECT_THAT(run(ReadMode::duplicates), Contains("error R/a | Arquivo mudou ou desapareceu: R/a"));
    // The error line does not erase what the journal knew: the replay still yields the digest of
    // the first run.
    EXPECT_EQ(replay().hashes.at(tree / "a"), digestOfA);
}

TEST_F(DuplicateHashingTest, ReportsAFileThatNoLongerMatchesItsEntry) {
    writeRepeated("a", 2'000'000);
    writeRepeated("b", 2'000'000);
    JournalWalkOptions options;
    options.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        auto entry = readEntryAt(folder, name, path, names);
        // AT_FDCWD singles out the reading by whole path that hashing makes; the listing reads
        // members through the open folder. The listing recorded the true time, so the two differ
        // and a is refused, while b is hashed as usual.
        if (entry && folder == AT_FDCWD && path == tree / "a") entry->modified += 1;
        return entry;
    };
    EXPECT_THAT(hashingLines(run(ReadMode::duplicates, options)),
                ElementsAre("error R/a | Arquivo não pôde ser comparado: R/a",
                            std::string("hash R/b | ") + digestOfA));
}

TEST_F(DuplicateHashingTest, RecordsNothingWhenTheDeadlinePassesInsideAFile) {
    for (const char* name : {"a", "b", "c"}) writeRepeated(name, 3 << 20);
    // Once hashing of the first file has begun, the clock lets one more reading through, then jumps.
    // (Several threads hash at once: the clock's state is shared under a lock.)
    std::mutex clock;
    // passes counts the clock readings still to be let through, and -1 means not armed. The first
    // whole-path reading of a sets it to 1; the next call of now returns the old time and leaves
    // 0, and the one after adds an hour, far past the 600 seconds of the request.
    SteadyTime now = std::chrono::steady_clock::now();
    int passes = -1;
    JournalWalkOptions options;
    options.now = [&] {
        std::lock_guard lock(clock);
        if (passes == 0) now += std::chrono::hours(1);
        if (passes >= 0) --passes;
        return now;
    };
    options.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        if (folder == AT_FDCWD && path == tree / "a") {
            std::lock_guard lock(clock);
            if (passes == -1) passes = 1;
        }
        return readEntryAt(folder, name, std::move(path), names);
    };
    const auto lines = run(ReadMode::duplicates, options);
    // b and c may have been hashed by other threads, yet their lines come after a's and are
    // dropped with it.
    EXPECT_THAT(hashingLines(lines), IsEmpty());
    EXPECT_THAT(lines, Not(Contains("finished R")));
}

// Holds the reading of one member back until every other member of the
// queue has been read to its end (its second status reading), so that the
// files finish in an order other than the journal's; then, if asked, moves
// the clock past the deadline before the held member is read.
class HeldMember {
public:
    HeldMember(std::string held, std::vector<std::string> others, bool thenPassDeadline)
        : held_(std::move(held)), others_(std::move(others)), thenPassDeadline_(thenPassDeadline) {}

    // The returned options point back to this object, which must outlive the walk. At least two
    // threads are needed: one is parked on the held member while the others read on.
    JournalWalkOptions options(std::int64_t threads) {
        JournalWalkOptions options;
        options.hashingThreads = threads;
        options.now = [this] {
            // The clock stands still until late_ is set, so a slow machine cannot cut the run by
            // accident.
            return start_ + (late_.load() ? std::chrono::hours(1) : std::chrono::hours(0));
        };
        options.readEntry = [this](int folder, const char* name, std::string path,
                                   const SensitiveNames& names) {
            if (folder == AT_FDCWD) seen(path);
            return readEntryAt(folder, name, std::move(path), names);
        };
        return options;
    }

private:
    // Called by the hashing threads on each whole-path reading. The held member's first reading
    // waits until each of the others has had two; the wait gives up the lock, so they can get in
    // and count. After 20 seconds it fails the test and goes on rather than hang.
    void seen(const std::string& path) {
        std::unique_lock lock(mutex_);
        const int readings = ++readings_[path];
        if (path == held_ && readings == 1) {
            const bool othersDone = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
                return std::ranges::all_of(others_,
                                           [&](const std::string& other) { return readings_[other] >= 2; });
            });
            EXPECT_TRUE(othersDone) << "the other members were not read while " << held_ << " was held";
            if (thenPassDeadline_) late_.store(true);
        } else if (readings == 2) {
            // Only a second reading can make the condition true, and the waiter tests it before
            // sleeping, so members finished earlier are not missed.
            changed_.notify_all();
        }
    }

    const std::string held_;
    const std::vector<std::string> others_;
    const bool thenPassDeadline_;
    const SteadyTime start_ = std::chrono::steady_clock::now();
    std::atomic<bool> late_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> readings_;
};

TEST_F(DuplicateHashingTest, SeveralThreadsWriteTheLinesOfOneThread) {
    // Two size groups, an error among them, and the group's first file finishing last.
    for (const char* name : {"a", "b", "c", "d"}) writeRepeated(name, 2'000'000, name[0]);
    writeRepeated("cloud", 2'000'000);
    for (const char* name : {"x", "y"}) writeRepeated(name, 3 << 20, 'x');
    JournalWalkOptions single = withCloudOnly(tree / "cloud");
    single.hashingThreads = 1;
    const auto expected = hashingLines(run(ReadMode::duplicates, single));
    // Four files of the first size, the cloud-only one of the same size, and two of 3 MiB: six
    // digests and one error.
    ASSERT_EQ(expected.size(), 7u);

    // With the old journal in place the second walk would find its digests and hash nothing.
    unlink(journal.c_str());
    // cloud is not among the awaited members: it is reported, not read to its end, so two readings
    // of it cannot be counted on.
    HeldMember gate(tree / "a", {tree / "b", tree / "c", tree / "d", tree / "x", tree / "y"}, false);
    JournalWalkOptions several = gate.options(4);
    several.readEntry = [inner = several.readEntry, cloud = tree / "cloud"](
                            int folder, const char* name, std::string path, const SensitiveNames& names) {
        auto entry = inner(folder, name, path, names);
        if (entry && path == cloud) entry->dataless = true;
        return entry;
    };
    EXPECT_THAT(hashingLines(run(ReadMode::duplicates, several)), ElementsAreArray(expected));
}

TEST_F(DuplicateHashingTest, ADeadlineCutWithOtherFilesInFlightRecordsOnlyWhatCameBeforeTheCut) {
    struct Case {
        const char* cut;
        std::vector<std::string> recorded;
    };
    // With the cut at c, a and b are written; d, though read to its end meanwhile, is dropped,
    // since the journal records no file past a gap.
    const Case cases[] = {
        {"a", {}},  // the files after it were read to their end, and are dropped all the same
        {"c", {"hash R/a", "hash R/b"}},
        {"d", {"hash R/a", "hash R/b", "hash R/c"}},
    };
    for (const char* name : {"a", "b", "c", "d"}) writeRepeated(name, 2'000'000, name[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        unlink(journal.c_str());
        std::vector<std::string> others;
        for (const char* name : {"a", "b", "c", "d"}) {
            if (name != std::string_view(c.cut)) others.push_back(tree / name);
        }
        HeldMember gate(tree / c.cut, others, true);
        const auto lines = run(ReadMode::duplicates, gate.options(4));
        std::vector<std::string> recorded;
        for (const auto& line : hashingLines(lines)) recorded.push_back(line.substr(0, line.find(" |")));
        EXPECT_THAT(recorded, ElementsAreArray(c.recorded));
        EXPECT_THAT(lines, Not(Contains("finished R")));
        // The next run hashes the rest, in order, after what the first recorded.
        const auto rest = hashingLines(run(ReadMode::duplicates));
        // Cut at c: two recorded and two left, beginning with c. No file is hashed twice and none
        // is lost.
        ASSERT_EQ(recorded.size() + rest.size(), 4u);
        EXPECT_TRUE(rest.front().starts_with(std::string("hash R/") + c.cut)) << rest.front();
    }
}

class HashModeTest : public DuplicateHashingTest {};

TEST_F(HashModeTest, HashesAFileRootAndFinishesIt) {
    root = writeRepeated("file", 2'000'000);
    EXPECT_THAT(run(ReadMode::hash),
                ElementsAre("entry R", std::string("hash R | ") + digestOfA, "finished R"));
    // Every run hashes a file root again.
    EXPECT_THAT(run(ReadMode::hash),
                ElementsAre("entry R", std::string("hash R | ") + digestOfA, "finished R"));
}

TEST_F(HashModeTest, HashesAnEmptyFile) {
    root = tree.writeFile("empty");
    // Reading no bytes is a complete reading, not a failure: the digest is that of empty input and
    // the root is finished.
    EXPECT_THAT(run(ReadMode::hash),
                ElementsAre("entry R", std::string("hash R | ") + digestOfNothing, "finished R"));
}

// In none of the three cases is there a finished line, so the file does not count as done. A
// refusal is recorded as an error; a spent budget, of entries or of time, leaves just the root's
// entry.
TEST_F(HashModeTest, LeavesARootUnfinishedWhenItCannotBeHashed) {
    root = writeRepeated("file", 1000);
    EXPECT_THAT(
        run(ReadMode::hash, withCloudOnly(root)),
        ElementsAre("entry R", "error R | Arquivo apenas na nuvem; não foi baixado para comparar: R"));
    unlink(journal.c_str());
    EXPECT_THAT(run(ReadMode::hash, {}, [](ReadRequest& r) { r.maxEntries = 0; }), ElementsAre("entry R"));
    unlink(journal.c_str());
    EXPECT_THAT(run(ReadMode::hash, {}, [](ReadRequest& r) { r.seconds = 0; }), ElementsAre("entry R"));
}

TEST_F(HashModeTest, RecordsNothingForAFileThatGrewWhileItWasRead) {
    root = writeRepeated("file", 2'000'000);
    int wholePathReads = 0;
    JournalWalkOptions options;
    options.readEntry = [&](int folder, const char* name, std::string path, const SensitiveNames& names) {
        // The third reading is the one after the last piece: append just before it.
        if (++wholePathReads == 3) std::ofstream(root, std::ios::app) << "more";
        return readEntryAt(folder, name, std::move(path), names);
    };
    // The file grew by four bytes after its last piece was read, so it no longer matches what was
    // hashed; neither hash, error nor finished is written.
    EXPECT_THAT(run(ReadMode::hash, options), ElementsAre("entry R"));
}

TEST_F(HashModeTest, RefusesAPipePutInTheFilesPlaceWithoutWaitingForIt) {
    root = tree / "pipe";
    // Opening a pipe for reading normally blocks until a writer comes, and nobody writes here.
    ASSERT_EQ(mkfifo(root.c_str(), 0600), 0);
    // Every status reads as the regular file that stood here a moment before.
    JournalWalkOptions options;
    options.readEntry = [](int folder, const char* name, std::string path, const SensitiveNames& names) {
        auto entry = readEntryAt(folder, name, std::move(path), names);
        if (entry) entry->kind = EntryKind::file;
        return entry;
    };
    // Run on its own thread so that the wait can be bounded. The destructor of a future from
    // std::async waits for its task, so a stuck one would hold up the test even after FAIL.
    auto hashing = std::async(std::launch::async, [&] { return run(ReadMode::hash, options); });
    if (hashing.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer lets the stuck open return, so that the test can end.
        platform::UniqueFd writer(open(root.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        FAIL() << "hashing waits for a writer of the pipe";
    }
    EXPECT_THAT(hashing.get(), ElementsAre("entry R", "error R | Arquivo não pôde ser comparado: R"));
}

}  // namespace
}  // namespace tidvane
