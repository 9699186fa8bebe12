/*
 * Makes two raw Linux system calls through syscall().
 */
#include "platform/pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tidvane::platform {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signalNumber) {
    // With null details the kernel fills them in as kill() would.
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

}  // namespace tidvane::platform
