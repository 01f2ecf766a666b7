// The pieces of install planning that stand on their own: the loader text of a game or of the
// `plan` op, the bytes still to download, and the planner's constants. build_plan (engine.h)
// puts them together. Pure, except artifact_missing_bytes, which looks at the disk; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/plan.h"

namespace tolm::engine {

inline constexpr const char* kOfficialLibrariesBase = "https://libraries.minecraft.net/";
// Where library jars, natives jars included, lie under the data directory.
inline constexpr const char* kLibrariesFolder = "cache/libraries/";
inline constexpr const char* kAssetObjectsBase = "https://resources.download.minecraft.net/";
inline constexpr uint64_t kDefaultJavaMajor = 8;
inline constexpr uint64_t kDiskHeadroom = 536'870'912;  // 512 MiB

inline constexpr const char* kVersionOutOfRange = "Version is outside the supported range.";
inline constexpr const char* kInvalidLoaderVersion = "Invalid loader version identifier.";
inline constexpr const char* kNoLibraryMetadata = "No library metadata";
inline constexpr const char* kMissingLibraryPath = "Missing library path";
inline constexpr const char* kUnsupportedCoordinate = "Unsupported library coordinate.";
inline constexpr const char* kEmptyChecksum = "Empty checksum";
inline constexpr const char* kMissingNativeLibrary = "Missing native library";
inline constexpr const char* kMissingAssetIndex = "Missing asset index";
inline constexpr const char* kInvalidAssetIndex = "Invalid asset index";
inline constexpr const char* kMissingAssetHash = "Missing asset hash";
inline constexpr const char* kInvalidAssetHash = "Invalid asset hash.";
inline constexpr const char* kMissingAssetSize = "Missing asset size";

// Which loader a game runs, and its version (empty for none).
struct LoaderChoice {
  enum class Kind { kNone, kFabric, kQuilt };
  Kind kind = Kind::kNone;
  std::string version;

  bool operator==(const LoaderChoice&) const = default;
};

// Absent, "" and "vanilla" are no loader; "quilt:<v>" is Quilt, "fabric:<v>" and any other text
// "<v>" Fabric. A loader version that is empty or holds anything but ASCII letters, digits and
// ".-_+" fails with kInvalidLoaderVersion.
Result<LoaderChoice> read_loader_choice(const std::optional<std::string>& loader);

// The sum of the sizes of the artifacts whose path does not exist under `data_dir` (anything at
// the path counts as present, whatever its size or content; nothing is hashed), held at 2^64-1.
uint64_t artifact_missing_bytes(const std::vector<Artifact>& artifacts, const std::filesystem::path& data_dir);

// Whether `hash` is an asset object's hash: exactly 40 hexadecimal digits of either case.
bool is_asset_hash(std::string_view hash);

// 2 × bytes + kDiskHeadroom, held at 2^64-1.
uint64_t disk_needed(uint64_t bytes);

}  // namespace tolm::engine
