// The version catalogs: the official version manifest merged with the game versions that Fabric
// and Quilt support, and the loader versions of one game version. Every call blocks on the
// network (and may fall back to the catalog caches in the data directory); any thread. Failures
// are the catalog's own fetch and metadata texts, passed on unchanged by every caller.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/json_members.h"
#include "catalog/version_id.h"
#include "catalog/version_list.h"
#include "catalog/version_metadata.h"
#include "catalog/version_rules.h"
#include "model/core.h"
#include "platform/result.h"

namespace tolm::catalog {

// The version list object: `versions` is an array of objects, each with an `id` text (the
// official releases and snapshots with their Fabric and Quilt availability), beside `latest`,
// `fabricGames` and `quiltGames`. Creating a game accepts only an `id` listed there. Fails with
// "Invalid version manifest" among the fetch texts.
Result<nlohmann::json> list_versions(model::Core& core);

// The Fabric / Quilt loader versions for one game version, as the page lists them (a JSON
// array). Fail with "Invalid Fabric metadata" / "Invalid Quilt metadata" or a fetch text.
Result<nlohmann::json> fabric_loaders(model::Core& core, std::string_view game_version);
Result<nlohmann::json> quilt_loaders(model::Core& core, std::string_view game_version);

// The game versions the loader supports. Failures are fetch texts.
Result<std::vector<std::string>> fabric_game_versions(model::Core& core);
Result<std::vector<std::string>> quilt_game_versions(model::Core& core);

}  // namespace tolm::catalog
