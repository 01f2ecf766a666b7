// Small rules the storage services share: how paths contain each other and when a folder counts
// as absent. Internal to the module.
#pragma once

#include <cstdint>
#include <filesystem>

#include "model/core.h"

namespace tolm::maintenance {

// True when `path` is `folder` or lies below it, compared component by component ("/homes" is
// not within "/home"). Neither is normalised or resolved here.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether something is at `path` whose metadata can be read, without following a link there.
bool metadata_readable(const std::filesystem::path& path);

// Whether any game runs, with the lock on Core.running held only for the test.
bool any_game_running(model::Core& core);

}  // namespace tolm::maintenance
