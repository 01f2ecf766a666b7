// What the dispatcher needs of the world besides Core: where the program's folders are, the
// machine's memory and free disk space, the build configuration, the credential store, the HTTPS
// client, how job threads start, and the few services of other modules whose answers tests
// replace. The program builds one with program_context; tests replace single members with fakes.
// Every member may be called from any thread, concurrently.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "commands/operation_runner.h"
#include "imports/imports.h"
#include "maintenance/maintenance.h"
#include "model/core.h"
#include "model/data_dir.h"
#include "network/shared_client.h"
#include "news/news.h"
#include "platform/credential_store.h"
#include "platform/result.h"
#include "platform/system_info.h"

namespace tolm::commands {

// The catalog's version list (catalog::list_versions).
using VersionListSource = std::function<Result<nlohmann::json>(model::Core& core)>;
// A full content backup of one game, giving the backup's id (imports::backup_game_content).
using ContentBackup = std::function<Result<std::string>(model::Core& core, std::string_view game_id)>;
// Whether a link is an article page of the official Minecraft web site (news::is_allowed_article_link).
using ArticleLinkCheck = std::function<bool(std::string_view link)>;

// A shared client of its own with the real sleeper, for a context that is given none.
std::shared_ptr<network::SharedClient> new_shared_client();

struct DispatchContext {
  // The environment as read at start: the local data folder that holds the relocation pointer
  // (the migration gate and migrateStorage resolve it again from these) and APPDATA.
  model::FolderVariables folders;
  platform::TotalMemoryProbe total_memory;
  maintenance::FreeSpaceProbe free_space;
  // The parsed build configuration, read anew at each use.
  std::function<nlohmann::json()> build_config;
  ThreadLauncher launch_thread;
  // Where saved sign-ins live; never null.
  std::shared_ptr<platform::CredentialStore> credentials;
  // The services createGame, toggleContent and openLink consult.
  VersionListSource list_versions = catalog::list_versions;
  ContentBackup backup_content = imports::backup_game_content;
  ArticleLinkCheck is_article_link = news::is_allowed_article_link;
  // The client of the loader lists; never null.
  std::shared_ptr<network::SharedClient> http = new_shared_client();
};

// The real machine: sysinfo, the mounted file systems, the embedded build configuration, detached
// threads and the services of the other modules, with the given store.
DispatchContext program_context(model::FolderVariables folders, std::shared_ptr<platform::CredentialStore> credentials);

}  // namespace tolm::commands
