#include "readcore/summary_tree.h"

#include <pthread.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
};

namespace {

using summary::LinkKey;
using summary::LinkSizes;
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

TEST(SummaryTotals, AbsorbKeepsEveryHardLinkOnceWhicheverTableIsLarger) {
    for (int childSize : {1, 5, 50}) {
        Totals parent;
        Totals child;
        for (std::uint64_t inode = 0; inode < 10; ++inode) parent.links[{1, inode}] = {512, 10};
        for (int i = 0; i < childSize; ++i) child.links[{1, static_cast<std::uint64_t>(5 + i)}] = {512, 10};

        parent.absorb(std::move(child));

        std::size_t distinct = static_cast<std::size_t>(std::max(10, 5 + childSize));
        EXPECT_EQ(parent.links.size(), distinct) << childSize;
        EXPECT_TRUE(child.links.empty());
        LinkSizes sum = parent.linkedSizes();
        EXPECT_EQ(sum.allocated, 512 * static_cast<std::int64_t>(distinct));
        EXPECT_EQ(sum.logical, 10 * static_cast<std::int64_t>(distinct));
    }
}

TEST(SummaryTotals, OneInodeOnTwoDevicesIsTwoFiles) {
    Totals totals;
    totals.links[{1, 42}] = {512, 1};
    totals.links[{2, 42}] = {512, 1};
    EXPECT_EQ(totals.links.size(), 2u);
}

}  // namespace
}  // namespace tidvane
