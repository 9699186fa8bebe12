#include "readcore/path_table.h"

#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

namespace tidvane {
namespace {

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
        switch (random() % 6) {
            case 0:
            case 1: {
                auto [it, inserted] = table.try_emplace(k, step);
                EXPECT_EQ(inserted, model.emplace(k, step).second);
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
        it = it->second % 3 == 0 ? table.erase(it) : std::next(it);
    }
    EXPECT_EQ(table.size(), 666u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(table.contains("/p/" + std::to_string(i)), i % 3 != 0) << i;
}

TEST(PathTableTest, ElementsStayInPlaceWhileTheTableGrows) {
    PathMap<std::string> table;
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

}  // namespace
}  // namespace tidvane
