#pragma once

// How much slower than a quiet machine this test program runs: what its
// build costs (the sanitizers, no optimisation) and what the load beside it
// takes. A wait's limit is a guard against a hang, not a measure of speed, so
// every limit grows by this one factor; what a screen takes is a bench's
// figure.

#include <chrono>

namespace tidvane::test {

// Measured once per program, at the first call, by the longer of two
// readings: the time a fixed piece of work takes against its time on a quiet
// machine in an optimised build, and the processes waiting to run per
// processor (the load average of the last minute). Never below 1.
// Thread-safe.
double slowness();

// `limit` grown by slowness().
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);
inline int scaled(int milliseconds) {
    return static_cast<int>(scaled(std::chrono::milliseconds(milliseconds)).count());
}

}  // namespace tidvane::test
