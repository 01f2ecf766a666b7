// The asset layouts of old game versions. Since 1.7.3 the game reads its assets from the shared
// object store through the index; versions 1.6 to 1.7.2 (an index marked "virtual") read them as
// plain files under their names in a folder of the index's own, and versions up to 1.5.2 (an
// index marked "map_to_resources") in the game folder's "resources". The install builds those
// copies from the verified objects; the launch names the folder in ${game_assets}.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "engine/plan.h"
#include "model/core.h"
#include "storage/flush_batch.h"

namespace tolm::engine {

enum class AssetLayout {
  kObjects,    // the object store alone
  kVirtual,    // cache/assets/virtual/<index id>/<name>
  kResources,  // <game folder>/resources/<name>
};

// The layout an asset index asks for: "map_to_resources" true before "virtual" true, else the
// object store. Any other value of either member counts as false.
AssetLayout asset_layout(const nlohmann::json& index);

// The folder ${game_assets} names for the receipt `plan`: the layout's folder of copies, or
// data_dir/cache/assets for the object store. The layout comes from the receipt's asset index in
// the cache; an index that cannot be read counts as the object store. Reads only.
std::filesystem::path game_assets_folder(const std::filesystem::path& data_dir,
                                         const std::filesystem::path& game_folder, const Plan& plan);

// For an index of the virtual or resources layout, copies every object of the receipt's asset
// index from the object store to its name in the layout's folder; a copy already there as a
// regular file of the object's size is kept. Each copy is written beside its place and renamed
// in, and is refused on a link on its way, naming the link (refuse_links_naming), so a
// "resources" folder the player linked is never written through. Polls the cancel flag between
// objects. Fails with the index reader's text, safe_relative_path's for an object name that could
// leave the folder, the planner's asset index texts (kMissingAssetIndex, kInvalidAssetIndex,
// kMissingAssetHash, kInvalidAssetHash, kMissingAssetSize), kCancelled, the link text or the
// system's text. The object-store layout copies nothing. Each file copied joins `batch` when one
// is given, unflushed; else it is not flushed.
Status lay_out_assets(model::Core& core, const std::filesystem::path& game_folder, const Plan& plan,
                      storage::FlushBatch* batch = nullptr);

}  // namespace tolm::engine
