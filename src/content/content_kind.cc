#include "content/content_kind.h"

#include <algorithm>
#include <string>

#include "imports/archive_listing.h"

namespace tolm::content {

Status check_content_file_kind(const std::filesystem::path& path, std::string_view kind, const model::Game& game) {
  TOLM_ASSIGN_OR_RETURN(const imports::ArchiveListing listing, imports::inspect_archive(path));
  const auto has_meta = [&](const char* name) { return listing.meta.contains(name); };
  if (kind == "shader") {
    const bool shaders = std::any_of(listing.entries.begin(), listing.entries.end(),
                                     [](const std::string& entry) { return entry.starts_with("shaders/"); });
    if (!shaders) return fail(kNotAShaderPack);
  } else if (kind == "mod") {
    const bool quilt_game = game.loader && game.loader->starts_with("quilt:");
    if (!has_meta("fabric.mod.json") && !(quilt_game && has_meta("quilt.mod.json"))) return fail(kNotAFabricOrQuiltMod);
  } else if (kind == "resourcepack") {
    if (!has_meta("pack.mcmeta")) return fail(kNotAResourcePack);
  }
  return ok_status();
}

}  // namespace tolm::content
