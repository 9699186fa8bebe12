#pragma once

#include <sys/types.h>

// Process file descriptors: a signal sent through one reaches the process it
// was opened on or nobody, never a later process that got the same pid.
namespace tidvane::platform {

// pidfd_open(2): a descriptor for `pid`, or -1 with errno set.
int pidfdOpen(pid_t pid);

// pidfd_send_signal(2): 0, or -1 with errno set (ESRCH once the process has ended).
int pidfdSendSignal(int pidfd, int signalNumber);

}  // namespace tidvane::platform
