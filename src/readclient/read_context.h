#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/date.h"
#include "readclient/read_process.h"

namespace tidvane {

// How far one read may go: each root gets at most `secondsPerRoot`, the whole
// read at most `totalSeconds`, and the worker stops after `maxEntries` entries.
struct ReadBudget {
    double secondsPerRoot = 0;
    double totalSeconds = 0;
    std::int64_t maxEntries = 0;
};

// What a read session reaches outside the process. An empty field means the
// real system's.
struct ReadContext {
    // Where the worker executable is, asked at each read; empty:
    // ReadInventory::workerURL(). A path that is not an executable file counts
    // as a missing worker, as it does there.
    std::function<std::optional<std::string>()> workerLocation{};
    // Runs one worker process; empty: ReadProcess::run. Lets tests reach
    // outcomes no real process can be made to produce (a worker that survives
    // SIGKILL, a slot that never comes free).
    ReadProcess::Runner runWorker{};
    std::function<platform::Date()> now{};  // the wall clock, for createdAt()
    // The private folder the session's folder and in-process measurements
    // are made in (it must exist); empty: platform::privateTemporaryRoot().
    std::string temporaryRoot{};
};

}  // namespace tidvane
