#include "imports/pack_loader.h"

#include <array>

#include "base/json_member.h"
#include "base/utf8.h"
#include "imports/version_range.h"
#include "network/allow_list.h"
#include "network/service_hosts.h"
#include "network/url.h"

namespace tolm::imports {
namespace {
using nlohmann::json;

constexpr std::string_view kQuiltPrefix = "quilt:";
constexpr std::string_view kFabricPrefix = "fabric:";

const json* pack_dependencies(const json& meta) {
  const json* dependencies = json_member(json_member(meta, "modrinth.index.json"), "dependencies");
  return dependencies != nullptr && dependencies->is_object() ? dependencies : nullptr;
}

std::string not_supported_yet(std::string_view loader) {
  return "This pack needs " + std::string(loader) +
         ", which TOLM doesn't support yet. Fabric, Quilt and Vanilla packs work.";
}

bool is_known_dependency(std::string_view key) {
  return key == "minecraft" || key == "fabric-loader" || key == "quilt-loader";
}

}  // namespace

std::string_view loader_display_name(std::string_view kind) {
  if (kind == "quilt") return "Quilt";
  if (kind == "fabric") return "Fabric";
  return "Vanilla";
}

std::string_view loader_slug(const model::Game& game) {
  if (!game.loader) return "vanilla";
  return game.loader->starts_with(kQuiltPrefix) ? "quilt" : "fabric";
}

std::string loader_version(const model::Game& game) {
  if (!game.loader) return {};
  std::string_view version = *game.loader;
  if (version.starts_with(kQuiltPrefix)) {
    version.remove_prefix(kQuiltPrefix.size());
  } else if (version.starts_with(kFabricPrefix)) {
    version.remove_prefix(kFabricPrefix.size());
  }
  return std::string(version);
}

bool is_modrinth_cdn_url(std::string_view address) {
  static constexpr std::array<std::string_view, 1> kHosts = {network::kModrinthCdnHost};
  const Result<network::Url> url = network::Url::parse(address);
  return url.ok() && !url->port_written() && network::is_plain_https_on(*url, kHosts);
}

Result<PackLoader> mrpack_loader(const json& meta) {
  const json* dependencies = pack_dependencies(meta);
  if (dependencies == nullptr) return fail(kPackDependenciesMissing);
  if (dependencies->contains("forge")) return fail(not_supported_yet("Forge"));
  if (dependencies->contains("neoforge")) return fail(not_supported_yet("NeoForge"));
  // nlohmann's objects keep their keys in ascending byte order.
  for (const auto& [key, value] : dependencies->items()) {
    if (!is_known_dependency(key)) return fail("This pack needs \"" + key + "\", which TOLM doesn't support.");
  }
  if (const std::string* quilt = json_text_member(*dependencies, "quilt-loader")) return PackLoader{"quilt", *quilt};
  if (const std::string* fabric = json_text_member(*dependencies, "fabric-loader"))
    return PackLoader{"fabric", *fabric};
  return PackLoader{"vanilla", std::nullopt};
}

json read_mrpack_index(const json& meta) {
  const json* index = json_member(meta, "modrinth.index.json");
  const std::string* name = index != nullptr ? json_text_member(*index, "name") : nullptr;
  const json* minecraft = json_member(json_member(index, "dependencies"), "minecraft");
  json loader = nullptr;
  if (const Result<PackLoader> pack = mrpack_loader(meta); pack.ok() && pack->version) {
    loader = pack->kind == "quilt" ? std::string(kQuiltPrefix) + *pack->version : *pack->version;
  }
  return json{{"loader", std::move(loader)},
              {"name", std::string(first_scalars(name != nullptr ? *name : kDefaultPackName, kMaxProposedNameScalars))},
              {"version", minecraft != nullptr ? *minecraft : json(nullptr)}};
}

Status check_pack_loader(const model::Game& game, const json& meta) {
  const json* dependencies = json_member(json_member(meta, "modrinth.index.json"), "dependencies");
  const std::string* minecraft = dependencies != nullptr ? json_text_member(*dependencies, "minecraft") : nullptr;
  const std::string pack_version = minecraft != nullptr ? *minecraft : "?";
  if (pack_version != game.version) return fail("Pack needs Minecraft " + pack_version + ".");
  TOLM_ASSIGN_OR_RETURN(const PackLoader pack, mrpack_loader(meta));
  if (pack.kind != loader_slug(game)) {
    if (!pack.version) return fail(kPackNeedsVanilla);
    return fail("Pack needs " + std::string(loader_display_name(pack.kind)) + " " + *pack.version + ".");
  }
  if (!pack.version) return ok_status();
  if (version_matches_range(">=" + *pack.version, loader_version(game))) return ok_status();
  return fail("Pack needs " + std::string(loader_display_name(pack.kind)) + " " + *pack.version + " or newer.");
}

}  // namespace tolm::imports
