#include "engine/planning.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/json_member.h"
#include "base/saturating.h"
#include "catalog/catalog.h"
#include "engine/engine.h"
#include "engine/java_runtime.h"
#include "model/progress.h"
#include "network/download.h"
#include "network/fetch.h"
#include "platform/folder_lookup.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::engine {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

bool valid_loader_version(std::string_view version) {
  return !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '+';
  });
}

// kLibrariesFolder + `path`, which must pass the path rules; the text is kept as written.
Result<std::string> library_file(std::string_view path) {
  std::string relative = kLibrariesFolder + std::string(path);
  TOLM_TRY(storage::safe_relative_path(relative));
  return relative;
}

// The plan as it grows, and what its steps share.
class Planner {
 public:
  Planner(const Engine& engine, model::Core& core, std::string_view game_version)
      : engine_(engine),
        core_(core),
        catalog_(engine.catalog),
        game_version_(game_version),
        os_(platform::host_operating_system()) {}

  Result<Plan> run(const std::optional<std::string>& loader_text) {
    TOLM_TRY(check_listed());
    TOLM_ASSIGN_OR_RETURN(json metadata, catalog::resolve_version_json(catalog_, game_version_, core_.cancel));
    TOLM_ASSIGN_OR_RETURN(const LoaderChoice loader, read_loader_choice(loader_text));
    if (loader.kind != LoaderChoice::Kind::kNone) {
      TOLM_ASSIGN_OR_RETURN(const json profile, fetch_profile(loader));
      metadata = catalog::merge_libraries(std::move(metadata), profile);
    }
    TOLM_TRY(plan_libraries(metadata));
    TOLM_TRY(plan_client(metadata));
    TOLM_TRY(plan_assets(metadata));
    TOLM_TRY(plan_logging(metadata));
    const uint64_t java =
        catalog::non_negative_integer(json_member(json_member(metadata, "javaVersion"), "majorVersion"))
            .value_or(kDefaultJavaMajor);
    TOLM_ASSIGN_OR_RETURN(json runtime, runtime_descriptor(java));
    drop_repeated_paths();

    uint64_t bytes = artifact_missing_bytes(plan_.artifacts, core_.data_dir);
    if (!find_verified_runtime(core_.data_dir, java)) {
      bytes = saturating_add(bytes, catalog::non_negative_integer(json_member(runtime, "size")).value_or(0));
    }
    plan_.version = std::move(metadata);
    plan_.java = java;
    plan_.runtime = std::move(runtime);
    plan_.bytes = bytes;
    plan_.disk = disk_needed(bytes);
    return std::move(plan_);
  }

 private:
  Status check_listed() {
    TOLM_ASSIGN_OR_RETURN(const bool listed, catalog::is_listed_version(catalog_, game_version_));
    return listed ? ok_status() : Status(fail(kVersionOutOfRange));
  }

  Result<json> fetch_profile(const LoaderChoice& loader) {
    const catalog::LoaderService& service =
        loader.kind == LoaderChoice::Kind::kQuilt ? catalog::kQuilt : catalog::kFabric;
    TOLM_ASSIGN_OR_RETURN(const std::string game, catalog::version_path_segment(game_version_));
    TOLM_ASSIGN_OR_RETURN(const std::string version, catalog::version_path_segment(loader.version));
    const std::string url = std::string(service.loaders_url) + "/" + game + "/" + version + "/profile/json";
    return network::fetch_json(engine_.http, url, std::nullopt, {});
  }

  void add(Artifact artifact) { plan_.artifacts.push_back(std::move(artifact)); }

  Status plan_libraries(const json& metadata) {
    const json* libraries = json_member(metadata, "libraries");
    if (libraries == nullptr || !libraries->is_array()) return fail(kNoLibraryMetadata);
    for (const json& library : *libraries) {
      // Each library may cost a checksum and a size request, and a document may list thousands.
      TOLM_TRY(model::check_cancelled(core_));
      if (!catalog::rule_matches(json_or_null(json_member(library, "rules")), os_)) continue;
      TOLM_TRY(plan_library_jar(library));
      TOLM_TRY(plan_natives(library));
    }
    return {};
  }

  Status plan_library_jar(const json& library) {
    const json* downloads = json_member(library, "downloads");
    const json* artifact = json_member(downloads, "artifact");
    if (artifact != nullptr && !artifact->is_null()) {
      const std::string* path = json_text_member(*artifact, "path");
      if (path == nullptr) return fail(kMissingLibraryPath);
      TOLM_ASSIGN_OR_RETURN(std::string relative, library_file(*path));
      TOLM_ASSIGN_OR_RETURN(Artifact planned, artifact_from_download(*artifact, relative, false));
      plan_.classpath.push_back(std::move(relative));
      add(std::move(planned));
      return {};
    }
    // A library published with "downloads" but no "artifact" (the natives-only libraries of old
    // versions) has no plain jar in the repository: only its natives are planned.
    if (downloads != nullptr && downloads->is_object()) return {};
    const std::string* name = json_text_member(library, "name");
    if (name == nullptr) return {};
    return plan_maven_jar(library, *name);
  }

  Status plan_maven_jar(const json& library, std::string_view name) {
    if (name.ends_with("@jar")) name.remove_suffix(4);
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
      const size_t colon = name.find(':', start);
      parts.push_back(name.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) return fail(kUnsupportedCoordinate);
    std::string group(parts[0]);
    std::replace(group.begin(), group.end(), '.', '/');
    std::string maven = group + "/" + std::string(parts[1]) + "/" + std::string(parts[2]) + "/" +
                        std::string(parts[1]) + "-" + std::string(parts[2]);
    if (parts.size() == 4) maven += "-" + std::string(parts[3]);
    maven += ".jar";

    std::string base = kOfficialLibrariesBase;
    if (const std::string* url = json_text_member(library, "url")) base = url->ends_with('/') ? *url : *url + "/";
    const std::string url = base + maven;

    Artifact planned;
    planned.url = url;
    if (const std::string* sha1 = json_text_member(library, "sha1")) {
      planned.hash = *sha1;
      planned.kind = "sha1";
    } else if (const std::string* sha256 = json_text_member(library, "sha256")) {
      planned.hash = *sha256;
      planned.kind = "sha256";
    } else {
      TOLM_TRY(fetch_library_checksum(url, planned));
    }
    TOLM_ASSIGN_OR_RETURN(planned.path, library_file(maven));
    plan_.classpath.push_back(planned.path);
    planned.size = library_size(library, planned);
    add(std::move(planned));
    return {};
  }

  // The digest published beside the jar: its ".sha1" file, else its ".sha256" file. The kind
  // follows the digest's length, whichever file held it.
  Status fetch_library_checksum(const std::string& url, Artifact& planned) {
    Result<std::string> text = network::fetch_checksum(engine_.http, url + ".sha1");
    if (!text.ok()) text = network::fetch_checksum(engine_.http, url + ".sha256");
    if (!text.ok()) return text.failure();
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto begin = std::find_if_not(text->begin(), text->end(), space);
    const auto end = std::find_if(begin, text->end(), space);
    if (begin == end) return fail(kEmptyChecksum);
    planned.hash.assign(begin, end);
    planned.kind = planned.hash.size() == 64 ? "sha256" : "sha1";
    return {};
  }

  // The profile's size, else the length of the file already in place, else what a HEAD answer
  // declares with a 2xx status (an error page's length is no size of the jar), else 0.
  uint64_t library_size(const json& library, const Artifact& planned) {
    if (const std::optional<uint64_t> size = catalog::non_negative_integer(json_member(library, "size"))) return *size;
    std::error_code error;
    const uint64_t length = fs::file_size(core_.data_dir / planned.path, error);
    if (!error) return length;
    return network::fetch_content_length(engine_.http, planned.url).value_or(0);
  }

  Status plan_natives(const json& library) {
    const json* entry = catalog::native_download(library, os_);
    if (entry == nullptr) return {};
    const std::string* path = json_text_member(*entry, "path");
    if (path == nullptr) return fail(kMissingNativeLibrary);
    TOLM_ASSIGN_OR_RETURN(std::string relative, library_file(*path));
    TOLM_ASSIGN_OR_RETURN(Artifact planned, artifact_from_download(*entry, std::move(relative), true));
    add(std::move(planned));
    return {};
  }

  Status plan_client(const json& metadata) {
    std::string path = "cache/versions/" + game_version_ + "/client.jar";
    TOLM_ASSIGN_OR_RETURN(
        Artifact client,
        artifact_from_download(json_or_null(json_member(json_member(metadata, "downloads"), "client")), path, false));
    add(std::move(client));
    plan_.classpath.push_back(std::move(path));
    return {};
  }

  Status plan_assets(const json& metadata) {
    const json& entry = json_or_null(json_member(metadata, "assetIndex"));
    const std::string* id = json_text_member(entry, "id");
    if (id == nullptr) return fail(kMissingAssetIndex);
    TOLM_TRY(storage::safe_relative_path(*id));
    TOLM_ASSIGN_OR_RETURN(const Artifact index_file,
                          artifact_from_download(entry, "cache/assets/indexes/" + *id + ".json", false));
    const network::DownloadRequest request{.url = index_file.url,
                                           .destination = core_.data_dir / index_file.path,
                                           .digest = index_file.hash,
                                           .size = index_file.size};
    {
      // Versions share asset indexes, and one file must not have two downloads at once.
      const KeyedLocks::Held held = engine_.plans->lock(index_file.path);
      TOLM_TRY(network::download_verified(engine_.http, *core_.files, core_.links, request, core_.cancel, {}));
    }
    // The download has just checked the file's bytes against the digest, so objects kept for
    // that digest are the file's own; an index without a SHA-1 of its own is read every time.
    if (!is_asset_hash(index_file.hash)) {
      TOLM_ASSIGN_OR_RETURN(const std::vector<AssetObject> objects, read_asset_objects(request.destination));
      add_assets(objects);
      return {};
    }
    TOLM_ASSIGN_OR_RETURN(const AssetIndexes::Objects objects, engine_.asset_indexes->objects(index_file.hash, [&] {
      return read_asset_objects(request.destination);
    }));
    add_assets(*objects);
    return {};
  }

  void add_assets(const std::vector<AssetObject>& objects) {
    plan_.artifacts.reserve(plan_.artifacts.size() + objects.size());
    for (const AssetObject& object : objects) {
      const std::string rel = object.hash.substr(0, 2) + "/" + object.hash;
      add({.url = kAssetObjectsBase + rel,
           .path = "cache/assets/objects/" + rel,
           .hash = object.hash,
           .kind = "sha1",
           .size = object.size,
           .native = false});
    }
  }

  // The objects of the asset index at `path`, each checked, in the reader's (key) order.
  static Result<std::vector<AssetObject>> read_asset_objects(const fs::path& path) {
    TOLM_ASSIGN_OR_RETURN(const json index, catalog::read_json_file(path));
    const json* objects = json_member(index, "objects");
    if (objects == nullptr || !objects->is_object()) return fail(kInvalidAssetIndex);
    std::vector<AssetObject> read;
    read.reserve(objects->size());
    for (const auto& [name, object] : objects->items()) {
      const std::string* hash = json_text_member(object, "hash");
      if (hash == nullptr) return fail(kMissingAssetHash);
      if (!is_asset_hash(*hash)) return fail(kInvalidAssetHash);
      const std::optional<uint64_t> size = catalog::non_negative_integer(json_member(object, "size"));
      if (!size) return fail(kMissingAssetSize);
      read.push_back({*hash, *size});
    }
    return read;
  }

  Status plan_logging(const json& metadata) {
    const json* file = json_member(json_member(json_member(metadata, "logging"), "client"), "file");
    const std::string* id = file == nullptr ? nullptr : json_text_member(*file, "id");
    if (id == nullptr) return {};
    TOLM_TRY(storage::safe_relative_path(*id));
    TOLM_ASSIGN_OR_RETURN(Artifact logging, artifact_from_download(*file, "cache/logging/" + *id, false));
    add(std::move(logging));
    return {};
  }

  // The lookup's answer, kept as the cached descriptor; offline, that cached descriptor.
  Result<json> runtime_descriptor(uint64_t java) {
    const fs::path cached = core_.data_dir / runtime_folder(java) / "runtime.json";
    Result<json> found = find_adoptium_runtime(engine_.http, java);
    if (found.ok()) {
      TOLM_TRY(storage::refresh_json_pretty(*core_.files, core_.links, cached, *found));
      return found;
    }
    Result<json> stored = catalog::read_json_file(cached);
    return stored.ok() ? std::move(stored) : std::move(found);
  }

  void drop_repeated_paths() {
    std::set<std::string_view> seen;
    std::vector<Artifact> kept;
    kept.reserve(plan_.artifacts.size());
    for (Artifact& artifact : plan_.artifacts) {
      if (seen.insert(artifact.path).second) kept.push_back(std::move(artifact));
    }
    plan_.artifacts = std::move(kept);
  }

  const Engine& engine_;
  model::Core& core_;
  const catalog::Catalog& catalog_;
  const std::string game_version_;
  const platform::OperatingSystem os_;
  Plan plan_;
};

}  // namespace

Result<LoaderChoice> read_loader_choice(const std::optional<std::string>& loader) {
  if (!loader || loader->empty() || *loader == "vanilla") return LoaderChoice{};
  std::string_view text = *loader;
  LoaderChoice choice;
  choice.kind = LoaderChoice::Kind::kFabric;
  if (text.starts_with("quilt:")) {
    choice.kind = LoaderChoice::Kind::kQuilt;
    text.remove_prefix(6);
  } else if (text.starts_with("fabric:")) {
    text.remove_prefix(7);
  }
  if (!valid_loader_version(text)) return fail(kInvalidLoaderVersion);
  choice.version = std::string(text);
  return choice;
}

uint64_t artifact_missing_bytes(const std::vector<Artifact>& artifacts, const fs::path& data_dir) {
  // A version lists thousands of files: each is looked up from the open data directory.
  const platform::FolderLookup lookup(data_dir);
  uint64_t total = 0;
  for (const Artifact& artifact : artifacts) {
    if (!lookup.exists(artifact.path)) total = saturating_add(total, artifact.size);
  }
  return total;
}

bool is_asset_hash(std::string_view hash) {
  return hash.size() == 40 && std::all_of(hash.begin(), hash.end(),
                                          [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

uint64_t disk_needed(uint64_t bytes) { return saturating_add(saturating_add(bytes, bytes), kDiskHeadroom); }

Result<Plan> build_plan(const Engine& engine, model::Core& core, std::string_view game_version,
                        const std::optional<std::string>& loader) {
  // Two plans of one version would share its metadata files and their part files.
  const KeyedLocks::Held held = engine.plans->lock("version " + std::string(game_version));
  return Planner(engine, core, game_version).run(loader);
}

}  // namespace tolm::engine
