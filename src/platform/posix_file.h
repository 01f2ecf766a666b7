// The whole-file reads the standard library lacks: a regular file read whole under a cap, or its
// tail, never waiting on a FIFO. Both answer the system's text on failure. (The writes are
// LinuxFileSystem's, platform/file_system.h.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tolm::platform {

// What a read or write of anything but a regular file answers (a FIFO, socket or device).
inline constexpr const char* kUnsupportedFileType = "Unsupported file type.";
// What a whole-file read answers for a file longer than its cap.
inline constexpr const char* kFileTooLarge = "File exceeds size limit.";

// The bytes of the file at `path` (links followed), read whole. It is opened without blocking and
// checked to be a regular file before anything is read, so a FIFO or device answers
// kUnsupportedFileType at once instead of hanging or streaming forever; a file of more than
// `max_bytes` bytes (also one that grows past it while read) answers kFileTooLarge without
// holding more than `max_bytes` + 1 bytes. Other failures are the system's text.
Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes);

// The first `max_bytes` bytes of the regular file at `path` (all of a shorter one); the same
// opening rule as read_regular_file, and never more than `max_bytes` bytes held.
Result<std::string> read_regular_file_head(const std::filesystem::path& path, uint64_t max_bytes);

// The last `max_bytes` bytes of the regular file at `path` (all of a shorter one), read from that
// offset on; the same opening rule as read_regular_file.
Result<std::string> read_regular_file_tail(const std::filesystem::path& path, uint64_t max_bytes);

// A regular file open for reading: its descriptor, owned and closed when this goes unless it was
// released (to a reader that takes it over, such as libzip's zip_fdopen), and its length when it
// was opened.
class ReadableFile {
 public:
  ReadableFile(int descriptor, uint64_t size) : descriptor_(descriptor), size_(size) {}
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  int descriptor() const { return descriptor_; }
  uint64_t size() const { return size_; }
  // Gives the descriptor up without closing it.
  int release();

 private:
  int descriptor_ = -1;
  uint64_t size_ = 0;
};

// The file at `path` (links followed) opened by read_regular_file's rule: without blocking, and
// refused with kUnsupportedFileType unless it is a regular file, before anything is read. A
// folder fails with the system's "Is a directory" text; other failures are the system's text.
Result<ReadableFile> open_regular_file(const std::filesystem::path& path);

}  // namespace tolm::platform
