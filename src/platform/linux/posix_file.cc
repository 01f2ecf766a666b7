#include "platform/posix_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace tolm::platform {
namespace {

// Closes on every path out; the result of close is checked where it matters.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

Status write_and_sync(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_os_failure();
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return last_os_failure();
  if (::close(fd.release()) != 0) return last_os_failure();
  return ok_status();
}

Status sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_os_failure();
  if (::fsync(fd.get()) != 0) return last_os_failure();
  return ok_status();
}

}  // namespace tolm::platform
