// The services of the running program: one shared HTTPS client with the real retry waits (and
// the music links' two of their own), the clock, the credential store and the file system it is
// given, the desktop's game windows through X11, and the service object of every subsystem built
// from them. The program and the test harness build one after setup_core, since some services
// hold the data directory; it lives as long as anything that uses it holds it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "accounts/accounts_service.h"
#include "commands/services.h"
#include "model/data_dir.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/file_system.h"
#include "platform/linux/loopback_socket.h"
#include "platform/linux/mpris_sessions.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/system_server_network.h"
#include "platform/linux/x11_game_windows.h"
#include "platform/sleeper.h"
#include "updates/updates.h"

namespace tolm::lib {

class ProgramServices {
 public:
  ProgramServices(const std::filesystem::path& data_dir, const model::FolderVariables& folders,
                  std::shared_ptr<platform::CredentialStore> credentials, std::shared_ptr<const platform::Clock> clock,
                  std::shared_ptr<platform::FileSystem> files,
                  engine::SessionThreadStarter session_threads = engine::detached_session_threads(),
                  // Where the server pings look names up; the system's resolver without it.
                  std::optional<platform::ServerNetworkOverrides> server_lookups = std::nullopt);
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  const commands::Services& services() const { return services_; }
  const updates::Updates& updates() const { return updates_; }

 private:
  // Declared in the order they are built: each refers only to members above it.
  const std::shared_ptr<platform::CredentialStore> credentials_;
  const std::shared_ptr<const platform::Clock> clock_;
  const std::shared_ptr<platform::FileSystem> files_;
  const platform::ThreadSleeper sleeper_;
  platform::PosixProcessSpawner spawner_;
  const platform::X11GameWindows windows_;
  const platform::SocketLoopback loopback_;
  network::SharedClient http_;
  // The home folder's name is the login name: logs, plans, reports and evidence hide it.
  const diagnostics::HomeFolder home_folder_;
  const diagnostics::Diagnostics diagnostics_;
  const crash::Crash crash_;
  const accounts::Accounts accounts_;
  const skins::Skins skins_;
  const catalog::Catalog catalog_;
  const launchers::Launchers launchers_;
  const imports::Imports imports_;
  const engine::Engine engine_;
  const content::Content content_;
  const updates::Updates updates_;
  const news::News news_;
  const platform::SystemServerNetwork server_network_;
  const servers::Servers servers_;
  const platform::MprisSessions media_sessions_;
  network::SharedClient music_link_http_;
  network::SharedClient cover_art_http_;
  const musiclinks::MusicLinks music_;
  const commands::Services services_;
};

// The dispatcher's services of `program`, keeping it alive.
std::shared_ptr<const commands::Services> dispatch_services(std::shared_ptr<const ProgramServices> program);

}  // namespace tolm::lib
