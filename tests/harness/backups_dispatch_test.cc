// Backups and restore through the harness, op by op as the page calls them: the ops' replies,
// the phases and texts in the events file, the list of receipts, the refusals of a restore, and
// a game held back by an interrupted import that a restore releases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::read_file;
using testing::write_file;

constexpr const char* kNeedsRecovery =
    "An interrupted import needs recovery. Restore the pre-import backup before playing.";

class BackupsDispatchTest : public OneGameHarnessTest {
 protected:
  // The reply lines of one run of `ops`, waiting after each.
  std::vector<json> replies(const std::vector<std::string>& ops) {
    std::vector<std::string> arguments = {"--wait", "--events", events().string()};
    arguments.insert(arguments.end(), ops.begin(), ops.end());
    return reply_lines(arguments);
  }

  // The error of the last operation.
  std::string last_error() const {
    const auto seen = phases();
    return seen.empty() ? "" : seen.back().second;
  }

  static std::string args(const std::string& id) { return json({{"id", id}}).dump(); }
  static std::string args(const std::string& id, const std::string& backup) {
    return json({{"id", id}, {"backup", backup}}).dump();
  }
};

TEST_F(BackupsDispatchTest, BackupRestoreAndTheLaunchGate) {
  write_file(game() / "saves/World/level.dat", "old world");
  write_file(game() / "options.txt", "fov:70");
  write_file(game() / "transaction.json", R"({"backup":"x","schema":1,"state":"applying"})");
  std::vector<json> out = replies({"offlineAccount", R"({"name":"Steve"})", "launch", args(kGameId), "backup",
                                   args(kGameId), "backups", args(kGameId)});
  ASSERT_EQ(out.size(), 4u);
  const Phases first = phases();
  EXPECT_NE(std::find(first.begin(), first.end(), std::make_pair(std::string("failed"), std::string(kNeedsRecovery))),
            first.end());
  EXPECT_EQ(out[2], json::parse(R"({"ok":{"started":true}})"));
  ASSERT_EQ(out[3]["ok"].size(), 1u);
  const json receipt = out[3]["ok"][0];
  const std::string id = receipt["id"];
  EXPECT_EQ(receipt["game"], kGameId);
  EXPECT_EQ(receipt["schema"], 1);
  const auto tail = Phases(first.end() - 3, first.end());
  EXPECT_EQ(tail, (Phases{{"planning", "Preparing operation"},
                          {"backup", "Creating a verified content backup"},
                          {"ready", "Backup saved."}}));

  // A backup made without mods, restored over a game that has them.
  fs::remove_all(backups() / id / "mods");
  write_file(game() / "saves/World/level.dat", "new world");
  write_file(game() / "mods/old.jar", "old mod");
  fs::remove(events());
  out = replies({"restore", args(kGameId, id), "backups", args(kGameId), "launch", args(kGameId)});
  ASSERT_EQ(out.size(), 3u);
  const Phases second = phases();
  ASSERT_GE(second.size(), 3u);
  const Phases restore_phases(second.begin(), second.begin() + 3);
  EXPECT_EQ(restore_phases, (Phases{{"planning", "Preparing operation"},
                                    {"backup", "Restoring backup; preserving current content first"},
                                    {"ready", "Backup restored."}}));
  // The launch gets past the gate now, to the next check.
  EXPECT_NE(last_error(), kNeedsRecovery);
  EXPECT_NE(last_error(), "");
  EXPECT_FALSE(fs::exists(game() / "mods"));
  EXPECT_EQ(read_file(game() / "saves/World/level.dat"), "old world");
  EXPECT_EQ(json::parse(read_file(game() / "transaction.json")),
            json({{"restoredFrom", id}, {"schema", 1}, {"state", "complete"}}));
  ASSERT_EQ(out[1]["ok"].size(), 2u);
  const json safety = out[1]["ok"][0]["id"] == id ? out[1]["ok"][1] : out[1]["ok"][0];
  const fs::path holding = game() / (".before-restore-" + safety["id"].get<std::string>());
  EXPECT_EQ(read_file(holding / "mods/old.jar"), "old mod");
  EXPECT_EQ(read_file(holding / "saves/World/level.dat"), "new world");
}

TEST_F(BackupsDispatchTest, RefusalsMakeNoSafetyBackup) {
  write_file(game() / "saves/World/level.dat", "world");
  ASSERT_EQ(replies({"backup", args(kGameId)}).size(), 1u);
  const std::string id = fs::directory_iterator(backups())->path().filename().string();
  fs::remove(backups() / id / "backup.json");
  struct Case {
    std::string game_id;
    std::string backup_id;
    const char* expected;
  };
  const Case cases[] = {
      {kGameId, "a/b", "Invalid backup ID."},
      {kGameId, "..", "Unsafe archive path."},
      {"../x", id, "Invalid game ID."},
      {kGameId, id, "Backup receipt is missing."},
  };
  std::vector<std::string> ops;
  for (const Case& c : cases) ops.insert(ops.end(), {"restore", args(c.game_id, c.backup_id)});
  ops.insert(ops.end(), {"restore", args(kGameId, ""), "backups", args(kGameId)});
  const std::vector<json> out = replies(ops);
  ASSERT_EQ(out.size(), std::size(cases) + 2);
  std::vector<std::string> errors;
  for (const auto& [phase, text] : phases()) {
    if (phase == "failed") errors.push_back(text);
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.emplace_back(c.expected);
  expected.emplace_back("Unsafe file path.");
  EXPECT_EQ(errors, expected);
  // The unfinished backup is not listed, and no safety backup was made.
  EXPECT_EQ(out.back(), json::parse(R"({"ok":[]})"));
  EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 1);
}

TEST_F(BackupsDispatchTest, TheListKeepsWhatParsesNewestFirst) {
  const std::vector<std::pair<std::string, std::string>> receipts = {
      {"a", R"({"created":"2025-01-01T00:00:00+00:00","id":"a"})"},
      {"b", R"({"created":"2025-03-01T00:00:00+00:00","id":"b"})"},
      {"c", "[]"},
      {"d", "{not json"},
      {"e", R"({"id":"e"})"},
  };
  for (const auto& [name, text] : receipts) write_file(backups() / name / "backup.json", text);
  fs::create_directories(backups() / "f");
  const std::vector<json> out = replies({"backups", args(kGameId), "backups", args("../x")});
  ASSERT_EQ(out.size(), 2u);
  const json list = out[0]["ok"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["id"], "b");
  EXPECT_EQ(list[1]["id"], "a");
  // Those without a created text come last, as they are.
  const std::vector<json> rest = {list[2], list[3]};
  EXPECT_NE(std::find(rest.begin(), rest.end(), json::array()), rest.end());
  EXPECT_NE(std::find(rest.begin(), rest.end(), json({{"id", "e"}})), rest.end());
  EXPECT_EQ(out[1], json::parse(R"({"error":"Invalid game ID."})"));
}

TEST_F(BackupsDispatchTest, LinkedModsAndAFifoInSavesEndTheBackup) {
  testing::TempDir outside;
  write_file(outside.path() / "mods/a.jar", "a");
  fs::create_directories(game());
  fs::create_directory_symlink(outside.path() / "mods", game() / "mods");
  replies({"backup", args(kGameId)});
  EXPECT_EQ(last_error(), "Links and junctions are not permitted here.");
  fs::remove(game() / "mods");
  fs::create_directories(game() / "saves/World");
  ASSERT_EQ(::mkfifo((game() / "saves/World/pipe").c_str(), 0600), 0);
  replies({"backup", args(kGameId), "backups", args(kGameId)});
  EXPECT_EQ(last_error(), "Unsupported file type.");
  EXPECT_EQ(replies({"backups", args(kGameId)}).at(0), json::parse(R"({"ok":[]})"));
}

TEST_F(BackupsDispatchTest, SwitchingAModOffBacksTheGameUpFirst) {
  write_file(game() / "mods/a.jar", "a");
  const std::vector<json> out =
      replies({"toggleContent", json({{"id", kGameId}, {"path", "mods/a.jar"}}).dump(), "backups", args(kGameId)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], json::parse(R"({"ok":true})"));
  ASSERT_EQ(out[1]["ok"].size(), 1u);
  const std::string id = out[1]["ok"][0]["id"];
  EXPECT_EQ(read_file(backups() / id / "mods/a.jar"), "a");
  EXPECT_TRUE(fs::exists(game() / "mods/a.jar.disabled"));
}

}  // namespace
}  // namespace tolm::harness
