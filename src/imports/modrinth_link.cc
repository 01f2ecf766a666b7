#include "imports/modrinth_link.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/json_member.h"
#include "base/percent_decoding.h"
#include "base/uuid.h"
#include "imports/imports.h"
#include "imports/pack_loader.h"
#include "model/library.h"
#include "network/download.h"
#include "network/fetch.h"
#include "network/service_hosts.h"
#include "network/url.h"
#include "storage/path_safety.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kContentTypes[] = {"mod", "modpack", "resourcepack", "shader"};

// The path's segments, empty ones dropped, each decoded; none when one decodes to nothing, "." or
// "..", which would name another API path than the link's.
std::optional<std::vector<std::string>> path_segments(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view raw = path.substr(start, slash - start);
    if (!raw.empty()) {
      std::string segment = percent_decode(raw);
      if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
      segments.push_back(std::move(segment));
    }
    start = slash + 1;
  }
  return segments;
}

bool is_content_type(std::string_view segment) {
  for (const std::string_view type : kContentTypes) {
    if (segment == type) return true;
  }
  return false;
}

std::string path_segment(std::string_view text) { return network::percent_encode(text, network::is_unreserved); }

std::string query_value(const json& list) { return network::form_encode(list.dump(), network::is_unreserved); }

// Steps 6 to 8: the version the link names, or the first the API lists for the game.
Result<json> choose_version(const Imports& imports, const ModrinthLink& link, const model::Game& game) {
  TOLM_ASSIGN_OR_RETURN(json answer,
                        network::fetch_json(imports.http, modrinth_versions_url(link, game), std::nullopt, {}));
  if (link.version) return answer;
  if (!answer.is_array() || answer.empty()) return fail(kNoCompatibleVersion);
  return std::move(answer[0]);
}

// The download of the version's file into a new folder of the import cache.
Result<fs::path> download_version_file(const Imports& imports, model::Core& core, const json& version) {
  const json* files = json_member(version, "files");
  if (files == nullptr || !files->is_array()) return fail(kNoDownloadableFiles);
  const std::optional<json> file = primary_or_first_file(version);
  if (!file) return fail(kNoFiles);
  const std::string* url = json_text_member(*file, "url");
  if (url == nullptr) return fail(kNoFileUrl);
  if (!is_modrinth_cdn_url(*url)) return fail(kOutsideModrinthCdn);
  const std::string* filename = json_text_member(*file, "filename");
  if (filename == nullptr) return fail(kNoFilename);
  TOLM_ASSIGN_OR_RETURN(const fs::path name, storage::safe_relative_path(*filename));
  const fs::path target = core.layout().import_download(new_uuid_v4()) / name;
  const std::string* digest = json_text_member(json_member(*file, "hashes"), "sha512");
  if (digest == nullptr) return fail(kMissingChecksum);
  const json size = json_member_or_null(*file, "size");
  const network::DownloadRequest request{
      .url = *url,
      .destination = target,
      .digest = *digest,
      .kind = storage::DigestKind::kSha512,
      .size = size.is_number_unsigned() ? size.get<uint64_t>() : 0,
  };
  TOLM_TRY(network::download_verified(imports.http, *core.files, core.links, request, core.cancel, {}));
  return target;
}

}  // namespace

Result<ModrinthLink> parse_modrinth_link(std::string_view text) {
  const Result<network::Url> url = network::Url::parse(text);
  if (!url.ok()) return fail(kEnterModrinthLink);
  if (url->scheme() != "https" || url->host() != network::kModrinthSiteHost || url->has_credentials() ||
      url->port_written()) {
    return fail(kOnlyModrinthLinks);
  }
  const std::optional<std::vector<std::string>> segments = path_segments(url->path());
  if (!segments || segments->empty() || !is_content_type((*segments)[0])) return fail(kUseContentLink);
  if (segments->size() == 2) return ModrinthLink{(*segments)[0], (*segments)[1], std::nullopt};
  if (segments->size() == 4 && (*segments)[2] == "version") {
    return ModrinthLink{(*segments)[0], (*segments)[1], (*segments)[3]};
  }
  return fail(kUseContentLink);
}

std::string modrinth_versions_url(const ModrinthLink& link, const model::Game& game) {
  std::string url =
      "https://" + std::string(network::kModrinthApiHost) + "/v2/project/" + path_segment(link.project) + "/version";
  if (link.version) return url + "/" + path_segment(*link.version);
  url += "?game_versions=" + query_value(json::array({game.version}));
  if (link.type == "mod" && game.loader) {
    const json loaders = loader_slug(game) == "quilt" ? json::array({"quilt", "fabric"}) : json::array({"fabric"});
    url += "&loaders=" + query_value(loaders);
  }
  return url;
}

std::optional<json> primary_or_first_file(const json& version) {
  const json* files = json_member(version, "files");
  if (files == nullptr || !files->is_array() || files->empty()) return std::nullopt;
  for (const json& file : *files) {
    if (json_member_or_null(file, "primary") == json(true)) return file;
  }
  return files->front();
}

bool json_array_contains(const json& array, std::string_view text) {
  if (!array.is_array()) return false;
  for (const json& element : array) {
    if (element.is_string() && element.get_ref<const std::string&>() == text) return true;
  }
  return false;
}

Result<json> import_modrinth_link(const Imports& imports, model::Core& core, std::string_view game_id,
                                  std::string_view link_text) {
  TOLM_ASSIGN_OR_RETURN(const ModrinthLink link, parse_modrinth_link(link_text));
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const json version, choose_version(imports, link, game));
  if (!json_array_contains(json_member_or_null(version, "game_versions"), game.version)) {
    return fail(kVersionLacksGame);
  }
  TOLM_ASSIGN_OR_RETURN(const fs::path downloaded, download_version_file(imports, core, version));
  return inspect_import(imports, core, game_id, downloaded.string());
}

}  // namespace tolm::imports
