// Backups and restore through the harness, op by op as the page calls them: the ops' replies,
// the phases and texts in the events file, the list of receipts and the one that brings a held
// game back, the refusals of a restore, links and worlds that other programs hold, a game held
// back by an interrupted import or restore that a restore releases, and backups and restores
// killed at exact points, after which the next start leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "imports/game_tree.h"
#include "support/held_lock.h"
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
  const json restored = out[1]["ok"][0]["id"] == id ? out[1]["ok"][0] : out[1]["ok"][1];
  const fs::path holding = game() / (".before-restore-" + safety["id"].get<std::string>());
  EXPECT_EQ(read_file(holding / "mods/old.jar"), "old mod");
  EXPECT_EQ(read_file(holding / "saves/World/level.dat"), "new world");
  // The list marks the backup the restore made of what it replaced, and only that one.
  EXPECT_EQ(safety.value("beforeRestore", json()), json(true)) << safety.dump();
  EXPECT_FALSE(restored.contains("beforeRestore")) << restored.dump();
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
  // The unfinished backup is not listed, the start took it away, and no safety backup was made.
  EXPECT_EQ(out.back(), json::parse(R"({"ok":[]})"));
  EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 0);
}

// What killed operations left after the start ran, as another program or a killed helper would
// leave it, goes with the game's next backup: the disk it needs is freed first.
TEST_F(BackupsDispatchTest, ABackupTakesAwayWhatKilledOperationsOfTheGameLeft) {
  write_file(game() / "saves/World/level.dat", "level");
  Live live = start_live({"--wait", "--events", events().string()});
  send(live, "backups", json({{"id", kGameId}}));
  ASSERT_EQ(reply(live), json::parse(R"({"ok":[]})"));
  write_file(backups() / "20250101-000000-0badf00d/saves/World/level.dat", "a copy cut short");
  write_file(game() / ".restore-20250101-000000-0badf00d/saves/World/level.dat", "a staged copy");
  write_file(game() / ".import-3f2a91c4-5b6d-4e7f-8a9b-0c1d2e3f4a5b/mods/a.jar", "a staged import");
  ASSERT_EQ(leftovers().size(), 3u);

  send(live, "backup", json({{"id", kGameId}}));
  EXPECT_EQ(reply(live), json::parse(R"({"ok":{"started":true}})"));
  send(live, "backups", json({{"id", kGameId}}));
  EXPECT_EQ(reply(live)["ok"].size(), 1u);
  EXPECT_EQ(finish(live), 0);
  EXPECT_EQ(phases().back(), std::make_pair(std::string("ready"), std::string("Backup saved.")));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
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

TEST_F(BackupsDispatchTest, LinkedModsAreBackedUpAsALinkAndAFifoInSavesIsNamed) {
  testing::TempDir outside;
  write_file(outside.path() / "mods/a.jar", "a");
  fs::create_directories(game());
  fs::create_directory_symlink(outside.path() / "mods", game() / "mods");
  std::vector<json> out = replies({"backup", args(kGameId), "backups", args(kGameId)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(phases().back(), std::make_pair(std::string("ready"), std::string("Backup saved.")));
  ASSERT_EQ(out[1]["ok"].size(), 1u);
  const fs::path kept = backups() / out[1]["ok"][0]["id"].get<std::string>() / "mods";
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(kept)));
  EXPECT_EQ(fs::read_symlink(kept), outside.path() / "mods");

  fs::remove(game() / "mods");
  fs::create_directories(game() / "saves/World");
  ASSERT_EQ(::mkfifo((game() / "saves/World/pipe").c_str(), 0600), 0);
  replies({"backup", args(kGameId)});
  EXPECT_EQ(last_error(), (game() / "saves/World/pipe").string() + ": Unsupported file type.");
  EXPECT_EQ(replies({"backups", args(kGameId)}).at(0)["ok"].size(), 1u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(BackupsDispatchTest, AWorldAServerHasOpenIsNotBackedUp) {
  write_file(game() / "saves/Server World/level.dat", "level");
  const testing::HeldLock server(game() / "saves/Server World/session.lock",
                                 testing::LockKind::kRecordByAnotherProcess);
  replies({"backup", args(kGameId)});
  EXPECT_EQ(last_error(), "The world \"Server World\" is open in another program. Close it there, then try again.");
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

TEST_F(BackupsDispatchTest, TheBackupThatBringsAHeldGameBackIsMarkedAndTheLaunchNamesIt) {
  write_file(game() / "saves/World/level.dat", "world");
  ASSERT_EQ(replies({"backup", args(kGameId), "backup", args(kGameId)}).size(), 2u);
  std::vector<std::string> ids;
  for (const fs::directory_entry& entry : fs::directory_iterator(backups())) ids.push_back(entry.path().filename());
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 2u);
  struct Case {
    json transaction;
    const char* recovers;  // null: no entry is marked
    std::string launch;
  };
  const Case cases[] = {
      {{{"backup", ids[0]}, {"schema", 1}, {"stage", (game() / ".import-x").string()}, {"state", "applying"}},
       "import",
       kNeedsRecovery},
      {{{"backup", ids[1]}, {"restoring", ids[0]}, {"schema", 1}, {"state", "applying"}},
       "restore",
       "A restore was interrupted. Restore backup " + ids[0] + " again before playing."},
      {{{"backup", ids[0]}, {"schema", 1}, {"state", "complete"}}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transaction.dump());
    write_file(game() / "transaction.json", c.transaction.dump());
    fs::remove(events());
    // No one is signed in: the transaction answers before that.
    const std::vector<json> out = replies({"backups", args(kGameId), "launch", args(kGameId)});
    ASSERT_EQ(out.size(), 2u);
    for (const json& entry : out[0]["ok"]) {
      const bool marked = c.recovers != nullptr && entry["id"] == ids[0];
      EXPECT_EQ(entry.value("recovers", ""), marked ? c.recovers : "") << entry.dump();
    }
    EXPECT_EQ(last_error(), c.launch.empty() ? "Choose who's playing. Add or select an account." : c.launch);
  }
}

// Where a backup or a restore of backup B is stopped and killed: just before its first
// file-system call of that name on a path beginning with the data directory joined with `under`;
// and whether the restore has begun to move items by then.
struct BackupKillPoint {
  const char* label;
  bool restoring;
  const char* call;
  std::string under;
  bool moving;
  size_t backups_after;  // how many backups the game then has (a finished safety backup stays)
};

void PrintTo(const BackupKillPoint& point, std::ostream* out) { *out << point.label; }

class BackupKillTest : public BackupsDispatchTest, public ::testing::WithParamInterface<BackupKillPoint> {
 protected:
  // The game in `version` of its content.
  void fill(const std::string& version) {
    for (int i = 0; i < 40; ++i)
      write_file(game() / "saves/World/region" / ("r." + std::to_string(i) + ".mca"), version);
    write_file(game() / "saves/World/level.dat", version);
    write_file(game() / "mods/a.jar", version);
    write_file(game() / "options.txt", version);
  }
  imports::Tree items() const { return imports::tree_of(game(), imports::item_names()); }
};

TEST_P(BackupKillTest, EveryItemIsBeforeOrAfterAndTheNextStartLeavesNothingBehind) {
  const BackupKillPoint& point = GetParam();
  fill("one");
  std::string backup;
  imports::Tree version_one;
  if (point.restoring) {
    ASSERT_EQ(replies({"backup", args(kGameId)}).size(), 1u);
    backup = fs::directory_iterator(backups())->path().filename();
    version_one = items();
    fill("two");
    write_file(game() / "mods/b.jar", "only in two");
  }
  // As the start-up leaves it (with the game's usual folders made).
  ASSERT_EQ(replies({"backups", args(kGameId)}).size(), 1u);
  const imports::Tree before = items();

  HoldPoint hold(root.path(), point.call, data_dir() / point.under);
  std::vector<std::string> arguments = hold.arguments();
  arguments.push_back("--wait");
  if (point.restoring) {
    arguments.insert(arguments.end(), {"restore", args(kGameId, backup)});
  } else {
    arguments.insert(arguments.end(), {"backup", args(kGameId)});
  }
  const pid_t pid = start(arguments, root.path() / "killed.txt");
  ASSERT_TRUE(hold.held());
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));

  // Before the moves the game is as it was; once they have begun it is held back, naming B, and
  // its listing marks B; the start that tells so leaves only the staging that the record names.
  const fs::path transaction = game() / "transaction.json";
  const json recorded = fs::exists(transaction) ? json::parse(read_file(transaction)) : json::object();
  ASSERT_EQ(recorded.value("state", "") == "applying", point.moving) << recorded.dump();
  const std::vector<json> listed = replies({"backups", args(kGameId), "launch", args(kGameId)});
  ASSERT_EQ(listed.size(), 2u);
  if (!point.moving) {
    EXPECT_EQ(items(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // A backup cut short is no backup.
    EXPECT_EQ(listed[0]["ok"].size(), point.backups_after) << listed[0].dump();
    return;
  }
  EXPECT_EQ(recorded.value("restoring", ""), backup);
  EXPECT_EQ(last_error(), "A restore was interrupted. Restore backup " + backup + " again before playing.");
  ASSERT_EQ(listed[0]["ok"].size(), point.backups_after);
  for (const json& entry : listed[0]["ok"]) {
    EXPECT_EQ(entry.value("recovers", ""), entry["id"] == backup ? "restore" : "") << entry.dump();
  }
  const std::string stage = fs::path(recorded.value("stage", "")).filename();
  EXPECT_EQ(leftovers(), (fs::exists(game() / stage) ? std::vector<std::string>{stage} : std::vector<std::string>{}));
  // Restoring B again finishes the restore and takes the rest away.
  ASSERT_EQ(replies({"restore", args(kGameId, backup)}).size(), 1u);
  EXPECT_EQ(phases().back(), std::make_pair(std::string("ready"), std::string("Backup restored.")));
  EXPECT_EQ(items(), version_one);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

const std::string kGameFolder = "games/Survival - 1.21.4/";
const std::string kGameBackups = std::string("backups/") + kGameId + "/";

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, BackupKillTest,
    ::testing::Values(
        BackupKillPoint{"backup while it copies", false, "copy_file", kGameBackups, false, 0},
        BackupKillPoint{"backup before its receipt", false, "write_file", kGameBackups, false, 0},
        BackupKillPoint{"restore during the safety backup", true, "copy_file", kGameBackups, false, 1},
        BackupKillPoint{"restore while the backup is staged", true, "copy_file", kGameFolder + ".restore-", false, 2},
        BackupKillPoint{"restore while the items move", true, "rename", kGameFolder + ".before-restore-", true, 2},
        BackupKillPoint{"restore before its restored form", true, "remove_tree", kGameFolder + ".restore-", true, 2}),
    [](const ::testing::TestParamInfo<BackupKillPoint>& point) { return test_name_of(point.param.label); });

}  // namespace
}  // namespace tolm::harness
