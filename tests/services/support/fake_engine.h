#pragma once

// An analysis engine for the service's tests: records every run it receives
// and does what the test tells it, on the service's pool thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "services/scanner/scanner_context.h"

namespace tidvane::test {

// A door the engine's thread waits at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class FakeEngine {
public:
    using Behaviour = std::function<StorageReport(const StorageAnalysisRun&)>;

    explicit FakeEngine(Behaviour behaviour = [](const StorageAnalysisRun&) { return StorageReport{}; })
        : behaviour_(std::move(behaviour)) {}

    StorageAnalysisEngine engine() {
        return [this](const StorageAnalysisRun& run) {
            {
                std::lock_guard lock(mutex_);
                runs_.push_back(run);
            }
            started_.open();
            return behaviour_(run);
        };
    }

    std::vector<StorageAnalysisRun> runs() {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    // Blocks until the engine has been entered once.
    void waitUntilStarted() { started_.wait(); }

private:
    Behaviour behaviour_;
    std::mutex mutex_;
    std::vector<StorageAnalysisRun> runs_;
    Gate started_;
};

}  // namespace tidvane::test
