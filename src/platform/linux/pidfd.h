// pidfd_open through the system call: Debian 12's C library declares it in <sys/pidfd.h>
// without C linkage, so a C++ program cannot link the declared function.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace tolm::platform {

// A descriptor that becomes readable when process `pid` ends, or -1 with errno set.
inline int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

}  // namespace tolm::platform
