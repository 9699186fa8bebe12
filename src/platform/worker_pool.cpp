#include "platform/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tidvane::platform {
namespace {

// One call's share of work: indices are claimed one at a time, so a slow
// element never holds back the others.
class Batch {
public:
    Batch(std::size_t count, const std::function<void(std::size_t)>& body) : count_(count), body_(body) {}

    // Runs claimed indices until none is left. Once every index is claimed the
    // body is never touched again, so the caller may return (and destroy the
    // body) while a pool thread still holds this batch.
    void drain() {
        for (std::size_t index = next_.fetch_add(1); index < count_; index = next_.fetch_add(1)) {
            body_(index);
            if (finished_.fetch_add(1) + 1 == count_) finished_.notify_all();
        }
    }

    bool exhausted() const { return next_.load() >= count_; }

    void waitUntilFinished() {
        for (std::size_t seen = finished_.load(); seen != count_; seen = finished_.load()) finished_.wait(seen);
    }

private:
    const std::size_t count_;
    const std::function<void(std::size_t)>& body_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
};

class WorkerPool {
public:
    static WorkerPool& shared() {
        static WorkerPool pool(sharedPoolWidth() - 1);
        return pool;
    }

    ~WorkerPool() {
        if (forkedAway()) {
            // None of these threads runs here: nothing to stop or wait for.
            for (auto& thread : threads_) thread.detach();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::size_t count, const std::function<void(std::size_t)>& body) {
        if (forkedAway()) {
            // A child forked from the pool's process has none of its threads,
            // and one of them may have held the lock, or waited on the
            // condition, at the fork: the child touches neither and does the
            // work alone, as the caller does whenever every thread is busy.
            for (std::size_t index = 0; index < count; ++index) body(index);
            return;
        }
        auto batch = std::make_shared<Batch>(count, body);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(batch);
        }
        // The caller takes one share itself.
        if (count - 1 >= threads_.size()) {
            wake_.notify_all();
        } else {
            for (std::size_t i = 0; i + 1 < count; ++i) wake_.notify_one();
        }
        batch->drain();
        batch->waitUntilFinished();
        retire(batch);
    }

private:
    explicit WorkerPool(std::size_t threads) : owner_(::getpid()) {
        threads_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }

    void work() {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping with nothing left
                batch = queue_.front();
            }
            batch->drain();
            retire(batch);
        }
    }

    void retire(const std::shared_ptr<Batch>& batch) {
        std::lock_guard lock(mutex_);
        auto position = std::find(queue_.begin(), queue_.end(), batch);
        if (position != queue_.end() && (*position)->exhausted()) queue_.erase(position);
    }

    bool forkedAway() const { return ::getpid() != owner_; }

    const pid_t owner_;  // the process whose threads these are
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

// The calling thread of each call works as well, so the pool holds one
// thread fewer than the machine has cores.
std::size_t sharedPoolWidth() {
    return std::max(2u, std::thread::hardware_concurrency());
}

void forEachIndexOnSharedPool(std::size_t count, const std::function<void(std::size_t)>& body) {
    WorkerPool::shared().run(count, body);
}

}  // namespace tidvane::platform
