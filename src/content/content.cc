#include "content/content.h"

#include "model/library.h"
#include "platform/not_built.h"

namespace tolm::content {

Result<nlohmann::json> install_content(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }

Result<nlohmann::json> content_manifest_items(const Content&, model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path folder, model::game_folder(core, game_id));
  return list_installed_content(folder);
}

}  // namespace tolm::content
