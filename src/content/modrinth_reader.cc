#include "content/modrinth_reader.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "content/categories.h"
#include "content/provider_json.h"
#include "content/search.h"

namespace tolm::content {
namespace {
using nlohmann::json;

constexpr std::array<std::string_view, 4> kSorts = {"downloads", "follows", "updated", "newest"};

// A list as a query value: compact JSON, form-encoded.
std::string json_list_value(const std::vector<std::string>& texts) { return form_encode(json(texts).dump()); }

}  // namespace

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

std::string modrinth_versions_url(std::string_view id, const std::optional<model::Game>& game, std::string_view kind) {
  std::string url = std::string(kModrinthApiBase) + "/project/" + std::string(id) + "/version";
  if (game) {
    url += "?game_versions=" + json_list_value({game->version});
    const std::vector<std::string> tags = platform_tag(*game, kind);
    if (!tags.empty()) url += "&loaders=" + json_list_value(tags);
  } else if (kind == "modpack") {
    url += "?loaders=" + json_list_value({"fabric", "quilt"});
  }
  return url;
}

json modrinth_content_version(const json& version) {
  return {{"date", member(version, "date_published")},
          {"downloads", member(version, "downloads")},
          {"gameVersions", member(version, "game_versions")},
          {"id", member(version, "id")},
          {"loaders", member(version, "loaders")},
          {"name", member(version, "name")},
          {"number", member(version, "version_number")},
          {"type", member(version, "version_type")}};
}

std::optional<json> keep_fitting_version(const std::optional<json>& version, const model::Game& game,
                                         std::string_view kind) {
  if (!version || !version_fits_game(*version, game, kind)) return std::nullopt;
  return version;
}

std::optional<json> find_release_version(const std::vector<json>& versions) {
  if (versions.empty()) return std::nullopt;
  const auto release = std::find_if(versions.begin(), versions.end(),
                                    [](const json& version) { return member(version, "version_type") == "release"; });
  return release != versions.end() ? *release : versions.front();
}

ModrinthFile read_modrinth_file(const json& file) {
  const json hashes = member(file, "hashes");
  return {.url = text_member(file, "url"),
          .filename = text_member(file, "filename"),
          .sha512 = text_member(hashes, "sha512"),
          .sha1 = text_member(hashes, "sha1"),
          .size = whole_number_member(file, "size"),
          .primary = member(file, "primary") == json(true)};
}

std::optional<ModrinthFile> primary_file(const json& version) {
  const json files = array_member(version, "files");
  if (files.empty()) return std::nullopt;
  for (const json& element : files) {
    ModrinthFile file = read_modrinth_file(element);
    if (file.primary) return file;
  }
  return read_modrinth_file(files.front());
}

Result<PlannedFile> modrinth_planned_file(const json& project, const json& version, const std::string& project_id,
                                          const std::string& title, const std::string& kind) {
  const std::optional<ModrinthFile> file = primary_file(version);
  if (!file) return fail(title + " has no downloadable file.");
  if (!file->url) return fail(kNoFileUrl);
  if (!is_modrinth_cdn_url(*file->url)) return fail(title + "'s file is outside the Modrinth CDN.");
  if (!file->filename) return fail(kNoFilename);
  if (!file->sha512) return fail(kMissingChecksum);
  return PlannedFile{.provider = std::string(kModrinth),
                     .project = project_id,
                     .version = text_member(version, "id").value_or(""),
                     .version_name = text_member(version, "version_number").value_or(""),
                     .title = title,
                     .icon = text_member(project, "icon_url"),
                     .kind = kind,
                     .url = *file->url,
                     .file_name = *file->filename,
                     .hash = *file->sha512,
                     .hash_algorithm = "sha512",
                     .size = file->size};
}

std::vector<ModrinthDependency> modrinth_dependencies(const json& version) {
  std::vector<ModrinthDependency> dependencies;
  for (const json& dependency : array_member(version, "dependencies")) {
    std::optional<std::string> project = text_member(dependency, "project_id");
    const std::optional<std::string> type = text_member(dependency, "dependency_type");
    if (!project || !type || (*type != "required" && *type != "incompatible")) continue;
    dependencies.push_back({.project = std::move(*project),
                            .version = text_member(dependency, "version_id"),
                            .required = *type == "required"});
  }
  return dependencies;
}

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

std::vector<CategoryEntry> read_modrinth_categories(const json& reply, std::string_view kind) {
  std::vector<CategoryEntry> entries;
  if (!reply.is_array()) return entries;
  for (const json& tag : reply) {
    const std::optional<std::string> name = text_member(tag, "name");
    if (member(tag, "project_type") != json(std::string(kind)) || !name || !is_category_name(*name)) continue;
    entries.push_back({text_member(tag, "header").value_or("categories"), *name, category_label(*name)});
  }
  return entries;
}

bool compare_categories(const CategoryEntry& a, const CategoryEntry& b) {
  const bool a_first = a.group == "categories";
  const bool b_first = b.group == "categories";
  if (a_first != b_first) return a_first;
  return a.label < b.label;
}

}  // namespace tolm::content
