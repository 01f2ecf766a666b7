#include "imports/imports.h"

#include "base/not_built.h"

namespace tolm::imports {

Result<nlohmann::json> classify_drop(const Imports&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> inspect_import(const Imports&, model::Core&, std::string_view, std::string_view) {
  return not_built();
}
Result<nlohmann::json> import_modrinth_link(const Imports&, model::Core&, std::string_view, std::string_view) {
  return not_built();
}
Status apply_reviewed_import(const Imports&, model::Core&, std::string_view) { return not_built(); }
Result<std::string> backup_game_content(const Imports&, model::Core&, std::string_view) { return not_built(); }
Status restore_backup(const Imports&, model::Core&, std::string_view, std::string_view) { return not_built(); }

}  // namespace tolm::imports
