/*
 * Picks the walk by the request's mode and sets the summary walk's thread count. The journal walk
 * gets the request as given; only the summary branch standardizes paths here.
 */
#include "readcore/read_worker.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "readcore/journal_walk.h"
#include "readcore/summary_walker.h"

namespace tidvane {

void ReadWorker::run(const ReadRequest& given) {
    if (given.mode != ReadMode::summary) {
        runJournalWalk(given);
        return;
    }
    const ReadRequest request = withStandardPaths(given);
    auto walker = SummaryWalker::create(request.targets.value_or(std::vector<std::string>{request.root}),
                                        request.sensitiveNames, request.rootSeconds.value_or(request.seconds),
                                        request.seconds, request.maxEntries);
    walker->run(request.journal, threadCount(request.threads, activeProcessorCount()));
}

std::int64_t ReadWorker::threadCount(std::optional<std::int64_t> requested, std::int64_t activeProcessors) {
    // A request for 0 gives 1 and for 100 gives 64; without one, 1 processor gives 2 and 16 give
    // 8.
    if (requested) return std::clamp<std::int64_t>(*requested, 1, maxThreads);
    return std::clamp<std::int64_t>(activeProcessors, 2, 8);
}

std::int64_t ReadWorker::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the affinity mask; if that call fails, the online processors stand in.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return sysconf(_SC_NPROCESSORS_ONLN);
}

}  // namespace tidvane
