#include "launchers/instance_reader.h"

#include <charconv>
#include <system_error>

#include "base/utf8.h"
#include "launchers/launcher_roots.h"
#include "launchers/launchers.h"
#include "storage/text_files.h"
#include "storage/tree_walk.h"

namespace tolm::launchers {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

constexpr const char* kModdedNote = "Worlds, mods, configs, packs and settings are copied.";
// A vanilla instance is supported, so every instance item comes along, its mods and configs too.
constexpr const char* kVanillaNote = "Worlds, packs, settings and any mods or configs it holds are copied.";
constexpr const char* kUnknownNote =
    "This mod loader isn't recognised. You can bring the worlds, packs and settings into a vanilla game.";

std::string unsupported_loader_note(std::string_view loader) {
  return std::string(loader) +
         " isn't supported by TOLM. You can bring the worlds, packs and settings into a vanilla game; the mods stay "
         "behind.";
}

std::string path_text(const fs::path& path) { return decode_utf8_lossy(path.string()); }

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The readable entries of `folder` whose names pass `wanted`; 0 when it cannot be listed.
template <typename Wanted>
uint64_t count_entries(const fs::path& folder, Wanted wanted) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  uint64_t count = 0;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (wanted(it->path().filename().string())) ++count;
  }
  return count;
}

std::string_view text_member(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                     : std::string_view();
}

// The member `key` of `object`, else the member `older` (the spelling of older files); nullptr
// when neither is there.
const json* member_either(const json& object, const char* key, const char* older) {
  if (!object.is_object()) return nullptr;
  for (const char* name : {key, older}) {
    if (const auto found = object.find(name); found != object.end()) return &*found;
  }
  return nullptr;
}

// An unsigned 32-bit decimal number, one leading "+" allowed.
std::optional<uint32_t> read_u32(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

bool overrides(std::string_view instance_cfg, std::string_view flag) {
  return read_cfg_value(instance_cfg, flag) == "true";
}

// Components that come with every game or with its Fabric or Quilt loader; any other one, without
// a loader TOLM knows, is a loader or a change to the game that TOLM cannot bring along.
bool plain_component(std::string_view uid) {
  return uid == "net.minecraft" || uid == "org.lwjgl" || uid == "org.lwjgl3" || uid == "net.fabricmc.intermediary" ||
         uid == "org.quiltmc.hashed";
}

// CurseForge's loader type numbers.
std::optional<std::string> curseforge_loader_type(const json& type) {
  if (!type.is_number_integer()) return std::nullopt;
  switch (type.get<int64_t>()) {
    case 1:
      return "forge";
    case 4:
      return "fabric";
    case 5:
      return "quilt";
    case 6:
      return "neoforge";
    default:
      return std::nullopt;
  }
}

bool known_loader_kind(std::string_view kind) {
  return kind == "quilt" || kind == "forge" || kind == "fabric" || kind == "vanilla" || kind == "neoforge";
}

// A folder named like MultiMC's, at `folder` or above it.
bool under_multimc(const fs::path& folder) {
  for (const fs::path& part : folder) {
    if (unicode_lower(decode_utf8_lossy(part.string())).find("multimc") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

uint64_t instance_item_bytes(const fs::path& game_dir, bool kept_only) {
  uint64_t total = 0;
  const storage::TreeWalkOptions options{.links = storage::LinkRule::kSkip,
                                         .special_files = storage::SpecialFileRule::kVisit};
  for (const InstanceItem& item : kInstanceItems) {
    if (kept_only && !item.kept) continue;
    const fs::path root = game_dir / item.name;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) continue;
    // A failed walk keeps what it counted: measuring never fails.
    (void)storage::walk_tree(
        root,
        [&](const storage::TreeEntry& entry) -> Status {
          if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
          const Result<uint64_t> length = entry.length();
          if (length.ok()) total = saturating_add(total, *length);
          return ok_status();
        },
        options);
  }
  return total;
}

storage::DiscoveredInstance describe_instance_support(std::string source, std::string_view name, std::string version,
                                                      std::string loader_kind,
                                                      std::optional<std::string> loader_version,
                                                      const fs::path& instance_folder, const fs::path& game_dir,
                                                      std::optional<uint32_t> memory) {
  storage::DiscoveredInstance record;
  record.supported = loader_kind == "fabric" || loader_kind == "quilt" || loader_kind == "vanilla";
  if (loader_kind == "fabric" || loader_kind == "quilt") {
    record.note = kModdedNote;
  } else if (loader_kind == "vanilla") {
    record.note = kVanillaNote;
  } else if (loader_kind == "forge") {
    record.note = unsupported_loader_note("Forge");
  } else if (loader_kind == "neoforge") {
    record.note = unsupported_loader_note("NeoForge");
  } else {
    record.note = kUnknownNote;
  }
  record.source = std::move(source);
  record.name = std::string(trim_white_space(first_scalars(name, kInstanceNameLength)));
  record.version = std::move(version);
  record.loader_kind = std::move(loader_kind);
  record.loader_version = std::move(loader_version);
  record.path = path_text(instance_folder);
  record.game_dir = path_text(game_dir);
  record.worlds = count_entries(game_dir / "saves", [](const std::string&) { return true; });
  record.mods = count_entries(game_dir / "mods", [](const std::string& entry) { return entry.ends_with(".jar"); });
  record.bytes = instance_item_bytes(game_dir, !record.supported);
  record.memory = memory;
  return record;
}

std::optional<std::string> mmc_component_version(const json& components, std::string_view uid) {
  if (!components.is_array()) return std::nullopt;
  for (const json& component : components) {
    const auto found = component.is_object() ? component.find("uid") : component.end();
    if (found == component.end() || !found->is_string() || found->get_ref<const std::string&>() != uid) continue;
    const auto version = component.find("version");
    if (version == component.end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
  }
  return std::nullopt;
}

std::optional<uint32_t> mmc_instance_memory(std::string_view instance_cfg) {
  if (!overrides(instance_cfg, "OverrideMemory")) return std::nullopt;
  return read_u32(read_cfg_value(instance_cfg, "MaxMemAlloc"));
}

std::vector<std::string> split_java_arguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

LoaderInfo mmc_loader(const json& components) {
  constexpr std::pair<std::string_view, const char*> kLoaders[] = {{"net.fabricmc.fabric-loader", "fabric"},
                                                                   {"org.quiltmc.quilt-loader", "quilt"},
                                                                   {"net.neoforged", "neoforge"},
                                                                   {"net.minecraftforge", "forge"}};
  if (!components.is_array()) return {"vanilla", std::nullopt};
  for (const std::pair<std::string_view, const char*>& loader : kLoaders) {
    const bool listed = std::any_of(components.begin(), components.end(), [&](const json& component) {
      return text_member(component, "uid") == loader.first;
    });
    if (listed) return {loader.second, mmc_component_version(components, loader.first)};
  }
  for (const json& component : components) {
    const std::string_view uid = text_member(component, "uid");
    if (!plain_component(uid)) return {"unknown", mmc_component_version(components, uid)};
  }
  return {"vanilla", std::nullopt};
}

std::optional<storage::DiscoveredInstance> read_mmc_instance(const fs::path& folder, std::string source) {
  const storage::LinkGuard links(folder);
  const std::optional<std::string> cfg = storage::read_text_capped(links, folder / "instance.cfg");
  const std::optional<std::string> pack_text = storage::read_text_capped(links, folder / "mmc-pack.json");
  if (!cfg || !pack_text) return std::nullopt;
  return read_mmc_instance_texts(folder, *cfg, *pack_text, std::move(source));
}

std::optional<storage::DiscoveredInstance> read_mmc_instance_texts(const fs::path& folder, std::string_view cfg,
                                                                   std::string_view pack_text, std::string source) {
  const json pack = json::parse(pack_text, nullptr, false);
  if (pack.is_discarded() || !pack.is_object()) return std::nullopt;
  const auto components = pack.find("components");
  if (components == pack.end() || !components->is_array()) return std::nullopt;
  std::optional<std::string> version = mmc_component_version(*components, "net.minecraft");
  if (!version) return std::nullopt;
  LoaderInfo loader = mmc_loader(*components);

  fs::path game_dir = folder / "minecraft";
  if (!is_folder(game_dir)) game_dir = folder / ".minecraft";
  if (!is_folder(game_dir)) return std::nullopt;
  const std::string name = read_cfg_value(cfg, "name").value_or(decode_utf8_lossy(folder.filename().string()));
  storage::DiscoveredInstance record =
      describe_instance_support(std::move(source), name, std::move(*version), std::move(loader.kind),
                                std::move(loader.version), folder, game_dir, mmc_instance_memory(cfg));
  if (overrides(cfg, "OverrideJavaArgs")) {
    record.jvm_args = split_java_arguments(read_cfg_value(cfg, "JvmArgs").value_or(""));
  }
  if (overrides(cfg, "OverrideWindow")) {
    const std::optional<uint32_t> width = read_u32(read_cfg_value(cfg, "MinecraftWinWidth"));
    const std::optional<uint32_t> height = read_u32(read_cfg_value(cfg, "MinecraftWinHeight"));
    if (width && height) {
      record.width = width;
      record.height = height;
    }
  }
  return record;
}

std::optional<storage::DiscoveredInstance> read_curseforge_instance(const fs::path& folder,
                                                                    std::string_view manifest_text) {
  const json manifest = json::parse(manifest_text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return std::nullopt;
  const auto game_version = manifest.find("gameVersion");
  if (game_version == manifest.end() || !game_version->is_string()) return std::nullopt;
  const std::string version = game_version->get<std::string>();

  std::string loader_kind = "vanilla";
  std::optional<std::string> loader_version;
  const auto loader = manifest.find("baseModLoader");
  const json* name_member = loader == manifest.end() ? nullptr : member_either(*loader, "name", "Name");
  const std::string_view loader_name = name_member != nullptr && name_member->is_string()
                                           ? std::string_view(name_member->get_ref<const std::string&>())
                                           : std::string_view();
  if (!loader_name.empty()) {
    const size_t dash = loader_name.find('-');
    const std::string_view before = loader_name.substr(0, dash);
    std::string_view after = dash == std::string_view::npos ? std::string_view() : loader_name.substr(dash + 1);
    const std::string version_suffix = "-" + version;
    if (after.ends_with(version_suffix)) after.remove_suffix(version_suffix.size());
    const json* type = member_either(*loader, "type", "Type");
    loader_kind = (type != nullptr ? curseforge_loader_type(*type) : std::nullopt).value_or(std::string(before));
    if (!known_loader_kind(loader_kind)) loader_kind = "unknown";
    if (!after.empty()) loader_version = std::string(after);
  }
  std::optional<uint32_t> memory;
  const auto memory_override = manifest.find("isMemoryOverride");
  const auto allocated = manifest.find("allocatedMemory");
  if (memory_override != manifest.end() && *memory_override == true && allocated != manifest.end() &&
      allocated->is_number_unsigned() && allocated->get<uint64_t>() <= UINT32_MAX) {
    memory = static_cast<uint32_t>(allocated->get<uint64_t>());
  }
  const std::string_view name = text_member(manifest, "name");
  const std::string shown =
      manifest.contains("name") && manifest["name"].is_string() ? std::string(name) : "CurseForge instance";
  storage::DiscoveredInstance record = describe_instance_support("CurseForge", shown, version, std::move(loader_kind),
                                                                 std::move(loader_version), folder, folder, memory);
  record.jvm_args = split_java_arguments(text_member(manifest, "javaArgsOverride"));
  return record;
}

std::optional<storage::DiscoveredInstance> read_launcher_instance(const fs::path& folder) {
  const storage::LinkGuard links(folder);
  if (!storage::refuse_links(links, folder).ok() || !is_folder(folder)) return std::nullopt;
  const fs::path curseforge = folder / "minecraftinstance.json";
  if (is_file(curseforge)) {
    const std::optional<std::string> text = storage::read_text_capped(links, curseforge);
    if (!text) return std::nullopt;
    return read_curseforge_instance(folder, *text);
  }
  if (is_file(folder / "instance.cfg")) {
    return read_mmc_instance(folder, under_multimc(folder) ? "MultiMC" : "Prism Launcher");
  }
  return std::nullopt;
}

}  // namespace tolm::launchers
