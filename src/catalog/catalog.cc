#include "catalog/catalog.h"

#include <optional>

#include "network/fetch.h"
#include "platform/not_built.h"

namespace tolm::catalog {
namespace {

constexpr const char* kFabricLoaderList = "https://meta.fabricmc.net/v2/versions/loader";
constexpr const char* kQuiltLoaderList = "https://meta.quiltmc.org/v3/versions/loader";

}  // namespace

Result<nlohmann::json> list_versions(const Catalog&) { return not_built(); }
Result<nlohmann::json> fabric_loaders(const Catalog&, std::string_view) { return not_built(); }
Result<nlohmann::json> quilt_loaders(const Catalog&, std::string_view) { return not_built(); }
Result<std::vector<std::string>> fabric_game_versions(const Catalog&) { return not_built(); }
Result<std::vector<std::string>> quilt_game_versions(const Catalog&) { return not_built(); }

Result<nlohmann::json> fabric_loader_list(const Catalog& catalog) {
  return network::fetch_json(catalog.http, kFabricLoaderList, std::nullopt, {});
}

Result<nlohmann::json> quilt_loader_list(const Catalog& catalog) {
  return network::fetch_json(catalog.http, kQuiltLoaderList, std::nullopt, {});
}

}  // namespace tolm::catalog
