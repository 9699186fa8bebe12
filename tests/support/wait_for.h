#pragma once

// Waiting in a test for what the event loop brings: a timer's end, a queued
// result, a binding. Unlike Qt Test's own waits, which return quietly from
// the test function, the answer here is a bool for an ASSERT or an EXPECT,
// so a wait that runs out fails the test. Needs a Qt application.

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "support/slowness.h"

namespace tidvane::test {

// Lets timers, queued work and bindings run for `milliseconds`.
inline void runEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the event loop run until `done` holds, for at most `milliseconds`
// grown by the machine's slowness; whether it holds in the end.
template <class Done>
bool waitFor(Done done, int milliseconds = 5000) {
    const QDeadlineTimer deadline(scaled(milliseconds));
    while (!done() && !deadline.hasExpired()) runEvents(10);
    return done();
}

}  // namespace tidvane::test
