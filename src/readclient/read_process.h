#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scan_control.h"

namespace tidvane {

struct ReadProcessResult {
    bool timedOut = false;
    bool cancelled = false;
    bool stillRunning = false;
    std::int32_t terminationStatus = -1;
    bool operator==(const ReadProcessResult&) const = default;
};

// No worker slot came free in time: too many earlier workers are still ending.
class ReadProcessError : public std::runtime_error {
public:
    ReadProcessError();
};

// Runs read-worker processes, at most six at once in the whole app.
namespace ReadProcess {

inline constexpr int capacity = 6;
// How long run() waits for a free slot.
inline constexpr std::chrono::milliseconds slotWait{15'000};

// Starts `executable` with `arguments` (standard streams on the null device)
// in a free slot, calls `tick` about every 0.15 s while it runs and once after,
// and stops it (SIGTERM, then SIGKILL) when `timeoutSeconds` have passed or
// `control` is stopped. Blocks the calling thread.
//
// The slot stays taken until the process has been reaped, even when this
// returns with `stillRunning` first: a reaper thread then waits for it.
//
// Throws ReadProcessError when no slot comes free within slotWait, and the
// platform's SpawnError unchanged when the program cannot be started.
ReadProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      double timeoutSeconds, const ScanControl& control,
                      const std::function<void()>& tick);
// run() with a wait of its own for a free slot.
ReadProcessResult runWaitingForSlotAtMost(std::chrono::milliseconds wait, const std::string& executable,
                                          const std::vector<std::string>& arguments, double timeoutSeconds,
                                          const ScanControl& control, const std::function<void()>& tick);

using Runner = std::function<ReadProcessResult(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               double timeoutSeconds, const ScanControl& control,
                                               const std::function<void()>& tick)>;

}  // namespace ReadProcess

}  // namespace tidvane
