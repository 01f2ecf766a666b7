// Modrinth's row of the provider table: each discovery flow's request to kModrinthApiBase,
// paired with the reader of its answer. curseforge_ops.cc is the same for CurseForge, row for
// row.
#include <algorithm>
#include <array>

#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "content/versions.h"
#include "network/fetch.h"
#include "network/service_hosts.h"

namespace tolm::content {
namespace {
using nlohmann::json;

constexpr std::array<std::string_view, 1> kModrinthCdnHosts = {network::kModrinthCdnHost};

Result<json> modrinth_get(const Content& content, const std::string& path) {
  return network::fetch_json(content.http, std::string(kModrinthApiBase) + path, std::nullopt, {});
}

Result<std::vector<CategoryEntry>> fetch_modrinth_categories(const Content& content, std::string_view kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply, modrinth_get(content, "/tag/category"));
  std::vector<CategoryEntry> entries = read_modrinth_categories(reply, kind);
  std::stable_sort(entries.begin(), entries.end(), compare_categories);
  return entries;
}

Result<SearchHits> search_modrinth(const Content& content, const SearchRequest& request) {
  TOLM_ASSIGN_OR_RETURN(const json reply, modrinth_get(content, "/search?" + modrinth_search_query(request)));
  json hits = json::array();
  for (const json& hit : array_member(reply, "hits")) hits.push_back(parse_modrinth_hit(hit));
  return SearchHits{.hits = std::move(hits), .total = member(reply, "total_hits")};
}

Result<json> modrinth_project_details(const Content& content, const std::string& id, const json&) {
  TOLM_ASSIGN_OR_RETURN(const json project, modrinth_get(content, "/project/" + id));
  return modrinth_project_page(project, id);
}

}  // namespace

constinit const ProviderOps kModrinthOps{
    .name = kModrinth,
    .categories = fetch_modrinth_categories,
    .search = search_modrinth,
    .project_page = modrinth_project_details,
    .versions = modrinth_versions,
    .version_record = modrinth_content_version,
    .plan = resolve_modrinth_version,
    .download_hosts = kModrinthCdnHosts,
};

}  // namespace tolm::content
