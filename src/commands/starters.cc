#include "commands/starters.h"

#include <utility>

#include "commands/jobs.h"

namespace tolm::commands {
namespace {

using ServicesRef = std::shared_ptr<const Services>;

StartReply start(const DispatchContext& context, CoreRef core, std::string game_id,
                 std::function<Status(model::Core&, const Services&)> work) {
  return start_operation(
      context.launch_thread, std::move(core), std::move(game_id),
      [services = context.services, work = std::move(work)](model::Core& c) { return work(c, *services); });
}

}  // namespace

StartReply start_clean_cache(const DispatchContext& context, CoreRef core) {
  return start(context, std::move(core), "", [](model::Core& c, const Services&) { return run_clean_cache_job(c); });
}

StartReply start_migrate_storage(const DispatchContext& context, CoreRef core, std::string destination,
                                 std::filesystem::path base_folder) {
  return start(context, std::move(core), "",
               [destination = std::move(destination), base = std::move(base_folder)](model::Core& c, const Services&) {
                 return run_migrate_storage_job(c, destination, base);
               });
}

StartReply start_sign_in(const DispatchContext& context, CoreRef core) {
  return start(context, std::move(core), "", [build_config = context.build_config](model::Core& c, const Services& s) {
    return run_sign_in_job(c, s, build_config());
  });
}

StartReply start_migrate_instance(const DispatchContext& context, CoreRef core, std::string instance_folder,
                                  uint64_t memory_mb, bool worlds_only) {
  return start(context, std::move(core), "",
               [folder = std::move(instance_folder), memory_mb, worlds_only](model::Core& c, const Services& s) {
                 return run_migrate_instance_job(c, s, folder, worlds_only, memory_mb);
               });
}

StartReply start_remove_content(const DispatchContext& context, CoreRef core, std::string game_id,
                                std::filesystem::path relative) {
  return start(context, std::move(core), game_id,
               [game_id, relative = std::move(relative)](model::Core& c, const Services& s) {
                 return run_remove_content_job(c, s, game_id, relative);
               });
}

StartReply start_launch(const DispatchContext& context, CoreRef core, std::string game_id,
                        std::optional<engine::JoinServer> server) {
  return start(
      context, std::move(core), game_id,
      [game_id, server = std::move(server), build_config = context.build_config](model::Core& c, const Services& s) {
        return run_launch_job(c, s, game_id, server, build_config());
      });
}

StartReply start_apply_import(const DispatchContext& context, CoreRef core, std::string game_id, std::string token) {
  return start(
      context, std::move(core), std::move(game_id),
      [token = std::move(token)](model::Core& c, const Services& s) { return run_apply_import_job(c, s, token); });
}

StartReply start_backup(const DispatchContext& context, CoreRef core, std::string game_id) {
  return start(context, std::move(core), game_id,
               [game_id](model::Core& c, const Services& s) { return run_backup_job(c, s, game_id); });
}

StartReply start_restore(const DispatchContext& context, CoreRef core, std::string game_id, std::string backup_id) {
  return start(context, std::move(core), game_id,
               [game_id, backup_id = std::move(backup_id)](model::Core& c, const Services& s) {
                 return run_restore_job(c, s, game_id, backup_id);
               });
}

StartReply start_duplicate(const DispatchContext& context, CoreRef core, std::string game_id) {
  return start(context, std::move(core), game_id,
               [game_id](model::Core& c, const Services&) { return run_duplicate_game_job(c, game_id); });
}

StartReply start_install(const DispatchContext& context, CoreRef core, std::string game_id) {
  return start(context, std::move(core), game_id,
               [game_id, free_space = context.free_space](model::Core& c, const Services& s) {
                 return run_install_job(c, s, game_id, free_space);
               });
}

}  // namespace tolm::commands
