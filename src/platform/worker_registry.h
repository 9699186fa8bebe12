#pragma once

#include <mutex>
#include <set>

namespace tidvane {

// The process ids of the read workers this app has started and not yet reaped:
// the read client adds and removes them, the usage snapshot skips their open
// files by pid (a command name could be taken by any process). Thread-safe.
class WorkerRegistry {
public:
    static WorkerRegistry& shared() {
        static WorkerRegistry registry;
        return registry;
    }
    void add(int pid) {
        std::lock_guard lock(mutex_);
        pids_.insert(pid);
    }
    void remove(int pid) {
        std::lock_guard lock(mutex_);
        pids_.erase(pid);
    }
    std::set<int> snapshot() const {
        std::lock_guard lock(mutex_);
        return pids_;
    }

private:
    mutable std::mutex mutex_;
    std::set<int> pids_;
};

}  // namespace tidvane
