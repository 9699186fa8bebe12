/*
 * Checks the path-keyed containers against standard ones. PathMap is run beside a std::map,
 * PathSet is compared with a std::set, and PathTree is compared with a map from each path text to
 * the node it was given. The two random tests use fixed seeds, so a failure comes back with the
 * same sequence of calls. In both, the model has to change in the same step as the container,
 * because later lookups are judged by it.
 */
#include "readcore/path_table.h"

#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

namespace tidvane {
namespace {

// Copies the table through its iterators, so that comparing with the model tests iteration and not
// just lookup. The ordered map would silently swallow a key met twice; the failed emplace reports
// it.
std::map<std::string, int> contents(const PathMap<int>& table) {
    std::map<std::string, int> all;
    for (const auto& [key, value] : table) EXPECT_TRUE(all.emplace(key, value).second) << "listed twice: " << key;
    return all;
}

TEST(PathTableTest, BehavesLikeAMapUnderRandomInsertionsAndErasures) {
    std::mt19937 random(7);
    PathMap<int> table;
    std::map<std::string, int> model;
    // A small key space, so that keys come back after being erased and probe runs get long.
    auto key = [&] { return "/folder/" + std::to_string(random() % 3000); };
    for (int step = 0; step < 200'000; ++step) {
        const std::string k = key();
        // Of the six outcomes 0 to 2 write, 3 erases, and 4 and 5 only look, so the table fills up
        // while keys also keep leaving it.
        switch (random() % 6) {
            case 0:
            case 1: {
                auto [it, inserted] = table.try_emplace(k, step);
                EXPECT_EQ(inserted, model.emplace(k, step).second);
                // A present key keeps its value: added at step 10 and tried again at step 50, it
                // still reads 10, where insert_or_assign would make it 50.
                EXPECT_EQ(it->second, model.at(k));
                break;
            }
            case 2:
                table.insert_or_assign(k, step);
                model.insert_or_assign(k, step);
                break;
            case 3: EXPECT_EQ(table.erase(k), model.erase(k)); break;
            case 4: {
                auto found = table.find(k);
                ASSERT_EQ(found != table.end(), model.contains(k));
                if (found != table.end()) {
                    EXPECT_EQ(found->second, model.at(k));
                }
                break;
            }
            default: EXPECT_EQ(table.contains(k), model.contains(k));
        }
        // Comparing the whole contents is slow, so it is done at ten steps, 0 to 180,000, and once
        // more after the loop.
        if (step % 20'000 == 0) {
            ASSERT_EQ(contents(table), model);
        }
    }
    EXPECT_EQ(table.size(), model.size());
    EXPECT_EQ(contents(table), model);
}

TEST(PathTableTest, ErasingWhileIteratingVisitsEveryElement) {
    PathMap<int> table;
    for (int i = 0; i < 1000; ++i) table.try_emplace("/p/" + std::to_string(i), i);
    for (auto it = table.begin(); it != table.end();) {
        // The erased iterator can't be advanced any more, so the walk goes on from the one erase
        // returns. Skipping an element here would leave a multiple of 3 behind.
        it = it->second % 3 == 0 ? table.erase(it) : std::next(it);
    }
    // 0 to 999 holds 334 multiples of 3, which leaves 666.
    EXPECT_EQ(table.size(), 666u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(table.contains("/p/" + std::to_string(i)), i % 3 != 0) << i;
}

TEST(PathTableTest, ElementsStayInPlaceWhileTheTableGrows) {
    PathMap<std::string> table;
    // The reference is held across 100,000 insertions. If growth moved the elements, it would
    // dangle, so the address is compared before the text is read through it.
    std::string& first = table["/first"];
    first = "kept";
    for (int i = 0; i < 100'000; ++i) table.try_emplace("/grow/" + std::to_string(i), "x");
    EXPECT_EQ(&table.at("/first"), &first);
    EXPECT_EQ(first, "kept");
    EXPECT_THROW(table.at("/absent"), std::out_of_range);
}

TEST(PathTableTest, CopiesAreIndependent) {
    PathMap<int> original;
    original.try_emplace("/a", 1);
    PathMap<int> copy = original;
    // Each side is changed after the copy, one by assignment and insertion, the other by erasure;
    // shared storage would show in one of the checks below.
    copy.at("/a") = 2;
    copy.try_emplace("/b", 3);
    original.erase("/a");
    EXPECT_EQ(copy.at("/a"), 2);
    EXPECT_TRUE(copy.contains("/b"));
    EXPECT_TRUE(original.empty());
    EXPECT_FALSE(original.contains("/b"));
}

TEST(PathTableTest, SetsHoldEachPathOnce) {
    PathSet set = {"/a", "/b"};
    EXPECT_FALSE(set.insert("/a").second);
    EXPECT_TRUE(set.insert("/c").second);
    EXPECT_EQ(set.erase("/b"), 1u);
    EXPECT_EQ(set.erase("/b"), 0u);
    std::set<std::string> all(set.begin(), set.end());
    EXPECT_EQ(all, (std::set<std::string>{"/a", "/c"}));
    const PathSet empty;
    EXPECT_FALSE(empty.contains("/a"));
    EXPECT_EQ(empty.find("/a"), empty.end());
}

// A tree splits paths at every "/": texts that differ only in their slashes
// are different paths, as they are for PathMap. Random walks up, down and
// across, in the order a walk takes them and out of it, against a map of texts.
TEST(PathTreeTest, GivesEachTextItsOwnNodeAndItsPathBack) {
    std::mt19937 random(11);
    const std::vector<std::string> names = {"a", "b", "", "ação", "a b", "..", "long-name-of-a-folder"};
    std::vector<std::string> texts = {"", "/", "//", "a", "/a", "/a/", "a/", "//a", "/a//b", "/ab", "/a/b"};
    for (int i = 0; i < 4000; ++i) {
        std::string text = texts[random() % texts.size()];
        // Three times in four the text grows. Without the "/" the name extends the last component,
        // so "/a" and "b" give "/ab". Otherwise the last component is cut: "/a/" becomes "/a", and
        // "a" becomes "".
        if (random() % 4 != 0 || text.empty()) {
            text += (random() % 2 ? "/" : "") + names[random() % names.size()];
        } else {
            text = text.substr(0, text.rfind('/') == std::string::npos ? 0 : text.rfind('/'));
        }
        texts.push_back(text);
    }
    PathTree<int> tree;
    std::map<std::string, PathTree<int>::Node> model;
    for (std::size_t step = 0; step < texts.size() * 3; ++step) {
        // Two steps of three follow the order of the walk, so steps 4 and 5 both take texts[1];
        // the third picks any text.
        const std::string& text = texts[step % 3 == 0 ? random() % texts.size() : step / 3];
        const auto known = model.find(text);
        if (random() % 3 == 0) {
            ASSERT_EQ(tree.find(text), known == model.end() ? PathTree<int>::none : known->second) << text;
            continue;
        }
        // Inserting a path makes its ancestors too: each is its parent's path.
        PathTree<int>::Node node = tree.insert(text);
        // Prefix and node climb together: "/a/b", "/a", "". The break has to come before the
        // resize, which can't take npos as a length.
        for (std::string prefix = text;; prefix.resize(prefix.rfind('/'))) {
            ASSERT_NE(node, PathTree<int>::none) << prefix;
            const auto seen = model.find(prefix);
            if (seen == model.end()) {
                // A text met for the first time must not share a node with any text already known,
                // such as "/a" with "/a/".
                for (const auto& [other, otherNode] : model) ASSERT_NE(otherNode, node) << prefix << " and " << other;
                model.emplace(prefix, node);
            } else {
                ASSERT_EQ(node, seen->second) << prefix;
            }
            if (prefix.rfind('/') == std::string::npos) break;
            node = tree.parent(node);
        }
        // The climb ends at the text before the first slash, which has no parent.
        ASSERT_EQ(tree.parent(node), PathTree<int>::none) << text;
        const auto [sample, sampleNode] = *std::next(model.begin(), static_cast<long>(random() % model.size()));
        ASSERT_EQ(tree.path(sampleNode), sample);
    }
    for (const auto& [text, node] : model) {
        EXPECT_EQ(tree.path(node), text);
        const auto slash = text.rfind('/');
        if (slash == std::string::npos) {
            EXPECT_EQ(tree.parent(node), PathTree<int>::none) << text;
        } else {
            EXPECT_EQ(tree.path(tree.parent(node)), text.substr(0, slash)) << text;
            EXPECT_EQ(tree.name(node), text.substr(slash + 1)) << text;
        }
    }
    EXPECT_EQ(tree.find("/never/inserted"), PathTree<int>::none);
}

TEST(PathTreeTest, KeepsAValuePerNode) {
    PathTree<std::string> tree;
    const auto deep = tree.insert("/a/b/c");
    tree[deep] = "c";
    tree[tree.find("/a")] = "a";
    for (int i = 0; i < 10'000; ++i) tree.insert("/grow/" + std::to_string(i));
    EXPECT_EQ(tree[tree.find("/a/b/c")], "c");
    EXPECT_EQ(tree[tree.find("/a")], "a");
    // "/a/b" exists only as an ancestor of "/a/b/c", so its value is still the default one.
    EXPECT_EQ(tree[tree.find("/a/b")], "");
    EXPECT_EQ(tree.size(), 10'000u + 5u);  // "", "a", "b", "c", "grow"
}

}  // namespace
}  // namespace tidvane
