// Content and discovery: searching and installing from Modrinth and CurseForge, the content
// manifest and updates, and a game's own content folders.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/content_run.h"
#include "commands/messages.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "content/content.h"
#include "library/game_content.h"
#include "model/library.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

const content::Content& content_services(const Request& r) { return r.services().content; }

Reply discover_categories(const Request& r) { return content::content_categories(content_services(r), r.args); }
Reply discover_search(const Request& r) { return content::search_content(content_services(r), *r.core, r.args); }
Reply discover_project(const Request& r) { return content::project_details(content_services(r), r.args); }
Reply discover_versions(const Request& r) { return content::content_versions(content_services(r), *r.core, r.args); }
Reply discover_plan(const Request& r) { return content::content_install_plan(content_services(r), *r.core, r.args); }

// The three content installs run inside the dispatch call, each on the whole args.
using ContentRun = Result<json> (*)(const content::Content&, model::Core&, const json&);

template <ContentRun run>
Reply discover_content_run(const Request& r) {
  return run_content_operation(*r.core, r.args, [&] { return run(content_services(r), *r.core, r.args); });
}

Reply discover_updates(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string game_id, require_str_arg(r.args, "gameId"));
  return content::find_content_updates(content_services(r), *r.core, game_id);
}

Reply discover_installed(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string game_id, require_str_arg(r.args, "gameId"));
  return content::content_manifest_items(content_services(r), *r.core, game_id);
}

Reply discover_providers(const Request& r) { return content::content_providers(content_services(r)); }

Reply set_curseforge_key(const Request& r) {
  return content::set_curseforge_key(content_services(r), optional_str_arg(r.args, "key").value_or(""));
}

Reply content_list(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::vector<library::ContentItem> items, library::list_content(*r.core, id));
  json entries = json::array();
  for (const library::ContentItem& item : items) {
    const std::string kind(model::content_folder_name(item.kind));
    entries.push_back(
        {{"enabled", item.enabled}, {"kind", kind}, {"name", item.name}, {"path", kind + "/" + item.name}});
  }
  return entries;
}

Reply toggle_content(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::ensure_game_stopped(*r.core, id));
  if (r.core->busy.load()) return fail(kBusyToggle);
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  return answer_true(library::toggle_content(*r.core, id, path, content_backup(r.services().imports, *r.core, id)));
}

Reply remove_content(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  TOLM_ASSIGN_OR_RETURN(fs::path relative, library::removable_content_path(path));
  return start_remove_content(r.context, r.core, id, std::move(relative));
}

constexpr OpRow kRows[] = {
    {.name = "discoverCategories", .handler = discover_categories},
    {.name = "discoverSearch", .handler = discover_search},
    {.name = "discoverProject", .handler = discover_project},
    {.name = "discoverVersions", .handler = discover_versions},
    {.name = "discoverPlan", .handler = discover_plan},
    {.name = "discoverInstall", .handler = discover_content_run<content::install_content>},
    {.name = "discoverUpdate", .handler = discover_content_run<content::update_content_item>},
    {.name = "discoverModpack", .handler = discover_content_run<content::download_modpack>},
    {.name = "discoverUpdates", .handler = discover_updates},
    {.name = "discoverInstalled", .handler = discover_installed},
    {.name = "discoverProviders", .handler = discover_providers},
    {.name = "setCurseforgeKey", .handler = set_curseforge_key},
    {.name = "content", .handler = content_list},
    {.name = "toggleContent", .guard = Guard::kChange, .handler = toggle_content},
    {.name = "removeContent", .handler = remove_content},
};

}  // namespace

std::span<const OpRow> content_ops() { return kRows; }

}  // namespace tolm::commands
