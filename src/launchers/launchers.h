// Other launchers' instances (Prism Launcher, MultiMC, CurseForge): finding them and migrating
// one into the library as a new game. Blocking file work; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launchers/launcher_roots.h"
#include "library/games.h"
#include "maintenance/maintenance.h"
#include "model/core.h"
#include "platform/clock.h"
#include "storage/instances.h"

namespace tolm::launchers {

inline constexpr const char* kNoLongerAnInstance = "This folder is no longer a Prism, MultiMC or CurseForge instance.";
inline constexpr uint64_t kMigrationSpareBytes = 268'435'456;  // 256 MiB beyond what is copied
inline constexpr uint32_t kDefaultInstanceMemoryMb = 4096;
inline constexpr uint32_t kMinimumMemoryMb = 1024;

// What the migration of other launchers' instances works with: the environment's folders, which
// name the launchers' usual places, the clock that stamps the new games and paces the progress
// records, and the version list of the catalog (catalog::list_versions). Built once by the
// program; everything referred to outlives it.
struct Launchers {
  LauncherFolders folders;
  const platform::Clock& clock;
  library::VersionList versions;
};

// The instances found in `folder`, or in the launchers' usual folders (find_launcher_roots) when
// none is given: {"instances": [...]}, each of the first 500 entries of every root that
// read_launcher_instance recognises, one record per folder, sorted by source and then by the name
// lower-cased. A folder that is itself an instance gives just that one; otherwise the folder, its
// Prism Launcher and MultiMC instances folders and its "Instances" are looked into. Fails only
// with kLinksRefused when the given folder is a link; everything unreadable is left out.
Result<nlohmann::json> discover_instances(const Launchers& launchers, const std::optional<std::string>& folder);

// One folder (after refuse_links on it) as an instance of a known launcher, else nothing. Never
// fails.
std::optional<storage::DiscoveredInstance> read_launcher_instance(const std::filesystem::path& folder);

// The new game's memory in MB: 1024 when the instance's own (4096 when it has none) is below
// 1024; otherwise that, capped at max(ceiling, 1024), rounded down to a multiple of 512.
uint32_t migrated_memory_mb(std::optional<uint32_t> instance_memory_mb, uint64_t memory_ceiling_mb);

// Copies the instance (only its worlds, packs and settings when `worlds_only` or when its loader
// is not supported) into a new game folder with "copying" progress (at most one record per
// 150 ms of the clock), writes imported-from.json there, adds the new game (not installed) to the
// library, selects it, marks setup done, saves the library and gives the new game's id. The new
// folder is made exclusively (library::allocate_game_folder), so a failure removes only what this
// call made; the source is only read. Fails with kNoLongerAnInstance, the supported-range, disk
// space, link, copy and copy-check messages, and passes on the texts of the version list,
// allocate_game_folder, check_cancelled, the walk, ensure_game_layout, save_json_pretty and
// save_state. Runs on an operation job's thread.
Result<std::string> migrate_instance(const Launchers& launchers, model::Core& core, std::string_view instance_folder,
                                     bool worlds_only, uint64_t memory_ceiling_mb,
                                     const maintenance::FreeSpaceProbe& free_space);

}  // namespace tolm::launchers
