// Whether a downloaded content file is what its kind says, judged by the archive's listing: a
// shader pack holds a shaders/ folder, a mod the metadata of a loader the game runs, a resource
// pack its pack.mcmeta. Reads the file; any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "model/records.h"

namespace tolm::content {

inline constexpr const char* kNotAShaderPack = "isn't a shader pack";
inline constexpr const char* kNotAFabricOrQuiltMod = "isn't a Fabric or Quilt mod";
inline constexpr const char* kNotAResourcePack = "isn't a resource pack";

// Fails with inspect_archive's text unchanged, or, by kind: "shader" without an entry beginning
// "shaders/" kNotAShaderPack; "mod" without a top-level fabric.mod.json (or, in a game whose
// loader text begins "quilt:", quilt.mod.json) kNotAFabricOrQuiltMod; "resourcepack" without a
// top-level pack.mcmeta kNotAResourcePack. Any other kind needs only a valid archive. The kind
// texts have no subject and no full stop: callers put their own words around them.
Status check_content_file_kind(const std::filesystem::path& path, std::string_view kind, const model::Game& game);

}  // namespace tolm::content
