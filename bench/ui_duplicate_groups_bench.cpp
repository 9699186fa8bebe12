// The duplicates screen's flat list over 20,000 groups of three copies
// (80,000 rows): what a new search's result, one checkbox, "Selecionar cópias
// mais antigas" and a screenful of scrolling cost the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/duplicates/duplicate_group_list.h"

namespace {

using tidvane::DuplicateFileEntry;
using tidvane::DuplicateGroup;
using tidvane::ui::DuplicateGroupList;

// `count` groups of three copies each, newest first, with fresh ids.
std::vector<DuplicateGroup> groups(std::int64_t count) {
    const auto now = std::chrono::system_clock::now();
    std::vector<DuplicateGroup> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        DuplicateGroup group{.hashHex = std::string(64, 'a'), .eachFileSizeBytes = 2'000'000 + i};
        for (int copy = 0; copy < 3; ++copy) {
            const std::string name = "foto" + std::to_string(i) + ".jpg";
            group.files.push_back(DuplicateFileEntry{
                .url = "/home/user/Pictures/pasta" + std::to_string(copy) + "/" + std::to_string(i % 300) + "/" + name,
                .name = name,
                .modifiedDate = now - std::chrono::hours(24 * copy + i % 1000),
            });
        }
        list.push_back(std::move(group));
    }
    return list;
}

// A search's result replacing the last one's: every row is built, one reset.
void showSearchResult(benchmark::State& state) {
    const std::vector<DuplicateGroup> results[2] = {groups(state.range(0)), groups(state.range(0))};
    DuplicateGroupList list;
    int next = 0;
    for (auto _ : state) {
        list.show(results[next]);
        next = 1 - next;
        benchmark::DoNotOptimize(list.rowCount());
    }
}

// One checkbox of the last group (the farthest row from the top): its copy
// row and its header change.
void markOneCopy(benchmark::State& state) {
    std::vector<DuplicateGroup> result = groups(state.range(0));
    DuplicateGroupList list;
    list.show(result);
    const int last = static_cast<int>(result.size()) - 1;
    for (auto _ : state) {
        auto& file = result.back().files[1];
        file.isSelectedForRemoval = !file.isSelectedForRemoval;
        list.showCopy(result, last, 1);
    }
}

// "Selecionar cópias mais antigas" and back: two copies and the header of
// every group change in place.
void markEveryGroup(benchmark::State& state) {
    std::vector<DuplicateGroup> result = groups(state.range(0));
    DuplicateGroupList list;
    list.show(result);
    bool marked = false;
    for (auto _ : state) {
        marked = !marked;
        for (auto& group : result)
            for (std::size_t i = 1; i < group.files.size(); ++i) group.files[i].isSelectedForRemoval = marked;
        list.show(result);
    }
}

// What the list view asks while scrolling: every role of 40 rows.
void scrollScreenful(benchmark::State& state) {
    DuplicateGroupList list;
    list.show(groups(state.range(0)));
    const auto roles = list.roleNames().keys();
    int top = 0;
    for (auto _ : state) {
        for (int row = top; row < top + 40; ++row)
            for (int role : roles) benchmark::DoNotOptimize(list.index(row, 0).data(role));
        top = (top + 40) % (list.rowCount() - 40);
    }
}

}  // namespace

BENCHMARK(showSearchResult)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(markOneCopy)->Arg(20'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(markEveryGroup)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollScreenful)->Arg(20'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
