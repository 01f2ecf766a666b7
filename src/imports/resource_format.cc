// The resource-pack format check of kind_detection.h: the pack's accepted formats against the one
// the game's official client states in its version.json.
#include <array>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "imports/kind_detection.h"
#include "model/data_layout.h"
#include "storage/path_safety.h"
#include "storage/zip_file.h"

namespace tolm::imports {
namespace {
using nlohmann::json;

std::optional<std::uint64_t> non_negative_integer(const json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) return std::nullopt;
  return value->get<std::uint64_t>();
}

// The first of `candidates` that is a non-negative integer.
std::optional<std::uint64_t> first_format(std::initializer_list<const json*> candidates) {
  for (const json* candidate : candidates) {
    if (const std::optional<std::uint64_t> format = non_negative_integer(candidate)) return format;
  }
  return std::nullopt;
}

const json* element(const json* array, std::size_t at) {
  return array != nullptr && array->is_array() && array->size() > at ? &(*array)[at] : nullptr;
}

}  // namespace

std::optional<std::uint64_t> read_resource_pack_format(const std::filesystem::path& client_jar) {
  const std::optional<std::string> text =
      storage::read_zip_file_entry(client_jar, "version.json", kMaxClientVersionJson);
  if (!text) return std::nullopt;
  const std::optional<json> version = parse_json(*text);
  if (!version) return std::nullopt;
  const json* resource = json_member(json_member(*version, "pack_version"), "resource");
  return first_format({resource, json_member(resource, "major")});
}

Result<std::string> check_resource_pack_format(const std::filesystem::path& data_dir, const model::Game& game,
                                               const json& meta) {
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path version, storage::safe_relative_path(game.version));
  const std::optional<std::uint64_t> client =
      read_resource_pack_format(model::DataLayout(data_dir).client_jar(version));
  const json* pack = json_member(json_member(meta, "pack.mcmeta"), "pack");
  const json* pack_format = json_member(pack, "pack_format");
  if (!non_negative_integer(pack_format) || !client) return std::string(kResourceFormatUnverified);
  const json* supported = json_member(pack, "supported_formats");
  const std::uint64_t lowest =
      *first_format({json_member(supported, "min_inclusive"), element(supported, 0), supported, pack_format});
  const std::uint64_t highest =
      *first_format({json_member(supported, "max_inclusive"), element(supported, 1), supported, pack_format});
  if (lowest <= *client && *client <= highest) {
    return "Resource format " + std::to_string(*client) + " matches the installed official client.";
  }
  return fail("Resource pack supports formats " + std::to_string(lowest) + "\u2013" + std::to_string(highest) +
              "; this game's official client requires " + std::to_string(*client) + ". Choose a compatible pack.");
}

}  // namespace tolm::imports
