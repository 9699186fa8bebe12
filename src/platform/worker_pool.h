#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace tidvane::platform {

// Calls body(i) once for every i in [0, count) on the process's one pool of
// about as many threads as the machine has cores, and on the calling thread,
// and returns when every call has returned. The calling thread takes a share
// itself, so a call made from inside a body still progresses when every pool
// thread is busy. body must not throw. Safe to call from several threads,
// and from a child forked while the pool ran: having none of its threads,
// such a child calls every body itself, one after another.
void forEachIndexOnSharedPool(std::size_t count, const std::function<void(std::size_t)>& body);

// How many bodies of one forEachIndexOnSharedPool call may run at once: the
// pool's threads and the caller.
std::size_t sharedPoolWidth();

// One turn of a spin wait: tells the processor this thread is waiting for
// another, so a sibling hyper-thread runs meanwhile.
inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Takes a lock held only for a little bookkeeping: a thread that finds it
// taken spins a moment first, since going to sleep and being woken costs far
// more than the wait, above all on a virtual machine (and the holder's
// unlock must then wake it too).
inline void lockSoon(std::unique_lock<std::mutex>& lock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (lock.try_lock()) return;
        pauseBriefly();
    }
    lock.lock();
}

}  // namespace tidvane::platform
