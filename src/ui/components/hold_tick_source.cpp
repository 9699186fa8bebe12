/*
 * Runs one precise QTimer per started hold and re-posts each timeout as a queued call on context_,
 * whose thread then runs onTick.
 */
#include "ui/components/hold_tick_source.h"

#include <QMetaObject>
#include <QTimer>

namespace tidvane::ui {

QtHoldTickSource::QtHoldTickSource() : context_(std::make_unique<QObject>()) {}

QtHoldTickSource::~QtHoldTickSource() = default;

HoldTickSource::TimerId QtHoldTickSource::start(std::chrono::milliseconds interval, std::function<void()> onTick) {
    const TimerId id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    QObject* context = context_.get();
    QObject::connect(timer.get(), &QTimer::timeout, context, [context, onTick] {
        // The tick's work runs as a new event, after anything already queued.
        QMetaObject::invokeMethod(context, onTick, Qt::QueuedConnection);
    });
    timer->start();
    timers_.emplace(id, std::move(timer));
    return id;
}

// Destroying the QTimer ends its timeouts, but a call already queued on context_ still runs; an
// unknown id is ignored.
void QtHoldTickSource::stop(TimerId timer) { timers_.erase(timer); }

}  // namespace tidvane::ui
