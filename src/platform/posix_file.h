// The few file calls the standard library lacks: writing a file with its data flushed to the
// disk, rewriting a file in place without following a link, and flushing a folder's entries.
// All answer the system's text on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

// The last `max_bytes` bytes of the regular file at `path` (all of a shorter one), read from that
// offset on; the same opening rule as read_regular_file.
Result<std::string> read_regular_file_tail(const std::filesystem::path& path, uint64_t max_bytes);

// Creates or truncates `path` (mode 0644 before the umask), writes all bytes, fsyncs and closes.
Status write_and_sync(const std::filesystem::path& path, std::string_view bytes);

// Replaces the content of the regular file at `path` with `bytes`, creating it (0644 before the
// umask) when missing; not flushed to the disk, and a failed write may leave it cut short. For
// files rewritten whole where that is acceptable (the skin pack's images). A symbolic link at the
// last component is not followed ("Too many levels of symbolic links (os error 40)"), and
// nothing but a regular file is written: a FIFO without a reader fails with ENXIO's text instead
// of blocking, any other special file with EINVAL's text, untouched.
Status write_in_place_no_follow(const std::filesystem::path& path, std::string_view bytes);

// fsync of a folder, so that a rename inside it survives a power loss.
Status sync_folder(const std::filesystem::path& folder);

// fsync of the regular file at `path` (links followed); anything else fails with
// kUnsupportedFileType without waiting.
Status sync_file(const std::filesystem::path& path);

}  // namespace tolm::platform
