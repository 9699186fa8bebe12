#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace tidvane::ui {

// The clock of a hold-to-confirm button: repeating ticks, each delivered to
// the main thread as an event of its own. Injected so that tests step a hold
// tick by tick instead of waiting for real time.
class HoldTickSource {
public:
    using TimerId = int;

    virtual ~HoldTickSource() = default;
    // Starts a repeating timer. Each tick calls `onTick` on the main thread,
    // later than the tick itself, so the call sees whatever happened in
    // between (a release, a cancellation). Ticks of a stopped timer may still
    // arrive after stop(): the receiver must ignore them.
    virtual TimerId start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void stop(TimerId timer) = 0;
};

// Real time: one QTimer per hold, each timeout re-posted as a queued call.
class QtHoldTickSource final : public HoldTickSource {
public:
    QtHoldTickSource();
    ~QtHoldTickSource() override;

    TimerId start(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void stop(TimerId timer) override;

private:
    // Receives the queued calls; deleting it drops the ones still queued.
    std::unique_ptr<QObject> context_;
    std::map<TimerId, std::unique_ptr<QTimer>> timers_;
    TimerId nextId_ = 1;
};

}  // namespace tidvane::ui
