#include "updates/updates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::updates {
namespace {

using nlohmann::json;

std::string error_of(const Result<json>& reply) {
  return reply.ok() ? "(answered " + reply.value().dump() + ")" : reply.error();
}

json with_updates(json updates) { return json{{"schema", 1}, {"updates", std::move(updates)}}; }

// The update services with the given build configuration.
struct Services {
  explicit Services(json build_config) : config(std::move(build_config)) {}
  json config;
  tolm::testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  tolm::testing::FakeClock clock;
  Updates updates{http, clock, [this] { return config; }, [] { return fail("no executable"); },
                  [](const std::filesystem::path&) { return fail("no successor"); }};
};

const char* const kKey =
    "untrusted comment: minisign public key\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

TEST(CheckUpdate, WithoutAnEndpointAndAKeyTheBuildIsNotConfigured) {
  const std::vector<json> configs = {
      with_updates({{"endpoint", ""}, {"publicKey", ""}}),
      json{{"schema", 1}},
      with_updates({{"endpoint", 0}, {"publicKey", kKey}}),
      with_updates({{"endpoint", "https://releases.example/feed.json"}, {"publicKey", ""}}),
      with_updates({{"endpoint", "https://releases.example/feed.json"}}),
  };
  for (const json& config : configs) {
    EXPECT_EQ(error_of(check_update(Services(config).updates)),
              "Updates are not configured for this development build. A signed release feed is required.")
        << config;
  }
}

// Both commands answer alike for a configured endpoint that is no plain https address, and for a
// key that does not read.
std::vector<std::pair<json, std::string>> unusable_settings() {
  return {
      {with_updates({{"endpoint", "releases/latest.json"}, {"publicKey", kKey}}), "Feed URL is not configured."},
      {with_updates({{"endpoint", "http://github.com/latest.json"}, {"publicKey", kKey}}), "Feed must use HTTPS."},
      {with_updates({{"endpoint", "https://me:pw@github.com/latest.json"}, {"publicKey", kKey}}),
       "Feed must use HTTPS."},
      {with_updates({{"endpoint", "https://github.com/latest.json"}, {"publicKey", "bm90IGEga2V5"}}),
       "The update signing key is not readable."},
  };
}

TEST(CheckUpdate, AnEndpointThatIsNotAPlainHttpsAddressOrAKeyThatDoesNotReadIsAnswered) {
  for (const auto& [config, message] : unusable_settings())
    EXPECT_EQ(error_of(check_update(Services(config).updates)), message) << config;
}

TEST(InstallUpdate, RefusesWhileBusyOrPlayingBeforeLookingAtTheConfiguration) {
  tolm::testing::TempDir dir;
  auto core = tolm::testing::core_with_games(dir.path(), {tolm::testing::sample_game()});
  const Services nothing(with_updates({{"endpoint", ""}, {"publicKey", ""}}));
  core->busy = true;
  EXPECT_EQ(error_of(install_update(nothing.updates, *core)),
            "Finish current operations and close Minecraft before updating.");
  core->busy = false;
  core->running.with([](auto& running) { running[tolm::testing::kGameId] = model::GameSession{.pid = 4242}; });
  EXPECT_EQ(error_of(install_update(nothing.updates, *core)),
            "Finish current operations and close Minecraft before updating.");
}

TEST(InstallUpdate, NamesTheMissingSettingKeyFirst) {
  tolm::testing::TempDir dir;
  auto core = tolm::testing::core_with_games(dir.path(), {});
  std::vector<std::pair<json, std::string>> cases = {
      {json{{"schema", 1}}, "Signing key not configured"},
      {with_updates({{"endpoint", ""}, {"publicKey", 0}}), "Signing key not configured"},
      {with_updates({{"endpoint", ""}, {"publicKey", ""}}), "Signing key not configured."},
      {with_updates({{"endpoint", ""}, {"publicKey", kKey}}), "Feed URL is not configured."},
      {with_updates({{"publicKey", kKey}}), "Feed URL is not configured."},
      {with_updates({{"endpoint", nullptr}, {"publicKey", kKey}}), "Feed URL is not configured."},
  };
  for (const auto& row : unusable_settings()) cases.push_back(row);
  for (const auto& [config, message] : cases)
    EXPECT_EQ(error_of(install_update(Services(config).updates, *core)), message) << config;
}

}  // namespace
}  // namespace tolm::updates
