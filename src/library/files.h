// The library module's own file calls: every change it makes on the disk goes through these few
// functions and from them through the platform's FileSystem (Core's). Internal to the module.
// Failures are the system's texts ("Directory not empty (os error 39)").
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::library::files {

// Whether anything (a dangling link included) is at the path.
bool exists(const std::filesystem::path& path);

// Makes the folder, whose parent must exist: true when it was made by this call, false when
// anything was at the path already (then nothing changed).
Result<bool> make_folder(platform::FileSystem& files, const std::filesystem::path& path);

// Makes the folder with every missing level; an existing folder is fine.
Status make_folders(platform::FileSystem& files, const std::filesystem::path& path);

// Renames `from` to `to`, replacing an empty folder or a file there as the system does.
Status move(platform::FileSystem& files, const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` unless anything is at `to`.
Result<platform::RenameOutcome> move_no_replace(platform::FileSystem& files, const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Removes a file; one that is already gone counts as removed, and any other failure is ignored.
void remove_file(platform::FileSystem& files, const std::filesystem::path& path);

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
