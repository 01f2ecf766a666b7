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
#include "model/core.h"
#include "model/data_dir.h"
#include "platform/clock.h"
#include "storage/instances.h"

namespace tolm::launchers {

// What the migration of other launchers' instances works with: the environment's folders, which
// name the launchers' usual places, and the clock that stamps the new games. Built once by the
// program; everything referred to outlives it.
struct Launchers {
  model::FolderVariables folders;
  const platform::Clock& clock;
};

// The instances found in `folder`, or in the launchers' usual folders when none is given.
Result<nlohmann::json> discover_instances(const Launchers& launchers, const std::optional<std::string>& folder);

// One folder (after refuse_links on it) as an instance of a known launcher, else nothing. Never
// fails.
std::optional<storage::DiscoveredInstance> read_launcher_instance(const std::filesystem::path& folder);

// Copies the instance (only its worlds when `worlds_only`) into a new game folder with "copying"
// progress, adds the new game to the library, saves it and gives the new game's id. The new
// game's memory follows from the instance's own and `memory_ceiling_mb` (half the machine's
// memory). Fails with "This folder is no longer a Prism, MultiMC or CurseForge instance." among
// others. Runs on an operation job's thread.
Result<std::string> migrate_instance(const Launchers& launchers, model::Core& core, std::string_view instance_folder,
                                     bool worlds_only, uint64_t memory_ceiling_mb);

}  // namespace tolm::launchers
