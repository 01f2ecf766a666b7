// The library module's own reading of files: whether something is there, a folder's entries, a
// JSON file and a file's end. Every change it makes on the disk goes through the platform's
// FileSystem (Core's) itself. Internal to the module.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/path_safety.h"

namespace tolm::library::files {

// Whether anything (a dangling link included) is at the path.
bool exists(const std::filesystem::path& path);

// The entries of a folder in the order the system lists them; a folder that is missing or cannot
// be read has none, and an entry that cannot be read is skipped.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder);

// The file's JSON value, or nothing when a link leads to it (refuse_links with `links`), it is not
// a regular file, it cannot be read whole (model::read_whole_file) or it is not JSON.
std::optional<nlohmann::json> read_json_file(const storage::LinkGuard& links, const std::filesystem::path& path);

// The file's last `max_bytes` bytes (all of a shorter file), read from that offset on, so a large
// file costs only its end; "" when a link leads to it, it is not a regular file or it cannot be
// read. A file that grows meanwhile gives what the read returned.
std::string read_file_tail(const storage::LinkGuard& links, const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace tolm::library::files
