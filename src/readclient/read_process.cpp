/*
 * Runs a worker process to its end, its time limit or a stop request, calling the caller's tick
 * while it waits. A launch first takes one of a fixed number of slots shared by the process, then
 * spawns the child and hands it to an owner that registers its pid. The run polls that owner and,
 * when it must end the worker, escalates from SIGTERM to SIGKILL. The slot returns only after the
 * child is reaped, which may happen on a background thread after the run has returned.
 */
#include "readclient/read_process.h"

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/spawn.h"
#include "platform/worker_registry.h"

namespace tidvane {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Thrown when no slot came free within the wait; no process has been started then.
ReadProcessError::ReadProcessError()
    : std::runtime_error("Há leituras anteriores em encerramento. Tente novamente em instantes.") {}

namespace {

// Also the longest a stop request or an expired limit goes unnoticed between two ticks.
constexpr auto pollInterval = 150ms;
// With killGrace, this bounds the waiting in stop() to 250 + 1000 = 1250 ms.
constexpr auto termGrace = 250ms;
constexpr auto killGrace = 1000ms;

// The app-wide worker slots. A slot is taken before a worker starts and given
// back only once that worker has been reaped.
class WorkerSlots {
public:
    bool acquire(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting, so a free slot is taken even with a wait of
        // zero.
        if (!freed_.wait_for(lock, wait, [this] { return free_ > 0; })) return false;
        --free_;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_ = ReadProcess::capacity;
};

WorkerSlots& slots() {
    static WorkerSlots instance;
    return instance;
}

// One launched worker and its slot. Whatever way run() leaves, the process is
// reaped exactly once and only then is its slot given back: a worker that has
// not ended yet is killed and waited for on a reaper thread.
class LaunchedWorker {
public:
    explicit LaunchedWorker(platform::ChildProcess child) : child_(std::move(child)) {
        WorkerRegistry::shared().add(child_.pid());
    }
    LaunchedWorker(const LaunchedWorker&) = delete;
    LaunchedWorker& operator=(const LaunchedWorker&) = delete;

    // Also reached when tick throws. The pid is copied out first because child_ is moved away, and
    // the slot is freed from the callback.
    ~LaunchedWorker() {
        if (status_) return;
        const int pid = child_.pid();
        platform::ChildProcess::killAndReapInBackground(std::move(child_), [pid] { freeSlot(pid); });
    }

    // The status is kept once known, so later calls return at once and the slot is not released
    // twice.
    std::optional<platform::ExitStatus> waitFor(std::chrono::milliseconds timeout) {
        if (!status_) {
            status_ = child_.waitFor(timeout);
            if (status_) freeSlot(child_.pid());
        }
        return status_;
    }
    void signal(int number) { child_.signal(number); }
    const std::optional<platform::ExitStatus>& status() const { return status_; }

private:
    static void freeSlot(int pid) {
        WorkerRegistry::shared().remove(pid);
        slots().release();
    }

    platform::ChildProcess child_;
    std::optional<platform::ExitStatus> status_;
};

// On a failed spawn there is no owner yet, so the slot is given back here before the exception
// goes on.
LaunchedWorker launch(std::chrono::milliseconds slotWait, const std::string& executable,
                      const std::vector<std::string>& arguments) {
    if (!slots().acquire(slotWait)) {
        throw ReadProcessError();
    }
    try {
        platform::SpawnOptions options;
        options.executable = executable;
        options.arguments = arguments;
        return LaunchedWorker(platform::ChildProcess::spawn(options));
    } catch (...) {
        slots().release();
        throw;
    }
}

// May return with the worker still not reaped; its status then stays empty and the destructor
// takes over.
void stop(LaunchedWorker& worker) {
    worker.signal(SIGTERM);
    if (worker.waitFor(termGrace)) return;
    worker.signal(SIGKILL);
    worker.waitFor(killGrace);
}

}  // namespace

namespace ReadProcess {

ReadProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      double timeoutSeconds, const ScanControl& control,
                      const std::function<void()>& tick) {
    return runWaitingForSlotAtMost(slotWait, executable, arguments, timeoutSeconds, control, tick);
}

ReadProcessResult runWaitingForSlotAtMost(std::chrono::milliseconds wait, const std::string& executable,
                                          const std::vector<std::string>& arguments, double timeoutSeconds,
                                          const ScanControl& control, const std::function<void()>& tick) {
    LaunchedWorker worker = launch(wait, executable, arguments);
    // Started after the launch, so waiting for a slot doesn't use up the worker's time.
    const auto start = Clock::now();

    ReadProcessResult result;
    while (!worker.waitFor(pollInterval)) {
        tick();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        result.timedOut = elapsed.count() >= timeoutSeconds;
        // Written as a negation so that a NaN limit ends the run instead of letting it go on
        // forever.
        if (control.stopped() || !(elapsed.count() < timeoutSeconds)) {
            stop(worker);
            break;
        }
    }
    // One more tick after the loop lets the caller read what the worker wrote last.
    tick();
    // Asked anew here, so a stop requested just as the worker ended by itself also counts as
    // cancelled.
    result.cancelled = control.stopped();
    result.stillRunning = !worker.status().has_value();
    // -1 stands in while no exit status exists; stillRunning tells the two cases apart.
    result.terminationStatus = result.stillRunning ? -1 : worker.status()->terminationStatus();
    return result;
}

}  // namespace ReadProcess

}  // namespace tidvane
