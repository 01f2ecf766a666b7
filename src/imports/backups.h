// A game's content backed up and restored: the seven items of a game folder that players care
// about (worlds, mods and their configuration, packs, the game's settings and server list), and
// the files beside them that an import replaces or adds, copied and proved by digests into
// data/backups/<game id>/<backup id>/, and put back all or nothing. Internal to the module;
// imports.h declares the public calls, backup_game_content and restore_backup. Blocking; any thread, one backup or
// restore of a game at a time (the callers hold the launcher's busy flag, the content toggle excepted).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time_text.h"
#include "imports/imports.h"
#include "model/core.h"

namespace tolm::imports {

inline constexpr const char* kBackupReceiptMissing = "Backup receipt is missing.";
inline constexpr const char* kInvalidBackupId = "Invalid backup ID.";
inline constexpr const char* kCopyVerificationFailed = "Copy verification failed.";

// The items a backup covers, in the order they are copied and restored.
inline constexpr std::array<std::string_view, 7> kBackupItems = {
    "saves", "mods", "config", "resourcepacks", "shaderpacks", "options.txt", "servers.dat"};

// The folder of a backup that holds the files it keeps beside the items, each at its path
// relative to the game folder.
inline constexpr const char* kOutsideFolder = "outside";

// Whether `relative` (to a game folder) lies in one of kBackupItems.
inline bool is_backup_item(const std::filesystem::path& relative) {
  return !relative.empty() &&
         std::find(kBackupItems.begin(), kBackupItems.end(), relative.begin()->string()) != kBackupItems.end();
}

// "<%Y%m%d-%H%M%S of `time` in UTC>-<first 8 characters of `uuid`>": a backup's id. Pure.
std::string backup_id_for(SystemTime time, std::string_view uuid);

// The folder in a game folder that holds what the restore made after backup `safety_id` replaced
// (".before-restore-<id>"), and the one where the restored items are copied first
// (".restore-<id>").
std::filesystem::path holding_folder(const std::filesystem::path& game_folder, std::string_view safety_id);
std::filesystem::path restore_staging(const std::filesystem::path& game_folder, std::string_view safety_id);

// The folder where an import by an earlier version of the program that made backup `backup_id`
// kept the player's files it replaced outside the items (".before-import-<id>"), each at its
// relative path. Nothing makes it any more; a restore of that backup puts its files back.
std::filesystem::path before_import_folder(const std::filesystem::path& game_folder, std::string_view backup_id);

}  // namespace tolm::imports
