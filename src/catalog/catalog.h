// The version catalogs: the official version manifest merged with the game versions that Fabric
// and Quilt support, the loader versions of one game version, and a version's metadata. Every
// call blocks on the network and asks its service first, falling back to the catalog caches in
// the data directory only when a request fails; nothing is kept in memory between calls and no
// lock is taken (two writers of one cache each replace it atomically). Any thread. Failures are
// the catalog's own fetch and metadata texts, passed on unchanged by every caller.
#pragma once

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "catalog/json_members.h"
#include "catalog/version_id.h"
#include "catalog/version_list.h"
#include "catalog/version_metadata.h"
#include "catalog/version_rules.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"

namespace tolm::catalog {

// What the catalog works with: the shared HTTPS client, a clock, the file system its caches are
// written through and the data directory that holds them. Built once by the program; everything
// referred to outlives it.
struct Catalog {
  network::SharedClient& http;
  const platform::Clock& clock;
  platform::FileSystem& files;
  std::filesystem::path data_dir;
};

// A cache file read whole and parsed as one JSON value: the system's text when it cannot be
// read, the JSON reader's (with its line and column) when it does not parse.
Result<nlohmann::json> read_json_file(const std::filesystem::path& path);

// The official version manifest as a JSON value, unchecked. The service is asked first and its
// answer replaces cache/manifest.json; when that write fails the call fails with the write's
// text and the answer is dropped. When the request fails, the cache (read whole and parsed, of any
// age) answers instead; without a readable cache the request's text is the failure.
Result<nlohmann::json> load_version_manifest(const Catalog& catalog);

// The game versions the loader supports: each "version" text of its list, in list order (none
// when the list is not an array). A fresh answer replaces the loader's cache file, a failed write
// ignored; when the request fails the cache answers, and without it the request's text fails.
Result<std::vector<std::string>> fabric_game_versions(const Catalog& catalog);
Result<std::vector<std::string>> quilt_game_versions(const Catalog& catalog);

// The version list object {fabricGames, latest, quiltGames, versions}: the official releases and
// snapshots since "1.0" in manifest order, each with its Fabric and Quilt availability. Creating
// or planning a game accepts only an `id` listed there. Fails with load_version_manifest's texts
// or "Invalid version manifest"; the loader lists never fail it (an unavailable one is empty).
Result<nlohmann::json> list_versions(const Catalog& catalog);

// Whether list_versions would list `id`, from the manifest alone: the loader lists it also asks
// for change no row's id, so they are not asked for. Fails with load_version_manifest's texts or
// "Invalid version manifest".
Result<bool> is_listed_version(const Catalog& catalog, std::string_view id);

// The Fabric / Quilt loader versions for one game version, as the page lists them (a JSON array,
// each element's "loader" or null), never cached. A game version that fails the path rules fails
// with their text before anything is asked; otherwise fails with "Invalid Fabric metadata" /
// "Invalid Quilt metadata" or a fetch text.
Result<nlohmann::json> fabric_loaders(const Catalog& catalog, std::string_view game_version);
Result<nlohmann::json> quilt_loaders(const Catalog& catalog, std::string_view game_version);

// The version metadata of `id` merged over all its "inheritsFrom" ancestors. Each level asks for
// the manifest again (load_version_manifest) and brings cache/versions/<id>/version.json to the
// manifest's SHA-1: a file that matches is used without a request, any other is downloaded again
// and verified (`cancel` is polled as the download reads). Fails with read_version_source's and
// resolve_version_chain's texts, the manifest's and the download's, the system's text for an
// unreadable file or the JSON reader's for one that does not parse.
Result<nlohmann::json> resolve_version_json(const Catalog& catalog, std::string_view id,
                                            const std::atomic<bool>& cancel);

// The whole loader list of the Fabric (/v2/versions/loader) / Quilt (/v3/versions/loader)
// metadata service, fetched with fetch_json without a body or extra headers and answered as it
// came. Failures are fetch_json's texts, unchanged.
Result<nlohmann::json> fabric_loader_list(const Catalog& catalog);
Result<nlohmann::json> quilt_loader_list(const Catalog& catalog);

}  // namespace tolm::catalog
