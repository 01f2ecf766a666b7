// The few file calls the standard library lacks: writing a file with its data flushed to the
// disk, rewriting a file in place without following a link, and flushing a folder's entries.
// All answer the system's text on failure.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace tolm::platform {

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

}  // namespace tolm::platform
