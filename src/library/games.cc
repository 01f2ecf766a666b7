/*
 * Checks what the page asks of a game, an account or a preference, changes the shared library
 * state under its lock, and writes the state out once the lock is released. Creating and
 * duplicating make the folder before the game is listed, and deleting moves the folder away before
 * the game is unlisted, so a failed folder step leaves the list as it was. The small apply
 * functions serve editing, which works on a copy of the game and puts it back whole.
 */
#include "library/games.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "base/json_member.h"
#include "base/os_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "game_folders/game_folders.h"
#include "library/files.h"
#include "library/game_folder_allocation.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "model/progress.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"
#include "storage/tree_copy.h"

namespace tolm::library {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The text limits count Unicode scalars, not bytes, so a name of 64 two-byte letters still fits.
constexpr size_t kMaxNameScalars = 64;
constexpr size_t kMaxNotesScalars = 2000;
constexpr size_t kMaxTagScalars = 24;
constexpr size_t kMaxTags = 8;
constexpr uint64_t kDefaultMemoryMb = 4096;
constexpr uint64_t kMinMemoryMb = 512;
constexpr uint64_t kMinWidth = 640, kMaxWidth = 7680, kMinHeight = 360, kMaxHeight = 4320;

// The name without white space at its ends, when that has 1 to 64 characters.
std::optional<std::string> trimmed_name(std::string_view name) {
  // Trimming comes before counting, so a name of spaces alone has length 0 and is refused, while
  // 64 letters with spaces around them pass.
  const std::string_view trimmed = trim_white_space(name);
  const size_t length = count_scalars(trimmed);
  if (length == 0 || length > kMaxNameScalars) return std::nullopt;
  return std::string(trimmed);
}

// The optional settings of an edit, each applied to `game` only when given.
Status apply_window_size(model::Game& game, const GameEdit& edit) {
  // A width without a height, or the reverse, is passed over without a failure, even when its
  // value is out of range.
  if (!edit.width || !edit.height) return ok_status();
  // The check must stay ahead of the casts below: it bounds both values well inside 32 bits, so
  // the narrowing cannot change them.
  TOLM_TRY(check_window_size(*edit.width, *edit.height));
  game.width = static_cast<uint32_t>(*edit.width);
  game.height = static_cast<uint32_t>(*edit.height);
  return ok_status();
}

Status apply_jvm_args(model::Game& game, const GameEdit& edit, const JvmOptionsCheck& check) {
  if (!edit.jvm_args) return ok_status();
  TOLM_ASSIGN_OR_RETURN(game.jvm_args, checked_jvm_options(*edit.jvm_args, check));
  return ok_status();
}

Status apply_notes(model::Game& game, const GameEdit& edit) {
  if (!edit.notes) return ok_status();
  // The length is taken with the outer white space still on: 1,999 characters followed by two
  // spaces count 2,001 and fail.
  if (count_scalars(*edit.notes) > kMaxNotesScalars) return fail(kNotesTooLong);
  game.notes = std::string(trim_white_space(*edit.notes));
  return ok_status();
}

Status apply_tags(model::Game& game, const GameEdit& edit) {
  if (!edit.tags) return ok_status();
  std::vector<std::string> tags;
  std::set<std::string> seen;  // ASCII lower case
  for (const std::string& item : *edit.tags) {
    const std::string_view tag = trim_white_space(item);
    if (tag.empty()) continue;
    if (count_scalars(tag) > kMaxTagScalars) return fail(kTagTooLong);
    // The set holds the lower-case form and the list the text as typed, so the first spelling
    // wins: "PvP", " pvp " and "" give the single tag "PvP".
    if (seen.insert(ascii_lower(tag)).second) tags.emplace_back(tag);
  }
  // Counted after blanks and repeats are gone, so nine entries of which two are equal still pass.
  if (tags.size() > kMaxTags) return fail(kTooManyTags);
  game.tags = std::move(tags);
  return ok_status();
}

// Writes into `game` step by step and returns at the first failure with the earlier settings
// already changed, so the caller must hand in a copy and drop it on failure.
Status apply_edit(model::Game& game, const GameEdit& edit, const std::string& name, uint64_t memory_mb,
                  const JvmOptionsCheck& check_jvm_options) {
  game.name = name;
  game.memory = static_cast<uint32_t>(memory_mb);
  TOLM_TRY(apply_window_size(game, edit));
  TOLM_TRY(apply_jvm_args(game, edit, check_jvm_options));
  TOLM_TRY(apply_notes(game, edit));
  return apply_tags(game, edit);
}

// Moves a game's folder to trash/<id>, or to trash/<id>-<new UUID> when an earlier deletion of
// the same id (a game restored or imported again) left its folder there; the rename never
// replaces what is in the trash. A folder that is already gone leaves nothing to keep.
Status move_to_trash(const model::Core& core, const fs::path& folder, const std::string& id) {
  const model::DataLayout layout = core.layout();
  if (!files::exists(folder)) return ok_status();
  TOLM_TRY(storage::refuse_links(core.links, layout.trash()));
  TOLM_TRY(core.files->create_folders(layout.trash()));
  // The second name is tried only when the first is taken; any other failure of the rename returns
  // at once.
  for (const fs::path& target : {layout.trashed_game(id), layout.trashed_game(id + "-" + new_uuid_v4())}) {
    TOLM_ASSIGN_OR_RETURN(const platform::RenameOutcome outcome, core.files->rename_no_replace(folder, target));
    if (outcome == platform::RenameOutcome::kMoved) return ok_status();
  }
  // Reached only when both names were taken; the folder then still stands where it was.
  return os_failure(std::make_error_code(std::errc::file_exists));
}

}  // namespace

bool fits_memory(uint64_t memory_mb, const platform::TotalMemoryProbe& total_memory) {
  // The shift turns bytes into MiB, rounding down: 8,589,934,592 bytes give 8192. A probe without
  // an answer counts as 0, so every amount is then refused.
  const uint64_t total_mb = total_memory().value_or(0) >> 20;
  // The last bound lets callers store the amount in 32 bits without losing any of it.
  return memory_mb >= kMinMemoryMb && memory_mb <= total_mb && memory_mb <= std::numeric_limits<uint32_t>::max();
}

Status check_window_size(uint64_t width, uint64_t height) {
  if (width < kMinWidth || width > kMaxWidth || height < kMinHeight || height > kMaxHeight) return fail(kResolution);
  return ok_status();
}

Result<std::vector<std::string>> checked_jvm_options(const std::vector<std::string>& options,
                                                     const JvmOptionsCheck& check) {
  std::vector<std::string> kept;
  for (const std::string& option : options) {
    // Trimming serves only the blank test; an option that is kept goes on with its own outer
    // spaces, and `check` sees exactly the list that is returned.
    if (!trim_white_space(option).empty()) kept.push_back(option);
  }
  TOLM_TRY(check(kept));
  return kept;
}

bool lists_version(const json& catalog, std::string_view version) {
  // A catalog without a `versions` array counts as listing nothing, so create_game answers
  // kUnsupportedVersion for it.
  const json* versions = json_member(catalog, "versions");
  if (versions == nullptr || !versions->is_array()) return false;
  return std::any_of(versions->begin(), versions->end(), [&](const json& entry) {
    const std::string* id = json_text_member(entry, "id");
    return id != nullptr && *id == version;
  });
}

Result<std::string> new_game_name(std::string_view name) {
  std::optional<std::string> trimmed = trimmed_name(name);
  if (!trimmed) return fail(kCreateNameLength);
  return std::move(*trimmed);
}

Result<model::Game> create_game(model::Core& core, const platform::Clock& clock, const NewGame& request,
                                const VersionList& versions, const platform::TotalMemoryProbe& total_memory) {
  TOLM_ASSIGN_OR_RETURN(const std::string name, new_game_name(request.name));
  TOLM_ASSIGN_OR_RETURN(const json catalog, versions());
  if (!lists_version(catalog, request.version)) return fail(kUnsupportedVersion);
  // The default passes the same check as a given amount: on a machine with 2048 MiB, a request
  // that names no memory fails.
  const uint64_t memory = request.memory_mb.value_or(kDefaultMemoryMb);
  if (!fits_memory(memory, total_memory)) return fail(kCreateMemory);

  model::Game game;
  game.id = new_uuid_v4();
  // Name, version and memory have passed by now, so a request refused for one of them leaves no
  // folder behind.
  TOLM_ASSIGN_OR_RETURN(const std::string folder, allocate_game_folder(core, name, request.version));
  game.folder = folder;
  game.name = name;
  game.version = request.version;
  game.loader = request.loader;
  game.memory = static_cast<uint32_t>(memory);
  game.created = format_rfc3339(clock.now());
  TOLM_TRY(model::ensure_game_layout(*core.files, core.links, core.layout().game_folder(folder)));

  // Listing and selecting happen under one hold of the lock, so no other holder sees the game
  // listed but not yet selected.
  core.state.with([&](model::Data& data) {
    data.games.push_back(game);
    data.selected_game = game.id;
    data.preferences.setup_done = true;
  });
  TOLM_TRY(model::save_state(core));
  return game;
}

Status edit_game(model::Core& core, std::string_view id, const GameEdit& edit,
                 const platform::TotalMemoryProbe& total_memory, const JvmOptionsCheck& check_jvm_options) {
  const std::optional<std::string> name = trimmed_name(edit.name);
  if (!name) return fail(kSettingsNameLength);
  if (!edit.memory_mb) return fail(kMemoryMissing);
  if (!fits_memory(*edit.memory_mb, total_memory)) return fail(kInvalidMemory);

  // The memory probe has already run outside the lock, but `check_jvm_options` runs while the
  // state is held.
  const Status edited = core.state.with([&](model::Data& data) -> Status {
    const auto game =
        std::find_if(data.games.begin(), data.games.end(), [&](const model::Game& g) { return g.id == id; });
    if (game == data.games.end()) return fail(game_folders::kGameMissing);
    // The stored game changes only once every setting of the call has passed.
    model::Game changed = *game;
    TOLM_TRY(apply_edit(changed, edit, *name, *edit.memory_mb, check_jvm_options));
    *game = std::move(changed);
    return ok_status();
  });
  TOLM_TRY(edited);
  TOLM_TRY(model::save_state(core));
  return game_folders::rename_game_folder(core, id);
}

Status delete_game(model::Core& core, const model::Game& game, std::string_view confirmation) {
  if (confirmation != game.name) return fail(kConfirmName);
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game.id));
  TOLM_TRY(move_to_trash(core, folder, game.id));

  core.state.with([&](model::Data& data) {
    std::erase_if(data.games, [&](const model::Game& g) { return g.id == game.id; });
    // The erasing comes first, so the front is a game that stays: deleting a selected A from A, B,
    // C selects B. A selection of another game is left alone.
    if (data.selected_game == game.id) {
      data.selected_game = data.games.empty() ? std::nullopt : std::optional<std::string>(data.games.front().id);
    }
  });
  return model::save_state(core);
}

Status duplicate_game(model::Core& core, std::string_view game_id) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(model::Game copy, model::find_game(core, game_id));
  const std::string new_id = new_uuid_v4();
  model::report_phase(core, std::string(game_id), model::Phase::kCopying, "Creating a verified copy of this game");
  TOLM_ASSIGN_OR_RETURN(const fs::path source, model::game_folder(core, game_id));
  copy.id = new_id;
  copy.name += " copy";
  copy.playtime = 0;
  copy.last_played.reset();
  // The copy's new name must be set before this call, since the folder name is formed from it.
  TOLM_ASSIGN_OR_RETURN(std::string folder, allocate_game_folder(core, copy.name, copy.version));
  const fs::path target = core.layout().game_folder(folder);
  copy.folder = std::move(folder);
  storage::FlushBatch copied(core.data_dir);
  // A failure is not returned here: list_filled_game has to receive it to remove the partly filled
  // folder.
  const Status made = storage::copy_tree_verified(*core.files, core.links, source, target,
                                                  {.batch = &copied, .workers = storage::kCopyWorkers});
  return list_filled_game(core, target, made, copied, [&](model::Data& data) {
    data.games.push_back(copy);
    data.selected_game = new_id;
  });
}

// The check and the change under one hold of the state lock: a deletion in between would leave
// a selection that names no game.
Status select_game(model::Core& core, std::string_view id, const std::function<void()>& while_saving) {
  // Text that is no UUID gets its own failure, apart from that of a well-formed id which no game
  // has.
  if (!model::parses_as_uuid(id)) return fail(model::kInvalidGameId);
  const bool found = core.state.with([&](model::Data& data) {
    const bool known =
        std::any_of(data.games.begin(), data.games.end(), [&](const model::Game& game) { return game.id == id; });
    if (known) data.selected_game = std::string(id);
    return known;
  });
  if (!found) return fail(model::kGameGone);
  return model::save_state_beside(core, while_saving);
}

Status select_account(model::Core& core, std::string_view id) {
  const bool found = core.state.with([&](model::Data& data) {
    const bool known = std::any_of(data.accounts.begin(), data.accounts.end(),
                                   [&](const model::Account& account) { return account.id == id; });
    if (known) data.selected_account = std::string(id);
    return known;
  });
  if (!found) return fail(kAccountNotFound);
  return model::save_state(core);
}

Status set_preferences(model::Core& core, const PreferenceChanges& changes) {
  core.state.with([&](model::Data& data) {
    // The pointers lead into the locked state, so the table must not outlive this hold.
    const std::pair<const std::optional<bool>*, bool*> settings[] = {
        {&changes.reduced_motion, &data.preferences.reduced_motion},
        {&changes.snapshots, &data.preferences.snapshots},
        {&changes.setup_done, &data.preferences.setup_done}};
    for (const auto& [given, value] : settings) {
      // The first test asks whether a value was given, not whether it is true, so a given false is
      // stored too.
      if (*given) *value = **given;
    }
  });
  return model::save_state(core);
}

}  // namespace tolm::library
