// The games of the library and its selections: creating, editing, deleting (to the trash) and
// duplicating a game, choosing the selected game and account, and the native preferences. Each
// call changes the library under the lock on the state, saves it afterwards, and answers one
// failure text that the page receives unchanged. A failed save answers the save's text and
// leaves the change in memory, for the next successful save to write. Blocking; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/core.h"
#include "model/records.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace tolm::library {

inline constexpr const char* kCreateNameLength = "Use a game name between 1 and 64 characters.";
inline constexpr const char* kUnsupportedVersion = "Choose a supported version.";
inline constexpr const char* kCreateMemory = "Memory must fit the available system RAM.";
inline constexpr const char* kSettingsNameLength = "Use 1–64 characters for the name.";
inline constexpr const char* kMemoryMissing = "Memory missing";
inline constexpr const char* kInvalidMemory = "Invalid memory allocation.";
inline constexpr const char* kResolution = "Resolution must be between 640×360 and 7680×4320.";
inline constexpr const char* kNotesTooLong = "Keep notes under 2,000 characters.";
inline constexpr const char* kTagTooLong = "Keep each tag under 24 characters.";
inline constexpr const char* kTooManyTags = "Use up to 8 tags.";
inline constexpr const char* kConfirmName = "Type the exact game name to confirm.";
inline constexpr const char* kAccountNotFound = "Account not found.";

// A new game as the page asks for it.
struct NewGame {
  std::string name;  // as typed; trimmed here
  std::string version;
  std::optional<std::string> loader;  // stored unchanged
  std::optional<uint64_t> memory_mb;  // none: 4096
};

// The catalog's version list object (catalog::list_versions), asked only once the name passed.
using VersionList = std::function<Result<nlohmann::json>()>;

// Whether the version list object's `versions` array holds an object whose `id` is exactly
// `version`. Pure.
bool lists_version(const nlohmann::json& catalog, std::string_view version);

// The name without white space at its ends, when that has 1 to 64 characters; else
// kCreateNameLength. Pure.
Result<std::string> new_game_name(std::string_view name);

// Checks the name (new_game_name), then asks `versions`, whose failure is answered, for a list
// whose `versions` array holds an object with exactly this `id` (kUnsupportedVersion), and the
// memory against the machine asked now (kCreateMemory: at least 512 MiB and at most its memory).
// Then makes the game's folder (allocate_game_folder) and its layout, adds the game (a new id,
// created now by `clock`, everything else at its start values), selects it, marks the setup done
// and saves. A failed layout leaves the made folder and adds nothing. Gives the new game.
Result<model::Game> create_game(model::Core& core, const platform::Clock& clock, const NewGame& game,
                                const VersionList& versions, const platform::TotalMemoryProbe& total_memory);

// The settings of an edit. The optional ones change the game only when given.
struct GameEdit {
  std::string name;                   // as typed; trimmed here
  std::optional<uint64_t> memory_mb;  // none: kMemoryMissing
  // The window size, used only when both are given.
  std::optional<uint64_t> width;
  std::optional<uint64_t> height;
  // The text items of the page's lists, in order (items of other types are dropped by the caller).
  std::optional<std::vector<std::string>> jvm_args;
  std::optional<std::string> notes;
  std::optional<std::vector<std::string>> tags;
};

// The check of advanced JVM options (engine::parse_advanced_jvm_options).
using JvmOptionsCheck = std::function<Status(const std::vector<std::string>&)>;

// The checks a game's settings pass, whoever sets them: the page's create and edit sheets, and a
// migration bringing another launcher's instance settings along. Pure but for the memory probe.

// A game's memory: at least 512 MiB and at most the machine's memory, asked now.
bool fits_memory(uint64_t memory_mb, const platform::TotalMemoryProbe& total_memory);

// A game's window size: 640×360 to 7680×4320, else kResolution.
Status check_window_size(uint64_t width, uint64_t height);

// A game's JVM options: the options without blank ones, when `check` accepts those; else its text.
Result<std::vector<std::string>> checked_jvm_options(const std::vector<std::string>& options,
                                                     const JvmOptionsCheck& check);

// Checks the name (kSettingsNameLength), the memory (kMemoryMissing, then kInvalidMemory against
// the machine asked now), then, under the lock on the state, applies the edit to the game `id`
// (kGameMissing when it is gone) in this order, each only when given: the window size (640×360
// to 7680×4320, kResolution), the JVM options without blank ones (their check's text), the notes
// (at most 2,000 characters before trimming, kNotesTooLong; stored trimmed), the tags (trimmed,
// empty ones dropped, later ones equal to an earlier one but for ASCII case dropped, each at most
// 24 characters, kTagTooLong, at most 8, kTooManyTags). A failure leaves the game as it was. Then
// saves, and lets the folder follow the name (rename_game_folder, whose failure is answered after
// the save). Does not look at Core.busy or the running games; the caller does.
Status edit_game(model::Core& core, std::string_view id, const GameEdit& edit,
                 const platform::TotalMemoryProbe& total_memory, const JvmOptionsCheck& check_jvm_options);

// Deletes `game` (as find_game gave it) when `confirmation` is its name exactly (kConfirmName):
// its folder is moved to trash/<id> (none to move when the folder is gone; a failure answers the
// system's text and changes nothing), every game of its id leaves the library, and a selection of
// it passes to the first game left (or none). Its backups stay. Then saves.
Status delete_game(model::Core& core, const model::Game& game, std::string_view confirmation);

// A verified copy of a stopped game: refuses a running one (kStopGameFirst) before anything, then
// records "copying" "Creating a verified copy of this game" for it, makes a folder for
// "<name> copy" (allocate_game_folder) and copies the game's folder into it, flushed to the disk
// (those files alone), then adds the copy (a new id, "<name> copy", no play time, no last-played
// time, its own folder, everything else as the source), selects it and saves. A failed copy or
// flush removes the folder it made and adds nothing. Runs on a job's thread; records nothing at
// its end.
Status duplicate_game(model::Core& core, std::string_view game_id);

// Selects the game (find_game's texts), then saves; `while_saving` runs beside the save as
// model::save_state_beside runs it, and only once the game is selected.
Status select_game(model::Core& core, std::string_view id, const std::function<void()>& while_saving = {});

// Selects the account of exactly this id (kAccountNotFound, changing nothing), then saves.
Status select_account(model::Core& core, std::string_view id);

// The native preferences; each changes only when given.
struct PreferenceChanges {
  std::optional<bool> reduced_motion;
  std::optional<bool> snapshots;
  std::optional<bool> setup_done;
};

// Applies the given preferences, then saves.
Status set_preferences(model::Core& core, const PreferenceChanges& changes);

}  // namespace tolm::library
