// What the tests of the discovery calls share: the fake providers on the loopback services, the
// content services built from fakes (a clock that moves only when told, an in-memory credential
// store, a build configuration without a key) and a library of three 1.20.1 games, Fabric, Quilt
// and vanilla.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/saved_sign_in.h"
#include "content/content.h"
#include "model/core.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::content {

inline constexpr const char* kFabricGame = testing::kGameId;
inline constexpr const char* kQuiltGame = testing::kOtherGameId;
inline constexpr const char* kVanillaGame = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
inline constexpr const char* kDeletedGame = "9a7b3c1d-2e4f-4a5b-8c6d-7e8f9a0b1c2d";
inline constexpr const char* kNotConnected = "CurseForge isn't connected. Add an API key in Settings › Integrations.";

class ProviderTest : public ::testing::Test {
 protected:
  ProviderTest() {
    model::Game fabric = testing::sample_game(kFabricGame, "Fabric");
    fabric.version = "1.20.1";
    fabric.loader = "fabric:0.15.11";
    model::Game quilt = testing::sample_game(kQuiltGame, "Quilt");
    quilt.version = "1.20.1";
    quilt.loader = "quilt:0.26.0";
    model::Game vanilla = testing::sample_game(kVanillaGame, "Vanilla");
    vanilla.version = "1.20.1";
    core = testing::core_with_games(data_dir.path(), {fabric, quilt, vanilla});
  }

  void connect_curseforge() { store.put(accounts::curseforge_key_entry(), testing::kTestCurseforgeKey); }

  // The reply's JSON text, or the failure text.
  static std::string text_of(const Result<nlohmann::json>& reply) { return reply.ok() ? reply->dump() : reply.error(); }

  testing::FakeServices services;
  testing::FakeProviders providers{services};
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(10), std::chrono::seconds(10)}};
  testing::FakeClock clock;
  testing::FakeCredentialStore store;
  nlohmann::json config = nlohmann::json::object();
  Content content{http, clock, store, [this] { return config; }};
  testing::TempDir data_dir;
  std::shared_ptr<model::Core> core;
};

}  // namespace tolm::content
