#include "readcore/summary_tree.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readcore/summary_stream.h"
#include "readcore/summary_walker.h"

namespace tidvane {

// Reaches the walker's private completion for chains no file system can hold.
struct SummaryWalkerTestAccess {
    static void complete(SummaryWalker& walker, summary::Node* node) { walker.complete(node); }
    static void leaveQueued(SummaryWalker& walker, summary::Node* node) { walker.rootQueue_.push(node); }
    static std::string output(SummaryWalker& walker) {
        std::lock_guard lock(walker.mutex_);
        return walker.output_;
    }
    static std::int64_t finishedRoots(SummaryWalker& walker) {
        std::lock_guard lock(walker.mutex_);
        return walker.finishedRoots_;
    }
    // One walker thread's record of the folder it takes, without the thread.
    static void addWorker(SummaryWalker& walker) {
        walker.workers_.push_back(std::make_unique<SummaryWalker::Worker>());
    }
    static void take(SummaryWalker& walker, const summary::Node& node, std::uint64_t at) {
        walker.updatePath(*walker.workers_.front(), node, at);
    }
    static std::string progressPath(SummaryWalker& walker) { return walker.currentPath(); }
};

namespace {

using summary::LinkKey;
using summary::Node;
using summary::Root;
using summary::Totals;

constexpr int deepChain = 100'000;

// Runs `body` on a thread whose stack is as small as a walker thread's.
void runOnWalkerSizedStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 1024 * 1024);
    pthread_t thread;
    auto trampoline = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&body)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}

// A top-level target with `depth` listed folders below it, one inside the
// other, each holding one file's worth of totals and waiting for the one below
// it; returns the deepest, whose own listing is still pending.
Node* makeChain(Root& root, int depth) {
    auto* node = new Node{.name = root.path, .root = &root, .isTarget = true};
    for (int level = 1; level <= depth; ++level) {
        node->pending = 1;  // listed; only its sub-folder is pending
        node = new Node{.name = "d", .parent = node, .root = &root};
        node->totals.entries = 1;
        node->totals.allocated = 512;
    }
    return node;
}

TEST(SummaryTreeRelease, CompletesADeepChainWithoutDeepCalls) {
    auto walker = SummaryWalker::create({"/r"}, {}, 1, 1, 1);
    Root root{.path = "/r", .device = 7};
    Node* deepest = makeChain(root, deepChain);

    runOnWalkerSizedStack([&] { SummaryWalkerTestAccess::complete(*walker, deepest); });

    EXPECT_EQ(SummaryWalkerTestAccess::finishedRoots(*walker), 1);
    std::string output = SummaryWalkerTestAccess::output(*walker);
    ASSERT_FALSE(output.empty());
    auto event = decodeSummaryEvent(output.substr(0, output.size() - 1));
    ASSERT_TRUE(event && event->record);
    EXPECT_EQ(event->record->path, "/r");
    EXPECT_EQ(event->record->entries, deepChain);
    EXPECT_EQ(event->record->allocated, 512LL * deepChain);
}

TEST(SummaryTreeRelease, ReleasesDeepChainsThatNeverFinish) {
    Root root{.path = "/r"};
    runOnWalkerSizedStack([&] { summary::releaseUpward(makeChain(root, deepChain)); });

    auto walker = SummaryWalker::create({"/r"}, {}, 1, 1, 1);
    SummaryWalkerTestAccess::leaveQueued(*walker, makeChain(root, deepChain));
    runOnWalkerSizedStack([&] { walker.reset(); });
    EXPECT_FALSE(walker);
}

TEST(SummaryTreeRelease, StopsAtAFolderThatStillWaitsForOthers) {
    Root root{.path = "/r"};
    auto* top = new Node{.name = "/r", .root = &root};
    auto* first = new Node{.name = "a", .parent = top, .root = &root};
    auto* second = new Node{.name = "b", .parent = top, .root = &root};
    top->pending = 2;  // listed, with two sub-folders pending
    summary::releaseUpward(first);
    EXPECT_EQ(top->pending.load(), 1);  // still there, waiting for the second
    summary::releaseUpward(second);  // frees the top too
}

// A folder as the walk makes it below `parent`, its path's length included.
Node* childOf(Node& parent, const std::string& name, std::vector<std::unique_ptr<Node>>& nodes) {
    nodes.push_back(std::unique_ptr<Node>(new Node{.name = name,
                                                   .parent = &parent,
                                                   .root = parent.root,
                                                   .serial = nodes.size() + 1,
                                                   .pathSize = parent.pathSize + 1 + name.size()}));
    return nodes.back().get();
}

// A progress line names a folder by its whole path. A thread that jumps to a
// folder whose path is long does not build it at once (in a deep tree that
// would cost a walk to the top per folder): the line shows the folder it was
// on before, and asks for the path, which the thread builds at its next folder.
TEST(SummaryProgressPath, ALongPathIsBuiltOnceALineAsksForIt) {
    auto walker = SummaryWalker::create({}, {}, 1, 1, 1);
    SummaryWalkerTestAccess::addWorker(*walker);
    Root root{.path = "/r"};
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(
        std::unique_ptr<Node>(new Node{.name = "/r", .root = &root, .isTarget = true, .pathSize = 2}));
    Node* top = nodes.back().get();
    const std::string name(200, 'd');
    Node* deep = top;
    std::string deepPath = "/r";
    for (int level = 0; level < 30; ++level) {  // 6,000 bytes, past PATH_MAX
        deep = childOf(*deep, name, nodes);
        deepPath += "/" + name;
    }
    Node* shallow = childOf(*top, "s", nodes);
    Node* sibling = childOf(*deep->parent, "t", nodes);
    Node* below = childOf(*sibling, "u", nodes);
    const std::string siblingPath = deepPath.substr(0, deepPath.size() - name.size()) + "t";

    SummaryWalkerTestAccess::take(*walker, *shallow, 1);
    EXPECT_EQ(SummaryWalkerTestAccess::progressPath(*walker), "/r/s");
    SummaryWalkerTestAccess::take(*walker, *deep, 2);
    EXPECT_EQ(SummaryWalkerTestAccess::progressPath(*walker), "/r/s");  // and asks for the next one
    SummaryWalkerTestAccess::take(*walker, *sibling, 3);
    EXPECT_EQ(SummaryWalkerTestAccess::progressPath(*walker), siblingPath);
    SummaryWalkerTestAccess::take(*walker, *below, 4);
    EXPECT_EQ(SummaryWalkerTestAccess::progressPath(*walker), siblingPath + "/u");
}

// A folder's descriptor is shared with its sub-folders only within the
// walk's limit, and closed by the last of its users.
TEST(SummarySharedFolder, TheLastUserClosesItAndTheLimitHolds) {
    std::atomic<std::int64_t> shared{0};
    Root root{.path = "/"};
    root.sharedFolders = &shared;
    Node first{.name = "/", .root = &root};
    Node second{.name = "/", .root = &root};
    const int descriptor = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(first.shareFolder(descriptor, 1));
    EXPECT_FALSE(second.shareFolder(descriptor, 1));  // one is the limit
    EXPECT_EQ(shared.load(), 1);

    first.useFolder();                     // a sub-folder met by the listing
    EXPECT_EQ(first.unshareFolder(), -1);  // not while the sub-folder may open from it
    first.releaseFolder();                 // the listing ends
    EXPECT_NE(::fcntl(descriptor, F_GETFD), -1);
    first.releaseFolder();  // the sub-folder is open
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(first.folder, -1);
    EXPECT_EQ(shared.load(), 0);

    const int again = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(second.shareFolder(again, 1));
    EXPECT_EQ(second.unshareFolder(), again);  // its listing was the only user
    EXPECT_EQ(shared.load(), 0);
    ::close(again);
}

TEST(SummaryTotals, AbsorbAddsOrsAndCapsIssues) {
    Totals parent{.allocated = 512, .logical = 1, .entries = 1, .containsProtected = true};
    for (int i = 0; i < 10; ++i) parent.addIssue("p" + std::to_string(i));
    Totals child{.allocated = 1024, .logical = 2, .entries = 3, .containsSecrets = true};
    child.issues = {"c0", "c1", "c2"};

    parent.absorb(std::move(child));

    EXPECT_EQ(parent.allocated, 1536);
    EXPECT_EQ(parent.logical, 3);
    EXPECT_EQ(parent.entries, 4);
    EXPECT_TRUE(parent.containsProtected && parent.containsSecrets);
    ASSERT_EQ(parent.issues.size(), summary::maxIssues);
    EXPECT_EQ(parent.issues[10], "c0");
    EXPECT_EQ(parent.issues[11], "c1");
    EXPECT_TRUE(parent.partial);  // c2 found twelve already there
}

// Every file has two names, one met in each tree where the inodes overlap
// (5 to 9): those files lie wholly in the merged tree and it frees them.
TEST(SummaryTotals, AbsorbKeepsEveryHardLinkOnceWhicheverTableIsLarger) {
    struct Case {
        int childSize;
        std::size_t distinct;
        std::int64_t freed;
    };
    for (const Case& c : {Case{1, 10, 512}, Case{5, 10, 2560}, Case{50, 55, 2560}}) {
        Totals parent;
        Totals child;
        for (std::uint64_t inode = 0; inode < 10; ++inode) parent.addLinkedName({1, inode}, {512, 10, 2});
        for (int i = 0; i < c.childSize; ++i)
            child.addLinkedName({1, static_cast<std::uint64_t>(5 + i)}, {512, 10, 2});
        EXPECT_EQ(child.linkedSizes().freed, 0) << c.childSize;

        parent.absorb(std::move(child));

        EXPECT_EQ(parent.links.size(), c.distinct) << c.childSize;
        EXPECT_TRUE(child.links.empty());
        const summary::LinkedTotals sum = parent.linkedSizes();
        EXPECT_EQ(sum.allocated, 512 * static_cast<std::int64_t>(c.distinct));
        EXPECT_EQ(sum.logical, 10 * static_cast<std::int64_t>(c.distinct));
        EXPECT_EQ(sum.freed, c.freed) << c.childSize;
    }
}

// Two names of one file in one folder: both are counted, and the file is the
// folder's to free once it holds as many names as the file has links.
TEST(SummaryTotals, NamesOfOneFileAddUpAgainstItsLinkCount) {
    Totals totals;
    totals.addLinkedName({1, 7}, {4096, 100, 3});
    totals.addLinkedName({1, 7}, {4096, 100, 3});
    EXPECT_EQ(totals.links.at({1, 7}).namesHere, 2u);
    EXPECT_EQ(totals.linkedSizes().allocated, 4096);
    EXPECT_EQ(totals.linkedSizes().freed, 0);
    totals.addLinkedName({1, 7}, {4096, 100, 3});
    EXPECT_EQ(totals.linkedSizes().freed, 4096);
}

TEST(SummaryTotals, OneInodeOnTwoDevicesIsTwoFiles) {
    Totals totals;
    totals.links[{1, 42}] = {512, 1};
    totals.links[{2, 42}] = {512, 1};
    EXPECT_EQ(totals.links.size(), 2u);
}

}  // namespace
}  // namespace tidvane
