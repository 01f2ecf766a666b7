// The services of every subsystem built from fakes, for tests of the dispatcher and what it
// starts: a shared client whose retry waits return at once (with time-outs fit for a loopback
// server; the network's test seam decides where it connects), a fake clock, an in-memory
// credential store and the build configuration of this build. Header-only, so only suites that
// link the subsystems use it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/build_configuration.h"
#include "commands/services.h"
#include "engine/java_runtime.h"
#include "network/shared_client.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/loopback_socket.h"
#include "platform/linux/mpris_sessions.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/restart.h"
#include "platform/linux/system_server_network.h"
#include "platform/linux/x11_game_windows.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_sleeper.h"
#include "updates/updates.h"

namespace tolm::testing {

class TestServices {
 public:
  // The services for a data directory; shared, as the dispatcher keeps them.
  static std::shared_ptr<TestServices> make(const std::filesystem::path& data_dir) {
    return std::shared_ptr<TestServices>(new TestServices(data_dir));
  }

  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  // The dispatcher's aggregate, keeping `owner` alive.
  static std::shared_ptr<const commands::Services> services(const std::shared_ptr<TestServices>& owner) {
    return std::shared_ptr<const commands::Services>(owner, &owner->services_);
  }

  FakeClock clock;
  FakeCredentialStore credentials;
  // The build configuration the services read; a test may replace it before the call it affects.
  std::function<nlohmann::json()> build_config = accounts::build_config;
  FakeSleeper sleeper;
  // A running game's session waits in real time (its window, its close), on the test's display,
  // and each wait is recorded.
  FakeSleeper session_waits{FakeSleeper::Passes::kRealTime};
  platform::X11GameWindows windows;
  platform::LinuxFileSystem files;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(30), std::chrono::seconds(30)}};

  // A report describes a fixed machine without a Java of its own; the managed runtimes are the
  // data directory's.
  const diagnostics::Diagnostics diagnostics{
      .clock = clock,
      .build_config = [this] { return build_config(); },
      .total_memory = [] { return std::optional<uint64_t>(16ULL << 30); },
      .free_space = [](const std::filesystem::path&) { return uint64_t{123'456'789}; },
      .os_name = [] { return std::optional<std::string>("Debian GNU/Linux 12 (bookworm)"); },
      .find_verified_runtime = engine::find_verified_runtime,
      .find_system_java = [] { return std::optional<std::filesystem::path>(); },
      .receipt_java = engine::receipt_java};
  const crash::Crash crash{};
  platform::SocketLoopback loopback;
  const accounts::Accounts accounts{credentials, clock, loopback,
                                    [this](model::Core& core, const nlohmann::json& profile) {
                                      (void)skins::cache_profile_skin(skins, core, profile);
                                    }};
  // A test may shorten the skin client's limit before the call it affects.
  skins::Skins skins{http, clock};
  const catalog::Catalog catalog;
  const launchers::Launchers launchers;
  // The free bytes every disk reports to import reviews; a test may change it before the call.
  std::atomic<uint64_t> free_bytes{uint64_t{1} << 50};
  const imports::Imports imports{http, clock, [this](const std::filesystem::path&) { return free_bytes.load(); },
                                 std::make_shared<KeyedLocks>(), engine::receipt_java};
  platform::PosixProcessSpawner spawner;
  const engine::Engine engine{http, clock, credentials, spawner, windows, session_waits, catalog, skins, crash};
  const content::Content content{http, clock, credentials, [this] { return build_config(); }};
  // The running executable is the test program; a successor is never started.
  const updates::Updates updates{http, clock, accounts::build_config, platform::desktop::own_executable,
                                 [](const std::filesystem::path&) { return fail("No successor in tests."); }};
  const news::News news{http, clock};
  // Server pings never leave the machine: no name server, and only numeric addresses resolve.
  const platform::SystemServerNetwork server_network{platform::ServerNetworkOverrides{}};
  const servers::Servers servers{clock, server_network};
  // The media players of the session bus the test runs under.
  const platform::MprisSessions media_sessions;
  network::SharedClient music_link_http{sleeper, musiclinks::link_client_options()};
  network::SharedClient cover_art_http{sleeper, musiclinks::cover_art_client_options()};
  const musiclinks::MusicLinks music{media_sessions, music_link_http, cover_art_http};

 private:
  explicit TestServices(const std::filesystem::path& data_dir)
      : catalog{http, clock, files, data_dir}, launchers{launchers::LauncherFolders{}, clock, [this] {
                                                           return catalog::load_version_manifest(catalog);
                                                         }} {}

  const commands::Services services_{clock,   diagnostics, crash,   accounts, skins, catalog, launchers,
                                     imports, engine,      content, updates,  news,  servers, music};
};

}  // namespace tolm::testing
