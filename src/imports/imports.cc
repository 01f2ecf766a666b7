#include "imports/imports.h"

#include "platform/not_built.h"

namespace tolm::imports {

Result<nlohmann::json> classify_drop(model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> inspect_import(model::Core&, std::string_view, std::string_view) { return not_built(); }
Result<nlohmann::json> import_modrinth_link(model::Core&, std::string_view, std::string_view) { return not_built(); }
Status apply_reviewed_import(model::Core&, std::string_view) { return not_built(); }
Result<std::string> backup_game_content(model::Core&, std::string_view) { return not_built(); }
Status restore_backup(model::Core&, std::string_view, std::string_view) { return not_built(); }

}  // namespace tolm::imports
