#include "skins/skins.h"

#include "platform/not_built.h"

namespace tolm::skins {

Result<nlohmann::json> account_skin(const Skins&, model::Core&, std::string_view) { return not_built(); }
Result<std::optional<nlohmann::json>> read_skin_look(const Skins&, model::Core&) { return not_built(); }
Result<nlohmann::json> save_skin_look(const Skins&, model::Core&, const nlohmann::json&) { return not_built(); }
Status sync_skin_packs(const Skins&, model::Core&) { return not_built(); }
Result<nlohmann::json> upload_skin(const Skins&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> apply_cape(const Skins&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> import_skin_file(const Skins&, std::string_view) { return not_built(); }
Result<nlohmann::json> lookup_player_skin(const Skins&, std::string_view) { return not_built(); }
Result<nlohmann::json> load_wardrobe(const Skins&, model::Core&) { return not_built(); }

}  // namespace tolm::skins
