// Opening a ZIP file that came from outside (a dropped jar, a game's client jar) without ever
// waiting on it: the file is opened without blocking and checked to be a regular file first
// (platform::open_regular_file), and libzip is handed that same descriptor, so no second open by
// name can meet a FIFO or another file put in its place. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix_file.h"
#include "storage/file_handles.h"

namespace tolm::storage {

// libzip's read-only reader over `file`, which it then owns; null when the file is no ZIP archive
// libzip can use. The file is closed on every path.
ZipArchive open_zip_file(platform::ReadableFile file);

// The bytes of the entry `name` (exact, case-sensitive, full path) of the ZIP file at `path`,
// when it declares and holds at most `cap` bytes (one byte more is read to tell); none when the
// file is no regular file, no ZIP, lacks the entry, or it is larger or unreadable.
std::optional<std::string> read_zip_file_entry(const std::filesystem::path& path, const char* name, std::uint64_t cap);

}  // namespace tolm::storage
