#include "skins/pack_options.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "base/json_reader.h"
#include "base/utf8.h"
#include "storage/atomic_file.h"
#include "storage/text_files.h"

namespace tolm::skins {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

constexpr std::string_view kPacksKey = "resourcePacks:";
constexpr std::string_view kIncompatibleKey = "incompatibleResourcePacks:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the run of digits that starts at `from`.
size_t digits_end(std::string_view text, size_t from) {
  while (from < text.size() && is_digit(text[from])) ++from;
  return from;
}

// N of a release identifier "1.N" or "1.N.x" followed by nothing or by a suffix that does not
// continue the numbers; nothing for an identifier of another shape.
std::optional<unsigned> release_minor(std::string_view version) {
  if (!version.starts_with("1.")) return std::nullopt;
  const size_t minor_end = digits_end(version, 2);
  if (minor_end == 2 || minor_end - 2 > 4) return std::nullopt;
  size_t end = minor_end;
  if (end < version.size() && version[end] == '.') {
    end = digits_end(version, end + 1);
    if (end == minor_end + 1) return std::nullopt;
  }
  if (end < version.size() && version[end] == '.') return std::nullopt;
  return static_cast<unsigned>(std::stoul(std::string(version.substr(2, minor_end - 2))));
}

std::string fresh_packs_line(bool legacy) {
  return legacy ? R"(resourcePacks:["TOLM_Skin"])" : R"(resourcePacks:["vanilla","file/TOLM_Skin"])";
}

// The texts of a JSON array of texts, or none when the value is anything else.
std::vector<std::string> pack_list(std::string_view value) {
  const json parsed = parse_json(trim_white_space(value)).value_or(nullptr);
  std::vector<std::string> packs;
  if (!parsed.is_array()) return packs;
  for (const json& element : parsed) {
    if (!element.is_string()) return {};
    packs.push_back(element.get<std::string>());
  }
  return packs;
}

bool names_skin_pack(const std::string& pack) { return pack.find(kSkinPackName) != std::string::npos; }

std::string compact(const std::vector<std::string>& packs) {
  return json(packs).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The lines of the text: split at line feeds, a carriage return before one dropped; a final line
// feed ends the last line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

}  // namespace

bool is_legacy_pack_version(std::string_view version) {
  if (const std::optional<unsigned> minor = release_minor(version)) return *minor <= 12;
  for (const std::string_view prefix : {"1.8", "1.9", "1.10", "1.11", "1.12"}) {
    if (version.starts_with(prefix)) return true;
  }
  return false;
}

std::string options_with_skin_pack(const std::optional<std::string_view>& options, std::string_view version) {
  const bool legacy = is_legacy_pack_version(version);
  if (!options) return fresh_packs_line(legacy) + "\r\n";
  const std::string entry = legacy ? kSkinPackName : std::string("file/") + kSkinPackName;
  std::string text;
  bool listed = false;
  for (const std::string_view line : lines_of(*options)) {
    if (line.starts_with(kPacksKey)) {
      std::vector<std::string> packs = pack_list(line.substr(kPacksKey.size()));
      if (std::none_of(packs.begin(), packs.end(), names_skin_pack)) packs.push_back(entry);
      text += std::string(kPacksKey) + compact(packs);
      listed = true;
    } else if (line.starts_with(kIncompatibleKey)) {
      std::vector<std::string> packs = pack_list(line.substr(kIncompatibleKey.size()));
      std::erase_if(packs, names_skin_pack);
      text += std::string(kIncompatibleKey) + compact(packs);
    } else {
      text += line;
    }
    text += "\r\n";
  }
  if (!listed) text += fresh_packs_line(legacy) + "\r\n";
  return text;
}

void enable_skin_pack(platform::FileSystem& files, const fs::path& game_folder, std::string_view version) {
  // The game folder was checked from the data directory down when it was looked up.
  const storage::LinkGuard links(game_folder);
  const fs::path path = game_folder / "options.txt";
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (ec) {
    (void)storage::write_file_atomic(files, links, path, options_with_skin_pack(std::nullopt, version));
    return;
  }
  const std::optional<std::string> options = storage::read_text_capped(links, path);
  if (!options) return;
  (void)storage::write_file_atomic(files, links, path, options_with_skin_pack(*options, version));
}

}  // namespace tolm::skins
