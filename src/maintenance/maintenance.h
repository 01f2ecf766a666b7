// Storage services of the data directory: cache cleaning, storage usage, storage relocation and
// free disk space. The long ones (clean_cache, migrate_storage) run on an operation job's thread
// with the busy flag held; the others are quick and may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/core.h"

namespace tolm::maintenance {

inline constexpr const char* kStopGamesBeforeCleaning = "Stop Minecraft before cleaning cached downloads.";
inline constexpr const char* kStopGamesBeforeMigrating = "Stop every game before migrating storage.";
inline constexpr const char* kDestinationNotAbsolute = "Choose an absolute destination folder.";
inline constexpr const char* kDestinationOverlaps = "Choose an empty folder outside the current data folder.";
inline constexpr const char* kDestinationNotEmpty = "Migration needs an empty destination folder.";
inline constexpr const char* kNotEnoughSpace = "Not enough disk space for a verified copy. The source has not changed.";
inline constexpr const char* kMigrationVerifyFailed =
    "Migration verification failed. The original data remains active.";
inline constexpr const char* kMigrationReady =
    "Storage copied and verified. Restart TOLM to use the new location. The original remains intact.";

// The id of every progress record of a migration.
inline constexpr const char* kMigrationOperationId = "migration";
// Free bytes a migration's destination must have beyond the bytes it copies (64 MiB).
inline constexpr uint64_t kMigrationSafetyMargin = 67'108'864;

// Free bytes for an unprivileged user on the disk that holds `path`; 0 when it cannot be asked.
using FreeSpaceProbe = std::function<uint64_t(const std::filesystem::path&)>;

// Removes downloaded import sources, Java runtime archives and the content staging a killed
// install left from cache/ and empties Core.pending; gives the bytes removed. Refused while a
// game runs. Removed: every file under cache/imports, and every file under cache/runtimes named
// "runtime.zip" or "runtime.tar.gz" (the archive names the runtime installer downloads to);
// everything under cache/content, its folders too (remove_content_staging), after a complete
// walk; everything else stays, folders emptied by the removal included. The cache is walked with
// walk_tree, so a link in it (or the cache itself being one) ends the call with
// kLinksRefused (a special file is removed or kept as a file would be), an unreadable entry with the
// walk's message, a failed removal with the system's text. Files removed before a failure stay
// removed; Core.pending is emptied only after a complete walk. No cache folder gives 0 and
// leaves Core.pending alone.
Result<uint64_t> clean_cache(model::Core& core);

// Removes everything in cache/content: the staging folders of content installs and updates
// that were killed before they could remove their own. Call it only where no content install or
// update can run (at start, or with the busy flag held, which every one of them holds).
// Fails with kLinksRefused when cache/content is a link or lies behind one, or with the system's
// text; none there is no failure.
Status remove_content_staging(model::Core& core);

// The final text of a cache cleaning that removed `bytes`: "Cleared {} MB of cached downloads.
// Installed games are retained.", the count in whole MiB rounded down.
std::string cache_cleaned_message(uint64_t bytes);

// {"backups", "cache", "games", "reports", "trash"}: bytes of each folder of the data directory.
// A folder that does not exist (or is a link) counts 0; links inside are neither counted nor
// entered; sums saturate at the largest 64-bit value. Fails with the walk's message when an
// entry or folder cannot be read; a special file counts its length (0) and is never opened.
// Takes no lock.
Result<nlohmann::json> storage_usage(const std::filesystem::path& data_dir);

// Copies the whole data directory to `destination`, verifies every file, rewrites the copy's
// state.json from the library in memory and writes the relocation pointer in `base_folder`.
// Records its progress ("copying", id "migration") and its final "ready" record itself.
// The destination must be absolute, outside the data directory and not above it (their
// canonical forms compared), and empty; its disk (asked through `free_space` with the
// destination's canonical form, once created) must hold the bytes to copy plus kMigrationSafetyMargin. Polls the
// cancel flag before each file (model::kCancelled). Fails with the constants above,
// kLinksRefused for a link on either side, "Unsupported file type." for a special file, the
// walk's or the system's text. Every copied file is flushed to the disk before it takes its
// name, and every folder of the copy before the pointer is written. Until the pointer is written nothing changes for
// the running program but a fresh state.json in the data directory; files already copied stay in the destination. The
// copy's state.json and the pointer are written together under the lock on the library, so every change saved meanwhile
// reaches the copy.
Status migrate_storage(model::Core& core, std::string_view destination, const std::filesystem::path& base_folder,
                       const FreeSpaceProbe& free_space);
Status migrate_storage(model::Core& core, std::string_view destination, const std::filesystem::path& base_folder);

// What free_disk_space reads of the system; tests pass their own.
struct DiskProbe {
  // The free bytes of the file system that holds an existing path (links followed); 0 when it
  // cannot be asked.
  std::function<uint64_t(const std::filesystem::path&)> free_bytes;
};

// The probe of this system: statvfs.
DiskProbe system_disk_probe();

// The free bytes of the file system that holds `path`, as `probe` tells them for the path itself
// or, while it does not exist yet, its nearest existing ancestor; so a link on the way (a
// destination that leads to another disk) counts the disk it leads to. 0 for a relative or empty
// path. Never fails, holds no lock; any thread.
uint64_t free_disk_space(const std::filesystem::path& path, const DiskProbe& probe);

// The real probe: statvfs f_bavail * f_frsize.
uint64_t free_disk_space(const std::filesystem::path& path);

}  // namespace tolm::maintenance
