#include "engine/asset_indexes.h"

#include <utility>

#include "base/utf8.h"

namespace tolm::engine {

Result<AssetIndexes::Objects> AssetIndexes::objects(std::string_view sha1,
                                                    const std::function<Result<std::vector<AssetObject>>()>& read) {
  std::string key = ascii_lower(sha1);
  {
    const std::lock_guard lock(mutex_);
    if (!key.empty() && key == sha1_) return objects_;
  }
  // Read outside the lock: a plan of another index need not wait for this one.
  TOLM_ASSIGN_OR_RETURN(std::vector<AssetObject> read_objects, read());
  Objects objects = std::make_shared<const std::vector<AssetObject>>(std::move(read_objects));
  const std::lock_guard lock(mutex_);
  sha1_ = std::move(key);
  objects_ = objects;
  return objects;
}

}  // namespace tolm::engine
