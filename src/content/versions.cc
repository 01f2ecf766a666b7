#include "content/versions.h"

#include <algorithm>

#include "content/content.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "model/library.h"
#include "network/fetch.h"

namespace tolm::content {
namespace {
using nlohmann::json;

bool holds_text(const json& array, std::string_view text) {
  return array.is_array() && std::any_of(array.begin(), array.end(),
                                         [&](const json& element) { return element.is_string() && element == text; });
}

// A list as a query value: compact JSON, form-encoded.
std::string json_list_value(const std::vector<std::string>& texts) { return form_encode(json(texts).dump()); }

// The game that filters a version list: only a non-empty gameId, and never for a modpack.
Result<std::optional<model::Game>> read_versions_game(model::Core& core, const json& args, std::string_view kind) {
  const std::optional<std::string> id = text_member(args, "gameId");
  if (!id || id->empty() || kind == "modpack") return std::optional<model::Game>();
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, *id));
  return std::optional<model::Game>(std::move(game));
}

json first_versions(const std::vector<json>& list, json (*record)(const json&)) {
  json versions = json::array();
  for (size_t at = 0; at < list.size() && at < kVersionListCap; ++at) versions.push_back(record(list[at]));
  return versions;
}

}  // namespace

std::string modrinth_versions_url(std::string_view id, const std::optional<model::Game>& game, std::string_view kind) {
  std::string url = std::string(MODRINTH_API_BASE) + "/project/" + std::string(id) + "/version";
  if (game) {
    url += "?game_versions=" + json_list_value({game->version});
    const std::vector<std::string> tags = platform_tag(*game, kind);
    if (!tags.empty()) url += "&loaders=" + json_list_value(tags);
  } else if (kind == "modpack") {
    url += "?loaders=" + json_list_value({"fabric", "quilt"});
  }
  return url;
}

Result<std::vector<json>> modrinth_versions(const Content& content, std::string_view id,
                                            const std::optional<model::Game>& game, std::string_view kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply,
                        network::fetch_json(content.http, modrinth_versions_url(id, game, kind), std::nullopt, {}));
  if (!reply.is_array()) return std::vector<json>();
  return std::vector<json>(reply.begin(), reply.end());
}

std::string curseforge_files_path(std::string_view id, const model::Game& game, std::string_view kind) {
  std::string path = "/mods/" + std::string(id) + "/files?gameVersion=" + form_encode(game.version) + "&pageSize=50";
  if (kind == "mod") path += "&modLoaderType=4";
  return path;
}

bool curseforge_file_fits(const json& file, const model::Game& game, std::string_view kind) {
  const json versions = member(file, "gameVersions");
  if (!holds_text(versions, game.version)) return false;
  if (kind != "mod") return true;
  return holds_text(versions, "Fabric") || (loader_slug(game) == "quilt" && holds_text(versions, "Quilt"));
}

void sort_files_by_date(std::vector<json>& files) {
  std::stable_sort(files.begin(), files.end(), [](const json& a, const json& b) {
    const std::optional<std::string> left = text_member(a, "fileDate");
    const std::optional<std::string> right = text_member(b, "fileDate");
    return left && (!right || *left > *right);
  });
}

Result<std::vector<json>> curseforge_files(const Content& content, std::string_view id, const model::Game& game,
                                           std::string_view kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, curseforge_files_path(id, game, kind)));
  std::vector<json> files;
  for (const json& file : array_member(reply, "data")) {
    if (curseforge_file_fits(file, game, kind)) files.push_back(file);
  }
  sort_files_by_date(files);
  return files;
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

json curseforge_content_version(const json& file) {
  const json release = member(file, "releaseType");
  const char* type = release == json(2) ? "beta" : release == json(3) ? "alpha" : "release";
  return {{"blocked", member(file, "downloadUrl").is_null()},
          {"date", member(file, "fileDate")},
          {"downloads", member(file, "downloadCount")},
          {"gameVersions", member(file, "gameVersions")},
          {"id", decimal_id(member(file, "id"))},
          {"loaders", json::array()},
          {"name", member(file, "displayName")},
          {"number", member(file, "fileName")},
          {"type", type}};
}

Result<json> content_versions(const Content& content, model::Core& core, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(text_member(args, "id").value_or("")));
  const std::string kind = text_member(args, "kind").value_or("mod");
  TOLM_ASSIGN_OR_RETURN(const std::optional<model::Game> game, read_versions_game(core, args, kind));
  TOLM_ASSIGN_OR_RETURN(const std::string provider, read_provider(args));
  if (provider == kCurseforge) {
    if (!game) return fail(kChooseGameFirst);
    TOLM_ASSIGN_OR_RETURN(const std::vector<json> files, curseforge_files(content, id, *game, kind));
    return first_versions(files, curseforge_content_version);
  }
  TOLM_ASSIGN_OR_RETURN(const std::vector<json> versions, modrinth_versions(content, id, game, kind));
  return first_versions(versions, modrinth_content_version);
}

}  // namespace tolm::content
