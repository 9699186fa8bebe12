#pragma once

// Holds back a scanner service's blocking work, so that a test reads what an
// operation shows while it runs instead of assuming the work is still
// running when the call that started it returns: on a slow or busy machine
// the work can end first, and the operation then ends inside that call.
// While a hold lasts, the work that starts waits on its pool thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tidvane::test {

class HeldWork {
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };

public:
    // Ends when released or destroyed. A service waits for its work when it is
    // destroyed: declare the hold after the service, so that a test leaving
    // early releases it first.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<State> state) : state_(std::move(state)) {
            const std::lock_guard lock(state_->mutex);
            state_->held = true;
        }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        void release() {
            {
                const std::lock_guard lock(state_->mutex);
                state_->held = false;
            }
            state_->released.notify_all();
        }

    private:
        std::shared_ptr<State> state_;
    };

    // For ScannerContext::beforeBlockingWork.
    std::function<void()> seam() const {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            state->released.wait(lock, [&] { return !state->held; });
        };
    }

    [[nodiscard]] Hold hold() const { return Hold(state_); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tidvane::test
