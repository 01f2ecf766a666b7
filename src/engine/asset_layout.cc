#include "engine/asset_layout.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/uuid.h"
#include "catalog/catalog.h"
#include "catalog/json_members.h"
#include "engine/planning.h"
#include "model/progress.h"
#include "model/strict_json.h"
#include "model/whole_file.h"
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

// The parser's events for an asset index, keeping only its two flags: whether the last value of
// each member of the root object is the boolean true. Nesting past kMaxJsonDepth is refused as
// the strict reader refuses it.
class IndexFlags : public nlohmann::json_sax<json> {
 public:
  bool null() override { return value(false); }
  bool boolean(bool flag) override { return value(flag); }
  bool number_integer(number_integer_t /*number*/) override { return value(false); }
  bool number_unsigned(number_unsigned_t /*number*/) override { return value(false); }
  bool number_float(number_float_t /*number*/, const string_t& /*text*/) override { return value(false); }
  bool string(string_t& /*text*/) override { return value(false); }
  bool binary(binary_t& /*bytes*/) override { return false; }  // not produced by JSON text
  bool start_object(std::size_t /*size*/) override { return open(); }
  bool key(string_t& name) override {
    if (depth_ == 1)
      member_ = name == "map_to_resources" ? &map_to_resources_ : name == "virtual" ? &virtual_ : nullptr;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*size*/) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

  AssetLayout layout() const {
    if (map_to_resources_) return AssetLayout::kResources;
    return virtual_ ? AssetLayout::kVirtual : AssetLayout::kObjects;
  }

 private:
  // A value at the root object's level ends the member it belongs to.
  bool value(bool flag) {
    if (depth_ == 1 && member_ != nullptr) *member_ = flag;
    return true;
  }
  bool open() {
    if (depth_ >= model::kMaxJsonDepth) return false;
    (void)value(false);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  size_t depth_ = 0;
  bool* member_ = nullptr;
  bool map_to_resources_ = false;
  bool virtual_ = false;
};

// asset_layout of the index file as catalog::read_json_file reads it, the object store when it
// cannot be read, without building the index: of an index of thousands of objects only two flags
// of its root are wanted, and the launch waits for them.
AssetLayout indexed_layout(const fs::path& file) {
  const Result<std::string> text = model::read_whole_file(file);
  // The strict reader refuses a byte-order mark, which the parser would skip.
  if (!text || text->starts_with("\xEF\xBB\xBF")) return AssetLayout::kObjects;
  IndexFlags flags;
  const bool parsed = json::sax_parse(*text, &flags, json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  return parsed ? flags.layout() : AssetLayout::kObjects;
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
  return layout_folder(data_dir, game_folder, *id, indexed_layout(index_file(data_dir, *id)));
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
