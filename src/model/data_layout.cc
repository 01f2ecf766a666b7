#include "model/data_layout.h"

namespace tolm::model {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kGames = "games";
constexpr std::string_view kCache = "cache";
constexpr std::string_view kBackups = "backups";
constexpr std::string_view kReports = "reports";
constexpr std::string_view kUpdateRecovery = "update-recovery";
constexpr std::string_view kTrash = "trash";
constexpr std::string_view kTrashedContent = "content";
constexpr std::string_view kLogs = "logs";

constexpr std::string_view kDataFolders[] = {
    kGames,   "cache/assets", "cache/libraries", "cache/versions", "cache/runtimes", "downloads",
    kBackups, kLogs,          kReports,          kTrash,
};
constexpr std::string_view kGameFolders[] = {
    "mods", "resourcepacks", "shaderpacks",    "saves",     "screenshots",
    kLogs,  "config",        "defaultconfigs", "datapacks", "server-resource-packs",
};

}  // namespace

std::string_view content_folder_name(ContentKind kind) {
  switch (kind) {
    case ContentKind::kMods:
      return "mods";
    case ContentKind::kResourcePacks:
      return "resourcepacks";
    case ContentKind::kShaderPacks:
      return "shaderpacks";
    case ContentKind::kSaves:
      return "saves";
  }
  return "mods";
}

fs::path DataLayout::state_file() const { return root_ / kStateFileName; }
fs::path DataLayout::running_games_file() const { return root_ / "running-games.json"; }
fs::path DataLayout::games() const { return root_ / kGames; }
fs::path DataLayout::game_folder(const fs::path& folder_name) const { return games() / folder_name; }
fs::path DataLayout::cache() const { return root_ / kCache; }
fs::path DataLayout::content_stagings() const { return cache() / "content"; }
fs::path DataLayout::content_staging(std::string_view staging_id) const { return content_stagings() / staging_id; }
fs::path DataLayout::import_download(std::string_view download_id) const { return cache() / "imports" / download_id; }
fs::path DataLayout::official_news_cache() const { return cache() / "official-news.json"; }
fs::path DataLayout::patch_notes_list_cache() const { return cache() / "java-patch-notes.json"; }
fs::path DataLayout::known_issues_cache() const { return cache() / "known-issues.json"; }
fs::path DataLayout::patch_notes_documents() const { return cache() / "patch-notes"; }
fs::path DataLayout::patch_notes_document(std::string_view file_name) const {
  return patch_notes_documents() / file_name;
}
fs::path DataLayout::client_jar(const fs::path& version) const { return cache() / "versions" / version / "client.jar"; }
fs::path DataLayout::backups() const { return root_ / kBackups; }
fs::path DataLayout::game_backups(std::string_view game_id) const { return backups() / game_id; }
fs::path DataLayout::backup_receipt(std::string_view game_id, std::string_view backup_id) const {
  return game_backups(game_id) / backup_id / "backup.json";
}

fs::path DataLayout::reports() const { return root_ / kReports; }
fs::path DataLayout::report_archive(std::string_view id) const { return reports() / (std::string(id) + ".zip"); }
fs::path DataLayout::report_record(std::string_view id) const { return reports() / (std::string(id) + ".json"); }
fs::path DataLayout::update_recovery_reports() const { return root_ / kUpdateRecovery / kReports; }
fs::path DataLayout::update_recovery_state() const { return root_ / kUpdateRecovery / kStateFileName; }
fs::path DataLayout::servers_file() const { return root_ / "servers.json"; }
fs::path DataLayout::trash() const { return root_ / kTrash; }
fs::path DataLayout::trashed_game(std::string_view game_id) const { return trash() / game_id; }

fs::path DataLayout::trashed_content(std::string_view game_id, std::string_view token) const {
  return trash() / kTrashedContent / game_id / token;
}

std::span<const std::string_view> DataLayout::created_folders() { return kDataFolders; }

fs::path GameLayout::content_folder(ContentKind kind) const { return folder_ / content_folder_name(kind); }
fs::path GameLayout::logs() const { return folder_ / kLogs; }
fs::path GameLayout::latest_log() const { return logs() / "tolm-latest.log"; }
fs::path GameLayout::next_log() const { return logs() / "tolm-latest.log.new"; }
fs::path GameLayout::trimmed_log() const { return logs() / "tolm-latest.log.trim"; }
fs::path GameLayout::crash_file() const { return logs() / "tolm-crash.json"; }
fs::path GameLayout::argument_file() const { return folder_ / ".tolm-java-arguments"; }

fs::path GameLayout::restore_holding(std::string_view safety_id) const {
  return folder_ / (std::string(kRestoreHoldingPrefix) + std::string(safety_id));
}

std::span<const std::string_view> GameLayout::created_folders() { return kGameFolders; }

fs::path storage_location_file(const fs::path& base_folder) { return base_folder / kStorageLocationFile; }

}  // namespace tolm::model
