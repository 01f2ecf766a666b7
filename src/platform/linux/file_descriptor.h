// The owner of one file descriptor, and the writes the Linux file calls share (LinuxFileSystem
// offers them to the program).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tolm::platform {

// A descriptor closed when its owner goes, on every path out; -1 owns nothing. Where the result
// of close matters, the caller takes the descriptor back with release and closes it itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now, without reporting a failure.
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`, again after an interrupted write; the system's text on failure.
Status write_all(int fd, std::string_view bytes);

// Creates or truncates `path` (mode 0644 before the umask), writes all bytes, fsyncs and closes.
Status write_and_sync(const std::filesystem::path& path, std::string_view bytes);

// FileSystem::write_file_in_place on the local file system.
Status write_in_place_no_follow(const std::filesystem::path& path, std::string_view bytes);

// fsync of a folder, so that a rename inside it survives a power loss.
Status sync_folder(const std::filesystem::path& folder);

// fsync of the regular file at `path` (links followed); anything else fails with
// kUnsupportedFileType without waiting.
Status sync_file(const std::filesystem::path& path);
// The same with fdatasync: the data and the size, not the times.
Status sync_file_data(const std::filesystem::path& path);

}  // namespace tolm::platform
