// The one rule on what kinds of file the program reads, copies or writes from outside data:
// regular files and folders only. A FIFO, socket or device would block a reader or writer (or
// reach hardware), so it is refused with kUnsupportedFileType before it is opened.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/posix_file.h"

namespace tolm::storage {

inline constexpr const char* kUnsupportedFileType = platform::kUnsupportedFileType;

// Succeeds when `path`, following links, is a regular file. Fails with the system's text when
// its status cannot be read (a missing file included) and with kUnsupportedFileType otherwise.
Status require_regular_file(const std::filesystem::path& path);

// Succeeds when nothing exists at `path` or it is a regular file or a folder (not following a
// link at the path itself; a link is also accepted, as callers refuse links by their own rule).
// Fails with kUnsupportedFileType for a FIFO, socket or device, so that opening it for writing
// cannot block.
Status refuse_special_file(const std::filesystem::path& path);

}  // namespace tolm::storage
