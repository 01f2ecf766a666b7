#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"

namespace tolm::platform {

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (mode == Mode::kAppend) flags |= O_APPEND;
  if (mode == Mode::kTruncate) flags |= O_TRUNC;
  if (mode == Mode::kPrivateNew) flags |= O_EXCL | O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, mode == Mode::kPrivateNew ? 0600 : 0644);
  if (fd < 0) return last_os_failure();
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::write(std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    written += static_cast<size_t>(n);
  }
  return ok_status();
}

Status OutputFile::sync() {
  if (::fsync(fd_) != 0) return last_os_failure();
  return ok_status();
}

Status OutputFile::close() {
  if (::close(std::exchange(fd_, -1)) != 0) return last_os_failure();
  return ok_status();
}

}  // namespace tolm::platform
