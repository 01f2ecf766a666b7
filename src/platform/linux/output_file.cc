#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.h"
#include "platform/linux/file_descriptor.h"
#include "platform/posix_file.h"

namespace tolm::platform {

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
  // Opened without blocking and emptied only once known to be a regular file, so a FIFO at the
  // path (no reader: ENXIO) or a device is refused, never waited on or truncated.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  if (mode == Mode::kAppend) flags |= O_APPEND;
  if (mode == Mode::kNew || mode == Mode::kPrivateNew) flags |= O_EXCL | O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, mode == Mode::kPrivateNew ? 0600 : 0644);
  if (fd < 0) return errno == ENXIO ? Result<OutputFile>(fail(kUnsupportedFileType)) : last_os_failure();
  return adopt(fd, mode);
}

Result<OutputFile> OutputFile::adopt(int fd, Mode mode) {
  OutputFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return last_os_failure();
  if (!S_ISREG(status.st_mode)) return fail(kUnsupportedFileType);
  // Only a file that holds bytes is emptied: on ext4 a truncate to zero makes the close start
  // writing the file back, which for a file just created costs more than writing it.
  if (mode == Mode::kTruncate && status.st_size > 0 && ::ftruncate(fd, 0) != 0) return last_os_failure();
  return file;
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

Status OutputFile::write(std::string_view bytes) { return write_all(fd_, bytes); }

Status OutputFile::sync() {
  if (::fsync(fd_) != 0) return last_os_failure();
  return ok_status();
}

Status OutputFile::start_write_back() {
  if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return last_os_failure();
  return ok_status();
}

Status OutputFile::close() {
  if (::close(std::exchange(fd_, -1)) != 0) return last_os_failure();
  return ok_status();
}

}  // namespace tolm::platform
