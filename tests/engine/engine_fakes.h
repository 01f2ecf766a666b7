// What an engine test runs on: a data directory with its Core (whose file system a test may arm
// with faults), the fake web services, and an engine whose shared client lands on them with waits
// that return at once.
#pragma once

#include <chrono>
#include <memory>

#include "engine/engine.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/linux/posix_process_spawner.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace tolm::testing {

struct EngineFakes {
  TempDataDir data;
  FakeServices services;
  FakeSleeper sleeper;
  FakeClock clock;
  FakeCredentialStore credentials;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(10), std::chrono::seconds(20)}};
  platform::PosixProcessSpawner spawner;
  platform::NoGameWindows windows;
  const std::shared_ptr<FaultFileSystem> files = std::make_shared<FaultFileSystem>();
  const catalog::Catalog catalog{http, clock, *files, data.path()};
  const skins::Skins skins{http, clock};
  const crash::Crash crash{};
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins, crash};
  model::Core core{data.path(), model::Data{}, nullptr, files};
};

}  // namespace tolm::testing
