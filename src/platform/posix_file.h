// The few file calls the standard library lacks: writing a file with its data flushed to the
// disk, and flushing a folder's entries. Both answer the system's text on failure.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace tolm::platform {

// Creates or truncates `path` (mode 0644 before the umask), writes all bytes, fsyncs and closes.
Status write_and_sync(const std::filesystem::path& path, std::string_view bytes);

// fsync of a folder, so that a rename inside it survives a power loss.
Status sync_folder(const std::filesystem::path& folder);

}  // namespace tolm::platform
