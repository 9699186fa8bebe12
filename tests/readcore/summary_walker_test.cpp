#include "readcore/summary_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "readcore/output_file.h"
#include "readcore/summary_stream.h"
#include "readcore/summary_test_trees.h"
#include "support/child_process.h"
#include "support/file_flags.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::TempDir;

std::string partialText(const std::string& path) {
    return "Leitura parcial: há locais pendentes em " + path + ". Continue a análise para retomar.";
}

struct RunOptions {
    std::set<std::string> sensitiveNames{};
    double rootSeconds = 120;
    double totalSeconds = 120;
    std::int64_t maxEntries = 1'000'000'000;
    std::int64_t threads = 4;
    bool classicOnly = false;
    SummaryWalker::ListingHook hook{};
};

// What one run wrote: every line decoded, in order.
struct Stream {
    std::vector<SummaryEvent> events;

    std::vector<SummaryRecord> records() const {
        std::vector<SummaryRecord> found;
        for (const SummaryEvent& event : events) {
            if (event.kind == SummaryEventKind::record && event.record) found.push_back(*event.record);
        }
        return found;
    }
    std::optional<SummaryRecord> record(const std::string& path) const {
        std::optional<SummaryRecord> found;
        for (const SummaryRecord& record : records()) {
            if (record.path == path) {
                EXPECT_FALSE(found) << "two records for " << path;
                found = record;
            }
        }
        return found;
    }
    std::vector<std::string> recordPaths() const {
        std::vector<std::string> paths;
        for (const SummaryRecord& record : records()) paths.push_back(record.path);
        return paths;
    }
    const SummaryEvent& last() const { return events.back(); }
};

Stream readStream(const std::string& path) {
    Stream stream;
    for (const std::string& line : test::readLines(path)) {
        auto event = decodeSummaryEvent(line);
        EXPECT_TRUE(event) << "undecodable line: " << line;
        if (event) stream.events.push_back(*event);
    }
    return stream;
}

std::shared_ptr<SummaryWalker> makeWalker(const std::vector<std::string>& targets, const RunOptions& options) {
    auto walker = SummaryWalker::create(targets, options.sensitiveNames, options.rootSeconds, options.totalSeconds,
                                        options.maxEntries);
    walker->setClassicOnly(options.classicOnly);
    if (options.hook) walker->setListingHook(options.hook);
    return walker;
}

Stream runWalker(const std::vector<std::string>& targets, const RunOptions& options = {}) {
    TempDir out;
    const std::string stream = out / "summary.jsonl";
    makeWalker(targets, options)->run(stream, options.threads);
    return readStream(stream);
}

// Walks `top` into `stream` in a forked child that first limits itself
// (`limitSelf` false: it could not), so that a limit reached fails the child
// and not the test program.
void walkInALimitedChild(const std::string& top, const std::string& stream, std::int64_t threads,
                         bool (*limitSelf)()) {
    const int status = test::runInChild([&] {
        if (!limitSelf()) return 2;
        try {
            makeWalker({top}, {})->run(stream, threads);
        } catch (...) {
            return 3;
        }
        return 0;
    });
    ASSERT_EQ(status, 0);
}

// Every run ends with one "done" line that matches its progress.
void expectEndsInOrder(const Stream& stream, std::int64_t totalRoots) {
    ASSERT_FALSE(stream.events.empty());
    const SummaryEvent& done = stream.last();
    EXPECT_EQ(done.kind, SummaryEventKind::done);
    EXPECT_EQ(done.finishedRoots, totalRoots);
    EXPECT_EQ(done.totalRoots, totalRoots);
    EXPECT_FALSE(done.path);
    for (std::size_t i = 0; i + 1 < stream.events.size(); ++i) EXPECT_NE(stream.events[i].kind, SummaryEventKind::done);
}

// Holds listings of chosen folders back until released.
class ListingGate {
public:
    SummaryWalker::ListingHook hookFor(std::string folder) {
        return [this, folder = std::move(folder)](const std::string& path) {
            if (path != folder) return;
            std::unique_lock lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        };
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitUntilReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

// ---- top-level targets and names

TEST(SummaryWalkerTopLevel, KeepsOnlyOutermostDistinctPaths) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{"/a", "/a/b", "/a"}, {"/a"}},
        {{"/a/b", "/a"}, {"/a"}},
        {{"/a/b", "/a/bc"}, {"/a/b", "/a/bc"}},
        {{"/x", "/"}, {"/"}},
        {{"/", "/x", "/"}, {"/"}},
        {{"/a/b/c/d", "/a/b"}, {"/a/b"}},
        {{"/b", "/a", "/c/d"}, {"/b", "/a", "/c/d"}},
        {{}, {}},
        // Linux names are bytes: the decomposed é is another folder.
        {{"/caf\xC3\xA9", "/cafe\xCC\x81/x"}, {"/caf\xC3\xA9", "/cafe\xCC\x81/x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SummaryWalker::topLevel(c.paths), c.expected) << ::testing::PrintToString(c.paths);
    }
}

TEST(SummaryWalkerNames, TellsProtectedFromSecret) {
    auto walker = SummaryWalker::create({}, {"id_rsa", "ID_UPPER"}, 1, 1, 1);
    struct Case {
        const char* name;
        bool isProtected;
        bool isSecret;
    };
    const std::vector<Case> cases{
        {".git", true, false},   {".hg", true, false},      {".svn", true, false},
        {".Git", true, true},    {".SVN", true, true},      {".gitignore", false, false},
        {".env.local", true, true}, {".ENV.Production", true, true}, {".env", false, false},
        {"id_rsa", true, true},  {"ID_RSA", true, true},    {"ID_UPPER", false, false},
        {"id_rsa.pub", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walker->sensitivity(c.name), (SummaryWalker::Sensitivity{c.isProtected, c.isSecret})) << c.name;
    }
    EXPECT_EQ(SummaryWalker::create({}, {".env"}, 1, 1, 1)->sensitivity(".env"), (SummaryWalker::Sensitivity{true, true}));
}

// ---- sizes against the reference

struct WalkMethod {
    bool classicOnly;
    std::int64_t threads;
    friend void PrintTo(const WalkMethod& method, std::ostream* out) {
        *out << (method.classicOnly ? "classic" : "bulk") << " listing, " << method.threads << " threads";
    }
};

class SummaryWalkerReference : public ::testing::TestWithParam<WalkMethod> {};

TEST_P(SummaryWalkerReference, WholeTreeMatchesDu) {
    for (unsigned seed : {1u, 2u, 3u}) {
        TempDir dir;
        const std::string tree = dir / "tree";
        test::makeMixedTree(tree, seed);
        const test::TreeFacts facts = test::referenceFacts(tree);

        Stream stream = runWalker({tree}, {.threads = GetParam().threads, .classicOnly = GetParam().classicOnly});

        auto record = stream.record(tree);
        ASSERT_TRUE(record) << "seed " << seed;
        EXPECT_EQ(record->kind, SummaryKind::directory);
        EXPECT_EQ(record->allocated, test::duAllocatedBytes(tree)) << "seed " << seed;
        EXPECT_EQ(record->logical, facts.logical) << "seed " << seed;
        EXPECT_EQ(record->entries, facts.entries) << "seed " << seed;
        EXPECT_TRUE(record->complete()) << ::testing::PrintToString(record->issues);
        expectEndsInOrder(stream, 1);
        EXPECT_EQ(stream.last().entries, facts.entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, SummaryWalkerReference,
                         ::testing::Values(WalkMethod{false, 1}, WalkMethod{false, 8}, WalkMethod{true, 1},
                                           WalkMethod{true, 8}),
                         [](const auto& info) {
                             return std::string(info.param.classicOnly ? "Classic" : "Bulk") +
                                    std::to_string(info.param.threads) + "Threads";
                         });

TEST(SummaryWalkerRun, NestedTargetsAreMeasuredInsideTheirOutermostTarget) {
    TempDir dir;
    const std::string a = dir.makeDir("a");
    dir.makeDir("a/b/c");
    test::writeBytes(dir / "a/b/c/file", 5000);
    test::writeBytes(dir / "a/top", 100);
    ::link((dir / "a/top").c_str(), (dir / "a/b/top-link").c_str());
    ::symlink("top", (dir / "a/b/to-top").c_str());
    const std::string b = a + "/b", file = a + "/top", link = a + "/b/to-top", absent = a + "/b/nothing";

    Stream stream = runWalker({a, b, a, file, link, absent, b + "/c"});

    EXPECT_THAT(stream.recordPaths(), ::testing::UnorderedElementsAre(a, b, b + "/c", file, link));
    // Records of folders come bottom-up: every nested target before its container.
    std::vector<std::string> folders;
    for (const SummaryRecord& record : stream.records()) {
        if (record.kind == SummaryKind::directory) folders.push_back(record.path);
    }
    EXPECT_THAT(folders, ElementsAre(b + "/c", b, a));

    auto fileRecord = stream.record(file);
    ASSERT_TRUE(fileRecord);
    struct stat status {};
    ::lstat(file.c_str(), &status);
    EXPECT_EQ(fileRecord->kind, SummaryKind::file);
    EXPECT_EQ(fileRecord->allocated, status.st_blocks * 512);  // whole, though hard-linked
    EXPECT_EQ(fileRecord->logical, 100);
    EXPECT_EQ(fileRecord->entries, 1);
    EXPECT_EQ(stream.record(link)->kind, SummaryKind::link);
    EXPECT_EQ(stream.record(link)->allocated, 0);

    EXPECT_EQ(stream.record(a)->allocated, test::duAllocatedBytes(a));
    EXPECT_EQ(stream.record(b)->allocated, test::duAllocatedBytes(b));
    EXPECT_EQ(stream.record(b)->entries, 4);  // c, c/file, top-link, to-top
    EXPECT_EQ(stream.record(a)->entries, 6);
    expectEndsInOrder(stream, 1);
}

TEST(SummaryWalkerRun, TargetsThatNeedNoWalkComeFirstInTheirOrder) {
    TempDir dir;
    const std::string folder = dir.makeDir("folder");
    test::writeBytes(folder + "/x", 3000);
    const std::string file = dir / "file", secret = dir / ".env.local", linkToFolder = dir / "link",
                      pipe = dir / "pipe", absent = dir / "absent", twin = dir / "twin";
    test::writeBytes(file, 10000);
    ::link(file.c_str(), twin.c_str());
    test::writeBytes(secret, 10);
    ::symlink(folder.c_str(), linkToFolder.c_str());
    ::mkfifo(pipe.c_str(), 0600);

    Stream stream = runWalker({absent, folder, file, secret, linkToFolder, pipe});

    EXPECT_THAT(stream.recordPaths(), ElementsAre(absent, file, secret, linkToFolder, pipe, folder));
    EXPECT_EQ(*stream.record(absent), (SummaryRecord{.path = absent,
                                                     .kind = SummaryKind::missing,
                                                     .issues = {"Não foi possível ler: " + absent}}));
    struct stat status {};
    ::lstat(file.c_str(), &status);
    const LinkedFile twinName{.device = static_cast<std::int64_t>(status.st_dev),
                              .inode = status.st_ino,
                              .allocated = status.st_blocks * 512,
                              .linkCount = 2,
                              .namesHere = 1};
    EXPECT_EQ(*stream.record(file), (SummaryRecord{.path = file,
                                                   .kind = SummaryKind::file,
                                                   .device = static_cast<std::int64_t>(status.st_dev),
                                                   .inode = status.st_ino,
                                                   .allocated = status.st_blocks * 512,
                                                   .logical = 10000,
                                                   .entries = 1,
                                                   .freed = 0,  // its twin keeps the blocks
                                                   .linkedOutside = {twinName}}));
    auto secretRecord = stream.record(secret);
    EXPECT_TRUE(secretRecord->containsProtected && secretRecord->containsSecrets);
    auto linkRecord = stream.record(linkToFolder);
    EXPECT_EQ(linkRecord->kind, SummaryKind::link);
    EXPECT_EQ(linkRecord->allocated, 0);
    EXPECT_EQ(linkRecord->entries, 1);
    EXPECT_EQ(stream.record(pipe)->kind, SummaryKind::other);
    expectEndsInOrder(stream, 1);  // only the folder counts as a root
}

TEST(SummaryWalkerRun, HardLinksCountOncePerTargetAndOnceInTheirCommonFolder) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::string left = dir.makeDir("top/left"), right = dir.makeDir("top/right");
    test::writeBytes(left + "/data", 40000);
    ::link((left + "/data").c_str(), (left + "/again").c_str());
    ::link((left + "/data").c_str(), (right + "/data").c_str());
    struct stat data {};
    ::lstat((left + "/data").c_str(), &data);
    const std::int64_t fileBytes = data.st_blocks * 512;

    Stream stream = runWalker({top, left, right});

    auto folderBytes = [](const std::string& path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return static_cast<std::int64_t>(status.st_blocks * 512);
    };
    EXPECT_EQ(stream.record(left)->entries, 2);
    EXPECT_EQ(stream.record(left)->allocated, folderBytes(left) + fileBytes);
    EXPECT_EQ(stream.record(left)->logical, 40000);
    EXPECT_EQ(stream.record(right)->allocated, folderBytes(right) + fileBytes);
    EXPECT_EQ(stream.record(top)->allocated, test::duAllocatedBytes(top));
    EXPECT_EQ(stream.record(top)->logical, 40000);
    EXPECT_EQ(stream.record(top)->entries, 5);
}

// The links whose text passes through a "blobs" or "snapshots" folder (a
// model copied as links into the Hugging Face hub, relative or absolute) are
// noted in their target's record and every target holding it, by both ways
// of listing; other links, and names that only end so, are not.
TEST(SummaryWalkerRun, NotesLinksIntoBlobsAndSnapshotFolders) {
    for (const bool classicOnly : {false, true}) {
        SCOPED_TRACE(classicOnly ? "classic" : "bulk");
        TempDir dir;
        const std::string top = dir.makeDir("top"), copy = dir.makeDir("top/models/tiny");
        const auto link = [&](const std::string& target, const std::string& name) {
            EXPECT_EQ(::symlink(target.c_str(), (copy + "/" + name).c_str()), 0);
            return copy + "/" + name;
        };
        const std::string relative = link("../../../.cache/hub/models--a--b/blobs/" + std::string(64, '4'), "model");
        const std::string absolute = link("/home/u/.cache/hub/models--a--b/snapshots/" + std::string(40, 'c'), "rev");
        link("../notes.txt", "notes");
        link("myblobs/x", "other");

        Stream stream = runWalker({top, copy}, {.classicOnly = classicOnly});
        for (const auto& target : {top, copy}) {
            auto links = stream.record(target)->notedLinks;
            std::sort(links.begin(), links.end());
            EXPECT_EQ(links, (std::vector<std::string>{relative, absolute})) << target;  // "model" < "rev"
        }
    }
}

// A pnpm node_modules whose packages are hard links into the store: removing
// it frees only the files whose every name lies inside it. du, given the
// store first, counts exactly those for node_modules.
TEST(SummaryWalkerRun, WhatRemovingATargetFreesLeavesOutFilesLinkedFromOutsideIt) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::string store = dir.makeDir("top/store"), modules = dir.makeDir("top/project/node_modules");
    dir.makeDir("top/project/node_modules/.pnpm");
    test::writeBytes(store + "/pkg-a", 40000);
    test::writeBytes(store + "/pkg-b", 12000);
    test::writeBytes(modules + "/own", 8000);
    test::writeBytes(modules + "/twin", 20000);
    ASSERT_EQ(::link((store + "/pkg-a").c_str(), (modules + "/pkg-a").c_str()), 0);
    ASSERT_EQ(::link((store + "/pkg-b").c_str(), (modules + "/.pnpm/pkg-b").c_str()), 0);
    ASSERT_EQ(::link((store + "/pkg-b").c_str(), (modules + "/pkg-b").c_str()), 0);
    ASSERT_EQ(::link((modules + "/twin").c_str(), (modules + "/.pnpm/twin").c_str()), 0);
    const std::string own = modules + "/own", linked = modules + "/pkg-a";

    Stream stream = runWalker({top, store, modules, own, linked});

    struct Case {
        std::string path;
        std::int64_t allocated;
        std::optional<std::int64_t> freed;  // nothing: all of it
    };
    const Case cases[] = {
        {modules, test::duAllocatedBytes(modules), test::duAllocatedBytes(modules, store)},
        {store, test::duAllocatedBytes(store), test::duAllocatedBytes(store, modules)},
        {top, test::duAllocatedBytes(top), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto record = stream.record(c.path);
        ASSERT_TRUE(record) << c.path;
        EXPECT_EQ(record->allocated, c.allocated) << c.path;
        EXPECT_EQ(record->freed, c.freed) << c.path;
    }
    // A file of one name frees its blocks; one name of several frees nothing.
    EXPECT_EQ(stream.record(own)->freed, std::nullopt);
    EXPECT_GT(stream.record(linked)->allocated, 0);
    EXPECT_EQ(stream.record(linked)->freed, std::optional<std::int64_t>(0));

    // The files with names outside each target, and how many of their names
    // it holds: what a removal of several targets together is counted from.
    using Names = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;  // names here, links
    auto outside = [&](const std::string& path) {
        Names found;
        const std::optional<SummaryRecord> record = stream.record(path);
        for (const LinkedFile& file : record->linkedOutside) {
            for (const char* name : {"pkg-a", "pkg-b"}) {
                struct stat status {};
                ::lstat((store + "/" + name).c_str(), &status);
                if (status.st_ino == file.inode && file.device == static_cast<std::int64_t>(status.st_dev) &&
                    file.allocated == status.st_blocks * 512) {
                    found[name] = {file.namesHere, file.linkCount};
                }
            }
        }
        EXPECT_EQ(found.size(), record->linkedOutside.size()) << path;
        return found;
    };
    EXPECT_EQ(outside(store), (Names{{"pkg-a", {1, 2}}, {"pkg-b", {1, 3}}}));
    EXPECT_EQ(outside(modules), (Names{{"pkg-a", {1, 2}}, {"pkg-b", {2, 3}}}));
    EXPECT_EQ(outside(linked), (Names{{"pkg-a", {1, 2}}}));
    EXPECT_TRUE(stream.record(top)->linkedOutside.empty());
    EXPECT_TRUE(stream.record(own)->linkedOutside.empty());
}

TEST(SummaryWalkerRun, NamesInsideTheTreeMarkTheTarget) {
    struct Case {
        const char* name;
        bool folder;
        std::set<std::string> sensitiveNames;
        bool isProtected;
        bool isSecret;
    };
    const std::vector<Case> cases{
        {".git", true, {}, true, false},   {".Git", true, {}, true, true},
        {".env.local", false, {}, true, true}, {"ID_RSA", false, {"id_rsa"}, true, true},
        {".env", false, {}, false, false}, {".env", false, {".env"}, true, true},
        {"notes.txt", false, {"id_rsa"}, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.makeDir("t");
        if (c.folder) {
            dir.makeDir(std::string("t/deeper/") + c.name);
        } else {
            dir.writeFile(std::string("t/deeper/") + c.name, "x");
        }
        auto record = runWalker({target}, {.sensitiveNames = c.sensitiveNames}).record(target);
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->containsProtected, c.isProtected) << c.name;
        EXPECT_EQ(record->containsSecrets, c.isSecret) << c.name;
    }
}

// ---- budgets and problems

TEST(SummaryWalkerBudget, EntryLimitStopsTheTargetAsPartial) {
    struct Case {
        std::int64_t maxEntries;
        std::int64_t expectedEntries;
        bool partial;
    };
    const std::vector<Case> cases{{0, 1, true}, {1, 1, true}, {7, 7, true}, {20, 20, false}, {21, 20, false}};
    for (bool classicOnly : {false, true}) {
        for (const Case& c : cases) {
            TempDir dir;
            const std::string target = dir.makeDir("t");
            for (int i = 0; i < 20; ++i) dir.writeFile("t/f" + std::to_string(i), "x");

            auto record = runWalker({target}, {.maxEntries = c.maxEntries, .classicOnly = classicOnly}).record(target);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->entries, c.expectedEntries) << c.maxEntries;
            if (c.partial) {
                EXPECT_THAT(record->issues, ElementsAre(partialText(target))) << c.maxEntries;
            } else {
                EXPECT_TRUE(record->complete()) << c.maxEntries;
            }
        }
    }
}

TEST(SummaryWalkerBudget, SpentTimeGivesUpWhatIsLeftAndStillEndsInOrder) {
    TempDir dir;
    const std::string target = dir.makeDir("t");
    for (int i = 0; i < 5; ++i) dir.makeDir("t/d" + std::to_string(i) + "/inner");
    // The first listing outlasts the whole budget (0 s, raised to 50 ms).
    auto slowStart = [&](const std::string& path) {
        if (path == target) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };

    Stream stream = runWalker({target}, {.totalSeconds = 0, .threads = 2, .hook = slowStart});

    auto record = stream.record(target);
    ASSERT_TRUE(record);
    EXPECT_THAT(record->issues, ElementsAre(partialText(target)));
    expectEndsInOrder(stream, 1);
}

TEST(SummaryWalkerBudget, BudgetsTooLargeForNanosecondsMeanNoLimit) {
    for (double seconds : {std::numeric_limits<double>::infinity(), 1e300, 18446744073.709553}) {
        TempDir dir;
        const std::string target = dir.makeDir("t");
        dir.writeFile("t/a/b", "x");
        Stream stream = runWalker({target}, {.rootSeconds = seconds, .totalSeconds = seconds});
        ASSERT_TRUE(stream.record(target)) << seconds;
        EXPECT_TRUE(stream.record(target)->complete()) << seconds;
        expectEndsInOrder(stream, 1);
    }
}

// A folder with sub-folders, and a listing hook that swaps each sub-folder
// for a link just before the walker opens it, so that opening it fails even
// for root.
struct FolderWithUnopenableChildren {
    std::string path;
    SummaryWalker::ListingHook hook;
};

FolderWithUnopenableChildren makeFolderWithUnopenableChildren(const TempDir& dir, int children) {
    const std::string folder = dir.makeDir("parent");
    for (int i = 0; i < children; ++i) dir.makeDir("parent/" + std::to_string(i));
    return {folder, [folder](const std::string& path) {
                if (!path.starts_with(folder + "/")) return;
                ::rmdir(path.c_str());
                ::symlink("/", path.c_str());
            }};
}

// Paths past PATH_MAX (4,096 bytes) cannot be opened in one call; the walk
// must still measure such a tree whole, as du does.
TEST(SummaryWalkerRun, MeasuresAChainDeeperThanThePathLimitAsDuDoes) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepChain(top, 100, 10, 5000);  // paths of up to 20,000 bytes
    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const auto record = runWalker({top}, {.threads = threads}).record(top);

        ASSERT_TRUE(record);
        EXPECT_EQ(record->issues, std::vector<std::string>{});
        EXPECT_EQ(record->entries, entries);
        EXPECT_EQ(record->logical, 10 * 5000);
        EXPECT_EQ(record->allocated, test::duAllocatedBytes(top));
    }
}

// Every ancestor of a folder being listed stays alive until its sub-folders
// finish. Had each kept its whole path, this chain (paths of up to 1 MB)
// would take about 2.5 GB; its own names take about 1 MB. Walked in a child
// whose data may not pass 256 MiB.
TEST(SummaryWalkerRun, MeasuresAChainOfFiveThousandLevelsWithinBoundedMemory) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepChain(top, 5000, 1000, 10);
    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir out;
        const std::string stream = out / "summary.jsonl";
        const auto limitData = [] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
            // (A sanitizer's own shadow memory counts against the limit: under
            // one, the chain is only walked and its totals checked.)
            const rlimit limit{256 << 20, 256 << 20};
            return setrlimit(RLIMIT_DATA, &limit) == 0;
#else
            return true;
#endif
        };
        ASSERT_NO_FATAL_FAILURE(walkInALimitedChild(top, stream, threads, limitData));
        const auto record = readStream(stream).record(top);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->issues, std::vector<std::string>{});
        EXPECT_EQ(record->entries, entries);
        EXPECT_EQ(record->logical, 5 * 10);
    }
}

TEST(SummaryWalkerProblems, KeepsTwelveIssuesAndMarksTheRestPartial) {
    for (bool classicOnly : {false, true}) {
        TempDir dir;
        const auto [folder, hook] = makeFolderWithUnopenableChildren(dir, 13);

        auto record = runWalker({folder}, {.classicOnly = classicOnly, .hook = hook}).record(folder);

        ASSERT_TRUE(record);
        ASSERT_EQ(record->issues.size(), 13u);
        for (int i = 0; i < 12; ++i) {
            EXPECT_THAT(record->issues[i], ::testing::StartsWith("Não foi possível ler: " + folder + "/"));
        }
        EXPECT_EQ(record->issues.back(), partialText(folder));
        EXPECT_EQ(record->entries, 13);
    }
}

TEST(SummaryWalkerProblems, ProblemsBelowANestedTargetReachEveryTargetAbove) {
    TempDir dir;
    const auto [folder, hook] = makeFolderWithUnopenableChildren(dir, 2);
    const std::string top = dir.path();
    Stream stream = runWalker({top, folder}, {.hook = hook});
    EXPECT_EQ(stream.record(folder)->issues, stream.record(top)->issues);
    EXPECT_EQ(stream.record(folder)->issues.size(), 2u);
}

TEST(SummaryWalkerProblems, UnreadableFoldersAndEntriesBecomeIssues) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string target = dir.makeDir("t");
    const std::string closed = dir.makeDir("t/closed");
    dir.writeFile("t/closed/hidden", "x");
    const std::string unsearchable = dir.makeDir("t/unsearchable");
    for (int i = 0; i < 13; ++i) dir.writeFile("t/unsearchable/f" + std::to_string(i), "x");
    dir.writeFile("t/plain", "y");
    const std::string outFolder = dir.makeDir("out");
    ::chmod(outFolder.c_str(), 0777);
    ::chmod(closed.c_str(), 0);
    ::chmod(unsearchable.c_str(), 0444);  // names can be read, their status cannot
    const std::string output = outFolder + "/summary.jsonl";

    for (bool classicOnly : {false, true}) {
        ::unlink(output.c_str());
        ASSERT_EQ(test::runUnprivileged([&] { makeWalker({target, closed}, {.classicOnly = classicOnly})->run(output, 2); }), 0);
        Stream stream = readStream(output);

        auto closedRecord = stream.record(closed);
        ASSERT_TRUE(closedRecord);
        EXPECT_THAT(closedRecord->issues, ElementsAre("Sem acesso: " + closed));
        EXPECT_EQ(closedRecord->entries, 0);

        auto record = stream.record(target);
        ASSERT_TRUE(record);
        // Twelve problems in the order the sub-folders finished, then the partial text.
        ASSERT_EQ(record->issues.size(), 13u) << ::testing::PrintToString(record->issues);
        EXPECT_EQ(record->issues.back(), partialText(target));
        for (std::size_t i = 0; i < 12; ++i) {
            const std::string& issue = record->issues[i];
            EXPECT_TRUE(issue == "Sem acesso: " + closed ||
                        issue.starts_with("Não foi possível ler: " + unsearchable + "/f"))
                << issue;
        }
        EXPECT_EQ(record->entries, 3);  // closed, unsearchable, plain: the unreadable names count nothing
    }
}

// Walks `targets` as an ordinary user (nobody, owning `owned`, where the tests
// run as root), listing in bulk or one entry at a time; the stream is written
// below `out`, which the user must own.
Stream walkAsUser(const std::vector<std::string>& targets, const std::vector<std::string>& owned,
                  const std::string& out, bool classicOnly) {
    const std::string output = out + "/summary.jsonl";
    ::unlink(output.c_str());
    const auto walk = [&] { makeWalker(targets, {.classicOnly = classicOnly})->run(output, 2); };
    EXPECT_EQ(test::runUnprivileged(walk, owned), 0);
    return readStream(output);
}

std::string described(const platform::UnremovableEntry& entry) {
    return entry.obstacle == platform::RemovalObstacle::none
               ? "none"
               : entry.path + " " + std::to_string(static_cast<int>(entry.obstacle));
}

// A folder of the user's own holds nothing back, however read-only: the
// removal makes it writable on the way.
TEST(SummaryWalkerRun, NamesNoFolderOfTheUsersOwnHoweverReadOnly) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string target = dir.makeDir("t");
    dir.writeFile("t/cache/sub/kept.bin", "x");
    const std::string out = dir.makeDir("out");
    const std::vector<std::string> owned = test::pathsBelow(dir.path());
    ASSERT_EQ(::chmod((target + "/cache/sub").c_str(), 0555), 0);
    for (bool classicOnly : {false, true}) {
        const auto record = walkAsUser({target}, owned, out, classicOnly).record(target);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->complete()) << ::testing::PrintToString(record->issues);
        EXPECT_EQ(described(record->unremovable), "none") << classicOnly;
    }
    ::chmod((target + "/cache/sub").c_str(), 0755);
}

// The folder of another owner whose entries the walking user cannot delete is
// named in the record of every target that holds it, the target itself
// included; one of another owner that the user may write and search is not.
// The walk runs as nobody, owning all but the folder given away to root.
TEST(SummaryWalkerRun, NamesTheFolderOfAnotherOwnerThisUserCannotEmpty) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    struct Case {
        const char* name;
        std::string foreign;  // below the target, "" for the target itself
        mode_t mode;
        bool named;
    };
    const Case cases[] = {
        {"another owner's folder deep inside", "cache/sub", 0755, true},
        {"another owner's folder the user may write but not search", "cache/sub", 0666, true},
        {"the target itself of another owner", "", 0755, true},
        {"another owner's folder the user may write", "cache/sub", 0777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string target = dir.makeDir("t");
        dir.writeFile("t/cache/sub/kept.bin", "x");
        dir.writeFile("t/cache/other/b.bin", "y");
        const std::string out = dir.makeDir("out");
        const std::string folder = c.foreign.empty() ? target : target + "/" + c.foreign;
        const std::vector<std::string> owned = test::pathsBelow(dir.path(), {folder});
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        const std::string expected = c.named ? folder + " 1" : "none";
        for (bool classicOnly : {false, true}) {
            const Stream stream = walkAsUser({target, target + "/cache"}, owned, out, classicOnly);
            const auto record = stream.record(target);
            const auto nested = stream.record(target + "/cache");
            ASSERT_TRUE(record && nested);
            EXPECT_EQ(described(record->unremovable), expected) << classicOnly;
            // The target itself lies outside the nested target.
            EXPECT_EQ(described(nested->unremovable), folder != target ? expected : "none") << classicOnly;
        }
        ::chmod(folder.c_str(), 0755);
    }
}

// In a sticky folder (chmod 1777) of another owner the user deletes only its
// own entries: one of root's there, of any kind, is named, the first an entry
// listed without a status (a link, a folder) included; in a sticky folder of
// the user's own, root's entries go with it.
TEST(SummaryWalkerRun, NamesAnotherOwnersEntryInAStickyFolderOfAnotherOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries another owner";
    enum class Kind { file, folder, link };
    struct Case {
        const char* name;
        bool rootsSticky;  // the sticky folder is root's, else the user's
        Kind kind;
        bool rootsEntry;
        bool named;
    };
    const Case cases[] = {
        {"root's file in root's sticky folder", true, Kind::file, true, true},
        {"root's open folder in root's sticky folder", true, Kind::folder, true, true},
        {"root's link in root's sticky folder", true, Kind::link, true, true},
        {"the user's file in root's sticky folder", true, Kind::file, false, false},
        {"root's file in the user's sticky folder", false, Kind::file, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string target = dir.makeDir("t");
        const std::string sticky = dir.makeDir("t/cache/tmp");
        dir.writeFile("t/cache/tmp/own.bin", "mine");
        const std::string entry = sticky + "/entry";
        if (c.kind == Kind::file) dir.writeFile("t/cache/tmp/entry", "x");
        if (c.kind == Kind::folder) dir.writeFile("t/cache/tmp/entry/inside.bin", "x");
        if (c.kind == Kind::link) {
            ASSERT_EQ(::symlink("own.bin", entry.c_str()), 0);
        }
        const std::string out = dir.makeDir("out");
        std::vector<std::string> foreign;
        if (c.rootsSticky) foreign.push_back(sticky);
        if (c.rootsEntry) foreign.push_back(entry);
        const std::vector<std::string> owned = test::pathsBelow(dir.path(), foreign);
        if (c.kind == Kind::folder) ::chmod(entry.c_str(), 0777);
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
        const std::string expected = c.named ? entry + " 2" : "none";
        for (bool classicOnly : {false, true}) {
            const Stream stream = walkAsUser({target, entry}, owned, out, classicOnly);
            const auto record = stream.record(target);
            const auto entryRecord = stream.record(entry);
            ASSERT_TRUE(record && entryRecord);
            EXPECT_TRUE(record->complete()) << ::testing::PrintToString(record->issues);
            EXPECT_EQ(described(record->unremovable), expected) << classicOnly;
            EXPECT_EQ(described(entryRecord->unremovable), expected) << classicOnly;
        }
    }
}

// A file or folder flagged immutable or append-only (chattr +i, +a) is named
// wherever it lies, a target itself included: nobody, root included, deletes
// it. The walk runs as root, whom the flags bind too.
TEST(SummaryWalkerRun, NamesAnEntryFlaggedImmutableOrAppendOnly) {
    struct Case {
        const char* name;
        const char* flagged;  // below the target; "" for the target itself, a file
        int flags;
        int obstacle;  // as platform::RemovalObstacle
    };
    const Case cases[] = {
        {"an immutable file deep inside", "cache/sub/log.bin", FS_IMMUTABLE_FL, 3},
        {"an append-only file", "cache/log.bin", FS_APPEND_FL, 4},
        {"an immutable folder", "cache/sub", FS_IMMUTABLE_FL, 3},
        {"an immutable file as the target", "", FS_IMMUTABLE_FL, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folderTarget = dir.makeDir("t");
        dir.writeFile("t/cache/log.bin", "x");
        dir.writeFile("t/cache/sub/log.bin", "y");
        const std::string alone = dir.writeFile("alone.bin", "z");
        const std::string target = *c.flagged ? folderTarget : alone;
        const std::string flagged = *c.flagged ? folderTarget + "/" + c.flagged : alone;
        test::ScopedFileFlags flags(flagged, c.flags);
        if (!flags.set()) GTEST_SKIP() << flags.why();
        const std::string expected = flagged + " " + std::to_string(c.obstacle);
        for (bool classicOnly : {false, true}) {
            const auto record = runWalker({target}, {.classicOnly = classicOnly}).record(target);
            ASSERT_TRUE(record);
            EXPECT_TRUE(record->complete()) << ::testing::PrintToString(record->issues);
            EXPECT_EQ(described(record->unremovable), expected) << classicOnly;
        }
    }
}

// What is mounted inside a target, another file system or a folder of the
// same one bound there (the user's documents, say, which a change of device
// number does not show), is neither entered nor counted, and the mount point
// holds the target back. Mounted in a mount namespace of the test's own.
TEST(SummaryWalkerProblems, AnotherMountIsNeitherEnteredNorOffered) {
    struct Case {
        const char* name;
        bool bind;
    };
    for (const Case& c : {Case{"a tmpfs", false}, Case{"a bind mount of the same file system", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.makeDir("t");
        const std::string mountPoint = dir.makeDir("t/mnt");
        dir.writeFile("t/outside", "x");
        const std::string documents = dir.makeDir("documents");
        test::writeBytes(documents + "/inside", 100000);
        const std::string output = dir.makeDir("out") + "/summary.jsonl";
        for (bool classicOnly : {false, true}) {
            ::unlink(output.c_str());
            const int status = test::runWithPrivateMounts([&] {
                const int mounted =
                    c.bind ? ::mount(documents.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr)
                           : ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m");
                if (mounted != 0) return test::kNoMountHere;
                if (!c.bind) test::writeBytes(mountPoint + "/inside", 100000);
                makeWalker({target}, {.classicOnly = classicOnly})->run(output, 2);
                return 0;
            });
            if (status == test::kNoMountHere) GTEST_SKIP() << "no mount namespace of its own here (needs root)";
            ASSERT_EQ(status, 0);
            const auto record = readStream(output).record(target);
            ASSERT_TRUE(record);
            EXPECT_THAT(record->issues, ElementsAre("Outro volume não percorrido: " + mountPoint));
            EXPECT_EQ(described(record->unremovable), mountPoint + " 5") << classicOnly;
            EXPECT_EQ(record->entries, 2);
            struct stat folder {};
            ASSERT_EQ(::stat(mountPoint.c_str(), &folder), 0);
            // The mount point's own folder was not counted either.
            EXPECT_EQ(record->allocated, test::duAllocatedBytes(target) - folder.st_blocks * 512) << classicOnly;
        }
    }
}

// ---- the run and its stream

TEST(SummaryWalkerRun, AnEmptyTargetListWritesOnlyTheEnd) {
    Stream stream = runWalker({});
    ASSERT_EQ(stream.events.size(), 1u);
    EXPECT_EQ(stream.last(), (SummaryEvent{.kind = SummaryEventKind::done, .entries = 0, .finishedRoots = 0, .totalRoots = 0}));
}

TEST(SummaryWalkerRun, RunsOneThreadWhenAskedForNone) {
    for (std::int64_t threads : {0, -4}) {
        TempDir dir;
        const std::string target = dir.makeDir("t");
        dir.writeFile("t/a/b", "x");
        Stream stream = runWalker({target}, {.threads = threads});
        ASSERT_TRUE(stream.record(target));
        EXPECT_EQ(stream.record(target)->entries, 2);
        expectEndsInOrder(stream, 1);
    }
}

TEST(SummaryWalkerRun, AppendsToTheStreamAndCreatesItPrivate) {
    TempDir dir;
    const std::string target = dir.makeDir("t");
    const std::string existing = dir.writeFile("existing.jsonl", "earlier line\n");
    const std::string created = dir / "created.jsonl";

    SummaryWalker::create({target}, {}, 10, 10, 10)->run(existing, 1);
    SummaryWalker::create({target}, {}, 10, 10, 10)->run(created, 1);

    const auto appended = test::readLines(existing);
    ASSERT_GE(appended.size(), 3u);
    EXPECT_EQ(appended.front(), "earlier line");
    EXPECT_EQ(decodeSummaryEvent(appended.back())->kind, SummaryEventKind::done);
    SummaryReader fromExisting, fromCreated;
    fromExisting.update(existing);
    fromCreated.update(created);
    EXPECT_EQ(fromExisting.records(), fromCreated.records());
    EXPECT_EQ(fromExisting.records().size(), 1u);
    struct stat status {};
    ASSERT_EQ(::stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600);
}

TEST(SummaryWalkerRun, FailsWhenTheStreamCannotBeOpened) {
    TempDir dir;
    auto walker = SummaryWalker::create({dir.path()}, {}, 10, 10, 10);
    EXPECT_THROW(walker->run(dir / "no/such/folder/summary.jsonl", 2), OutputFileError);
}

TEST(SummaryWalkerRun, ReportsProgressWhileAFolderIsBeingListed) {
    TempDir dir;
    const std::string target = dir.makeDir("t");
    const std::string slow = dir.makeDir("t/slow");
    dir.writeFile("t/slow/f", "x");
    const std::string output = dir / "summary.jsonl";
    ListingGate gate;
    auto walker = makeWalker({target}, {.threads = 1, .hook = gate.hookFor(slow)});

    std::thread running([&] { walker->run(output, 1); });
    ASSERT_TRUE(gate.waitUntilReached());
    SummaryReader reader;
    for (int i = 0; i < 3000 && reader.currentPath() != slow; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reader.update(output);
    }
    gate.release();
    running.join();

    EXPECT_EQ(reader.currentPath(), slow);
    EXPECT_EQ(reader.entries(), 1);  // the target's own listing met "slow"
    EXPECT_EQ(reader.finishedRoots(), 0);
    EXPECT_EQ(reader.totalRoots(), 1);
    Stream stream = readStream(output);
    EXPECT_EQ(stream.record(target)->entries, 2);
    expectEndsInOrder(stream, 1);
}

TEST(SummaryWalkerRun, EndsWithoutAThreadStuckPastTheBudgetAndReleasesItLater) {
    TempDir dir;
    const std::string target = dir.makeDir("t");
    dir.makeDir("t/sub");
    const std::string output = dir / "summary.jsonl";
    ListingGate gate;
    std::weak_ptr<SummaryWalker> watched;
    {
        // Held in the target's own listing, which starts well within the 2 s.
        auto walker = makeWalker({target}, {.totalSeconds = 2, .threads = 2, .hook = gate.hookFor(target)});
        watched = walker;
        walker->run(output, 2);
    }
    ASSERT_TRUE(gate.waitUntilReached());
    Stream stream = readStream(output);
    EXPECT_FALSE(stream.record(target));
    EXPECT_EQ(stream.last().kind, SummaryEventKind::done);
    EXPECT_EQ(stream.last().finishedRoots, 0);
    EXPECT_EQ(stream.last().totalRoots, 1);
    EXPECT_FALSE(watched.expired());  // the stuck thread still holds the walker

    const auto written = test::readLines(output);
    gate.release();
    for (int i = 0; i < 3000 && !watched.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(test::readLines(output), written);  // nothing reaches the file after the end
}

// ---- deep trees

// How many descriptors the process holds.
int openDescriptors() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
        ::closedir(folder);
        --count;  // the listing's own
    }
    return count;
}

// Walker threads close what they hold just after a run returns.
void expectDescriptorsBackTo(int before) {
    for (int i = 0; i < 300 && openDescriptors() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(openDescriptors(), before);
}

// Every level leaves a sub-folder waiting while the walk goes on down, and
// each folder is opened from its parent's descriptor by whichever thread
// takes it: the totals are du's and the same on any number of threads, by
// either listing, and every descriptor is closed at the end.
TEST(SummaryWalkerDeep, ACombPastThePathLimitReadsAsDuOnOneAndFourThreads) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepComb(top, 60);  // paths of up to 12,000 bytes
    const std::int64_t allocated = test::duAllocatedBytes(top);
    const int descriptors = openDescriptors();
    std::vector<SummaryRecord> records;
    for (const std::int64_t threads : {1, 4}) {
        for (const bool classicOnly : {false, true}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, classic " << classicOnly);
            const auto record =
                runWalker({top}, {.threads = threads, .classicOnly = classicOnly}).record(top);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->issues, std::vector<std::string>{});
            EXPECT_EQ(record->entries, entries);
            EXPECT_EQ(record->logical, 10 * 60);
            EXPECT_EQ(record->allocated, allocated);
            records.push_back(*record);
        }
    }
    for (const SummaryRecord& record : records) EXPECT_EQ(record, records.front());
    expectDescriptorsBackTo(descriptors);
}

// Only a quarter of the descriptors a process may open are held for waiting
// sub-folders: past that, folders are opened by their paths, with the same
// totals and no descriptor running out.
TEST(SummaryWalkerDeep, ACombDeeperThanTheDescriptorsAllowReadsTheSame) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepComb(top, 100);
    const std::int64_t allocated = test::duAllocatedBytes(top);
    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir out;
        const std::string stream = out / "summary.jsonl";
        ASSERT_NO_FATAL_FAILURE(walkInALimitedChild(top, stream, threads, [] {
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
            limit.rlim_cur = 64;  // 16 held at most
            return setrlimit(RLIMIT_NOFILE, &limit) == 0;
        }));
        const auto record = readStream(stream).record(top);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->issues, std::vector<std::string>{});
        EXPECT_EQ(record->entries, entries);
        EXPECT_EQ(record->logical, 10 * 100);
        EXPECT_EQ(record->allocated, allocated);
    }
}

// A folder that cannot be opened far past the path limit is named by its
// whole path, built only for that text.
TEST(SummaryWalkerDeep, AnUnreadableFolderPastThePathLimitIsNamedInFull) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepComb(top, 60);
    const std::string outFolder = dir.makeDir("out");
    ::chmod(outFolder.c_str(), 0777);
    const std::string output = outFolder + "/summary.jsonl";
    const std::string closed = test::chainLevelPath(top, 50) + "/s";
    platform::UniqueFd level50(test::openChainLevel(top, 50));
    ASSERT_TRUE(level50);
    ASSERT_EQ(::fchmodat(level50.get(), "s", 0, 0), 0);

    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ::unlink(output.c_str());
        ASSERT_EQ(test::runUnprivileged([&] { makeWalker({top}, {})->run(output, threads); }), 0);
        const auto record = readStream(output).record(top);
        ASSERT_TRUE(record);
        EXPECT_THAT(record->issues, ElementsAre("Sem acesso: " + closed));
        EXPECT_EQ(record->entries, entries - 1);  // the file in it is not seen
        EXPECT_EQ(record->logical, 10 * 59);
    }
    ::fchmodat(level50.get(), "s", 0755, 0);
}

// A folder swapped for a link just before it is opened, far below the path
// limit, is not followed, as the last name of a path never is.
TEST(SummaryWalkerDeep, AFolderSwappedForALinkPastThePathLimitIsNotFollowed) {
    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        const std::string top = dir.makeDir("top");
        const std::int64_t entries = test::makeDeepComb(top, 60);
        const std::string swapped = test::chainLevelPath(top, 45) + "/s";
        auto swap = [&](const std::string& path) {
            if (path != swapped) return;
            platform::UniqueFd level45(test::openChainLevel(top, 45));
            ::unlinkat(level45.get(), "s/f", 0);
            ::unlinkat(level45.get(), "s", AT_REMOVEDIR);
            ::symlinkat("/", level45.get(), "s");
        };

        const auto record = runWalker({top}, {.threads = threads, .hook = swap}).record(top);

        ASSERT_TRUE(record);
        EXPECT_THAT(record->issues, ElementsAre("Não foi possível ler: " + swapped));
        EXPECT_EQ(record->entries, entries - 1);
        EXPECT_EQ(record->logical, 10 * 59);
    }
}

// Folders given up when the budget runs out release the descriptors they
// were to be opened from.
TEST(SummaryWalkerDeep, TheTimeBudgetCutsADeepWalkAndLeavesNoDescriptorOpen) {
    TempDir dir;
    const std::string top = dir.makeDir("top");
    const std::int64_t entries = test::makeDeepComb(top, 60);
    // Whichever of a level's two folders is taken first, the other waits.
    const std::string slow = test::chainLevelPath(top, 30) + "/s";
    for (const std::int64_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const int descriptors = openDescriptors();
        auto hold = [&](const std::string& path) {
            if (path == slow) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };

        Stream stream = runWalker({top}, {.rootSeconds = 0.05, .threads = threads, .hook = hold});

        const auto record = stream.record(top);
        ASSERT_TRUE(record);
        EXPECT_THAT(record->issues, ElementsAre(partialText(top)));
        EXPECT_LT(record->entries, entries);
        expectEndsInOrder(stream, 1);
        expectDescriptorsBackTo(descriptors);
    }
}

}  // namespace
}  // namespace tidvane
