// The dispatcher's own ops through the harness, on a temporary data directory, with a machine of
// 8 GiB unless a test says otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "model/state_file.h"
#include "support/digests.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::kOtherGameId;
using testing::write_file;

constexpr uint64_t kEightGiB = 8ULL << 30;

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class InlineDispatchTest : public HarnessTest {
 protected:
  // Two games, Survival (selected) and Creative, each in its folder.
  void save_two_games() {
    model::Data data;
    data.games = {testing::sample_game(kGameId, "Survival", "Survival - 1.21.4"),
                  testing::sample_game(kOtherGameId, "Creative", "Creative - 1.21.4")};
    data.selected_game = kGameId;
    ASSERT_TRUE(testing::store_state(data_dir() / "state.json", data).ok());
  }

  // The replies of the ops, in order: {"ok": ...} or {"error": ...}.
  std::vector<json> dispatch(const std::vector<std::pair<std::string, json>>& ops, uint64_t memory = kEightGiB) {
    std::vector<std::string> arguments = {"--events", events().string(), "--total-memory", std::to_string(memory)};
    for (const auto& [op, args] : ops) {
      arguments.push_back(op);
      arguments.push_back(args.dump());
    }
    const ProcessRun result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<json> replies;
    for (const std::string& line : result.lines) replies.push_back(json::parse(line));
    EXPECT_EQ(replies.size(), ops.size());
    replies.resize(ops.size());
    return replies;
  }

  json one(const std::string& op, const json& args, uint64_t memory = kEightGiB) {
    return dispatch({{op, args}}, memory).at(0);
  }

  model::Data saved() const { return model::load_state(data_dir()).value(); }
};

json error(const char* text) { return json{{"error", text}}; }

// What createGame makes of a catalog's answer is the library's (tests/library); here, the order in
// which the dispatcher reads its arguments and that the catalog's failure comes back unchanged.
TEST_F(InlineDispatchTest, CreateGameReadsItsArgumentsInOrderAndPassesTheCatalogOn) {
  const std::vector<json> replies = dispatch({
      {"createGame", {{"version", "1.21.4"}}},
      {"createGame", {{"name", repeated("é", 65)}}},
      {"createGame", {{"name", " \t\u3000"}, {"version", "1.21.4"}}},
      {"createGame", {{"name", "No version"}}},
      {"versions", json::object()},
      {"createGame", {{"name", "Survival"}, {"version", "1.21.4"}}},
  });
  EXPECT_EQ(replies[0], error("Missing name."));
  EXPECT_EQ(replies[1], error("Use a game name between 1 and 64 characters.")) << "the name comes before the version";
  EXPECT_EQ(replies[2], error("Use a game name between 1 and 64 characters."));
  EXPECT_EQ(replies[3], error("Missing version."));
  ASSERT_TRUE(replies[4].contains("error")) << "the catalog answered; the case below expects its failure";
  EXPECT_EQ(replies[5], replies[4]);
  EXPECT_TRUE(saved().games.empty());
}

TEST_F(InlineDispatchTest, GameSettingsBoundsUndoTheWholeCall) {
  save_two_games();
  const json base = {{"id", kGameId}, {"name", "Renamed"}, {"memory", 2048}};
  const auto with = [&](json extra) {
    json args = base;
    args.update(extra);
    return std::pair<std::string, json>{"gameSettings", args};
  };
  const std::string tag_25 = repeated("t", 25);
  const std::vector<json> refused = dispatch({
      with({{"width", 639}, {"height", 360}}),
      with({{"width", 7681}, {"height", 4320}}),
      with({{"width", 640}, {"height", 4321}}),
      with({{"notes", repeated("n", 2001)}}),
      with({{"tags", {"ok", tag_25}}}),
      with({{"tags", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}}}),
      with({{"memory", 511}}),
      with({{"memory", 8193}}),
      with({{"memory", "2048"}}),
      with({{"name", repeated("é", 65)}}),
      with({{"name", "  "}}),
      {"gameSettings", {{"id", kGameId}, {"memory", 2048}}},
  });
  const std::vector<std::string> expected = {
      "Resolution must be between 640×360 and 7680×4320.",
      "Resolution must be between 640×360 and 7680×4320.",
      "Resolution must be between 640×360 and 7680×4320.",
      "Keep notes under 2,000 characters.",
      "Keep each tag under 24 characters.",
      "Use up to 8 tags.",
      "Invalid memory allocation.",
      "Invalid memory allocation.",
      "Memory missing",
      "Use 1–64 characters for the name.",
      "Use 1–64 characters for the name.",
      "Missing name.",
  };
  ASSERT_EQ(refused.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(refused[i], error(expected[i].c_str())) << "case " << i;
  const model::Game untouched = saved().games.at(0);
  EXPECT_EQ(untouched, testing::sample_game(kGameId, "Survival", "Survival - 1.21.4"));
  EXPECT_TRUE(fs::is_directory(data_dir() / "games" / "Survival - 1.21.4"));
}

TEST_F(InlineDispatchTest, GameSettingsKeepWhatTheCallLeavesOut) {
  save_two_games();
  const std::vector<json> replies = dispatch({
      {"gameSettings",
       {{"id", kGameId},
        {"name", "  Hardcore  "},
        {"memory", 8192},
        {"width", 7680},
        {"height", 4320},
        {"notes", "  " + repeated("n", 1998)},
        {"tags", {"Alpha", "ALPHA", "  beta  ", "", 5, repeated("t", 24)}}}},
      {"gameSettings", {{"id", kGameId}, {"name", "Hardcore"}, {"memory", 1024}, {"width", 800}, {"notes", 5}}},
      {"gameSettings",
       {{"id", kGameId},
        {"name", "Hardcore"},
        {"memory", 1024},
        {"tags", {"a", "b", "c", "d", "e", "f", "g", "h", "A", "B"}}}},
  });
  for (const json& reply : replies) ASSERT_TRUE(reply.contains("ok")) << reply.dump();

  const model::Game first = saved().games.at(0);
  EXPECT_EQ(first.name, "Hardcore");
  EXPECT_EQ(first.folder, "Hardcore - 1.21.4");
  EXPECT_EQ(first.memory, 1024u);
  EXPECT_EQ(first.width, 7680u) << "a width without a height changed the size";
  EXPECT_EQ(first.height, 4320u);
  EXPECT_EQ(first.notes, repeated("n", 1998));
  EXPECT_EQ(first.tags, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_TRUE(fs::is_directory(data_dir() / "games" / "Hardcore - 1.21.4"));

  const json tags = replies[0]["ok"]["data"]["games"][0]["tags"];
  EXPECT_EQ(tags, (json{"Alpha", "beta", repeated("t", 24)}));
}

TEST_F(InlineDispatchTest, DeleteGameNeedsTheExactNameAndKeepsTheFolderInTheTrash) {
  save_two_games();
  write_file(data_dir() / "games" / "Survival - 1.21.4" / "saves" / "World" / "level.dat", "nbt");
  write_file(data_dir() / "backups" / kGameId / "20250101-000000" / "backup.json", "{}");
  const std::vector<json> replies = dispatch({
      {"deleteGame", {{"id", kGameId}, {"name", "survival"}}},
      {"deleteGame", {{"id", kGameId}, {"name", "Survival "}}},
      {"deleteGame", {{"id", kGameId}}},
      {"deleteGame", {{"id", "not-a-game"}, {"name", "Survival"}}},
      {"deleteGame", {{"id", kGameId}, {"name", "Survival"}}},
      {"deleteGame", {{"id", kOtherGameId}, {"name", "Creative"}}},
  });
  EXPECT_EQ(replies[0], error("Type the exact game name to confirm."));
  EXPECT_EQ(replies[1], error("Type the exact game name to confirm."));
  EXPECT_EQ(replies[2], error("Missing name."));
  EXPECT_EQ(replies[3], error("Invalid game ID."));
  EXPECT_EQ(replies[4]["ok"]["data"]["selectedGame"], kOtherGameId) << "the first game left is selected";
  EXPECT_EQ(replies[4]["ok"]["data"]["games"].size(), 1u);
  EXPECT_EQ(replies[5]["ok"]["data"]["selectedGame"], nullptr);

  EXPECT_TRUE(saved().games.empty());
  EXPECT_TRUE(fs::exists(data_dir() / "trash" / kGameId / "saves" / "World" / "level.dat"));
  EXPECT_TRUE(fs::is_directory(data_dir() / "trash" / kOtherGameId));
  EXPECT_FALSE(fs::exists(data_dir() / "games" / "Survival - 1.21.4"));
  EXPECT_TRUE(fs::exists(data_dir() / "backups" / kGameId / "20250101-000000" / "backup.json"));
}

TEST_F(InlineDispatchTest, ContentChecksAndBackupsNewestFirst) {
  save_two_games();
  const fs::path backups = data_dir() / "backups" / kGameId;
  write_file(backups / "older" / "backup.json", R"({"id": "older", "created": "2025-01-01T00:00:00+00:00"})");
  write_file(backups / "undated" / "backup.json", R"({"id": "undated", "created": 5})");
  write_file(backups / "newer" / "backup.json",
             R"({"id": "newer", "created": "2025-03-01T12:00:00+00:00", "files": 3})");
  write_file(backups / "damaged" / "backup.json", R"({"id": "damaged",)");
  fs::create_directories(backups / "empty");

  const std::vector<json> replies = dispatch({
      {"toggleContent", {{"id", kGameId}, {"path", "saves/x"}}},
      {"removeContent", {{"id", kGameId}, {"path", "config/x"}}},
      {"removeContent", {{"id", kGameId}}},
      {"backups", {{"id", kGameId}}},
      {"backups", {{"id", kOtherGameId}}},
      {"backups", {{"id", "x"}}},
  });
  EXPECT_EQ(replies[0], error("Only mods and packs can be disabled."));
  EXPECT_EQ(replies[1], error("Select one content item."));
  EXPECT_EQ(replies[2], error("Missing path."));
  EXPECT_EQ(replies[3]["ok"], json::parse(R"([
      {"id": "newer", "created": "2025-03-01T12:00:00+00:00", "files": 3},
      {"id": "older", "created": "2025-01-01T00:00:00+00:00"},
      {"id": "undated", "created": 5}])"));
  EXPECT_EQ(replies[4]["ok"], json::array());
  EXPECT_EQ(replies[5], error("Invalid game ID."));
}

TEST_F(InlineDispatchTest, WindowAndLinkOpsAskTheShell) {
  save_two_games();
  const std::vector<json> replies = dispatch({
      {"openLink", {{"kind", "project"}, {"url", "https://modrinth.com\\@evil.example/"}}},
      {"openLink", {{"kind", "project"}, {"url", "https://Modrinth.com:443/mod/sodium"}}},
      {"openLink", {{"kind", "email"}, {"subject", "Crash: 1.21.4 & Fabric"}}},
      {"openFolder", {{"id", kGameId}}},
      {"setTheme", {{"dark", true}}},
      {"launcherMinimize", json::object()},
      {"trayStatus", {{"tooltip", "TOLM"}, {"play", "Play Survival"}, {"canPlay", true}}},
  });
  EXPECT_EQ(replies[0], error("Invalid project link."));
  for (size_t i = 1; i < replies.size(); ++i) EXPECT_EQ(replies[i], (json{{"ok", true}})) << i;

  std::vector<json> requests;
  for (const json& line : event_lines()) {
    if (line.contains("shell")) requests.push_back(line);
  }
  EXPECT_EQ(
      requests,
      (std::vector<json>{
          {{"shell", "open_uri"}, {"args", {{"uri", "https://modrinth.com/mod/sodium"}}}},
          {{"shell", "open_uri"}, {"args", {{"uri", "mailto:support@tolm.app?subject=Crash%3A+1.21.4+%26+Fabric"}}}},
          {{"shell", "open_path"}, {"args", {{"path", (data_dir() / "games" / "Survival - 1.21.4").string()}}}},
          {{"shell", "set_window_background"}, {"args", {{"colour", "#18181B"}}}},
          {{"shell", "minimize_window"}, {"args", json::object()}},
          {{"shell", "update_tray"},
           {"args", {{"tooltip", "TOLM"}, {"play", "Play Survival"}, {"canPlay", true}, {"running", false}}}},
      }));
}

TEST_F(InlineDispatchTest, LogsReportsAndPreviews) {
  save_two_games();
  const fs::path logs = data_dir() / "games" / "Survival - 1.21.4" / "logs";
  write_file(logs / "tolm-latest.log", repeated("x", 150'000) + "\xC0" + repeated("\xC3\xA9", 99'999));
  write_file(data_dir() / "reports" / "r1.json", R"({"id": "r1"})");
  write_file(data_dir() / "reports" / "r1.zip", "PK");
  const std::vector<json> replies = dispatch({
      {"log", {{"id", kGameId}}},
      {"log", {{"id", kOtherGameId}}},
      {"reports", json::object()},
      {"exportReport", {{"id", "r1"}}},
      {"crashDiagnosis", {{"id", kGameId}}},
  });
  EXPECT_EQ(replies[0]["ok"], "\xEF\xBF\xBD" + repeated("\xC3\xA9", 99'999));
  EXPECT_EQ(replies[1], (json{{"ok", ""}}));
  EXPECT_EQ(replies[2], (json{{"ok", {{{"id", "r1"}}}}}));
  EXPECT_EQ(replies[3], error("Preview the report before saving it."));
  EXPECT_EQ(replies[4], (json{{"ok", nullptr}}));
}

TEST_F(InlineDispatchTest, VerifyAppDigestsTheRunningProgramThatHasNoSignatureBesideIt) {
  const json reply = one("verifyApp", json::object());
  ASSERT_TRUE(reply.contains("ok")) << reply;
  EXPECT_EQ(reply["ok"]["sha256"], testing::sha256_hex(testing::read_file(TOLM_DISPATCH)));
  EXPECT_EQ(reply["ok"]["signature"], (json{{"status", "NotSigned"}, {"publisher", nullptr}, {"thumbprint", nullptr}}));
  EXPECT_EQ(reply["ok"]["version"], "1.9.0");
  EXPECT_EQ(reply["ok"]["seedVersion"], nullptr);
}

}  // namespace
}  // namespace tolm::harness
