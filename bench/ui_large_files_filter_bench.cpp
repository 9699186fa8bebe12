// The large and old files screen over 100,000 files: what a change of kind,
// age or order costs (the list is mapped again: one pass over the rows and
// one sort of the shown positions), and what scrolling asks of the shown
// list (the roles of one screenful of rows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/largefiles/filtered_large_files.h"
#include "ui/largefiles/large_file_list.h"

namespace {

using namespace std::chrono_literals;
using tidvane::FileAgeFilter;
using tidvane::LargeFileCategory;
using tidvane::ui::FilteredLargeFiles;
using tidvane::ui::LargeFileFilter;
using tidvane::ui::LargeFileList;
using tidvane::ui::LargeFileRow;

// `count` files published largest first, of every kind, last opened from
// today to six years ago; sizes and dates repeat so ties are common.
std::vector<LargeFileRow> rows(std::int64_t count) {
    const auto now = std::chrono::system_clock::now();
    const auto kinds = tidvane::allLargeFileCategories();
    std::vector<LargeFileRow> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        tidvane::LargeFileItem item;
        item.url =
            "/home/user/Downloads/pasta" + std::to_string(i % 500) + "/arquivo" + std::to_string(i) + ".bin";
        item.name = "arquivo" + std::to_string(i) + ".bin";
        item.sizeBytes = 16'000'000'000 - (i / 3) * 100'000;
        item.lastAccessed =
            now - std::chrono::hours(24 * ((i * 7919) % 2200)) - std::chrono::minutes(i % 1440);
        item.category = kinds[1 + static_cast<std::size_t>(i) % (kinds.size() - 1)];
        list.push_back(LargeFileRow::from(item));
    }
    return list;
}

// Each iteration is one change of the user's choice, cycling through kind,
// age and order changes.
void changeFilter(benchmark::State& state) {
    LargeFileList list;
    list.replace(rows(state.range(0)));
    FilteredLargeFiles shown(&list);
    const std::vector<LargeFileFilter> choices{
        {LargeFileCategory::all, FileAgeFilter::any, true},
        {LargeFileCategory::all, FileAgeFilter::any, false},
        {LargeFileCategory::video, FileAgeFilter::any, false},
        {LargeFileCategory::video, FileAgeFilter::sixMonths, false},
        {LargeFileCategory::all, FileAgeFilter::threeMonths, true},
        {LargeFileCategory::all, FileAgeFilter::oneYear, false},
    };
    std::size_t next = 0;
    for (auto _ : state) {
        shown.setFilter(choices[next]);
        next = (next + 1) % choices.size();
        benchmark::DoNotOptimize(shown.count());
    }
    state.counters["shown"] = static_cast<double>(shown.count());
}

// What the list view asks while scrolling: every role of 40 rows.
void scrollScreenful(benchmark::State& state) {
    LargeFileList list;
    list.replace(rows(state.range(0)));
    FilteredLargeFiles shown(&list);
    shown.setFilter({LargeFileCategory::all, FileAgeFilter::any, true});
    const auto roles = list.roleNames().keys();
    int top = 0;
    for (auto _ : state) {
        for (int row = top; row < top + 40; ++row)
            for (int role : roles) benchmark::DoNotOptimize(shown.index(row, 0).data(role));
        top = (top + 40) % (shown.count() - 40);
    }
}

}  // namespace

BENCHMARK(changeFilter)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollScreenful)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
