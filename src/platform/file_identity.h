// Which file a path leads to: the device and inode that name one file or folder whatever path,
// letter case or link leads to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tolm::platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` leads to (links followed), or none when it cannot be looked at.
// Reads only the file's status; any thread.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace tolm::platform
