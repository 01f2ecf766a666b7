#include "content/content_manifest.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/json_reader.h"
#include "base/time_text.h"
#include "content/provider.h"
#include "model/whole_file.h"
#include "storage/atomic_file.h"
#include "storage/flush_batch.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool is_file(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// The content path under the game folder, or nothing for a path that could leave it.
std::optional<fs::path> content_file(const fs::path& game_folder, std::string_view content_path) {
  if (!storage::safe_relative_path(content_path).ok()) return std::nullopt;
  return game_folder / fs::path(content_path);
}

bool is_enabled(const fs::path& game_folder, std::string_view content_path) {
  const std::optional<fs::path> file = content_file(game_folder, content_path);
  return file && is_file(*file);
}

// Why a manifest nested past the JSON reader's limit is refused.
constexpr const char* kManifestTooDeep = "JSON nested deeper than 512 levels";
static_assert(kMaxJsonNesting == 512, "the text names the reader's limit");

json fresh_manifest() { return {{"items", json::object()}, {"schema", 1}}; }

json manifest_entry(const PlannedFile& file, std::string sha1, std::string installed) {
  return {
      {"dependency", file.dependency},     {"icon", file.icon ? json(*file.icon) : json(nullptr)},
      {"installed", std::move(installed)}, {"kind", file.kind},
      {"project", file.project},           {"provider", file.provider},
      {"sha1", std::move(sha1)},           {"title", file.title},
      {"version", file.version},           {"versionName", file.version_name},
  };
}

// Steps of one staged file; a file already present returns with its note and no change.
Status place_one(const StagedFile& staged, const fs::path& game_folder, json& items, PlacedContent& out,
                 platform::FileSystem& files, const std::string& installed) {
  const PlannedFile& file = staged.file;
  TOLM_ASSIGN_OR_RETURN(const std::string folder, content_folder(file.kind));
  const std::string content_path = folder + "/" + file.file_name;
  if (content_file_present(game_folder, content_path)) {
    out.notes.push_back(file.file_name + " was already in " + folder + ".");
    return ok_status();
  }
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(content_path));
  const fs::path target = game_folder / relative;
  // Before the folder is made, so that nothing is made through a folder the player linked.
  TOLM_TRY(storage::refuse_links_naming(storage::LinkGuard(game_folder), target));
  TOLM_TRY(files.create_folders(target.parent_path()));
  if (const Status placed = place_file(files, staged.download, target); !placed.ok()) {
    return prefixed("couldn't write " + content_path + ": ", placed.failure());
  }
  out.placed.push_back(target);

  TOLM_ASSIGN_OR_RETURN(std::string sha1, storage::hash_file(target, "sha1"));
  items[content_path] = manifest_entry(file, std::move(sha1), installed);
  out.installed.push_back({{"dependency", file.dependency}, {"path", content_path}, {"title", file.title}});
  return ok_status();
}

}  // namespace

Result<std::string> content_folder(std::string_view kind) {
  if (kind == "mod") return std::string("mods");
  if (kind == "resourcepack") return std::string("resourcepacks");
  if (kind == "shader") return std::string("shaderpacks");
  return fail(kChooseContentKind);
}

bool content_file_present(const fs::path& game_folder, std::string_view content_path) {
  return is_enabled(game_folder, content_path) || is_enabled(game_folder, std::string(content_path) + ".disabled");
}

json read_content_manifest(const fs::path& game_folder) {
  return read_content_manifest_to_change(game_folder).value_or(fresh_manifest());
}

Result<json> read_content_manifest_to_change(const fs::path& game_folder) {
  const fs::path file = game_folder / kManifestFile;
  const Result<std::string> text = model::read_whole_file(file);
  if (!text.ok()) {
    std::error_code ignored;
    if (fs::symlink_status(file, ignored).type() == fs::file_type::not_found) return fresh_manifest();
    return fail(std::string(kManifestFile) + " can't be read: " + text.error());
  }
  return read_content_manifest_text(*text);
}

Result<json> read_content_manifest_text(std::string_view text) {
  ParsedJson parsed = parse_json_document(text);
  if (parsed.too_deep) return fail(std::string(kManifestFile) + " can't be read: " + kManifestTooDeep);
  json manifest = std::move(parsed.value).value_or(nullptr);
  if (!manifest.is_object()) return fresh_manifest();
  const auto items = manifest.find("items");
  if (items == manifest.end() || !items->is_object()) return fresh_manifest();
  return manifest;
}

std::optional<std::string> find_installed_item(const fs::path& game_folder, const json& manifest,
                                               std::string_view provider, std::string_view project) {
  if (!manifest.is_object()) return std::nullopt;
  const auto items = manifest.find("items");
  if (items == manifest.end() || !items->is_object()) return std::nullopt;
  for (const auto& [content_path, entry] : items->items()) {
    if (!entry.is_object()) continue;
    const auto entry_provider = entry.find("provider");
    const auto entry_project = entry.find("project");
    if (entry_provider == entry.end() || !entry_provider->is_string() || *entry_provider != provider) continue;
    if (entry_project == entry.end() || !entry_project->is_string() || *entry_project != project) continue;
    if (content_file_present(game_folder, content_path)) return content_path;
  }
  return std::nullopt;
}

Status write_content_manifest(const std::vector<StagedFile>& staged, const fs::path& game_folder, json manifest,
                              PlacedContent& out, platform::FileSystem& files, const platform::Clock& clock) {
  if (!manifest.is_object()) manifest = fresh_manifest();
  json& items = manifest["items"];
  if (!items.is_object()) items = json::object();
  const std::string installed = format_rfc3339(clock.now());
  for (const StagedFile& file : staged) {
    TOLM_TRY(place_one(file, game_folder, items, out, files, installed));
  }
  // The placed files and the folders that gained them are on the disk before the manifest names
  // them (a file copied in, rather than moved, has not been flushed before).
  storage::FlushBatch placed(game_folder);
  for (const fs::path& file : out.placed) placed.add(file);
  // The game folder itself was checked from the data directory down when it was looked up.
  return storage::commit_json_record(files, placed, storage::LinkGuard(game_folder), game_folder / kManifestFile,
                                     manifest);
}

json list_installed_content(const fs::path& game_folder) {
  const json manifest = read_content_manifest(game_folder);
  json listed = json::array();
  for (const auto& [content_path, entry] : manifest["items"].items()) {
    if (!content_file_present(game_folder, content_path)) continue;
    json item = entry.is_object() ? entry : json::object();
    item["enabled"] = is_enabled(game_folder, content_path);
    item["path"] = content_path;
    listed.push_back(std::move(item));
  }
  return listed;
}

std::string loader_label(const model::Game& game, std::string_view kind) {
  if (kind != "mod" || !game.loader) return "";
  return loader_slug(game) == "quilt" ? " with Quilt" : " with Fabric";
}

}  // namespace tolm::content
