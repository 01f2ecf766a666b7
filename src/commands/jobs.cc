#include "commands/jobs.h"

#include <system_error>
#include <utility>

#include "accounts/sign_in.h"
#include "game_folders/game_folders.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "maintenance/maintenance.h"
#include "model/library.h"
#include "model/progress.h"
#include "platform/os_error.h"
#include "platform/uuid.h"
#include "storage/path_safety.h"
#include "storage/tree_copy.h"

namespace tolm::commands {
namespace fs = std::filesystem;

Status run_clean_cache_job(model::Core& core) {
  TOLM_ASSIGN_OR_RETURN(const uint64_t freed, maintenance::clean_cache(core));
  model::report_phase(core, "", model::Phase::kReady, maintenance::cache_cleaned_message(freed));
  return ok_status();
}

Status run_migrate_storage_job(model::Core& core, const std::string& destination, const fs::path& base_folder) {
  return maintenance::migrate_storage(core, destination, base_folder);
}

Status run_sign_in_job(model::Core& core) {
  TOLM_ASSIGN_OR_RETURN(const accounts::SignInOutcome outcome, accounts::microsoft_sign_in(core));
  if (outcome == accounts::SignInOutcome::kCancelled) {
    model::report_phase(core, "", model::Phase::kCancelled, "Sign-in cancelled.");
  } else {
    model::report_phase(core, "", model::Phase::kReady, "Minecraft Java account verified.");
  }
  return ok_status();
}

Status run_remove_content_job(model::Core& core, const std::string& game_id, const fs::path& relative) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game_id));
  const fs::path item = folder / relative;
  TOLM_TRY(storage::refuse_links(item));
  TOLM_TRY(imports::backup_game_content(core, game_id));
  const fs::path destination = core.data_dir / "trash" / "content" / game_id / new_uuid_v4() / relative.filename();
  TOLM_TRY(storage::refuse_links(destination));
  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return fail(os_error_text(ec));
  fs::rename(item, destination, ec);
  if (ec) return fail(os_error_text(ec));
  model::report_phase(core, game_id, model::Phase::kReady,
                      "Content removed from this game. A backup and retained copy are available.");
  return ok_status();
}

Status run_launch_job(model::Core& core, const std::string& game_id, const std::optional<engine::JoinServer>& server) {
  return engine::launch_game(core, game_id, server);
}

Status run_migrate_instance_job(model::Core& core, const std::string& instance_folder, bool worlds_only,
                                uint64_t memory_mb) {
  TOLM_ASSIGN_OR_RETURN(const std::string new_id,
                        launchers::migrate_instance(core, instance_folder, worlds_only, memory_mb));
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, new_id));
  model::report_phase(core, new_id, model::Phase::kReady,
                      game.name + " is in your library. Press Install to download its Minecraft files.");
  return ok_status();
}

Status run_apply_import_job(model::Core& core, const std::string& token) {
  return imports::apply_reviewed_import(core, token);
}

Status run_backup_job(model::Core& core, const std::string& game_id) {
  model::report_phase(core, game_id, model::Phase::kBackup, "Creating a verified content backup");
  TOLM_TRY(imports::backup_game_content(core, game_id));
  model::report_phase(core, game_id, model::Phase::kReady, "Backup saved.");
  return ok_status();
}

Status run_restore_job(model::Core& core, const std::string& game_id, const std::string& backup_id) {
  model::report_phase(core, game_id, model::Phase::kBackup, "Restoring backup; preserving current content first");
  TOLM_TRY(imports::restore_backup(core, game_id, backup_id));
  model::report_phase(core, game_id, model::Phase::kReady, "Backup restored.");
  return ok_status();
}

Status run_duplicate_game_job(model::Core& core, const std::string& game_id) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(model::Game copy, model::find_game(core, game_id));
  const std::string new_id = new_uuid_v4();
  model::report_phase(core, game_id, model::Phase::kCopying, "Creating a verified copy of this game");
  TOLM_ASSIGN_OR_RETURN(const fs::path source, model::game_folder(core, game_id));
  copy.id = new_id;
  copy.name += " copy";
  copy.playtime = 0;
  copy.last_played.reset();
  TOLM_ASSIGN_OR_RETURN(std::string folder, game_folders::unique_game_folder(core.data_dir, copy.name, copy.version));
  const fs::path target = core.data_dir / "games" / folder;
  copy.folder = std::move(folder);
  TOLM_TRY(storage::copy_tree_verified(source, target));
  core.state.with([&](model::Data& data) {
    data.games.push_back(std::move(copy));
    data.selected_game = new_id;
  });
  TOLM_TRY(model::save_state(core));
  model::report_phase(core, game_id, model::Phase::kReady, "Game duplicated.");
  return ok_status();
}

Status run_install_job(model::Core& core, const std::string& game_id) { return engine::install_game(core, game_id); }

}  // namespace tolm::commands
