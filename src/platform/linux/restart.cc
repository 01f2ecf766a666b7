#include "platform/linux/restart.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "platform/linux/pidfd.h"

namespace tolm::platform::desktop {

Result<std::filesystem::path> own_executable() {
  std::string path(4096, '\0');
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
  if (size < 0) return os_failure(errno);
  path.resize(static_cast<size_t>(size));
  // An executable replaced while it ran (a self-update) reads as "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return std::filesystem::path(path);
}

Status start_successor(ProcessSpawner& spawner) {
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path executable, own_executable());
  return start_successor(spawner, executable);
}

Status start_successor(ProcessSpawner& spawner, const std::filesystem::path& executable) {
  SpawnRequest request;
  request.argv = {executable.string(), kRestartOf, std::to_string(::getpid())};
  request.new_session = true;
  // The successor is not waited for: it outlives this process.
  TOLM_TRY(spawner.spawn(request));
  return ok_status();
}

void wait_for_predecessor(int argc, const char* const* argv) {
  if (argc != 3 || std::string_view(argv[1]) != kRestartOf) return;
  const std::string_view text(argv[2]);
  pid_t predecessor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), predecessor);
  if (error != std::errc() || end != text.data() + text.size()) return;
  // Once the predecessor has ended, this process belongs to another parent. While it is still
  // the parent its id cannot be taken by another process, so a parent seen after the pidfd was
  // opened proves the pidfd is the predecessor's.
  if (::getppid() != predecessor) return;
  const int pidfd = open_pidfd(predecessor);
  if (pidfd < 0) return;
  if (::getppid() == predecessor) {
    pollfd ended{pidfd, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
  }
  ::close(pidfd);
}

}  // namespace tolm::platform::desktop
