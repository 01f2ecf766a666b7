// The bodies of the twelve long operations, each run by run_job on its job thread after its
// starter's "planning" record. A body records the phases and the success record that are its own
// and returns the first failure of its work unchanged; the frame turns that into the final
// record. Records with an empty game id belong to the operations without a game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "commands/services.h"
#include "engine/engine.h"
#include "library/game_content.h"
#include "maintenance/maintenance.h"
#include "model/core.h"

namespace tolm::commands {

// A full content backup of the game through the imports service, its id dropped.
library::ContentBackup content_backup(const imports::Imports& imports, model::Core& core, std::string game_id);

// clean_cache, then "ready" "Cleared {} MB of cached downloads. Installed games are retained.".
Status run_clean_cache_job(model::Core& core);

// migrate_storage, which records its progress and its "ready" record itself.
Status run_migrate_storage_job(model::Core& core, const std::string& destination,
                               const std::filesystem::path& base_folder);

// The Microsoft sign-in with the client id of `build_config`: "ready" "Minecraft Java account
// verified." when signed in, "cancelled" "Sign-in cancelled." when the player declined or the
// browser wait saw the cancel flag.
Status run_sign_in_job(model::Core& core, const Services& services, const nlohmann::json& build_config);

// Moves one content item into the trash after a full content backup (library::remove_content),
// then "ready" "Content removed from this game. A backup and retained copy are available.".
Status run_remove_content_job(model::Core& core, const Services& services, const std::string& game_id,
                              const std::filesystem::path& relative);

// launch_game, with or without a server to join; its record stays "running".
// A Microsoft account's token comes from refresh_session with `build_config`.
Status run_launch_job(model::Core& core, const Services& services, const std::string& game_id,
                      const std::optional<engine::JoinServer>& server, const nlohmann::json& build_config);

// migrate_instance, then "ready" "<name> is in your library. Press Install to download its
// Minecraft files." for the new game.
Status run_migrate_instance_job(model::Core& core, const Services& services, const std::string& instance_folder,
                                bool worlds_only, uint64_t memory_mb);

// apply_reviewed_import, which records its own "ready".
Status run_apply_import_job(model::Core& core, const Services& services, const std::string& token);

// "backup" "Creating a verified content backup", backup_game_content, "ready" "Backup saved.".
Status run_backup_job(model::Core& core, const Services& services, const std::string& game_id);

// "backup" "Restoring backup; preserving current content first", restore_backup, "ready"
// "Backup restored.".
Status run_restore_job(model::Core& core, const Services& services, const std::string& game_id,
                       const std::string& backup_id);

// library::duplicate_game, then "ready" "Game duplicated." for the source.
Status run_duplicate_game_job(model::Core& core, const std::string& game_id);

// install_game, which records its own "ready".
Status run_install_job(model::Core& core, const Services& services, const std::string& game_id,
                       const maintenance::FreeSpaceProbe& free_space);

}  // namespace tolm::commands
