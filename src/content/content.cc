#include "content/content.h"

#include "platform/not_built.h"

namespace tolm::content {

Result<nlohmann::json> content_categories(const Content&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> search_content(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> project_details(const Content&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> content_versions(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> content_install_plan(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> install_content(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> update_content_item(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> download_modpack(const Content&, model::Core&, const nlohmann::json&) { return not_built(); }
Result<nlohmann::json> find_content_updates(const Content&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> content_manifest_items(const Content&, model::Core&, std::string_view) { return not_built(); }
Result<nlohmann::json> content_providers(const Content&) { return not_built(); }
Result<nlohmann::json> set_curseforge_key(const Content&, std::string_view) { return not_built(); }

}  // namespace tolm::content
