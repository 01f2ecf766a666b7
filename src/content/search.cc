#include "content/search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"
#include "content/content.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "model/library.h"
#include "network/fetch.h"

namespace tolm::content {
namespace {
using nlohmann::json;

constexpr std::array<std::string_view, 4> kSorts = {"downloads", "follows", "updated", "newest"};
constexpr std::array<std::string_view, 4> kLoaders = {"fabric", "quilt", "forge", "neoforge"};

bool only(std::string_view text, bool (*allowed)(char)) { return std::all_of(text.begin(), text.end(), allowed); }

bool is_category_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}

bool is_version_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// A non-negative whole number, capped; 0 for anything else.
uint64_t read_offset(const json& value) {
  double number = -1;
  if (value.is_number_unsigned()) return std::min<uint64_t>(value.get<uint64_t>(), kSearchOffsetCap);
  if (value.is_number_integer() || value.is_number_float()) number = value.get<double>();
  if (!(number >= 0) || std::trunc(number) != number) return 0;
  return number >= static_cast<double>(kSearchOffsetCap) ? kSearchOffsetCap : static_cast<uint64_t>(number);
}

std::vector<std::string> read_categories(const json& value) {
  std::vector<std::string> kept;
  if (!value.is_array()) return kept;
  for (const json& element : value) {
    if (kept.size() == kSearchCategoryCap) break;
    if (!element.is_string()) continue;
    const std::string& name = element.get_ref<const std::string&>();
    if (is_category_name(name)) kept.push_back(name);
  }
  return kept;
}

// The game that narrows the search: only with a non-empty gameId, a kind other than modpack and
// compatible not false. find_game's failures end the search.
Result<std::optional<model::Game>> read_game(model::Core& core, const json& args, std::string_view kind) {
  const std::optional<std::string> id = text_member(args, "gameId");
  if (!id || id->empty() || kind == "modpack" || member(args, "compatible") == json(false)) {
    return std::optional<model::Game>();
  }
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, *id));
  return std::optional<model::Game>(std::move(game));
}

// The arguments in the order their failures are reported; the provider is read by the caller,
// after these.
Result<SearchRequest> read_search_request(model::Core& core, const json& args) {
  SearchRequest request;
  TOLM_ASSIGN_OR_RETURN(request.kind, read_kind(args));
  request.query =
      std::string(first_scalars(trim_white_space(text_member(args, "query").value_or("")), kSearchQueryCap));
  request.offset = read_offset(member(args, "offset"));
  request.sort = text_member(args, "sort").value_or("relevance");
  TOLM_ASSIGN_OR_RETURN(request.game, read_game(core, args, request.kind));
  request.categories = read_categories(member(args, "categories"));
  const std::optional<std::string> version = text_member(args, "version");
  if (version && !version->empty() && version->size() <= 24 && only(*version, is_version_char)) {
    request.version = version;
  }
  const std::optional<std::string> loader = text_member(args, "loader");
  if (loader && std::find(kLoaders.begin(), kLoaders.end(), *loader) != kLoaders.end()) request.loader = loader;
  return request;
}

std::string curseforge_sort_field(std::string_view sort) {
  if (sort == "newest") return "11";
  if (sort == "updated") return "3";
  if (sort == "follows") return "12";
  if (sort == "downloads") return "6";
  return "2";
}

std::string_view curseforge_loader_code(std::string_view loader) {
  if (loader == "forge") return "1";
  if (loader == "quilt") return "5";
  if (loader == "neoforge") return "6";
  return "4";
}

json search_reply(json hits, uint64_t offset, std::string_view provider, json total) {
  return {{"hits", std::move(hits)}, {"offset", offset}, {"provider", provider}, {"total", std::move(total)}};
}

Result<json> search_modrinth(const Content& content, const SearchRequest& request) {
  const std::string url = std::string(MODRINTH_API_BASE) + "/search?" + modrinth_search_query(request);
  TOLM_ASSIGN_OR_RETURN(const json reply, network::fetch_json(content.http, url, std::nullopt, {}));
  json hits = json::array();
  for (const json& hit : array_member(reply, "hits")) hits.push_back(parse_modrinth_hit(hit));
  return search_reply(std::move(hits), request.offset, kModrinth, member(reply, "total_hits"));
}

Result<json> search_curseforge(const Content& content, const SearchRequest& request) {
  if (request.kind == "modpack") return fail(kCurseforgeModpackSearch);
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, curseforge_search_path(request)));
  json hits = json::array();
  for (const json& mod : array_member(reply, "data")) hits.push_back(parse_curseforge_mod(mod, request.kind));
  return search_reply(std::move(hits), request.offset, kCurseforge, member(reply, "pagination", "totalCount"));
}

}  // namespace

bool is_category_name(std::string_view name) {
  return !name.empty() && name.size() <= 40 && only(name, is_category_char);
}

std::vector<std::vector<std::string>> search_facets(const SearchRequest& request) {
  std::vector<std::vector<std::string>> groups = {{"project_type:" + request.kind}};
  for (const std::string& category : request.categories) groups.push_back({"categories:" + category});
  if (request.game) {
    groups.push_back({"versions:" + request.game->version});
    if (request.kind == "mod") {
      std::vector<std::string> loaders;
      for (const std::string& tag : platform_tag(*request.game, "mod")) loaders.push_back("categories:" + tag);
      if (!loaders.empty()) groups.push_back(std::move(loaders));
    }
  } else {
    if (request.version) groups.push_back({"versions:" + *request.version});
    if (request.loader && (request.kind == "mod" || request.kind == "modpack")) {
      groups.push_back({"categories:" + *request.loader});
    }
  }
  if (request.kind == "modpack") groups.push_back({"categories:fabric", "categories:quilt"});
  return groups;
}

std::string modrinth_search_query(const SearchRequest& request) {
  const bool known = std::find(kSorts.begin(), kSorts.end(), request.sort) != kSorts.end();
  return "query=" + form_encode(request.query) + "&facets=" + form_encode(json(search_facets(request)).dump()) +
         "&index=" + form_encode(known ? request.sort : "relevance") + "&offset=" + std::to_string(request.offset) +
         "&limit=" + std::to_string(kSearchPageSize);
}

std::string curseforge_search_path(const SearchRequest& request) {
  std::string path = "/mods/search?gameId=" + std::to_string(CURSEFORGE_GAME_ID) +
                     "&classId=" + std::to_string(curseforge_class_id(request.kind)) +
                     "&sortField=" + curseforge_sort_field(request.sort) +
                     "&sortOrder=desc&index=" + std::to_string(request.offset) +
                     "&pageSize=" + std::to_string(kSearchPageSize);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!request.categories.empty() && only(request.categories.front(), is_digit)) {
    path += "&categoryId=" + request.categories.front();
  }
  if (!request.query.empty()) path += "&searchFilter=" + form_encode(request.query);
  if (request.game) {
    path += "&gameVersion=" + form_encode(request.game->version);
    if (request.kind == "mod" && loader_slug(*request.game) != "vanilla") path += "&modLoaderType=4";
  } else if (request.version) {
    path += "&gameVersion=" + form_encode(*request.version);
    if (request.loader && request.kind == "mod") {
      path += "&modLoaderType=" + std::string(curseforge_loader_code(*request.loader));
    }
  }
  return path;
}

json parse_modrinth_hit(const json& hit) {
  json categories = member(hit, "display_categories");
  if (!categories.is_array()) categories = array_member(hit, "categories");
  json icon = member(hit, "icon_url");
  if (!icon.is_string() || icon.get_ref<const std::string&>().empty()) icon = nullptr;
  json image = member(hit, "featured_gallery");
  if (!image.is_string()) {
    const json gallery = member(hit, "gallery");
    image = gallery.is_array() && !gallery.empty() && gallery.front().is_string() ? gallery.front() : json(nullptr);
  }
  json slug = member(hit, "slug");
  if (!slug.is_string()) slug = "";
  json project_type = member(hit, "project_type");
  return {{"author", member(hit, "author")},
          {"categories", std::move(categories)},
          {"description", member(hit, "description")},
          {"downloads", member(hit, "downloads")},
          {"follows", member(hit, "follows")},
          {"icon", std::move(icon)},
          {"id", member(hit, "project_id")},
          {"image", std::move(image)},
          {"kind", project_type},
          {"provider", kModrinth},
          {"slug", slug},
          {"title", member(hit, "title")},
          {"updated", member(hit, "date_modified")},
          {"url", modrinth_page_url(project_type, slug.get_ref<const std::string&>())}};
}

json parse_curseforge_mod(const json& mod, std::string_view kind) {
  const json authors = member(mod, "authors");
  const json screenshots = member(mod, "screenshots");
  return {
      {"author", authors.is_array() && !authors.empty() ? member(authors.front(), "name") : json(nullptr)},
      {"categories", name_texts(mod, "categories")},
      {"description", member(mod, "summary")},
      {"downloads", member(mod, "downloadCount")},
      {"follows", member(mod, "thumbsUpCount")},
      {"icon", member(mod, "logo", "thumbnailUrl")},
      {"id", decimal_id(member(mod, "id"))},
      {"image",
       screenshots.is_array() && !screenshots.empty() ? member(screenshots.front(), "thumbnailUrl") : json(nullptr)},
      {"kind", kind},
      {"provider", kCurseforge},
      {"slug", member(mod, "slug")},
      {"title", member(mod, "name")},
      {"updated", member(mod, "dateModified")},
      {"url", member(mod, "links", "websiteUrl")},
  };
}

Result<json> search_content(const Content& content, model::Core& core, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const SearchRequest request, read_search_request(core, args));
  TOLM_ASSIGN_OR_RETURN(const std::string provider, read_provider(args));
  return provider == kModrinth ? search_modrinth(content, request) : search_curseforge(content, request);
}

}  // namespace tolm::content
