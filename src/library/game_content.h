// A game's content (its mods, packs and worlds), its backups, and the files the game leaves for
// the page (its output log and the crash finding of its last session): listing them, disabling
// and enabling one item, and moving one into the trash. Blocking; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/core.h"
#include "model/data_layout.h"

namespace tolm::library {

inline constexpr const char* kOnlyModsAndPacks = "Only mods and packs can be disabled.";
inline constexpr const char* kTargetExists = "A file with the target name already exists.";
inline constexpr const char* kSelectOneItem = "Select one content item.";

// One entry of a content folder.
struct ContentItem {
  model::ContentKind kind;
  std::string name;  // the entry's name, not valid UTF-8 replaced
  bool enabled;      // false exactly when the name ends with ".disabled"

  bool operator==(const ContentItem&) const = default;
};

// The entries of the game's mods, resourcepacks, shaderpacks and saves folders, kinds in that
// order and each in the order the system lists them; a folder that is missing or cannot be read
// gives none. Fails only with game_folder's texts. Takes no lock beyond find_game's; a running
// game does not matter.
Result<std::vector<ContentItem>> list_content(model::Core& core, std::string_view game_id);

// A full content backup of the game (imports::backup_game_content), made before an item moves.
using ContentBackup = std::function<Status()>;

// Disables an enabled item (appends ".disabled") or enables a disabled one (takes it off). The
// `path` text goes through safe_relative_path (its texts) and must name one entry of mods,
// resourcepacks or shaderpacks (kOnlyModsAndPacks); the item must pass refuse_links, nothing may
// be at its new name (kTargetExists), then `backup` runs (its failure is answered, nothing
// renamed), the game must still be stopped (kStopGameFirst: it may have started during the
// backup) and the rename may not replace anything that appeared meanwhile (kTargetExists). The
// caller has checked that the game is stopped and the runner free.
Status toggle_content(model::Core& core, std::string_view game_id, std::string_view path, const ContentBackup& backup);

// The `path` text as one entry of a content folder, mods, resourcepacks, shaderpacks or saves
// (safe_relative_path's texts, then kSelectOneItem). Pure.
Result<std::filesystem::path> removable_content_path(std::string_view path);

// Moves one item (`relative` to the game folder, as removable_content_path gave it) into
// trash/content/<game id>/<new UUID>/ after `backup`: refuses a running game (kStopGameFirst) and
// an item that is a link, then backs up, then makes the trash folders and moves the item. A failed
// creation or move answers the system's text; the backup and trash folders made stay. Runs on a
// job's thread; records nothing.
Status remove_content(model::Core& core, std::string_view game_id, const std::filesystem::path& relative,
                      const ContentBackup& backup);

// The receipts (backup.json, parsed) of the game's backups, newest first by their `created`
// text, those without one last, ties in listing order; receipts that are missing, unreadable or
// not JSON are left out. Each is unchanged, but while the game's transaction.json stands at
// "applying" the receipt of the backup that brings the game back gains "recovers": "import" or
// "restore", and the receipt of each backup that a restore made just before it replaced the
// game's content (whose holding folder the game keeps) gains "beforeRestore": true. Fails with
// find_game's texts.
Result<std::vector<nlohmann::json>> list_backups(model::Core& core, std::string_view game_id);

// The JSON records of the exported reports (reports/*.json); files that cannot be read as JSON
// are left out.
std::vector<nlohmann::json> list_reports(model::Core& core);

// The crash finding of the game's last session as stored (logs/tolm-crash.json), or null when
// there is none or it cannot be read. Fails with game_folder's texts.
Result<nlohmann::json> read_crash_finding(model::Core& core, std::string_view game_id);

// Deletes the stored crash finding; one that is gone, or cannot be removed, counts as dismissed.
// Fails with game_folder's texts.
Status dismiss_crash_finding(model::Core& core, std::string_view game_id);

// The last 100,000 characters of the game's output log (logs/tolm-latest.log), bytes that are
// not UTF-8 replaced; "" when there is no log. Fails with game_folder's texts.
Result<std::string> read_game_log(model::Core& core, std::string_view game_id);

}  // namespace tolm::library
