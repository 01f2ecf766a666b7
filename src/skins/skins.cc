#include "skins/skins.h"

#include "platform/not_built.h"

namespace tolm::skins {

Result<nlohmann::json> account_skin(model::Core&, std::string_view) { return not_built(); }
Result<std::optional<nlohmann::json>> read_skin_look(model::Core&) { return not_built(); }
Result<nlohmann::json> save_skin_look(model::Core&, const nlohmann::json&) { return not_built(); }
Status sync_skin_packs(model::Core&) { return not_built(); }
Result<nlohmann::json> upload_skin(model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> apply_cape(model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> import_skin_file(std::string_view) { return not_built(); }
Result<nlohmann::json> lookup_player_skin(std::string_view) { return not_built(); }
Result<nlohmann::json> load_wardrobe(model::Core&) { return not_built(); }

}  // namespace tolm::skins
