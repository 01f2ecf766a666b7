#include "commands/starters.h"

#include <utility>

#include "commands/jobs.h"

namespace tolm::commands {

StartReply start_clean_cache(const ThreadLauncher& launch, CoreRef core) {
  return start_operation(launch, std::move(core), "", run_clean_cache_job);
}

StartReply start_migrate_storage(const ThreadLauncher& launch, CoreRef core, std::string destination,
                                 std::filesystem::path base_folder) {
  return start_operation(launch, std::move(core), "",
                         [destination = std::move(destination), base = std::move(base_folder)](model::Core& c) {
                           return run_migrate_storage_job(c, destination, base);
                         });
}

StartReply start_sign_in(const ThreadLauncher& launch, CoreRef core) {
  return start_operation(launch, std::move(core), "", run_sign_in_job);
}

StartReply start_migrate_instance(const ThreadLauncher& launch, CoreRef core, std::string instance_folder,
                                  uint64_t memory_mb, bool worlds_only) {
  return start_operation(launch, std::move(core), "",
                         [folder = std::move(instance_folder), memory_mb, worlds_only](model::Core& c) {
                           return run_migrate_instance_job(c, folder, worlds_only, memory_mb);
                         });
}

StartReply start_remove_content(const ThreadLauncher& launch, CoreRef core, std::string game_id,
                                std::filesystem::path relative) {
  return start_operation(launch, std::move(core), game_id, [game_id, relative = std::move(relative)](model::Core& c) {
    return run_remove_content_job(c, game_id, relative);
  });
}

StartReply start_launch(const ThreadLauncher& launch, CoreRef core, std::string game_id,
                        std::optional<engine::JoinServer> server) {
  return start_operation(launch, std::move(core), game_id, [game_id, server = std::move(server)](model::Core& c) {
    return run_launch_job(c, game_id, server);
  });
}

StartReply start_apply_import(const ThreadLauncher& launch, CoreRef core, std::string game_id, std::string token) {
  return start_operation(launch, std::move(core), std::move(game_id),
                         [token = std::move(token)](model::Core& c) { return run_apply_import_job(c, token); });
}

StartReply start_backup(const ThreadLauncher& launch, CoreRef core, std::string game_id) {
  return start_operation(launch, std::move(core), game_id,
                         [game_id](model::Core& c) { return run_backup_job(c, game_id); });
}

StartReply start_restore(const ThreadLauncher& launch, CoreRef core, std::string game_id, std::string backup_id) {
  return start_operation(launch, std::move(core), game_id, [game_id, backup_id = std::move(backup_id)](model::Core& c) {
    return run_restore_job(c, game_id, backup_id);
  });
}

StartReply start_duplicate(const ThreadLauncher& launch, CoreRef core, std::string game_id) {
  return start_operation(launch, std::move(core), game_id,
                         [game_id](model::Core& c) { return run_duplicate_game_job(c, game_id); });
}

StartReply start_install(const ThreadLauncher& launch, CoreRef core, std::string game_id) {
  return start_operation(launch, std::move(core), game_id,
                         [game_id](model::Core& c) { return run_install_job(c, game_id); });
}

}  // namespace tolm::commands
