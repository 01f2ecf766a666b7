#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

Status write_all(int fd, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    written += static_cast<size_t>(n);
  }
  return ok_status();
}

}  // namespace

Status write_and_sync(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_os_failure();
  TOLM_TRY(write_all(fd.get(), bytes));
  if (::fsync(fd.get()) != 0) return last_os_failure();
  if (::close(fd.release()) != 0) return last_os_failure();
  return ok_status();
}

Status write_in_place_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a reader; the file is emptied only
  // once it is known to be a regular file, so a device is never truncated.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_os_failure();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return last_os_failure();
  if (!S_ISREG(status.st_mode)) return fail(os_error_text(EINVAL));
  if (::ftruncate(fd.get(), 0) != 0) return last_os_failure();
  TOLM_TRY(write_all(fd.get(), bytes));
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
