// What one look at a path tells: its type, a link itself rather than what it leads to, and a
// regular file's size. For walks over thousands of files (a game's receipt at each launch), where
// asking for the type and then the size would look at every file twice.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tolm::platform {

struct PathStatus {
  // not_found when nothing is there; none when the path could not be looked at otherwise.
  std::filesystem::file_type type = std::filesystem::file_type::none;
  uint64_t size = 0;  // of a regular file; 0 for anything else
};

// The status of `path` itself, links not followed. Never fails: a path that cannot be looked at
// answers type none (not_found when it does not exist). Any thread.
PathStatus path_status(const std::filesystem::path& path);

// Whether anything (a link counts as itself) is at `path`; a path that cannot be looked at is not.
inline bool exists_at(const std::filesystem::path& path) {
  const std::filesystem::file_type type = path_status(path).type;
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Whether a real folder, not a link to one, is at `path`.
inline bool is_folder_at(const std::filesystem::path& path) {
  return path_status(path).type == std::filesystem::file_type::directory;
}

}  // namespace tolm::platform
