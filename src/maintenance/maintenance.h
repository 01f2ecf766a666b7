// Storage services of the data directory: cache cleaning, storage usage, storage relocation and
// free disk space. The long ones (clean_cache, migrate_storage) run on an operation job's thread
// with the busy flag held; the others are quick and may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/core.h"
#include "platform/result.h"

namespace tolm::maintenance {

// Free bytes for an unprivileged user on the disk that holds `path`; 0 when no disk matches.
using FreeSpaceProbe = std::function<uint64_t(const std::filesystem::path&)>;

// Removes downloaded import sources and Java runtime archives from cache/ and empties
// Core.pending; gives the bytes removed. Refused while a game runs.
Result<uint64_t> clean_cache(model::Core& core);

// {"backups", "cache", "games", "reports", "trash"}: bytes of each folder of the data directory.
Result<nlohmann::json> storage_usage(const std::filesystem::path& data_dir);

// Copies the whole data directory to `destination`, verifies every file, rewrites the copy's
// state.json from the library in memory and writes the relocation pointer in `base_folder`.
// Records its progress ("copying", id "migration") and its final "ready" record itself.
Status migrate_storage(model::Core& core, std::string_view destination, const std::filesystem::path& base_folder,
                       const FreeSpaceProbe& free_space);
Status migrate_storage(model::Core& core, std::string_view destination, const std::filesystem::path& base_folder);

// The real probe: the mount with the longest matching path, statvfs f_bavail * f_frsize.
uint64_t free_disk_space(const std::filesystem::path& path);

}  // namespace tolm::maintenance
