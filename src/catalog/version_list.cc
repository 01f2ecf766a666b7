#include "catalog/version_list.h"

#include "catalog/json_members.h"
#include "catalog/version_id.h"

namespace tolm::catalog {
namespace {
using nlohmann::json;

}  // namespace

std::vector<std::string> read_game_versions(const json& list) {
  std::vector<std::string> versions;
  if (!list.is_array()) return versions;
  for (const json& element : list) {
    if (const std::string* version = json_text_member(element, "version")) versions.push_back(*version);
  }
  return versions;
}

Result<std::string> loader_list_url(const LoaderService& service, std::string_view game_version) {
  TOLM_ASSIGN_OR_RETURN(const std::string segment, version_path_segment(game_version));
  return std::string(service.loaders_url) + "/" + segment;
}

Result<json> read_loader_list(const LoaderService& service, const json& reply) {
  if (!reply.is_array()) return fail(std::string(service.invalid_loaders));
  json loaders = json::array();
  for (const json& element : reply) loaders.push_back(json_member_or_null(element, "loader"));
  return loaders;
}

std::string listing_cutoff(const json& versions) {
  if (versions.is_array()) {
    for (const json& entry : versions) {
      const std::string* id = json_text_member(entry, "id");
      if (id == nullptr || *id != "1.0") continue;
      const std::string* released = json_text_member(entry, "releaseTime");
      return released != nullptr ? *released : kDefaultListingCutoff;
    }
  }
  return kDefaultListingCutoff;
}

bool keep_listed_version(const json& entry, std::string_view cutoff) {
  const std::string* released = json_text_member(entry, "releaseTime");
  // std::string compares as unsigned bytes, which is the order of RFC 3339 texts of one form.
  if ((released != nullptr ? std::string_view(*released) : std::string_view()) < cutoff) return false;
  const std::string* type = json_text_member(entry, "type");
  return type != nullptr && (*type == "release" || *type == "snapshot");
}

json map_manifest_version(const json& entry, const std::set<std::string>& fabric, const std::set<std::string>& quilt) {
  const std::string* id = json_text_member(entry, "id");
  const std::string row_id = id != nullptr ? *id : "";
  return json{{"fabric", fabric.contains(row_id)},
              {"id", row_id},
              {"quilt", quilt.contains(row_id)},
              {"releaseTime", json_member_or_null(entry, "releaseTime")},
              {"type", json_member_or_null(entry, "type")}};
}

Result<bool> lists_version(const json& manifest, std::string_view id) {
  TOLM_ASSIGN_OR_RETURN(const VersionStanding standing, version_standing(manifest, id));
  return standing == VersionStanding::kListed;
}

Result<VersionStanding> version_standing(const json& manifest, std::string_view id) {
  const json* versions = json_member(manifest, "versions");
  if (versions == nullptr || !versions->is_array()) return fail(kInvalidVersionManifest);
  const std::string cutoff = listing_cutoff(*versions);
  VersionStanding standing = VersionStanding::kUnknown;
  for (const json& entry : *versions) {
    const std::string* entry_id = json_text_member(entry, "id");
    if ((entry_id != nullptr ? std::string_view(*entry_id) : std::string_view()) != id) continue;
    if (keep_listed_version(entry, cutoff)) return VersionStanding::kListed;
    standing = VersionStanding::kOutsideListing;
  }
  return standing;
}

Result<json> read_version_list(const json& manifest, const std::vector<std::string>& fabric_games,
                               const std::vector<std::string>& quilt_games) {
  const json* versions = json_member(manifest, "versions");
  if (versions == nullptr || !versions->is_array()) return fail(kInvalidVersionManifest);
  const std::set<std::string> fabric(fabric_games.begin(), fabric_games.end());
  const std::set<std::string> quilt(quilt_games.begin(), quilt_games.end());
  const std::string cutoff = listing_cutoff(*versions);
  json rows = json::array();
  for (const json& entry : *versions) {
    if (keep_listed_version(entry, cutoff)) rows.push_back(map_manifest_version(entry, fabric, quilt));
  }
  return json{{"fabricGames", fabric},
              {"latest", json_member_or_null(manifest, "latest")},
              {"quiltGames", quilt},
              {"versions", rows}};
}

}  // namespace tolm::catalog
