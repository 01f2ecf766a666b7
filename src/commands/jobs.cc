#include "commands/jobs.h"

#include <utility>

#include "accounts/saved_sign_in.h"
#include "accounts/sign_in.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "library/games.h"
#include "maintenance/maintenance.h"
#include "model/library.h"
#include "model/progress.h"

namespace tolm::commands {
namespace fs = std::filesystem;
using model::Phase;

library::ContentBackup content_backup(const imports::Imports& imports, model::Core& core, std::string game_id) {
  return [&imports, &core, game_id = std::move(game_id)]() -> Status {
    TOLM_TRY(imports::backup_game_content(imports, core, game_id));
    return ok_status();
  };
}

Status run_clean_cache_job(model::Core& core) {
  TOLM_ASSIGN_OR_RETURN(const uint64_t freed, maintenance::clean_cache(core));
  model::report_phase(core, "", Phase::kReady, maintenance::cache_cleaned_message(freed));
  return ok_status();
}

Status run_migrate_storage_job(model::Core& core, const std::string& destination, const fs::path& base_folder) {
  return maintenance::migrate_storage(core, destination, base_folder);
}

Status run_sign_in_job(model::Core& core, const Services& services, const nlohmann::json& build_config) {
  TOLM_ASSIGN_OR_RETURN(const accounts::SignInOutcome outcome,
                        accounts::microsoft_sign_in(services.accounts, core, build_config));
  if (outcome == accounts::SignInOutcome::kCancelled) {
    model::report_phase(core, "", Phase::kCancelled, "Sign-in cancelled.");
  } else {
    model::report_phase(core, "", Phase::kReady, "Minecraft Java account verified.");
  }
  return ok_status();
}

Status run_remove_content_job(model::Core& core, const Services& services, const std::string& game_id,
                              const fs::path& relative) {
  TOLM_TRY(library::remove_content(core, game_id, relative, content_backup(services.imports, core, game_id)));
  model::report_phase(core, game_id, Phase::kReady,
                      "Content removed from this game. A backup and retained copy are available.");
  return ok_status();
}

Status run_launch_job(model::Core& core, const Services& services, const std::string& game_id,
                      const std::optional<engine::JoinServer>& server, const nlohmann::json& build_config) {
  return engine::launch_game(services.engine, core, game_id, server, [&](const model::Account& account) {
    return accounts::refresh_session(services.accounts, core, account, build_config,
                                     accounts::RefreshCancel::kHonoured);
  });
}

Status run_migrate_instance_job(model::Core& core, const Services& services, const std::string& instance_folder,
                                bool worlds_only, uint64_t memory_mb) {
  TOLM_ASSIGN_OR_RETURN(const std::string new_id,
                        launchers::migrate_instance(services.launchers, core, instance_folder, worlds_only, memory_mb));
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, new_id));
  model::report_phase(core, new_id, Phase::kReady,
                      game.name + " is in your library. Press Install to download its Minecraft files.");
  return ok_status();
}

Status run_apply_import_job(model::Core& core, const Services& services, const std::string& token) {
  return imports::apply_reviewed_import(services.imports, core, token);
}

Status run_backup_job(model::Core& core, const Services& services, const std::string& game_id) {
  model::report_phase(core, game_id, Phase::kBackup, "Creating a verified content backup");
  TOLM_TRY(imports::backup_game_content(services.imports, core, game_id));
  model::report_phase(core, game_id, Phase::kReady, "Backup saved.");
  return ok_status();
}

Status run_restore_job(model::Core& core, const Services& services, const std::string& game_id,
                       const std::string& backup_id) {
  model::report_phase(core, game_id, Phase::kBackup, "Restoring backup; preserving current content first");
  TOLM_TRY(imports::restore_backup(services.imports, core, game_id, backup_id));
  model::report_phase(core, game_id, Phase::kReady, "Backup restored.");
  return ok_status();
}

Status run_duplicate_game_job(model::Core& core, const std::string& game_id) {
  TOLM_TRY(library::duplicate_game(core, game_id));
  model::report_phase(core, game_id, Phase::kReady, "Game duplicated.");
  return ok_status();
}

Status run_install_job(model::Core& core, const Services& services, const std::string& game_id,
                       const maintenance::FreeSpaceProbe& free_space) {
  return engine::install_game(services.engine, core, game_id, free_space);
}

}  // namespace tolm::commands
