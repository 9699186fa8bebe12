#include "platform/content_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "support/child_process.h"
#include "support/file_helpers.h"
#include "support/file_stamps.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

// The moment the questions ask about; the files are made older or newer.
const Date since = fromUnixNanoseconds(1'700'000'000LL * 1'000'000'000);

void setWritten(const std::string& path, Date when) {
    const std::int64_t ns = toUnixNanoseconds(when);
    const timespec stamp{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each row builds a place under `root` and names the answer; every folder
// made along the way keeps a time after `since`, as a folder does when
// something is moved in or out of it.
TEST(ContentWrittenAfter, AnswersByTheTimesOfTheFilesNeverByTheFoldersOwn) {
    struct Case {
        const char* name;
        std::function<std::string(const test::TempDir&)> make;
        std::optional<bool> written;
    };
    const Case cases[] = {
        {"an old file", [](const test::TempDir& root) {
             const auto file = root.writeFile("old.bin", "x");
             setWritten(file, since - hours(5));
             return file;
         }, false},
        {"a file written since", [](const test::TempDir& root) {
             const auto file = root.writeFile("new.bin", "x");
             setWritten(file, since + hours(1));
             return file;
         }, true},
        {"a folder of old files whose own time is new (something moved in)", [](const test::TempDir& root) {
             setWritten(root.writeFile("f/a.bin", "a"), since - hours(30));
             setWritten(root.writeFile("f/sub/b.bin", "b"), since - hours(2));
             setWritten(root.path() + "/f/sub", since + hours(1));
             setWritten(root.path() + "/f", since + hours(1));
             return root.path() + "/f";
         }, false},
        {"one file written since, deep down", [](const test::TempDir& root) {
             setWritten(root.writeFile("f/a.bin", "a"), since - hours(30));
             setWritten(root.writeFile("f/x/y/z/c.bin", "c"), since + hours(2));
             setWritten(root.path() + "/f", since - hours(30));
             return root.path() + "/f";
         }, true},
        {"a link counts by its own time, never its target's", [](const test::TempDir& root) {
             setWritten(root.writeFile("target.bin", "t"), since + hours(3));
             fs::create_directories(root.path() + "/f");
             fs::create_symlink(root.path() + "/target.bin", root.path() + "/f/link");
             setWritten(root.path() + "/f/link", since - hours(3));
             return root.path() + "/f";
         }, false},
        {"an empty folder answers by its own time", [](const test::TempDir& root) {
             const auto folder = root.makeDir("empty");
             setWritten(folder, since + hours(1));
             return folder;
         }, true},
        {"a place that is not there", [](const test::TempDir& root) { return root.path() + "/missing"; },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const std::string place = c.make(root);
        EXPECT_EQ(contentWrittenAfter(place, since), c.written);
    }
}

// What our own cleanup and restore do to a folder (moved out to another
// folder and back by name) leaves its answer as it was.
TEST(ContentWrittenAfter, AFolderMovedAwayAndBackReadsAsBefore) {
    test::TempDir root;
    setWritten(root.writeFile("cache/App/data/blob.bin", std::string(4096, 'b')), since - hours(48));
    setWritten(root.writeFile("cache/App/index", "i"), since - hours(48));
    const std::string app = root.path() + "/cache/App";
    ASSERT_EQ(contentWrittenAfter(app, since), false);
    fs::create_directories(root.path() + "/Trash/files");
    fs::rename(app, root.path() + "/Trash/files/App");
    fs::rename(root.path() + "/Trash/files/App", app);
    EXPECT_EQ(contentWrittenAfter(app, since), false);
    // A file written since in it is growth of its own.
    root.writeFile("cache/App/data/new.bin", "n");
    EXPECT_EQ(contentWrittenAfter(app, fromUnixNanoseconds(0)), true);
}

// A walk that would look at more entries than allowed answers nothing
// rather than a guess; it ends at once on the first newer file.
TEST(ContentWrittenAfter, TheEntryLimitGivesNoAnswerUnlessANewerFileCameFirst) {
    test::TempDir root;
    for (int i = 0; i < 5; ++i) setWritten(root.writeFile("f/" + std::to_string(i), "x"), since - hours(1));
    const std::string folder = root.path() + "/f";
    EXPECT_EQ(contentWrittenAfter(folder, since, 5), false);
    EXPECT_EQ(contentWrittenAfter(folder, since, 4), std::nullopt);
    setWritten(folder + "/0", since + hours(1));
    setWritten(folder + "/1", since + hours(1));
    setWritten(folder + "/2", since + hours(1));
    setWritten(folder + "/3", since + hours(1));
    setWritten(folder + "/4", since + hours(1));
    EXPECT_EQ(contentWrittenAfter(folder, since, 1), true);
}

// A place whose files cannot all be read answers by its own time, not by
// none: a folder just changed, its contents closed to this user, is held back;
// one changed long ago is not, whatever it may hold. Asked as an ordinary
// user (nobody, owning the places, where the tests run as root).
TEST(ChangedRecently, APlaceWhoseContentsCannotBeReadAnswersByItsOwnTime) {
    struct Case {
        const char* name;
        hours ownAge;  // of the closed folder
        bool changed;
    };
    // Read two hours after the folders were made: the change times of their
    // making, owner and mode are past the window, their own times are not.
    const Date now = platform::now() + hours(2);
    const Case cases[] = {
        {"a folder changed within the window", hours(0), true},
        {"a folder changed before it, holding a newer file", hours(3), false},
    };
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::vector<std::string> owned{dir.path()};
    for (const Case& c : cases) {
        const std::string folder = dir.makeDir(c.name);
        const std::string inside = dir.writeFile(std::string(c.name) + "/new.bin", "x");
        setWritten(inside, now);
        setWritten(folder, now - c.ownAge - std::chrono::minutes(10));
        owned.push_back(folder);
        owned.push_back(inside);
    }
    // Owned first: a closed folder keeps its change of owner out.
    if (::geteuid() == 0) {
        for (const std::string& path : owned) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    for (const Case& c : cases) ASSERT_EQ(::chmod((dir / c.name).c_str(), 0000), 0);
    const auto answer = test::answerUnprivileged([&] {
        std::string answers;
        for (const Case& c : cases) {
            const std::string folder = dir / c.name;
            answers += std::string(c.name) + (contentWrittenAfter(folder, now - hours(1)) ? " read" : " unread") +
                       (changedRecently(folder, now) ? " changed\n" : " unchanged\n");
        }
        return answers;
    });
    std::string expected;
    for (const Case& c : cases)
        expected += std::string(c.name) + " unread" + (c.changed ? " changed\n" : " unchanged\n");
    for (const Case& c : cases) ::chmod((dir / c.name).c_str(), 0755);
    EXPECT_EQ(answer, expected);
}

// What was copied or unpacked after a moment keeps the old modification
// time it was given, but not its change time: a place holding such a file
// changed after that moment. A folder below the place renamed or moved in
// keeps its files' times, not its own change time; the place's own time does
// not count, and a change the caller made itself (a name of the file
// removed) is left out.
TEST(ChangedAfter, ReadsTheChangeTimeThatACopyKeepingOldTimesCannotSetBack) {
    test::TempDir root;
    const Date old = platform::now() - hours(24 * 30);
    setWritten(root.writeFile("before.bin", "b"), old);
    setWritten(root.writeFile("moved/old.bin", "o"), old);
    setWritten(root.writeFile("linked/old.bin", "l"), old);
    setWritten(root.writeFile("holder/inner/old.bin", "h"), old);
    const Date reading = platform::now();
    test::letFileStampsPass(reading);
    // After the reading: a file given an old time, as tar -x and cp -p do;
    // a folder renamed, which sets only the folder's own times; a second
    // name of a file made and removed, which sets that file's change time.
    setWritten(root.writeFile("unpacked/deep/a.bin", "a"), old);
    setWritten(root.path() + "/unpacked/deep", old);
    setWritten(root.path() + "/unpacked", old);
    fs::rename(root.path() + "/moved", root.path() + "/moved-again");
    fs::rename(root.path() + "/holder/inner", root.path() + "/holder/inner-renamed");
    fs::create_hard_link(root.path() + "/linked/old.bin", root.path() + "/other-name");
    fs::remove(root.path() + "/other-name");
    struct stat linked {};
    ASSERT_EQ(::lstat((root.path() + "/linked/old.bin").c_str(), &linked), 0);
    const OwnChange ownLink = [&](const struct stat& file) { return file.st_ino == linked.st_ino; };

    struct Case {
        const char* name;
        std::string place;
        OwnChange own;
        std::optional<bool> changed;
    };
    const Case cases[] = {
        {"a file left alone", root.path() + "/before.bin", {}, false},
        {"a folder unpacked after, with old times", root.path() + "/unpacked", {}, true},
        {"the unpacked file itself", root.path() + "/unpacked/deep/a.bin", {}, true},
        {"a folder only renamed itself", root.path() + "/moved-again", {}, false},
        {"a folder whose subfolder was renamed", root.path() + "/holder", {}, true},
        {"a file whose other name went", root.path() + "/linked", {}, true},
        {"the same, that removal the caller's own", root.path() + "/linked", ownLink, false},
        {"a place that is not there", root.path() + "/missing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changedAfter(c.place, reading, c.own), c.changed);
        // The modification times alone say nothing changed.
        if (c.changed == true) {
            EXPECT_EQ(contentWrittenAfter(c.place, reading), false);
        }
    }
}

// Runs a real program; its exit code.
int run(const std::string& program, const std::vector<std::string>& arguments) {
    return ChildProcess::spawn({.executable = program, .arguments = arguments, .environment = {},
                                .stdoutPath = {}, .stderrPath = {}})
        .wait()
        .terminationStatus();
}

// Every way content reaches a place, by the real programs that do it, keeping
// the old times they are given: the place reads as changed after the moment
// before it came, for the check before a removal (changedAfter) and for the
// hour's test an hour later (changedRecently), and as unchanged before.
TEST(ChangedAfter, EveryWayContentReachesAPlaceCounts) {
    test::TempDir root;
    const Date old = fromUnixNanoseconds(1'704'067'200LL * 1'000'000'000);  // 2024-01-01
    // What arrives: a folder of files last written in 2024, and its archive.
    const std::string source = root.path() + "/source";
    setWritten(root.writeFile("source/thesis/ch1.tex", "1"), old);
    setWritten(root.writeFile("source/thesis/figs/a.png", "a"), old);
    setWritten(source + "/thesis/figs", old);
    setWritten(source + "/thesis", old);
    const std::string archive = root.path() + "/thesis.tar";
    ASSERT_EQ(run("/usr/bin/tar", {"-cf", archive, "-C", source, "thesis"}), 0);
    const std::string python = "/usr/bin/python3";
    const std::string unpackInPython = "import sys, tarfile; tarfile.open(sys.argv[1]).extractall(sys.argv[2])";

    struct Way {
        const char* name;
        const char* program;  // nothing: this process does it
        std::function<void(const std::string& place)> bring;
        bool keepsOldTimes = true;
    };
    const Way ways[] = {
        {"written", nullptr, [&](const std::string& place) { test::writeFile(place + "/notes.txt", "n"); },
         false},
        {"unpacked by tar -x", "/usr/bin/tar",
         [&](const std::string& place) { EXPECT_EQ(run("/usr/bin/tar", {"-xf", archive, "-C", place}), 0); }},
        {"unpacked by Python's tarfile", "/usr/bin/python3",
         [&](const std::string& place) { EXPECT_EQ(run(python, {"-c", unpackInPython, archive, place}), 0); }},
        {"moved in by mv", "/usr/bin/mv",
         [&](const std::string& place) {
             const std::string moving = root.path() + "/moving-" + fs::path(place).filename().string();
             fs::copy(source, moving, fs::copy_options::recursive);
             for (const char* entry : {"/thesis/ch1.tex", "/thesis/figs/a.png", "/thesis/figs", "/thesis"})
                 setWritten(moving + entry, old);
             EXPECT_EQ(run("/usr/bin/mv", {moving + "/thesis", place + "/cache/thesis"}), 0);
         }},
        {"a subfolder renamed away and another put in its place", nullptr,
         [&](const std::string& place) {
             fs::rename(place + "/cache", place + "/cache-old");
             fs::create_directories(place + "/cache");
         }},
        {"hard-linked by ln", "/usr/bin/ln",
         [&](const std::string& place) {
             EXPECT_EQ(run("/usr/bin/ln", {source + "/thesis/ch1.tex", place + "/cache/ch1.tex"}), 0);
         }},
        {"a link made by ln -s", "/usr/bin/ln",
         [&](const std::string& place) {
             EXPECT_EQ(run("/usr/bin/ln", {"-s", source + "/thesis", place + "/cache/thesis"}), 0);
         },
         false},
        {"copied by cp -p", "/usr/bin/cp",
         [&](const std::string& place) {
             EXPECT_EQ(run("/usr/bin/cp", {"-p", source + "/thesis/ch1.tex", place + "/cache/"}), 0);
         }},
        {"copied by cp -a", "/usr/bin/cp",
         [&](const std::string& place) { EXPECT_EQ(run("/usr/bin/cp", {"-a", source + "/thesis", place}), 0); }},
        {"copied by rsync -a", "/usr/bin/rsync",
         [&](const std::string& place) {
             EXPECT_EQ(run("/usr/bin/rsync", {"-a", source + "/thesis", place + "/cache/"}), 0);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.program != nullptr && !fs::exists(way.program)) {
            ADD_FAILURE() << way.program << " is not installed (scripts/lib.sh installs it)";
            continue;
        }
        // A cache last written long ago.
        const std::string place = root.path() + "/" + way.name;
        setWritten(root.writeFile(std::string(way.name) + "/cache/data_0", "d"), old);
        setWritten(place + "/cache", old);
        setWritten(place, old);
        const Date before = platform::now();
        test::letFileStampsPass(before);
        EXPECT_EQ(changedAfter(place, before), false);
        EXPECT_FALSE(changedRecently(place, before + recentChangeWindow));

        way.bring(place);
        EXPECT_EQ(changedAfter(place, before), true);
        EXPECT_TRUE(changedRecently(place, before + recentChangeWindow));
        // What grew is another question: no file was written since 2024.
        if (way.keepsOldTimes) {
            EXPECT_EQ(contentWrittenAfter(place, before), false);
        }
    }
}

}  // namespace
}  // namespace tidvane::platform
