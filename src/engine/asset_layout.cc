#include "engine/asset_layout.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/uuid.h"
#include "catalog/catalog.h"
#include "catalog/json_members.h"
#include "engine/planning.h"
#include "model/progress.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

bool flag(const json& index, std::string_view key) {
  const json* value = json_member(index, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// The receipt's asset index id, when it is one safe path component.
std::optional<std::string> index_id_of(const Plan& plan) {
  const json* entry = json_member(plan.version, "assetIndex");
  const std::string* id = entry == nullptr ? nullptr : json_text_member(*entry, "id");
  if (id == nullptr || !storage::safe_relative_path(*id).ok()) return std::nullopt;
  return *id;
}

fs::path index_file(const fs::path& data_dir, const std::string& id) {
  return data_dir / "cache/assets/indexes" / (id + ".json");
}

fs::path layout_folder(const fs::path& data_dir, const fs::path& game_folder, const std::string& id,
                       AssetLayout layout) {
  switch (layout) {
    case AssetLayout::kVirtual:
      return data_dir / "cache/assets/virtual" / id;
    case AssetLayout::kResources:
      return game_folder / "resources";
    case AssetLayout::kObjects:
      break;
  }
  return data_dir / "cache/assets";
}

bool in_place(const fs::path& path, uint64_t size) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const uintmax_t length = fs::file_size(path, error);
  return !error && length == size;
}

// One object copied to `target` under a name of its own first, so that a copy cut short never
// stands under the object's name, where the next install would keep it.
Status copy_object(model::Core& core, const fs::path& source, const fs::path& target) {
  TOLM_TRY(core.files->create_folders(target.parent_path()));
  const fs::path temporary = storage::temporary_path_for(target, new_uuid_v4());
  Status copied = core.files->copy_file(source, temporary);
  if (copied.ok()) copied = core.files->rename(temporary, target);
  if (!copied.ok()) (void)core.files->remove(temporary);
  return copied;
}

}  // namespace

AssetLayout asset_layout(const json& index) {
  if (flag(index, "map_to_resources")) return AssetLayout::kResources;
  if (flag(index, "virtual")) return AssetLayout::kVirtual;
  return AssetLayout::kObjects;
}

fs::path game_assets_folder(const fs::path& data_dir, const fs::path& game_folder, const Plan& plan) {
  const std::optional<std::string> id = index_id_of(plan);
  if (!id) return layout_folder(data_dir, game_folder, "", AssetLayout::kObjects);
  const Result<json> index = catalog::read_json_file(index_file(data_dir, *id));
  const AssetLayout layout = index.ok() ? asset_layout(*index) : AssetLayout::kObjects;
  return layout_folder(data_dir, game_folder, *id, layout);
}

Status lay_out_assets(model::Core& core, const fs::path& game_folder, const Plan& plan, storage::FlushBatch* batch) {
  const std::optional<std::string> id = index_id_of(plan);
  if (!id) return fail(kMissingAssetIndex);
  TOLM_ASSIGN_OR_RETURN(const json index, catalog::read_json_file(index_file(core.data_dir, *id)));
  const AssetLayout layout = asset_layout(index);
  if (layout == AssetLayout::kObjects) return ok_status();
  const fs::path folder = layout_folder(core.data_dir, game_folder, *id, layout);
  const json* objects = json_member(index, "objects");
  if (objects == nullptr || !objects->is_object()) return fail(kInvalidAssetIndex);
  for (const auto& [name, object] : objects->items()) {
    TOLM_TRY(model::check_cancelled(core));
    TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(name));
    const std::string* hash = json_text_member(object, "hash");
    if (hash == nullptr) return fail(kMissingAssetHash);
    if (!is_asset_hash(*hash)) return fail(kInvalidAssetHash);
    const std::optional<uint64_t> size = catalog::non_negative_integer(json_member(object, "size"));
    if (!size) return fail(kMissingAssetSize);
    const fs::path target = folder / relative;
    TOLM_TRY(storage::refuse_links_naming(core.links, target));
    if (in_place(target, *size)) continue;
    TOLM_TRY(copy_object(core, core.data_dir / "cache/assets/objects" / hash->substr(0, 2) / *hash, target));
    if (batch != nullptr) batch->add(target);
  }
  return ok_status();
}

}  // namespace tolm::engine
