#include "catalog/catalog.h"

#include <optional>
#include <utility>

#include "model/strict_json.h"
#include "model/whole_file.h"
#include "network/download.h"
#include "network/fetch.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::catalog {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

Result<json> fetch(const Catalog& catalog, std::string_view url) {
  return network::fetch_json(catalog.http, url, std::nullopt, {});
}

// Whether a cache that cannot be written fails the call that fetched its value.
enum class CacheWrite { kRequired, kBestEffort };

// The service's answer, written to `cache` first; when the request fails, the cache's value, and
// the request's text when that cannot be read either.
Result<json> fetch_or_cached(const Catalog& catalog, std::string_view url, const fs::path& cache, CacheWrite write) {
  Result<json> fetched = fetch(catalog, url);
  if (fetched.ok()) {
    const Status stored =
        storage::refresh_json_pretty(catalog.files, storage::LinkGuard(catalog.data_dir), cache, *fetched);
    if (!stored.ok() && write == CacheWrite::kRequired) return stored.failure();
    return fetched;
  }
  Result<json> cached = read_json_file(cache);
  return cached.ok() ? std::move(cached) : std::move(fetched);
}

Result<std::vector<std::string>> game_versions(const Catalog& catalog, const LoaderService& service) {
  TOLM_ASSIGN_OR_RETURN(
      const json list,
      fetch_or_cached(catalog, service.games_url, catalog.data_dir / service.games_cache, CacheWrite::kBestEffort));
  return read_game_versions(list);
}

Result<json> loaders(const Catalog& catalog, const LoaderService& service, std::string_view game_version) {
  TOLM_ASSIGN_OR_RETURN(const std::string url, loader_list_url(service, game_version));
  TOLM_ASSIGN_OR_RETURN(const json reply, fetch(catalog, url));
  return read_loader_list(service, reply);
}

// One document of a version's chain, as the manifest of this moment describes it.
Result<json> load_version_document(const Catalog& catalog, std::string_view id, const std::atomic<bool>& cancel) {
  TOLM_ASSIGN_OR_RETURN(const json manifest, load_version_manifest(catalog));
  TOLM_ASSIGN_OR_RETURN(const VersionSource source, read_version_source(manifest, id));
  const network::DownloadRequest request{
      .url = source.url, .destination = catalog.data_dir / source.file, .digest = source.sha1};
  TOLM_TRY(network::download_verified(catalog.http, catalog.files, storage::LinkGuard(catalog.data_dir), request,
                                      cancel, {}));
  return read_json_file(request.destination);
}

}  // namespace

Result<json> read_json_file(const fs::path& path) {
  TOLM_ASSIGN_OR_RETURN(const std::string text, model::read_whole_file(path));
  TOLM_ASSIGN_OR_RETURN(const model::JsonDocument document, model::JsonDocument::parse(text));
  json value;
  TOLM_TRY(model::read_value(document, document.root(), value));
  return value;
}

Result<json> load_version_manifest(const Catalog& catalog) {
  return fetch_or_cached(catalog, kManifestUrl, catalog.data_dir / kManifestCache, CacheWrite::kRequired);
}

Result<std::vector<std::string>> fabric_game_versions(const Catalog& catalog) {
  return game_versions(catalog, kFabric);
}
Result<std::vector<std::string>> quilt_game_versions(const Catalog& catalog) { return game_versions(catalog, kQuilt); }

Result<json> list_versions(const Catalog& catalog) {
  TOLM_ASSIGN_OR_RETURN(const json manifest, load_version_manifest(catalog));
  // Checked before the loader lists are asked for, so a broken manifest costs no more requests.
  const json* versions = json_member(manifest, "versions");
  if (versions == nullptr || !versions->is_array()) return fail(kInvalidVersionManifest);
  const std::vector<std::string> fabric = fabric_game_versions(catalog).value_or({});
  const std::vector<std::string> quilt = quilt_game_versions(catalog).value_or({});
  return read_version_list(manifest, fabric, quilt);
}

Result<bool> is_listed_version(const Catalog& catalog, std::string_view id) {
  TOLM_ASSIGN_OR_RETURN(const json manifest, load_version_manifest(catalog));
  return lists_version(manifest, id);
}

Result<json> fabric_loaders(const Catalog& catalog, std::string_view game_version) {
  return loaders(catalog, kFabric, game_version);
}

Result<json> quilt_loaders(const Catalog& catalog, std::string_view game_version) {
  return loaders(catalog, kQuilt, game_version);
}

Result<json> resolve_version_json(const Catalog& catalog, std::string_view id, const std::atomic<bool>& cancel) {
  return resolve_version_chain(
      id, [&](std::string_view level_id) { return load_version_document(catalog, level_id, cancel); });
}

Result<json> fabric_loader_list(const Catalog& catalog) { return fetch(catalog, kFabric.loaders_url); }

Result<json> quilt_loader_list(const Catalog& catalog) { return fetch(catalog, kQuilt.loaders_url); }

}  // namespace tolm::catalog
