// The library, its selections and a game's files: the ops that edit games and preferences, list a
// game's content and backups, and check the arguments of the content and instance starters.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/arguments.h"
#include "commands/file_reads.h"
#include "commands/inline_groups.h"
#include "commands/messages.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "engine/engine.h"
#include "game_folders/game_folders.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "platform/os_error.h"
#include "platform/time_text.h"
#include "platform/utf8.h"
#include "platform/uuid.h"
#include "storage/path_safety.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kCreateNameLength = "Use a game name between 1 and 64 characters.";
constexpr const char* kUnsupportedVersion = "Choose a supported version.";
constexpr const char* kCreateMemory = "Memory must fit the available system RAM.";
constexpr const char* kSettingsNameLength = "Use 1–64 characters for the name.";
constexpr const char* kMemoryMissing = "Memory missing";
constexpr const char* kInvalidMemory = "Invalid memory allocation.";
constexpr const char* kResolution = "Resolution must be between 640×360 and 7680×4320.";
constexpr const char* kNotesTooLong = "Keep notes under 2,000 characters.";
constexpr const char* kTagTooLong = "Keep each tag under 24 characters.";
constexpr const char* kTooManyTags = "Use up to 8 tags.";
constexpr const char* kConfirmName = "Type the exact game name to confirm.";
constexpr const char* kAccountNotFound = "Account not found.";
constexpr const char* kOnlyModsAndPacks = "Only mods and packs can be disabled.";
constexpr const char* kTargetExists = "A file with the target name already exists.";
constexpr const char* kSelectOneItem = "Select one content item.";

constexpr size_t kMaxNameScalars = 64;
constexpr size_t kMaxNotesScalars = 2000;
constexpr size_t kMaxTagScalars = 24;
constexpr size_t kMaxTags = 8;
constexpr uint64_t kDefaultMemoryMb = 4096;
constexpr uint64_t kMinMemoryMb = 512;
constexpr uint64_t kMinWidth = 640, kMaxWidth = 7680, kMinHeight = 360, kMaxHeight = 4320;
constexpr std::string_view kDisabledSuffix = ".disabled";

// The content folders of a game, in the order they are listed; the first three can be disabled.
constexpr std::array<std::string_view, 4> kContentKinds = {"mods", "resourcepacks", "shaderpacks", "saves"};
constexpr std::array<std::string_view, 3> kToggleKinds = {"mods", "resourcepacks", "shaderpacks"};

// The name without white space at its ends, when that has 1 to 64 characters.
std::optional<std::string> trimmed_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  const size_t length = count_scalars(trimmed);
  if (length == 0 || length > kMaxNameScalars) return std::nullopt;
  return std::string(trimmed);
}

// At least 512 MiB and at most the machine's memory, asked now.
bool fits_memory(uint64_t memory_mb, const DispatchContext& context) {
  const uint64_t total_mb = context.total_memory().value_or(0) >> 20;
  return memory_mb >= kMinMemoryMb && memory_mb <= total_mb && memory_mb <= std::numeric_limits<uint32_t>::max();
}

bool lists_version(const json& catalog, const std::string& version) {
  const auto versions = catalog.is_object() ? catalog.find("versions") : catalog.end();
  if (versions == catalog.end() || !versions->is_array()) return false;
  return std::any_of(versions->begin(), versions->end(), [&](const json& entry) {
    const auto id = entry.is_object() ? entry.find("id") : entry.end();
    return id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == version;
  });
}

// One entry of a content folder: a relative path of two parts whose first is one of `kinds`.
template <size_t N>
bool is_content_item(const fs::path& relative, const std::array<std::string_view, N>& kinds) {
  if (std::distance(relative.begin(), relative.end()) != 2) return false;
  return std::find(kinds.begin(), kinds.end(), relative.begin()->string()) != kinds.end();
}

// The optional settings of gameSettings, each applied to `game` only when given in its form.
Status apply_window_size(model::Game& game, const json& args) {
  const std::optional<uint64_t> width = number_arg(args, "width");
  const std::optional<uint64_t> height = number_arg(args, "height");
  if (!width || !height) return ok_status();
  if (*width < kMinWidth || *width > kMaxWidth || *height < kMinHeight || *height > kMaxHeight) {
    return fail(kResolution);
  }
  game.width = static_cast<uint32_t>(*width);
  game.height = static_cast<uint32_t>(*height);
  return ok_status();
}

Status apply_jvm_args(model::Game& game, const json& args) {
  const json* items = array_arg(args, "jvmArgs");
  if (items == nullptr) return ok_status();
  std::vector<std::string> options;
  for (const json& item : *items) {
    if (item.is_string() && !trim_white_space(item.get_ref<const std::string&>()).empty()) {
      options.push_back(item.get<std::string>());
    }
  }
  TOLM_TRY(engine::parse_advanced_jvm_options(options));
  game.jvm_args = std::move(options);
  return ok_status();
}

Status apply_notes(model::Game& game, const json& args) {
  const std::optional<std::string> notes = optional_str_arg(args, "notes");
  if (!notes) return ok_status();
  if (count_scalars(*notes) > kMaxNotesScalars) return fail(kNotesTooLong);
  game.notes = std::string(trim_white_space(*notes));
  return ok_status();
}

Status apply_tags(model::Game& game, const json& args) {
  const json* items = array_arg(args, "tags");
  if (items == nullptr) return ok_status();
  std::vector<std::string> tags;
  std::set<std::string> seen;  // ASCII lower case
  for (const json& item : *items) {
    if (!item.is_string()) continue;
    const std::string_view tag = trim_white_space(item.get_ref<const std::string&>());
    if (tag.empty()) continue;
    if (count_scalars(tag) > kMaxTagScalars) return fail(kTagTooLong);
    if (seen.insert(ascii_lower(tag)).second) tags.emplace_back(tag);
  }
  if (tags.size() > kMaxTags) return fail(kTooManyTags);
  game.tags = std::move(tags);
  return ok_status();
}

// Moves a game's folder to trash/<id>. A folder that is already gone leaves nothing to keep.
Status move_to_trash(const fs::path& data_dir, const fs::path& folder, const std::string& id) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found) return ok_status();
  const fs::path trash = data_dir / "trash";
  TOLM_TRY(storage::refuse_links(trash));
  fs::create_directory(trash, ec);
  if (ec) return fail(os_error_text(ec));
  fs::rename(folder, trash / id, ec);
  if (ec) return fail(os_error_text(ec));
  return ok_status();
}

// The path with its final ".disabled" taken off, or with one added.
fs::path toggled_path(const fs::path& path) {
  std::string text = path.string();
  if (text.ends_with(kDisabledSuffix)) {
    text.resize(text.size() - kDisabledSuffix.size());
  } else {
    text += kDisabledSuffix;
  }
  return text;
}

const std::string* created_text(const json& entry) {
  const auto created = entry.is_object() ? entry.find("created") : entry.end();
  if (created == entry.end() || !created->is_string()) return nullptr;
  return &created->get_ref<const std::string&>();
}

// Newest first by the `created` text; entries without one after all others.
bool created_later(const json& a, const json& b) {
  const std::string* first = created_text(a);
  const std::string* second = created_text(b);
  if (first == nullptr) return false;
  return second == nullptr || *first > *second;
}

Reply save_and_answer_snapshot(const Request& r) { return answer_snapshot(r, model::save_state(*r.core)); }

Reply select_game(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  r.core->state.with([&](model::Data& data) { data.selected_game = id; });
  return save_and_answer_snapshot(r);
}

Reply create_game(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string name_arg, require_str_arg(r.args, "name"));
  const std::optional<std::string> name = trimmed_name(name_arg);
  if (!name) return fail(kCreateNameLength);
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  TOLM_ASSIGN_OR_RETURN(const json catalog, r.context.list_versions(*r.core));
  if (!lists_version(catalog, version)) return fail(kUnsupportedVersion);
  const uint64_t memory = number_arg(r.args, "memory").value_or(kDefaultMemoryMb);
  if (!fits_memory(memory, r.context)) return fail(kCreateMemory);

  model::Game game;
  game.id = new_uuid_v4();
  TOLM_ASSIGN_OR_RETURN(const std::string folder, game_folders::unique_game_folder(r.core->data_dir, *name, version));
  game.folder = folder;
  game.name = *name;
  game.version = version;
  game.loader = optional_str_arg(r.args, "loader");
  game.memory = static_cast<uint32_t>(memory);
  game.created = format_rfc3339(std::chrono::system_clock::now());
  TOLM_TRY(model::ensure_game_layout(r.core->data_dir / "games" / folder));

  r.core->state.with([&](model::Data& data) {
    data.games.push_back(game);
    data.selected_game = game.id;
    data.preferences.setup_done = true;
  });
  TOLM_TRY(model::save_state(*r.core));
  return model::serialize_game_value(game);
}

Reply game_settings(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::ensure_game_stopped(*r.core, id));
  if (r.core->busy.load()) return fail(kBusyCreateOrEdit);
  TOLM_ASSIGN_OR_RETURN(const std::string name_arg, require_str_arg(r.args, "name"));
  const std::optional<std::string> name = trimmed_name(name_arg);
  if (!name) return fail(kSettingsNameLength);
  const std::optional<uint64_t> memory = number_arg(r.args, "memory");
  if (!memory) return fail(kMemoryMissing);
  if (!fits_memory(*memory, r.context)) return fail(kInvalidMemory);

  const Status edited = r.core->state.with([&](model::Data& data) -> Status {
    const auto game =
        std::find_if(data.games.begin(), data.games.end(), [&](const model::Game& g) { return g.id == id; });
    if (game == data.games.end()) return fail(game_folders::kGameMissing);
    // The stored game changes only once every setting of the call has passed.
    model::Game changed = *game;
    changed.name = *name;
    changed.memory = static_cast<uint32_t>(*memory);
    for (Status (*apply)(model::Game&, const json&) : {apply_window_size, apply_jvm_args, apply_notes, apply_tags}) {
      TOLM_TRY(apply(changed, r.args));
    }
    *game = std::move(changed);
    return ok_status();
  });
  TOLM_TRY(edited);
  TOLM_TRY(model::save_state(*r.core));
  TOLM_TRY(game_folders::rename_game_folder(*r.core, id));
  return build_snapshot(*r.core, r.context);
}

Reply delete_game(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::ensure_game_stopped(*r.core, id));
  if (r.core->busy.load()) return fail(kBusyCreateOrEdit);
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(*r.core, id));
  TOLM_ASSIGN_OR_RETURN(const std::string name, require_str_arg(r.args, "name"));
  if (name != game.name) return fail(kConfirmName);
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  TOLM_TRY(move_to_trash(r.core->data_dir, folder, id));

  r.core->state.with([&](model::Data& data) {
    std::erase_if(data.games, [&](const model::Game& g) { return g.id == id; });
    if (data.selected_game == id) {
      data.selected_game = data.games.empty() ? std::nullopt : std::optional<std::string>(data.games.front().id);
    }
  });
  return save_and_answer_snapshot(r);
}

Reply preferences(const Request& r) {
  r.core->state.with([&](model::Data& data) {
    const std::pair<const char*, bool*> settings[] = {{"reducedMotion", &data.preferences.reduced_motion},
                                                      {"snapshots", &data.preferences.snapshots},
                                                      {"setupDone", &data.preferences.setup_done}};
    for (const auto& [key, value] : settings) {
      if (const std::optional<bool> given = optional_bool_arg(r.args, key)) *value = *given;
    }
  });
  return save_and_answer_snapshot(r);
}

Reply select_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  const bool found = r.core->state.with([&](model::Data& data) {
    const bool known = std::any_of(data.accounts.begin(), data.accounts.end(),
                                   [&](const model::Account& account) { return account.id == id; });
    if (known) data.selected_account = id;
    return known;
  });
  if (!found) return fail(kAccountNotFound);
  return save_and_answer_snapshot(r);
}

Reply content(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  json entries = json::array();
  for (const std::string_view kind_name : kContentKinds) {
    const std::string kind(kind_name);
    std::error_code ec;
    for (fs::directory_iterator it(folder / kind, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = decode_utf8_lossy(it->path().filename().string());
      entries.push_back(
          {{"enabled", !name.ends_with(kDisabledSuffix)}, {"kind", kind}, {"name", name}, {"path", kind + "/" + name}});
    }
  }
  return entries;
}

Reply toggle_content(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::ensure_game_stopped(*r.core, id));
  if (r.core->busy.load()) return fail(kBusyToggle);
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(path));
  if (!is_content_item(relative, kToggleKinds)) return fail(kOnlyModsAndPacks);
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  const fs::path item = folder / relative;
  TOLM_TRY(storage::refuse_links(item));
  const fs::path target = toggled_path(item);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return fail(kTargetExists);
  TOLM_TRY(r.context.backup_content(*r.core, id));
  // The backup ran without the busy flag, long enough for the game to be started meanwhile.
  TOLM_TRY(model::ensure_game_stopped(*r.core, id));
  fs::rename(item, target, ec);
  if (ec) return fail(os_error_text(ec));
  return json(true);
}

Reply remove_content(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  TOLM_ASSIGN_OR_RETURN(fs::path relative, storage::safe_relative_path(path));
  if (!is_content_item(relative, kContentKinds)) return fail(kSelectOneItem);
  return start_remove_content(r.context.launch_thread, r.core, id, std::move(relative));
}

Reply backups(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  std::vector<json> list;
  std::error_code ec;
  for (fs::directory_iterator it(r.core->data_dir / "backups" / id, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::optional<json> receipt = read_json_file(it->path() / "backup.json")) list.push_back(std::move(*receipt));
  }
  std::stable_sort(list.begin(), list.end(), created_later);
  return json(std::move(list));
}

Reply migrate_instance(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(std::string path, require_str_arg(r.args, "path"));
  const bool worlds_only = flag_arg(r.args, "worldsOnly");
  // Half the machine's memory in MiB.
  const uint64_t ceiling_mb = r.context.total_memory().value_or(0) >> 21;
  return start_migrate_instance(r.context.launch_thread, r.core, std::move(path), ceiling_mb, worlds_only);
}

}  // namespace

HandlerTable library_handlers() {
  return {
      {"selectGame", select_game}, {"createGame", create_game},           {"gameSettings", game_settings},
      {"deleteGame", delete_game}, {"preferences", preferences},          {"selectAccount", select_account},
      {"content", content},        {"toggleContent", toggle_content},     {"removeContent", remove_content},
      {"backups", backups},        {"migrateInstance", migrate_instance},
  };
}

}  // namespace tolm::commands
