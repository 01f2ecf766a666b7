// The starters of the twelve long operations, one per operation, all through start_operation:
// each answers {"started": true} or kAnotherOperation (or kOperationWorkerFailed when no thread
// can be made) at once and leaves the work to its job. A starter checks nothing of its
// arguments; the dispatcher has, and the job checks the rest. The job thread starts through the
// context's launcher and keeps Core and the context's services alive. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "commands/context.h"
#include "engine/engine.h"
#include "model/core.h"

namespace tolm::commands {

using StartReply = Result<nlohmann::json>;
using CoreRef = std::shared_ptr<model::Core>;

// The operations without a game record "planning" with an empty game id.
StartReply start_clean_cache(const DispatchContext& context, CoreRef core);
// `base_folder` is the folder that holds the relocation pointer.
StartReply start_migrate_storage(const DispatchContext& context, CoreRef core, std::string destination,
                                 std::filesystem::path base_folder);
StartReply start_sign_in(const DispatchContext& context, CoreRef core);
StartReply start_migrate_instance(const DispatchContext& context, CoreRef core, std::string instance_folder,
                                  uint64_t memory_mb, bool worlds_only);

// The operations of one game record "planning" with its id.
StartReply start_remove_content(const DispatchContext& context, CoreRef core, std::string game_id,
                                std::filesystem::path relative);
StartReply start_launch(const DispatchContext& context, CoreRef core, std::string game_id,
                        std::optional<engine::JoinServer> server);
StartReply start_apply_import(const DispatchContext& context, CoreRef core, std::string game_id, std::string token);
StartReply start_backup(const DispatchContext& context, CoreRef core, std::string game_id);
StartReply start_restore(const DispatchContext& context, CoreRef core, std::string game_id, std::string backup_id);
StartReply start_duplicate(const DispatchContext& context, CoreRef core, std::string game_id);
StartReply start_install(const DispatchContext& context, CoreRef core, std::string game_id);

}  // namespace tolm::commands
