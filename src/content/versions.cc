#include "content/versions.h"

#include <algorithm>

#include "content/content.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "model/library.h"
#include "network/fetch.h"

namespace tolm::content {
namespace {
using nlohmann::json;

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

Result<std::vector<json>> modrinth_versions(const Content& content, std::string_view id,
                                            const std::optional<model::Game>& game, std::string_view kind) {
  TOLM_ASSIGN_OR_RETURN(const json reply,
                        network::fetch_json(content.http, modrinth_versions_url(id, game, kind), std::nullopt, {}));
  if (!reply.is_array()) return std::vector<json>();
  return std::vector<json>(reply.begin(), reply.end());
}

Result<std::vector<json>> curseforge_files(const Content& content, std::string_view id, const model::Game& game,
                                           std::string_view kind) {
  std::vector<json> files;
  for (const std::string& path : curseforge_files_paths(id, game, kind)) {
    TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(content, path));
    for (const json& file : array_member(reply, "data")) {
      // A file tagged for both loaders comes back in both lists; it is listed once.
      const json file_id = member(file, "id");
      const bool listed = !file_id.is_null() && std::any_of(files.begin(), files.end(), [&](const json& kept) {
        return member(kept, "id") == file_id;
      });
      if (!listed && curseforge_file_fits(file, game, kind)) files.push_back(file);
    }
  }
  sort_files_by_date(files);
  return files;
}

Result<json> content_versions(const Content& content, model::Core& core, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(text_member(args, "id").value_or("")));
  const std::string kind = text_member(args, "kind").value_or("mod");
  TOLM_ASSIGN_OR_RETURN(const std::optional<model::Game> game, read_versions_game(core, args, kind));
  TOLM_ASSIGN_OR_RETURN(const ProviderOps* provider, read_provider_ops(args));
  TOLM_ASSIGN_OR_RETURN(const std::vector<json> versions, provider->versions(content, id, game, kind));
  return first_versions(versions, provider->version_record);
}

}  // namespace tolm::content
