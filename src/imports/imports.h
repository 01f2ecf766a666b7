// Imports and backups: dropped items classified, import reviews of files, folders and Modrinth
// links built and applied with a backup and the import transaction, and a game's content backed
// up and restored. Every call blocks on files (and, for links, the network) and answers one JSON
// value or one failure text that its callers pass on unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/keyed_locks.h"
#include "base/result.h"
#include "imports/archive_listing.h"
#include "maintenance/maintenance.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "storage/path_safety.h"

namespace tolm::imports {

// The Java major that the install receipt in the game folder names, read with no link on the
// way; none when it names none.
using ReceiptJava =
    std::function<std::optional<uint64_t>(const storage::LinkGuard& links, const std::filesystem::path& game_folder)>;

// What imports and backups work with: the shared HTTPS client of Modrinth links, the clock
// that stamps backups and the free space of a disk, which a review compares with what an import
// needs (maintenance::free_disk_space in the program). Built once by the program; everything
// referred to outlives it.
struct Imports {
  network::SharedClient& http;
  const platform::Clock& clock;
  maintenance::FreeSpaceProbe free_space;
  // Held by game id while a backup of that game is made or its unfinished backups are swept.
  std::shared_ptr<KeyedLocks> backup_locks = std::make_shared<KeyedLocks>();
  // The Java major that the install receipt in a game folder names, or none, which a review
  // weighs a mod's needs against (engine::receipt_java in the program); no function: none.
  ReceiptJava receipt_java = {};
};

// Classifies one dropped path (drop_classification.h), keys in byte order:
//   {instance, kind "instance"}                 a folder read_launcher_instance accepts;
//   {kind "launcher", title}                    any other folder, titled by its name;
//   {kind, newGame, source, suggested, targets, title} an archive: one target per game of a copy
//                                               of the library, sorted with the selected game;
//                                               newGame read_mrpack_index's proposal for
//                                               "mrpack", else null.
// Fails with refuse_links's text, "The dropped item no longer exists.", "Drop a .jar mod, a .zip
// pack or world, a .mrpack, or a launcher folder." (the extension, lower-cased, is none of "jar",
// "zip", "mrpack"), inspect_archive's and classify_archive's texts, and for a Modrinth pack
// mrpack_loader's. Holds the lock on the library only while copying it.
Result<nlohmann::json> classify_drop(model::Core& core, std::string_view source);

// Builds the import review of a file or folder for the game and keeps it in Core.pending under
// its new token (the lock held only for the insertion); nothing on disk changes. The review holds
// token, gameId, source, filename, kind, notes, dependencies, fingerprint, meta, expandedBytes,
// fileCount, backup, replaces (the paths beside the backed-up items where a pack would replace
// the game's files, which its backup keeps), version and loader (import_review.h). Fails with the
// first refusal: a running game, the game's, link and source checks, the archive's or folder's
// content, or too little disk space for the staging and the backup (the disk's free space asked of
// `imports.free_space`); then nothing is kept. Built in import_review.cc.
Result<nlohmann::json> inspect_import(const Imports& imports, model::Core& core, std::string_view game_id,
                                      std::string_view source);

// The game of the import review kept under `token` in Core.pending, as inspect_import kept it;
// none when no review is kept under it or it names no game. Holds the lock on the pending map
// only while it reads.
std::optional<std::string> reviewed_game(model::Core& core, std::string_view token);

// The same for a Modrinth project or version link. Fails with "Enter a Modrinth project or
// version URL." among others.
Result<nlohmann::json> import_modrinth_link(const Imports& imports, model::Core& core, std::string_view game_id,
                                            std::string_view link);

// Takes the review kept under `token` out of Core.pending and applies it with a backup and the
// import transaction, recording "importing" and at the end "ready" "Import complete. Your
// original source is unchanged.". Runs on an operation job's thread.
Status apply_reviewed_import(const Imports& imports, model::Core& core, std::string_view token);

// A verified backup (backups.h): the copy of the game's items, and of each of `outside` (paths relative to the game
// folder, outside the items: the files an import is about to replace or add), into a new backup folder, flushed to the
// disk (those files alone), then its receipt; the new backup's id. A link among them is kept as a link (its target
// text, never followed); `outside` names every path in the receipt's "outside" list, present in the backup's
// kOutsideFolder or, when the game has nothing there, absent: a restore takes such a path away. Refuses a running game
// (kStopGameFirst), a world whose session.lock another program holds ("The world "<name>" is open in another program.
// Close it there, then try again."), and fails with game_folder's texts, "<path>: Links and
// junctions are not permitted here." for an outside path through a link, "<path>: Unsupported
// file type." for anything that is neither file, folder nor link, kCopyVerificationFailed, or the
// system's text. A failed backup removes its folder again and leaves the game untouched.
Result<std::string> backup_game_content(const Imports& imports, model::Core& core, std::string_view game_id,
                                        const std::vector<std::filesystem::path>& outside = {});

// Puts the items of backup `backup_id`, and the paths its receipt lists outside them, in place of
// the game's, after a safety backup S of the same: the backup's content is copied into
// restore_staging, transaction.json takes the applying form of a restore, the current items and
// paths move into holding_folder and the staged ones into place, the folders are flushed and
// transaction.json takes the restored form {restoredFrom, schema 1, state "complete"}. Checks, in
// this order: a running game, find_game's texts, safe_relative_path's texts and kInvalidBackupId
// for the backup id, kBackupReceiptMissing; nothing is made before they pass. A world open in
// another program is refused as backup_game_content refuses it, before the safety backup and again before
// anything moves. A failure while copying removes the staging and changes nothing in the game; a
// later failure moves everything back and puts the earlier transaction.json back (or none). Only
// when that undo itself fails does "applying" stay, so that the game is not launched half
// restored. The files an earlier version's import of that backup set aside in
// before_import_folder go back to their places too (S covers them), and the game's leftovers
// (sweep_leftovers) go before the restore and after it.
Status restore_backup(const Imports& imports, model::Core& core, std::string_view game_id, std::string_view backup_id);

// Removes what backups, restores and imports left when their process was killed: backup folders
// without a receipt, the staging folders ".restore-*" and ".import-*" of a game folder but the one
// its "applying" transaction names, and the temporary files of transaction.json. Links are not
// followed and failures are passed over. remove_leftovers takes every game of the library and
// every game's backups, for the start, before anything runs: the start, which lists each game
// folder anyway, does it as remove_game_leftovers of each folder's listing (`entries`) and
// remove_backup_leftovers. sweep_leftovers takes one game, for an operation that holds the busy
// flag (a restore and an apply sweep their game themselves), and waits for a backup of that game
// under way.
void remove_leftovers(model::Core& core);
void remove_game_leftovers(model::Core& core, const std::filesystem::path& game);
void remove_game_leftovers(model::Core& core, const std::filesystem::path& game,
                           std::span<const std::filesystem::directory_entry> entries);
void remove_backup_leftovers(model::Core& core);
void sweep_leftovers(const Imports& imports, model::Core& core, std::string_view game_id);

}  // namespace tolm::imports
