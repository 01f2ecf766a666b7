// pidfd_open and pidfd_send_signal through the system call: Debian 12's C library declares them
// in <sys/pidfd.h> without C linkage, so a C++ program cannot link the declared functions.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace tolm::platform {

// A descriptor that becomes readable when process `pid` ends, or -1 with errno set.
inline int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

// Sends `signal` to the process that `pidfd` holds: 0, or -1 with errno set (ESRCH once it has
// ended and been waited for).
inline int send_pidfd_signal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

}  // namespace tolm::platform
