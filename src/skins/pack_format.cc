#include "skins/pack_format.h"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "base/json_reader.h"
#include "storage/path_safety.h"
#include "storage/zip_file.h"

namespace tolm::skins {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxVersionJsonBytes = 1'048'576;

// The first prefix that matches wins; a row of the table with several identifiers has one entry
// for each, side by side.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 37> kFormatByPrefix = {{
    {"26.3", 97},   {"26.2", 88},   {"26.1", 84},   {"1.21.11", 75}, {"1.21.9", 69}, {"1.21.10", 69}, {"1.21.7", 64},
    {"1.21.8", 64}, {"1.21.6", 63}, {"1.21.5", 55}, {"1.21.4", 46},  {"1.21.2", 42}, {"1.21.3", 42},  {"1.21", 34},
    {"1.20.5", 32}, {"1.20.6", 32}, {"1.20.3", 22}, {"1.20.4", 22},  {"1.20.2", 18}, {"1.20", 15},    {"1.19.4", 13},
    {"1.19.3", 12}, {"1.19", 9},    {"1.18", 8},    {"1.17", 7},     {"1.16.2", 6},  {"1.16.3", 6},   {"1.16.4", 6},
    {"1.16.5", 6},  {"1.15", 5},    {"1.16", 5},    {"1.13", 4},     {"1.14", 4},    {"1.11", 3},     {"1.12", 3},
    {"1.9", 2},     {"1.10", 2},
}};

std::optional<std::uint64_t> client_pack_format(const fs::path& data_dir, std::string_view version) {
  // Exactly one component, as written: no folder below the versions folder but its own.
  const Result<fs::path> component = storage::safe_relative_path(version);
  if (!component.ok() || component->string() != version || component->has_parent_path()) return std::nullopt;
  const std::optional<std::string> text = storage::read_zip_file_entry(
      data_dir / "cache" / "versions" / *component / "client.jar", "version.json", kMaxVersionJsonBytes);
  if (!text) return std::nullopt;
  const nlohmann::json metadata = parse_json(*text).value_or(nullptr);
  if (!metadata.is_object()) return std::nullopt;
  const auto pack_version = metadata.find("pack_version");
  if (pack_version == metadata.end() || !pack_version->is_object()) return std::nullopt;
  const auto major = pack_version->find("resource_major");
  if (major == pack_version->end() || !major->is_number_integer()) return std::nullopt;
  if (!major->is_number_unsigned() && major->get<std::int64_t>() < 0) return std::nullopt;
  return major->get<std::uint64_t>();
}

}  // namespace

std::uint64_t pack_format_for_version(std::string_view version) {
  for (const auto& [prefix, format] : kFormatByPrefix) {
    if (version.starts_with(prefix)) return format;
  }
  return 1;
}

std::uint64_t skin_pack_format(const fs::path& data_dir, std::string_view version) {
  if (version.empty()) return 1;
  return client_pack_format(data_dir, version).value_or(pack_format_for_version(version));
}

}  // namespace tolm::skins
