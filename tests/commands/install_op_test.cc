// The op install through the dispatcher on the fake universe: the "operation" records the page
// follows, from the first step to "ready" or to the runner's "failed".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/dispatch_fixture.h"
#include "support/fake_services.h"
#include "support/game_documents.h"
#include "support/game_universe.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

constexpr const char* kVersion = "1.20.4-tolm";

class InstallOpTest : public DispatchTest {
 protected:
  void SetUp() override {
    testing::add_standard_universe(universe);
    universe.add(testing::installable_version(kVersion, 20));
    model::Game game = testing::sample_game();
    game.version = kVersion;
    make_core({game});
    context.free_space = [](const std::filesystem::path&) { return uint64_t{1} << 40; };
  }

  // (phase, message) of every "operation" record, in order.
  std::vector<std::pair<std::string, std::string>> records() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const testing::RecordedEvent& event : shell->events_named("operation")) {
      found.emplace_back(event.value["phase"], event.value["message"]);
    }
    return found;
  }

  testing::FakeServices services;
  testing::GameUniverse universe{services};
};

TEST_F(InstallOpTest, TheInstallEndsReadyAndTheGameInstalled) {
  const Result<json> started = dispatch("install", {{"id", testing::kGameId}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(*started, json({{"started", true}}));
  const auto found = records();
  std::vector<std::string> steps;
  for (const auto& [phase, message] : found) {
    if (message.starts_with("Step")) steps.push_back(phase + ": " + message);
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{"planning: Step 1 of 4 \u00b7 Resolving official metadata",
                                      "downloading: Step 2 of 4 \u00b7 Downloading and verifying files",
                                      "runtime: Step 3 of 4 \u00b7 Preparing Java 17",
                                      "verifying: Step 4 of 4 \u00b7 Preparing natives and installation receipt"}));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(),
            std::make_pair(std::string("ready"), std::string("Installation verified. Your world is ready.")));
  const model::Game game = model::find_game(*core, testing::kGameId).value();
  EXPECT_TRUE(game.installed);
  EXPECT_EQ(game.verified, "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(error_of("install"), "Missing id.");
}

TEST_F(InstallOpTest, TooLittleSpaceEndsFailedWithTheRoundedDownFigure) {
  context.free_space = [](const std::filesystem::path&) { return uint64_t{1'048'576}; };
  ASSERT_TRUE(dispatch("install", {{"id", testing::kGameId}}).ok());
  const std::vector<testing::RecordedEvent> events = shell->events_named("operation");
  ASSERT_FALSE(events.empty());
  const json last = events.back().value;
  EXPECT_EQ(last["phase"], "failed");
  ASSERT_TRUE(last["error"].is_string());
  EXPECT_TRUE(last["error"].get<std::string>().starts_with("Not enough space. Need approximately 51")) << last["error"];
  EXPECT_FALSE(model::find_game(*core, testing::kGameId).value().installed);
}

}  // namespace
}  // namespace tolm::commands
