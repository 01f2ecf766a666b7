#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/os_error.h"
#include "platform/linux/file_descriptor.h"

namespace tolm::platform {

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

namespace {

// Opens `path` for reading without waiting on a FIFO's writer and checks that it is a regular
// file; `size` receives its length.
Result<int> open_regular_for_reading(const std::filesystem::path& path, uint64_t& size) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return last_os_failure();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return last_os_failure();
  // A folder opens for reading; it answers what reading it would.
  if (S_ISDIR(status.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(status.st_mode)) return fail(kUnsupportedFileType);
  size = static_cast<uint64_t>(status.st_size);
  return fd.release();
}

// Appends what lies from `offset` on to `out`, until `wanted` bytes or the end, whichever comes
// first; `expected` (the length the status gave) sizes the first block, so a small file costs
// one small buffer.
Status read_from(int fd, uint64_t offset, uint64_t wanted, uint64_t expected, std::string& out) {
  constexpr uint64_t kBlock = 65536;
  uint64_t done = 0;
  while (done < wanted) {
    const uint64_t step = std::min(wanted - done, std::max(expected > done ? expected - done + 1 : 0, kBlock));
    out.resize(static_cast<size_t>(done + step));
    const ssize_t n = ::pread(fd, out.data() + done, static_cast<size_t>(step), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  out.resize(static_cast<size_t>(done));
  return ok_status();
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  TOLM_ASSIGN_OR_RETURN(const int raw, open_regular_for_reading(path, size));
  const UniqueFd fd(raw);
  if (size > max_bytes) return fail(kFileTooLarge);
  // One byte past the cap shows a file that grew after its length was read.
  std::string bytes;
  TOLM_TRY(read_from(fd.get(), 0, max_bytes + 1, size, bytes));
  if (bytes.size() > max_bytes) return fail(kFileTooLarge);
  return bytes;
}

Result<std::string> read_regular_file_head(const std::filesystem::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  TOLM_ASSIGN_OR_RETURN(const int raw, open_regular_for_reading(path, size));
  const UniqueFd fd(raw);
  std::string bytes;
  TOLM_TRY(read_from(fd.get(), 0, max_bytes, std::min(size, max_bytes), bytes));
  return bytes;
}

Result<std::string> read_regular_file_tail(const std::filesystem::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  TOLM_ASSIGN_OR_RETURN(const int raw, open_regular_for_reading(path, size));
  const UniqueFd fd(raw);
  const uint64_t length = size < max_bytes ? size : max_bytes;
  std::string bytes;
  TOLM_TRY(read_from(fd.get(), size - length, length, length, bytes));
  return bytes;
}

Status write_and_sync(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_os_failure();
  TOLM_TRY(write_all(fd.get(), bytes));
  if (::fsync(fd.get()) != 0) return last_os_failure();
  if (::close(fd.release()) != 0) return last_os_failure();
  return ok_status();
}

Status write_in_place_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a reader; the file is emptied only
  // once it is known to be a regular file, so a device is never truncated.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_os_failure();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return last_os_failure();
  if (!S_ISREG(status.st_mode)) return os_failure(EINVAL);
  if (::ftruncate(fd.get(), 0) != 0) return last_os_failure();
  TOLM_TRY(write_all(fd.get(), bytes));
  if (::close(fd.release()) != 0) return last_os_failure();
  return ok_status();
}

Status sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_os_failure();
  if (::fsync(fd.get()) != 0) return last_os_failure();
  return ok_status();
}

namespace {

// `flush` (fsync or fdatasync) of the regular file at `path`, links followed.
Status flush_regular_file(const std::filesystem::path& path, int (*flush)(int)) {
  uint64_t size = 0;
  TOLM_ASSIGN_OR_RETURN(const int raw, open_regular_for_reading(path, size));
  const UniqueFd fd(raw);
  if (flush(fd.get()) != 0) return last_os_failure();
  return ok_status();
}

}  // namespace

Status sync_file(const std::filesystem::path& path) { return flush_regular_file(path, ::fsync); }

Status sync_file_data(const std::filesystem::path& path) { return flush_regular_file(path, ::fdatasync); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    UniqueFd closed(std::exchange(descriptor_, std::exchange(other.descriptor_, -1)));
    size_ = other.size_;
  }
  return *this;
}

ReadableFile::~ReadableFile() { UniqueFd closed(descriptor_); }

int ReadableFile::release() { return std::exchange(descriptor_, -1); }

Result<ReadableFile> open_regular_file(const std::filesystem::path& path) {
  uint64_t size = 0;
  TOLM_ASSIGN_OR_RETURN(const int descriptor, open_regular_for_reading(path, size));
  return ReadableFile(descriptor, size);
}

}  // namespace tolm::platform
