// Runs the harness as a process, as later tests and reviewers do.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "model/data_dir.h"
#include "model/records.h"
#include "model/state_file.h"
#include "skins/skins.h"
#include "support/fake_game.h"
#include "support/fake_services.h"
#include "support/game_universe.h"
#include "support/library_fixture.h"
#include "support/png_writer.h"
#include "support/skin_hosts.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

TEST_F(HarnessTest, CleanCacheWaitsForItsReadyRecord) {
  ASSERT_TRUE(testing::store_state(data_dir() / "state.json", model::Data{}).ok());
  write_file(data_dir() / "cache" / "runtimes" / "java-21" / "runtime.zip", std::string(3 << 20, 'z'));
  const ProcessRun result = run({"--wait", "--events", events().string(), "cleanCache", "{}"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.lines, std::vector<std::string>{R"({"ok":{"started":true}})"});

  const std::vector<json> lines = event_lines();
  ASSERT_GE(lines.size(), 2u);
  const json& last_record = lines[lines.size() - 2];
  EXPECT_EQ(last_record["event"], "operation");
  EXPECT_EQ(last_record["payload"]["phase"], "ready");
  EXPECT_EQ(last_record["payload"]["message"], "Cleared 3 MB of cached downloads. Installed games are retained.");
  EXPECT_EQ(lines.back(), (json{{"event", "state-changed"}, {"payload", nullptr}}));
  EXPECT_FALSE(fs::exists(data_dir() / "cache" / "runtimes" / "java-21" / "runtime.zip"));
}

TEST_F(HarnessTest, AnswersEachOpOnALineOfItsOwn) {
  const ProcessRun result = run({"--events", events().string(), "snapshot", "null", "noSuchOp", "{}", "stop", "[]"});
  ASSERT_EQ(result.status, 0) << result.errors;
  ASSERT_EQ(result.lines.size(), 3u);
  const json snapshot = json::parse(result.lines[0]);
  EXPECT_EQ(snapshot["ok"]["root"], data_dir().string());
  EXPECT_EQ(snapshot["ok"]["data"]["games"], json::array());
  EXPECT_EQ(result.lines[1], R"({"error":"Unknown launcher command."})");
  EXPECT_EQ(result.lines[2], R"({"error":"Missing id."})");
  EXPECT_TRUE(fs::is_directory(data_dir() / "games")) << "the start-up made the layout";
}

TEST_F(HarnessTest, EventsAreLinesInTheirOwnMemberOrder) {
  const ProcessRun result = run({"--wait", "--events", events().string(), "signIn", "{}"});
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::string text = read_file(events());
  EXPECT_EQ(text.rfind(R"({"event":"operation","payload":{"id":")", 0), 0u) << text;
  EXPECT_NE(text.find(R"("phase":"planning","message":"Preparing operation","done":0,)"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n{\"event\":\"state-changed\",\"payload\":null}\n")) << text;
}

TEST_F(HarnessTest, AFailedStartExitsWithItsMessage) {
  model::Data newer;
  newer.schema = 2;
  ASSERT_TRUE(testing::store_state(data_dir() / "state.json", newer).ok());
  const ProcessRun refused = run({"snapshot", "{}"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.lines.empty());
  EXPECT_EQ(refused.errors, std::string(model::kNewerSchema) + "\n");

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"snapshot"}, {"snapshot", "{not json"}, {"--events"}, {"--frobnicate", "x"}}) {
    EXPECT_EQ(run(arguments).status, 1) << arguments.size();
  }
}

// The program's catalog requests land on the test's loopback services.
std::vector<std::string> universe_options(const testing::FakeServices& services) {
  std::vector<std::string> options;
  for (const char* host :
       {testing::kMojangMetaHost, testing::kFabricMetaHost, testing::kQuiltMetaHost, testing::kAdoptiumHost}) {
    options.insert(options.end(),
                   {"--connect-to", std::string(host) + ":443:127.0.0.1:" + std::to_string(services.port())});
  }
  options.insert(options.end(), {"--cafile", services.ca_file().string()});
  return options;
}

TEST_F(HarnessTest, VersionsListTheUniverseAndCreateGameTakesAListedOne) {
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  testing::add_standard_universe(universe);
  std::vector<std::string> arguments = universe_options(services);
  arguments.insert(arguments.end(), {"versions", "{}", "createGame",
                                     R"({"name":"Fresh","version":"1.20.1","loader":"fabric:0.14.21","memory":1024})",
                                     "createGame", R"({"name":"Beta","version":"b1.8.1","memory":1024})"});
  const ProcessRun result = run(arguments);
  ASSERT_EQ(result.status, 0) << result.errors;
  ASSERT_EQ(result.lines.size(), 3u);

  const json versions = json::parse(result.lines[0]);
  ASSERT_TRUE(versions.contains("ok")) << result.lines[0];
  const json& reply = versions["ok"];
  EXPECT_EQ(reply["fabricGames"], json({"1.19.4", "1.20.1", "23w31a"}));
  EXPECT_EQ(reply["latest"], json({{"release", "1.20.1"}, {"snapshot", "23w31a"}}));
  EXPECT_EQ(reply["quiltGames"], json({"1.20.1"}));
  ASSERT_EQ(reply["versions"].size(), 5u);
  EXPECT_EQ(reply["versions"][0], json({{"fabric", true},
                                        {"id", "23w31a"},
                                        {"quilt", false},
                                        {"releaseTime", "2023-08-01T11:09:08+00:00"},
                                        {"type", "snapshot"}}));
  EXPECT_EQ(reply["versions"][4]["id"], "1.0");
  EXPECT_EQ(result.lines[0].rfind(R"({"ok":{"fabricGames":[)", 0), 0u) << "keys in byte order";

  const json created = json::parse(result.lines[1]);
  ASSERT_TRUE(created.contains("ok")) << result.lines[1];
  EXPECT_EQ(created["ok"]["version"], "1.20.1");
  EXPECT_EQ(created["ok"]["loader"], "fabric:0.14.21");
  EXPECT_EQ(result.lines[2], R"({"error":"Choose a supported version."})");

  const Result<model::Data> saved = model::load_state(data_dir());
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(saved->games.size(), 1u);
  EXPECT_EQ(saved->games[0].name, "Fresh");
  EXPECT_FALSE(saved->games[0].installed);
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "cache" / "manifest.json"));
}

TEST_F(HarnessTest, PlanAnswersTheNumbersOfTheFixture) {
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  testing::add_standard_universe(universe);
  std::vector<std::string> arguments = universe_options(services);
  arguments.insert(arguments.end(), {"plan", R"({"version":"1.0"})"});
  const ProcessRun result = run(arguments);
  ASSERT_EQ(result.status, 0) << result.errors;
  ASSERT_EQ(result.lines.size(), 1u);
  // 1.0: the jinput jar, the legacy Linux natives, the client, one asset object and the Java 8
  // runtime archive.
  const uint64_t bytes = std::string("jinput jar").size() + std::string("legacy linux natives").size() +
                         std::string("client jar of 1.0").size() + std::string("click").size() +
                         testing::standard_runtime_archive(8).size();
  const json reply = json::parse(result.lines[0]);
  ASSERT_TRUE(reply.contains("ok")) << result.lines[0];
  EXPECT_EQ(reply["ok"]["bytes"], bytes);
  EXPECT_EQ(reply["ok"]["disk"], 2 * bytes + 536'870'912u);
  EXPECT_EQ(reply["ok"]["files"], 4);
  EXPECT_EQ(reply["ok"]["java"], 8);
  EXPECT_TRUE(reply["ok"]["free"].is_number_unsigned());
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "cache/runtimes/java-8/runtime.json"));
}

TEST_F(HarnessTest, AcceptsTheNetworkTestOptions) {
  const ProcessRun result =
      run({"--connect-to", "meta.fabricmc.net:443:127.0.0.1:8443", "--connect-to",
           "piston-meta.mojang.com:443:127.0.0.1:8443", "--cafile", "/dev/null", "snapshot", "{}"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.lines.size(), 1u);
}

TEST_F(HarnessTest, TheNetworkOptionsReachTheSkinClient) {
  testing::FakeServices services;
  const std::string id = "069a79f444e94726a5befca90e38aaf5";
  const std::string texture = testing::texture_id();
  const std::string png = testing::png_file({});
  testing::serve_name_lookup(services, "Notch", {{"id", id}, {"name", "Notch"}});
  testing::serve_session_profile(
      services, id, testing::session_profile(id, "Notch", testing::skin_textures(testing::texture_url(texture), true)));
  testing::serve_texture(services, texture, png);

  std::vector<std::string> arguments;
  for (const char* host : {testing::kNameHost, testing::kSessionHost, testing::kTextureHost}) {
    arguments.insert(arguments.end(),
                     {"--connect-to", std::string(host) + ":443:127.0.0.1:" + std::to_string(services.port())});
  }
  arguments.insert(arguments.end(), {"--cafile", services.ca_file().string(), "skinOnline", R"({"input":"Notch"})"});
  const ProcessRun result = run(arguments);
  ASSERT_EQ(result.status, 0) << result.errors;
  const json expected = {{"name", "Notch"},
                         {"skin", skins::png_data_url(skins::validate_texture_png(png, false).value())},
                         {"variant", "slim"}};
  const std::string line = json{{"ok", expected}}.dump();
  EXPECT_EQ(result.lines, std::vector<std::string>{line});
  EXPECT_EQ(services.requests().size(), 3u);
}

// An offline profile plays the fake game installed from the universe; with --wait the run ends
// only once the game has ended and its end is recorded.
TEST_F(HarnessTest, LaunchWaitsForTheGameItStarted) {
  const Result<testing::FakeGameJars> jars = testing::build_fake_game(root.path());
  ASSERT_TRUE(jars.ok()) << jars.error();
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  universe.add(testing::fake_game_version("1.20.1-fake", *jars));
  testing::add_standard_universe(universe);
  std::vector<std::string> options = universe_options(services);
  for (const char* host :
       {"libraries.minecraft.net", "resources.download.minecraft.net", "piston-data.mojang.com", "github.com"}) {
    options.insert(options.end(),
                   {"--connect-to", std::string(host) + ":443:127.0.0.1:" + std::to_string(services.port())});
  }
  std::vector<std::string> create = options;
  create.insert(create.end(), {"offlineAccount", R"({"name":"Steve"})", "createGame",
                               R"({"name":"Fake","version":"1.20.1-fake","memory":1024})"});
  const ProcessRun created = run(create);
  ASSERT_EQ(created.status, 0) << created.errors;
  ASSERT_EQ(created.lines.size(), 2u);
  const json reply = json::parse(created.lines[1]);
  ASSERT_TRUE(reply.contains("ok")) << created.lines[1];
  const std::string id = reply["ok"]["id"];

  std::vector<std::string> play = options;
  const std::string game = json{{"id", id}}.dump();
  play.insert(play.end(), {"--wait", "--events", events().string(), "install", game, "launch", game});
  const ProcessRun played = run(play);
  ASSERT_EQ(played.status, 0) << played.errors;
  EXPECT_EQ(played.lines, (std::vector<std::string>{R"({"ok":{"started":true}})", R"({"ok":{"started":true}})"}));

  std::vector<std::string> phases;
  for (const json& line : event_lines()) {
    if (line["event"] == "operation" && line["payload"]["phase"] != "launching") {
      phases.push_back(line["payload"]["phase"].get<std::string>());
    }
  }
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases[phases.size() - 2], "running");
  EXPECT_EQ(phases.back(), "ready");
  const fs::path folder = data_dir() / "games" / reply["ok"].value("folder", id);
  const std::string log = read_file(folder / "logs/tolm-latest.log");
  EXPECT_NE(log.find("HELPER found\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tolm::harness
