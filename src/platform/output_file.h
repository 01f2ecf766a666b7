// A file written block by block and flushed to the disk before it is used: the part files of
// downloads, a game's output log. Failures answer the system's text for the failed call.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tolm::platform {

class OutputFile {
 public:
  enum class Mode { kTruncate, kAppend, kNew, kPrivateNew };

  // Opens `path` for writing, creating it (0644 before the umask) when missing; kTruncate empties
  // it, kAppend writes after its current end. kNew creates a new file (0644 before the umask),
  // kPrivateNew one readable by its owner alone (0600); both fail with EEXIST's text when
  // anything, a link included, is there.
  static Result<OutputFile> open(const std::filesystem::path& path, Mode mode);
  // Takes over `fd`, a file just opened for writing, with the checks `open` makes after opening:
  // anything but a regular file is refused with "Unsupported file type." (and closed), and
  // kTruncate empties a file that holds bytes.
  static Result<OutputFile> adopt(int fd, Mode mode);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes a file still open, without reporting a failure.
  ~OutputFile();

  // Writes all of `bytes`.
  Status write(std::string_view bytes);
  // Flushes the written data to the disk (fsync).
  Status sync();
  // Starts writing the data written so far to the disk and returns without waiting for it
  // (sync_file_range with SYNC_FILE_RANGE_WRITE). Promises nothing after a power loss: a later
  // fdatasync of the file does, and then finds little left to write.
  Status start_write_back();
  // Closes the file; a later write, sync or close fails with EBADF's text.
  Status close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tolm::platform
