// The names of the program's files: every folder and file of the data directory and of a game
// folder is named here once, and the rest of the program asks these types for paths instead of
// joining names of its own. Both types are plain values over a root path; they check nothing,
// create nothing and never touch the disk. Any thread.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

namespace tolm::model {

inline constexpr const char* kStateFileName = "state.json";
inline constexpr const char* kStorageLocationFile = "storage-location.json";
// The start of the name of a restore's holding folder in a game folder (GameLayout::restore_holding).
inline constexpr std::string_view kRestoreHoldingPrefix = ".before-restore-";

// The program's own records in a game folder, each read and written by its owner alone: the
// install's receipt (engine/receipt.h), the content manifest (content/content_manifest.h), the
// transaction of an import or restore (model/transaction.h) and the plan of the last launch
// (engine).
inline constexpr const char* kReceiptFileName = "install.json";
inline constexpr const char* kManifestFile = "tolm-content.json";
inline constexpr const char* kTransactionFile = "transaction.json";
inline constexpr const char* kLaunchPlanFile = "launch-plan.json";

// The folders of a game that hold its content, in the order they are listed.
enum class ContentKind { kMods, kResourcePacks, kShaderPacks, kSaves };

inline constexpr std::array<ContentKind, 4> kContentKinds = {ContentKind::kMods, ContentKind::kResourcePacks,
                                                             ContentKind::kShaderPacks, ContentKind::kSaves};

// "mods", "resourcepacks", "shaderpacks", "saves": the folder's name, which is also the kind's
// text in the page's content entries.
std::string_view content_folder_name(ContentKind kind);

class DataLayout {
 public:
  explicit DataLayout(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // The library's stored form.
  std::filesystem::path state_file() const;

  // running-games.json: the games whose Java process still ran when it was last written, so that
  // a later start of the launcher finds a game that outlived it.
  std::filesystem::path running_games_file() const;

  // games/ and the folder of one game by its folder name (one component, checked by the caller).
  std::filesystem::path games() const;
  std::filesystem::path game_folder(const std::filesystem::path& folder_name) const;

  // cache/ and the downloads kept under it.
  std::filesystem::path cache() const;
  // cache/content/<staging id>: one content install's or update's own downloads, removed when it
  // ends; content_stagings() is cache/content itself.
  std::filesystem::path content_stagings() const;
  std::filesystem::path content_staging(std::string_view staging_id) const;
  // cache/imports/<download id>: a downloaded file handed to the import review; cache cleaning
  // empties cache/imports.
  std::filesystem::path import_download(std::string_view download_id) const;
  // The news caches: cache/official-news.json (the official news document), cache/java-patch-notes.json
  // (the patch-notes list), and cache/patch-notes/<file name> (full patch-notes documents, kept for good;
  // the caller makes the name safe).
  std::filesystem::path official_news_cache() const;
  std::filesystem::path patch_notes_list_cache() const;
  std::filesystem::path patch_notes_documents() const;
  std::filesystem::path patch_notes_document(std::string_view file_name) const;
  // cache/known-issues.json: the last known-issues feed that passed validation.
  std::filesystem::path known_issues_cache() const;
  // cache/versions/<version>/client.jar: the official client the installer puts there, by a
  // version path the caller checked (safe_relative_path).
  std::filesystem::path client_jar(const std::filesystem::path& version) const;

  // backups/, backups/<game id>/ (the backups of one game) and the receipt backup.json of one of
  // them.
  std::filesystem::path backups() const;
  std::filesystem::path game_backups(std::string_view game_id) const;
  std::filesystem::path backup_receipt(std::string_view game_id, std::string_view backup_id) const;

  // reports/: exported support reports, and reports/<id>.zip and reports/<id>.json of one of
  // them (the id checked by the caller).
  std::filesystem::path reports() const;
  std::filesystem::path report_archive(std::string_view id) const;
  std::filesystem::path report_record(std::string_view id) const;

  // update-recovery/: the copy of reports/ and of the library written before a self-update.
  std::filesystem::path update_recovery_reports() const;  // update-recovery/reports
  std::filesystem::path update_recovery_state() const;    // update-recovery/state.json

  // servers.json: the user's server list, beside state.json.
  std::filesystem::path servers_file() const;

  // trash/, trash/<game id> (a deleted game's folder) and trash/content/<game id>/<token>/ (one
  // removed content item, kept under a fresh token).
  std::filesystem::path trash() const;
  std::filesystem::path trashed_game(std::string_view game_id) const;
  std::filesystem::path trashed_content(std::string_view game_id, std::string_view token) const;

  // The folders made inside the data directory at start, relative to it, in the order they are
  // created: games, cache/assets, cache/libraries, cache/versions, cache/runtimes, downloads,
  // backups, logs, reports, trash.
  static std::span<const std::string_view> created_folders();

 private:
  std::filesystem::path root_;
};

class GameLayout {
 public:
  explicit GameLayout(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }

  std::filesystem::path content_folder(ContentKind kind) const;
  // logs/, where the game's output log and the crash finding of its last session are kept.
  std::filesystem::path logs() const;
  std::filesystem::path latest_log() const;  // logs/tolm-latest.log
  // logs/tolm-latest.log.new: the next session's log while it is put in place of the last one's.
  std::filesystem::path next_log() const;
  // logs/tolm-latest.log.trim: a long session's log while it is rewritten to its first and its
  // newest output.
  std::filesystem::path trimmed_log() const;
  std::filesystem::path crash_file() const;  // logs/tolm-crash.json
  // .tolm-java-arguments: the Java argument file of a launch, which holds the access token.
  std::filesystem::path argument_file() const;
  // .before-restore-<safety id>: what a restore replaced, kept under the id of the backup that
  // restore made of the game's content just before (its safety backup); the caller checks the id.
  std::filesystem::path restore_holding(std::string_view safety_id) const;

  // The folders made inside a game folder, relative to it, in the order they are created: mods,
  // resourcepacks, shaderpacks, saves, screenshots, logs, config, defaultconfigs, datapacks,
  // server-resource-packs.
  static std::span<const std::string_view> created_folders();

 private:
  std::filesystem::path folder_;
};

// The relocation pointer storage-location.json in the local data folder.
std::filesystem::path storage_location_file(const std::filesystem::path& base_folder);

}  // namespace tolm::model
