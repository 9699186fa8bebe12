#pragma once

#include <optional>
#include <semaphore>
#include <thread>
#include <utility>

namespace tidvane {

// A slow job started on a thread of its own when constructed, whose result is
// read by waiting for it. The analysis starts its inspections and discoveries
// this way so they overlap its own phases.
//
// value() blocks the reading thread until the job has finished; any number of
// reads from any threads may follow. The destructor waits for the job too, so
// whatever the job borrowed by reference (the analysis's stop flag) outlives
// it. The job must not throw: it carries its failures in T.
template <typename T>
class Deferred {
public:
    template <typename Work>
    explicit Deferred(Work work)
        : thread_([this, work = std::move(work)]() mutable {
              stored_.emplace(work());
              done_.release();
          }) {}

    ~Deferred() { thread_.join(); }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    const T& value() const {
        done_.acquire();
        // Let the next reader through at once: the result never changes again.
        done_.release();
        return *stored_;
    }

private:
    mutable std::binary_semaphore done_{0};
    std::optional<T> stored_;
    std::thread thread_;  // last: the job may start before the constructor returns
};

}  // namespace tidvane
