// The loader a game runs and the loader a Modrinth modpack asks for: the loader kinds' slugs and
// names, the pack's loader read from its modrinth.index.json, the new game a dropped pack proposes,
// and whether a pack can go into an existing game. Also the one test of the Modrinth file host.
// Pure: no files, no state; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/records.h"

namespace tolm::imports {

inline constexpr const char* kPackDependenciesMissing = "Pack dependencies are missing";
inline constexpr const char* kPackNeedsVanilla = "Pack needs a Vanilla game.";
inline constexpr const char* kDefaultPackName = "Modrinth pack";
inline constexpr size_t kMaxProposedNameScalars = 64;

// A pack's loader: its kind ("fabric", "quilt" or "vanilla") and, but for vanilla, its version.
struct PackLoader {
  std::string kind;
  std::optional<std::string> version;

  bool operator==(const PackLoader&) const = default;
};

// "Quilt" for "quilt", "Fabric" for "fabric", "Vanilla" for every other text (exact bytes).
std::string_view loader_display_name(std::string_view kind);

// "vanilla" for a game without a loader, "quilt" for a loader text beginning "quilt:", "fabric"
// for every other text.
std::string_view loader_slug(const model::Game& game);

// The game's loader version: its loader text without a leading "quilt:" or "fabric:"; empty for
// a game without a loader.
std::string loader_version(const model::Game& game);

// True only when `address` parses (network::Url) as an https URL on exactly the Modrinth CDN host
// with no user name, no password and no port written (not even 443). Path and query are not
// looked at.
bool is_modrinth_cdn_url(std::string_view address);

// The loader that "dependencies" of `meta` › "modrinth.index.json" asks for: Quilt when
// "quilt-loader" is text, else Fabric when "fabric-loader" is text, else vanilla. Fails with
// kPackDependenciesMissing when either object is missing, the Forge or NeoForge text for a
// "forge" or "neoforge" key, else the unsupported-loader text naming the lowest other key that
// is none of "minecraft", "fabric-loader", "quilt-loader".
Result<PackLoader> mrpack_loader(const nlohmann::json& meta);

// {"loader", "name", "version"} of a new game for the pack: the index's "name" text cut to 64
// scalar values (kDefaultPackName without one), "dependencies"."minecraft" as it stands (null
// when absent), and the loader in the library's encoding ("quilt:<v>", the bare Fabric version,
// null for vanilla or a pack mrpack_loader refuses). Never fails.
nlohmann::json read_mrpack_index(const nlohmann::json& meta);

// Whether the pack of `meta` can be imported into `game`: its Minecraft version must equal the
// game's ("Pack needs Minecraft {}." with "?" for none), mrpack_loader must accept it, the loader
// kinds must agree (kPackNeedsVanilla, or "Pack needs {} {}."), and the game's loader version
// must be at least the pack's ("Pack needs {} {} or newer.").
Status check_pack_loader(const model::Game& game, const nlohmann::json& meta);

}  // namespace tolm::imports
