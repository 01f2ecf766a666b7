#include "lib/program_services.h"

#include <utility>

#include "accounts/build_configuration.h"
#include "engine/java_runtime.h"
#include "maintenance/maintenance.h"
#include "platform/linux/restart.h"
#include "platform/system_info.h"
#include "platform/user_folders.h"

namespace tolm::lib {

ProgramServices::ProgramServices(const std::filesystem::path& data_dir, const model::FolderVariables& folders,
                                 std::shared_ptr<platform::CredentialStore> credentials,
                                 std::shared_ptr<const platform::Clock> clock,
                                 std::shared_ptr<platform::FileSystem> files,
                                 engine::SessionThreadStarter session_threads,
                                 std::optional<platform::ServerNetworkOverrides> server_lookups)
    : credentials_(std::move(credentials)),
      clock_(std::move(clock)),
      files_(std::move(files)),
      http_(sleeper_),
      home_folder_(folders.home.value_or("")),
      diagnostics_{.clock = *clock_,
                   .build_config = accounts::build_config,
                   .total_memory = platform::total_physical_memory,
                   .free_space = [](const std::filesystem::path& path) { return maintenance::free_disk_space(path); },
                   .os_name = [] { return platform::os_pretty_name(); },
                   .find_verified_runtime = engine::find_verified_runtime,
                   .find_system_java = [] { return engine::find_system_java(); },
                   .receipt_java = engine::receipt_java,
                   .home_folder = home_folder_},
      crash_{platform::total_physical_memory, home_folder_},
      // The chain refreshes the avatar cache, which the skins module below owns.
      accounts_{*credentials_, *clock_, loopback_,
                [this](model::Core& core, const nlohmann::json& profile) {
                  (void)skins::cache_profile_skin(skins_, core, profile);
                }},
      skins_{http_, *clock_},
      catalog_{http_, *clock_, *files_, data_dir},
      launchers_{launchers::launcher_folders(folders, platform::documents_folder()), *clock_,
                 [this] { return catalog::load_version_manifest(catalog_); }},
      imports_{http_, *clock_, [](const std::filesystem::path& path) { return maintenance::free_disk_space(path); },
               std::make_shared<KeyedLocks>(), engine::receipt_java},
      engine_{http_,       *clock_,  *credentials_, spawner_, windows_,
              sleeper_,    catalog_, skins_,        crash_,   std::move(session_threads),
              home_folder_},
      content_{http_, *clock_, *credentials_, accounts::build_config},
      updates_{http_, *clock_, accounts::build_config, platform::desktop::own_executable,
               [this](const std::filesystem::path& executable) {
                 return platform::desktop::start_successor(spawner_, executable);
               }},
      news_{http_, *clock_},
      server_network_(server_lookups ? platform::SystemServerNetwork(std::move(*server_lookups))
                                     : platform::SystemServerNetwork()),
      servers_{*clock_, server_network_},
      music_link_http_(sleeper_, musiclinks::link_client_options()),
      cover_art_http_(sleeper_, musiclinks::cover_art_client_options()),
      music_{media_sessions_, music_link_http_, cover_art_http_},
      services_{*clock_,  diagnostics_, crash_,   accounts_, skins_, catalog_, launchers_,
                imports_, engine_,      content_, updates_,  news_,  servers_, music_} {}

std::shared_ptr<const commands::Services> dispatch_services(std::shared_ptr<const ProgramServices> program) {
  const commands::Services* services = &program->services();
  return std::shared_ptr<const commands::Services>(std::move(program), services);
}

}  // namespace tolm::lib
