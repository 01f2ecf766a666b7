#include "content/content.h"

#include "model/library.h"

namespace tolm::content {

Result<nlohmann::json> content_manifest_items(const Content&, model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path folder, model::game_folder(core, game_id));
  return list_installed_content(folder);
}

}  // namespace tolm::content
