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
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

TEST_F(HarnessTest, CleanCacheWaitsForItsReadyRecord) {
  ASSERT_TRUE(model::save_state_json(storage::LinkGuard(data_dir()), data_dir() / "state.json", model::Data{}).ok());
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
  ASSERT_TRUE(model::save_state_json(storage::LinkGuard(data_dir()), data_dir() / "state.json", newer).ok());
  const ProcessRun refused = run({"snapshot", "{}"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.lines.empty());
  EXPECT_EQ(refused.errors, std::string(model::kNewerSchema) + "\n");

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"snapshot"}, {"snapshot", "{not json"}, {"--events"}, {"--frobnicate", "x"}}) {
    EXPECT_EQ(run(arguments).status, 1) << arguments.size();
  }
}

TEST_F(HarnessTest, AcceptsTheNetworkTestOptions) {
  const ProcessRun result =
      run({"--connect-to", "meta.fabricmc.net:443:127.0.0.1:8443", "--connect-to",
           "piston-meta.mojang.com:443:127.0.0.1:8443", "--cafile", "/dev/null", "snapshot", "{}"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.lines.size(), 1u);
}

}  // namespace
}  // namespace tolm::harness
