// Game folders: every game lives in a folder of its own under games/ in the data directory,
// named after the game's name and version so that a user finds it in the file manager. The name
// is cleaned into one safe folder name, made unique with a counter, and follows the game when it
// is renamed. The chosen name is stored in the game's `folder`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/platform_texts.h"
#include "base/result.h"
#include "base/thread_annotations.h"
#include "model/core.h"
#include "storage/path_safety.h"

namespace tolm::game_folders {

inline constexpr const char* kTooManyFolders = "Too many game folders with this name.";
inline constexpr const char* kRenameBlocked = platform_texts::text(platform_texts::kFolderRenameBlocked);
inline constexpr const char* kRollbackFailed = "Could not roll back game folder; preserve both folders for recovery.";
inline constexpr const char* kGameMissing = "Game missing";
inline constexpr size_t kMaxFolderCandidates = 9999;

// At most the first `limit` characters of `text`, with control characters (below 32, 127 to
// 159) and each of < > : " / \ | ? * replaced by "-". Valid UTF-8 in. Pure.
std::string sanitize_file_name(std::string_view text, size_t limit);

// `text` without the spaces and dots at either end. Pure.
std::string trim_spaces_and_dots(std::string_view text);

// sanitize_file_name of at most 70 characters, then trimmed of spaces and dots at both ends.
std::string clean_folder_name(std::string_view text);

// The wanted folder name: the cleaned name, followed by " - " and the cleaned version unless it
// already ends with it. A result that is empty or that safe_relative_path refuses (a reserved
// device name) becomes "Game - <version>", or "Game" when the cleaned version is empty.
std::string game_folder_name(std::string_view name, std::string_view version);

// The candidate of a number: "<wanted>" for 1, "<wanted> (<number>)" for 2 to kMaxFolderCandidates.
std::string folder_candidate(std::string_view wanted, size_t number);

// The first of "<wanted>", "<wanted> (2)" ... "<wanted> (9999)" with nothing of that name under
// data_dir/games, each candidate after refuse_links with `links` (whose failure is returned at
// once). Fails with kTooManyFolders. Creates nothing.
Result<std::string> unique_game_folder(const storage::LinkGuard& links, const std::filesystem::path& data_dir,
                                       std::string_view name, std::string_view version);

// Moves the game's folder to follow its name and version (or creates it when it is missing),
// stores the new name in the game's `folder` and saves the library. Renames run one at a time in
// the process and each reads the game afresh, so two calls for one game never leave the record
// pointing at an empty folder. Nothing happens when `folder` is already the wanted name or a
// numbered variant of it. Fails with kStopGameFirst, find_game's or game_folder's messages,
// unique_game_folder's, refuse_links's, the system's text for a failed creation, kRenameBlocked
// for a failed move, kGameMissing when the game was removed meanwhile (the folder stays at its new
// place). When the save fails, the record is restored and the folder moved back (a created folder
// stays), and the save's message returned; kRollbackFailed when the move back fails too.
// Blocking; any thread.
Status rename_game_folder(model::Core& core, std::string_view id) TOLM_EXCLUDES(core.folder_renames);

// At start: every game without a stored `folder` and not running gets its folder moved (or
// created) as rename_game_folder would, in list order, and the library is saved once at the end
// (a save per game would write nothing the last save does not). A game whose folder cannot be
// moved keeps its id-named folder and stays without `folder`. When the save fails, every record
// is restored and every moved folder moved back (created folders stay), and the save's message
// returned; kRollbackFailed when a move back fails too. Nothing to rename: no save. Blocking; any
// thread.
Status name_game_folders(model::Core& core) TOLM_EXCLUDES(core.folder_renames);

}  // namespace tolm::game_folders
