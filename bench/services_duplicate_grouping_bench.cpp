// Grouping the hashes of a duplicate search's journal into groups: one pass
// over half a million hashed files, as the largest search (its entry limit)
// can leave them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "readcore/read_journal.h"
#include "services/scanner/disk_scanner_service.h"

namespace {

// `files` hashed files in groups of one to four copies, every seventh group
// with a hard link among its copies and one file in a hundred with a read
// error; sizes repeat often, so equal sizes with other contents are common.
tidvane::ReadJournal duplicateJournal(std::int64_t files) {
    tidvane::ReadJournal journal;
    std::int64_t written = 0;
    for (std::int64_t group = 0; written < files; ++group) {
        const std::int64_t copies = 1 + group % 4;
        char hash[65];
        std::snprintf(hash, sizeof hash, "%064llx", static_cast<unsigned long long>(group * 2654435761ULL));
        for (std::int64_t copy = 0; copy < copies && written < files; ++copy, ++written) {
            tidvane::ReadEntry entry;
            entry.path = "/home/user/Downloads/folder" + std::to_string(group % 997) + "/file" +
                         std::to_string(written) + ".bin";
            entry.device = 42;
            entry.inode = static_cast<std::uint64_t>(group % 7 == 0 && copy == 1 ? written - 1 : written);
            entry.logical = 1'048'576 + (group % 5000) * 4096;
            entry.allocated = entry.logical;
            entry.modified = 1'700'000'000'000'000'000 + written * 1'000'000;
            entry.kind = tidvane::EntryKind::file;
            journal.hashes.insert_or_assign(entry.path, hash);
            if (written % 100 == 0) journal.errors.insert_or_assign(entry.path, "Sem permissão: " + entry.path);
            journal.entries.insert_or_assign(entry.path, std::move(entry));
        }
    }
    return journal;
}

void groupDuplicates(benchmark::State& state) {
    const tidvane::ReadJournal journal = duplicateJournal(state.range(0));
    std::size_t groups = 0;
    for (auto _ : state) {
        auto result = tidvane::DiskScannerService::duplicateGroups(journal);
        groups = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(groupDuplicates)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
