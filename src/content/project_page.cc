#include "content/project_page.h"

#include "base/utf8.h"
#include "content/content.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "network/fetch.h"

namespace tolm::content {
namespace {
using nlohmann::json;

// One {title, url} per element of value[key], in order.
json gallery_items(const json& value, std::string_view key) {
  json items = json::array();
  for (const json& element : array_member(value, key)) {
    items.push_back({{"title", member(element, "title")}, {"url", member(element, "url")}});
  }
  return items;
}

}  // namespace

json modrinth_project_page(const json& project, std::string_view id) {
  const json body = member(project, "body");
  const json slug = member(project, "slug");
  return {
      {"body", body.is_string() ? std::string(first_scalars(body.get_ref<const std::string&>(), kProjectBodyCap))
                                : std::string()},
      {"categories", member(project, "categories")},
      {"description", member(project, "description")},
      {"downloads", member(project, "downloads")},
      {"follows", member(project, "followers")},
      {"gallery", gallery_items(project, "gallery")},
      {"icon", member(project, "icon_url")},
      {"id", member(project, "id")},
      {"kind", member(project, "project_type")},
      {"license", member(project, "license", "id")},
      {"links",
       {{"discord", member(project, "discord_url")},
        {"issues", member(project, "issues_url")},
        {"source", member(project, "source_url")},
        {"wiki", member(project, "wiki_url")}}},
      {"provider", kModrinth},
      {"slug", slug},
      {"title", member(project, "title")},
      {"updated", member(project, "updated")},
      {"url",
       modrinth_page_url(member(project, "project_type"), slug.is_string() ? slug.get_ref<const std::string&>() : id)},
  };
}

json curseforge_project_page(const json& mod, std::string_view id, const json& kind) {
  return {
      {"body", ""},
      {"categories", name_texts(mod, "categories")},
      {"description", member(mod, "summary")},
      {"downloads", member(mod, "downloadCount")},
      {"follows", member(mod, "thumbsUpCount")},
      {"gallery", gallery_items(mod, "screenshots")},
      {"icon", member(mod, "logo", "thumbnailUrl")},
      {"id", id},
      {"kind", kind},
      {"license", nullptr},
      {"links",
       {{"discord", nullptr},
        {"issues", member(mod, "links", "issuesUrl")},
        {"source", member(mod, "links", "sourceUrl")},
        {"wiki", member(mod, "links", "wikiUrl")}}},
      {"provider", kCurseforge},
      {"slug", member(mod, "slug")},
      {"title", member(mod, "name")},
      {"updated", member(mod, "dateModified")},
      {"url", member(mod, "links", "websiteUrl")},
  };
}

Result<json> project_details(const Content& content, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(text_member(args, "id").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const std::string provider, read_provider(args));
  if (provider == kCurseforge) {
    TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, "/mods/" + id));
    return curseforge_project_page(member(reply, "data"), id, member(args, "kind"));
  }
  const std::string url = std::string(MODRINTH_API_BASE) + "/project/" + id;
  TOLM_ASSIGN_OR_RETURN(const json project, network::fetch_json(content.http, url, std::nullopt, {}));
  return modrinth_project_page(project, id);
}

}  // namespace tolm::content
