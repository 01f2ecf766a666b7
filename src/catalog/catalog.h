// The version catalogs: the official version manifest merged with the game versions that Fabric
// and Quilt support, and the loader versions of one game version. Every call blocks on the
// network (and may fall back to the catalog caches in the data directory); any thread. Failures
// are the catalog's own fetch and metadata texts, passed on unchanged by every caller.
#pragma once

#include <filesystem>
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
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/result.h"

namespace tolm::catalog {

// What the catalog works with: the shared HTTPS client, the clock that ages its caches, and the
// data directory that holds them. Built once by the program; everything referred to outlives it.
struct Catalog {
  network::SharedClient& http;
  const platform::Clock& clock;
  std::filesystem::path data_dir;
};

// The version list object: `versions` is an array of objects, each with an `id` text (the
// official releases and snapshots with their Fabric and Quilt availability), beside `latest`,
// `fabricGames` and `quiltGames`. Creating a game accepts only an `id` listed there. Fails with
// "Invalid version manifest" among the fetch texts.
Result<nlohmann::json> list_versions(const Catalog& catalog);

// The Fabric / Quilt loader versions for one game version, as the page lists them (a JSON
// array). Fail with "Invalid Fabric metadata" / "Invalid Quilt metadata" or a fetch text.
Result<nlohmann::json> fabric_loaders(const Catalog& catalog, std::string_view game_version);
Result<nlohmann::json> quilt_loaders(const Catalog& catalog, std::string_view game_version);

// The game versions the loader supports. Failures are fetch texts.
Result<std::vector<std::string>> fabric_game_versions(const Catalog& catalog);
Result<std::vector<std::string>> quilt_game_versions(const Catalog& catalog);

// The whole loader list of the Fabric (/v2/versions/loader) / Quilt (/v3/versions/loader)
// metadata service, fetched with fetch_json without a body or extra headers and answered as it
// came. Failures are fetch_json's texts, unchanged.
Result<nlohmann::json> fabric_loader_list(const Catalog& catalog);
Result<nlohmann::json> quilt_loader_list(const Catalog& catalog);

}  // namespace tolm::catalog
