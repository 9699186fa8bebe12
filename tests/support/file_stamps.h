#pragma once

// The system stamps a file's change time from its coarse clock, which lags
// the fine one (platform::now()) by up to one tick: a file changed right
// after a moment read from the fine clock may carry an earlier stamp. A test
// that needs what it writes next to be stamped after `moment` lets that one
// tick pass first; it is the clock's own resolution, not a wait for work.

#include <time.h>

#include <cstdint>
#include <thread>

#include "platform/date.h"

namespace tidvane::test {

inline void letFileStampsPass(platform::Date moment) {
    const std::int64_t after = platform::toUnixNanoseconds(moment);
    for (;;) {
        timespec coarse{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        if (static_cast<std::int64_t>(coarse.tv_sec) * 1'000'000'000 + coarse.tv_nsec > after) return;
        std::this_thread::yield();
    }
}

}  // namespace tidvane::test
