// A game's content backed up and restored: the seven items of a game folder that players care
// about (worlds, mods and their configuration, packs, the game's settings and server list)
// copied and proved by digests into data/backups/<game id>/<backup id>/, and put back all or
// nothing. Internal to the module; imports.h declares the public calls. Blocking; any thread, one
// backup or restore of a game at a time (the callers hold the launcher's busy flag).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/time_text.h"
#include "model/core.h"
#include "platform/clock.h"

namespace tolm::imports {

inline constexpr const char* kBackupReceiptMissing = "Backup receipt is missing.";
inline constexpr const char* kInvalidBackupId = "Invalid backup ID.";
inline constexpr const char* kCopyVerificationFailed = "Copy verification failed.";

// The items a backup covers, in the order they are copied and restored.
inline constexpr std::array<std::string_view, 7> kBackupItems = {
    "saves", "mods", "config", "resourcepacks", "shaderpacks", "options.txt", "servers.dat"};

// "<%Y%m%d-%H%M%S of `time` in UTC>-<first 8 characters of `uuid`>": a backup's id. Pure.
std::string backup_id_for(SystemTime time, std::string_view uuid);

// The folder in a game folder that holds what the restore made after backup `safety_id` replaced
// (".before-restore-<id>"), and the one where the restored items are copied first
// (".restore-<id>").
std::filesystem::path holding_folder(const std::filesystem::path& game_folder, std::string_view safety_id);
std::filesystem::path restore_staging(const std::filesystem::path& game_folder, std::string_view safety_id);

// The folder in a game folder where an import that made backup `backup_id` keeps the files it
// replaced outside the items a backup covers (".before-import-<id>"), each at its relative path.
std::filesystem::path before_import_folder(const std::filesystem::path& game_folder, std::string_view backup_id);

// The copy of the game's items into a new backup folder, flushed to the disk, then its receipt;
// the new backup's id. Refuses a running game (kStopGameFirst) and fails with game_folder's texts,
// the links text for a link among the items, "Unsupported file type." for an item or an entry that
// is neither a file nor a folder, kCopyVerificationFailed, or the system's text. A failed backup
// leaves its folder without a receipt (unlisted, refused by a restore) and the game untouched.
Result<std::string> make_backup(const platform::Clock& clock, model::Core& core, std::string_view game_id);

// Puts the items of backup `backup_id` in place of the game's, after a safety backup S of them:
// the backup's items are copied into restore_staging, transaction.json says "applying", the
// current items move into holding_folder and the staged ones into place, the file system is
// flushed and transaction.json takes the restored form {restoredFrom, schema 1, state
// "complete"}. Checks, in this order: a running game, find_game's texts, safe_relative_path's
// texts and kInvalidBackupId for the backup id, kBackupReceiptMissing; nothing is made before
// they pass. A failure while copying removes the staging and changes nothing in the game; a later
// failure moves everything back and puts the earlier transaction.json back (or none). Only when
// that undo itself fails does "applying" stay, so that the game is not launched half restored.
// When transaction.json is an import's "applying" record with `backup_id` as its backup, the
// files that import set aside in before_import_folder go back to their places too (what stands
// there moving into holding_folder), so that restoring the backup recovers the whole game.
Status restore_from_backup(const platform::Clock& clock, model::Core& core, std::string_view game_id,
                           std::string_view backup_id);

}  // namespace tolm::imports
