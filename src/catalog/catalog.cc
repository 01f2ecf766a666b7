#include "catalog/catalog.h"

#include "platform/not_built.h"

namespace tolm::catalog {

Result<nlohmann::json> list_versions(model::Core&) { return not_built(); }
Result<nlohmann::json> fabric_loaders(model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> quilt_loaders(model::Core&, std::string_view) { return not_built(); }
Result<std::vector<std::string>> fabric_game_versions(model::Core&) { return not_built(); }
Result<std::vector<std::string>> quilt_game_versions(model::Core&) { return not_built(); }

}  // namespace tolm::catalog
