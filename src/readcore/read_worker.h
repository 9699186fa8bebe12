#pragma once

#include <cstdint>
#include <optional>

#include "readcore/read_request.h"

namespace tidvane {

// The read worker's two operations.
struct ReadWorker {
    ReadWorker() = delete;

    // The most walker threads a request can ask for: each costs a stack and
    // a listing buffer, and far more threads than processors only wait.
    static constexpr std::int64_t maxThreads = 64;

    // Keeps this process from making the system fetch cloud-only files.
    // Linux file systems have no such files: nothing to switch off.
    static void disableCloudDownloads() {}

    // Mode "summary" runs the summary walker over the targets; every other
    // mode the journal-mode walk of the root. Throws when the output file
    // cannot be opened or written.
    static void run(const ReadRequest& request);

    // The summary walker's threads: the request's count kept within 1 to
    // maxThreads, else the active processors raised to 2 and capped at 8.
    static std::int64_t threadCount(std::optional<std::int64_t> requested, std::int64_t activeProcessors);
    // Processors this process may run on (sched_getaffinity).
    static std::int64_t activeProcessorCount();
};

}  // namespace tidvane
