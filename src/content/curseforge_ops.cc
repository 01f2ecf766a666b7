// CurseForge's row of the provider table: each discovery flow's request through
// curseforge_request, paired with the reader of its answer. modrinth_ops.cc is the same for
// Modrinth, row for row.
#include "content/curseforge_key.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "content/versions.h"
#include "network/service_hosts.h"

namespace tolm::content {
namespace {
using nlohmann::json;

Result<std::vector<CategoryEntry>> fetch_curseforge_categories(const Content& content, std::string_view kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, curseforge_categories_path(kind)));
  std::vector<CategoryEntry> entries = read_curseforge_categories(reply);
  sort_by_label(entries);
  return entries;
}

Result<SearchHits> search_curseforge(const Content& content, const SearchRequest& request) {
  if (request.kind == "modpack") return fail(kCurseforgeModpackSearch);
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, curseforge_search_path(request)));
  json hits = json::array();
  for (const json& mod : array_member(reply, "data")) hits.push_back(parse_curseforge_mod(mod, request.kind));
  return SearchHits{.hits = std::move(hits), .total = member(reply, "pagination", "totalCount")};
}

Result<json> curseforge_project_details(const Content& content, const std::string& id, const json& kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, "/mods/" + id));
  return curseforge_project_page(member(reply, "data"), id, kind);
}

// CurseForge lists files per game version and loader, so a list needs a game.
Result<std::vector<json>> curseforge_game_files(const Content& content, std::string_view id,
                                                const std::optional<model::Game>& game, std::string_view kind) {
  if (!game) return fail(kChooseGameFirst);
  return curseforge_files(content, id, *game, kind);
}

}  // namespace

constinit const ProviderOps kCurseforgeOps{
    .name = kCurseforge,
    .categories = fetch_curseforge_categories,
    .search = search_curseforge,
    .project_page = curseforge_project_details,
    .versions = curseforge_game_files,
    .version_record = curseforge_content_version,
    .plan = resolve_curseforge_file,
    .download_hosts = network::kCurseforgeCdnHosts,
};

}  // namespace tolm::content
