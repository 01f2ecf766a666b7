// The objects of the asset indexes that plans have read, by the SHA-1 of each index's bytes, so
// that planning a version again reads its index (thousands of objects) only when the file
// changed. Versions share indexes; a version's plan is made at every install and verification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolm::engine {

// One object of an asset index: its digest and size, in the order the index's reader gave them.
struct AssetObject {
  std::string hash;
  uint64_t size = 0;
};

// Keeps the objects of the last index read. The key is the SHA-1 of the index's bytes, checked
// against the file by the caller just before it asks (download_verified does): the same bytes
// read the same, so what is kept can never differ from a fresh read. Any thread.
class AssetIndexes {
 public:
  using Objects = std::shared_ptr<const std::vector<AssetObject>>;

  // The objects of the index whose bytes have the SHA-1 `sha1` (hexadecimal, any letter case):
  // those kept for it, else what `read` answers, kept when it succeeds. A failure of `read` is
  // answered as it stands and keeps nothing.
  Result<Objects> objects(std::string_view sha1, const std::function<Result<std::vector<AssetObject>>()>& read);

 private:
  std::mutex mutex_;
  std::string sha1_;  // lower case; empty: nothing kept
  Objects objects_;
};

}  // namespace tolm::engine
