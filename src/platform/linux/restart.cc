#include "platform/linux/restart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"

extern char** environ;

namespace tolm::platform::desktop {
namespace {

Result<std::string> own_executable() {
  std::string path(4096, '\0');
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
  if (size < 0) return fail(os_error_text(errno));
  path.resize(static_cast<size_t>(size));
  // An executable replaced while it ran (a self-update) reads as "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

Status start_successor() {
  TOLM_ASSIGN_OR_RETURN(const std::string executable, own_executable());
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    return fail(os_error_text(error));
  }
  if (child == 0) {
    // Only async-signal-safe calls until exec: this process has many threads. Every other
    // descriptor goes at once, so that none of this process's connections (the session bus
    // holding the single-instance name among them) outlives it in the waiter.
    if (dup2(ends[0], 3) < 0) _exit(127);
    close_range(4, ~0U, 0);
    char byte;
    ssize_t got;
    do {
      got = read(3, &byte, 1);
    } while (got > 0 || (got < 0 && errno == EINTR));
    setsid();
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    execve(executable.c_str(), argv, environ);
    _exit(127);
  }
  close(ends[0]);
  // ends[1] stays open, unseen by any later child (O_CLOEXEC), until this process exits.
  return ok_status();
}

}  // namespace tolm::platform::desktop
