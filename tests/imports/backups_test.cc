// Backups and restore against the file system: what a backup holds and its receipt (the links it
// keeps as links, the files beside the items it covers), the checks a restore makes before it
// touches anything, the worlds other programs hold open, what the sweeps take away, and the
// all-or-nothing rule under a failure of any one file-system call and under a process that ends
// at any call.
#include "imports/backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "base/time_text.h"
#include "imports/game_tree.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/held_lock.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::FaultFileSystem;
using testing::kGameId;
using testing::read_file;
using testing::write_file;

// A game folder holding all seven items in the `version` of their content, and some files a
// backup leaves alone.
void fill_game(const fs::path& game, const std::string& version) {
  write_file(game / "saves/World/level.dat", "level " + version);
  write_file(game / "saves/World/region/r.0.0.mca", "region " + version);
  fs::create_directories(game / "saves/Empty");
  write_file(game / "mods/fabric-api.jar", "mod " + version);
  write_file(game / "config/fabric.toml", "config " + version);
  write_file(game / "resourcepacks/faithful.zip", "pack " + version);
  write_file(game / "shaderpacks/bsl.zip", "shader " + version);
  write_file(game / "options.txt", "fov:" + version);
  write_file(game / "servers.dat", "servers " + version);
  write_file(game / "logs/latest.log", "log " + version);
  write_file(game / "screenshots/a.png", "png " + version);
}

// What backups work with, but for the network, which they never use.
struct BackupServices {
  testing::FakeClock clock;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(30), std::chrono::seconds(30)}};
  const Imports imports{http, clock, [](const fs::path&) { return uint64_t{1} << 40; }};
};

class BackupsTest : public ::testing::Test, public BackupServices {
 protected:
  BackupsTest() { fs::create_directories(game()); }

  fs::path game() const { return dir.path() / "games" / kGameId; }
  fs::path backups() const { return dir.path() / "backups" / kGameId; }
  fs::path backup(const std::string& id) const { return backups() / id; }

  Result<std::string> make(const std::vector<fs::path>& outside = {}) {
    return backup_game_content(imports, *core, kGameId, outside);
  }
  Status restore(const std::string& id, const std::string& game_id = kGameId) {
    return restore_backup(imports, *core, game_id, id);
  }

  // Every folder under the game's backups, finished or not.
  size_t backup_folders() const {
    if (!fs::exists(backups())) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()));
  }

  // The ids of the backups whose receipt is in place.
  std::vector<std::string> listed() const {
    std::vector<std::string> ids;
    if (!fs::exists(backups())) return ids;
    for (const fs::directory_entry& entry : fs::directory_iterator(backups())) {
      if (fs::exists(entry.path() / "backup.json")) ids.push_back(entry.path().filename().string());
    }
    return ids;
  }

  // The folders a restore stages in or keeps replaced items in.
  std::vector<std::string> dot_folders() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(game())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".restore-", 0) == 0 || name.rfind(".before-restore-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  testing::TempDir dir;
  std::shared_ptr<FaultFileSystem> files = std::make_shared<FaultFileSystem>();
  std::shared_ptr<model::Core> core = testing::core_with_games(dir.path(), {testing::sample_game()}, nullptr, files);
};

TEST(BackupId, StampInUtcAndTheUuidsFirstEightCharacters) {
  struct Case {
    const char* time;
    const char* expected;
  };
  const Case cases[] = {
      {"2025-01-02T03:04:05+00:00", "20250102-030405-3f2504e0"},
      {"2025-12-31T23:59:59.999+00:00", "20251231-235959-3f2504e0"},
      {"2026-01-01T01:30:00+02:00", "20251231-233000-3f2504e0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backup_id_for(*parse_rfc3339(c.time), "3f2504e0-4f89-41d3-9a0c-0305e82c3301"), c.expected) << c.time;
  }
}

TEST_F(BackupsTest, OnlyThePresentItemsAndTheReceiptWrittenLast) {
  write_file(game() / "saves/World/level.dat", "level");
  write_file(game() / "options.txt", "fov:70");
  write_file(game() / "logs/latest.log", "log");
  const Result<std::string> id = make();
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_TRUE(std::regex_match(*id, std::regex(R"(^\d{8}-\d{6}-[0-9a-f]{8}$)"))) << *id;
  EXPECT_EQ(id->substr(0, 16), "20250102-030405-");
  const Tree expected = {{"saves/", ""},
                         {"saves/World/", ""},
                         {"saves/World/level.dat", "level"},
                         {"options.txt", "fov:70"},
                         {"backup.json", read_file(backup(*id) / "backup.json")}};
  EXPECT_EQ(tree_of(backup(*id)), expected);
  EXPECT_EQ(read_file(backup(*id) / "backup.json"), "{\n  \"created\": \"2025-01-02T03:04:05+00:00\",\n  \"game\": \"" +
                                                        std::string(kGameId) + "\",\n  \"id\": \"" + *id +
                                                        "\",\n  \"schema\": 1\n}");
  // The copies reach the disk before the receipt that vouches for them, flushed one by one: the
  // rest of the file system is not waited for.
  const std::vector<FaultFileSystem::Call> calls = files->calls();
  const auto receipt = std::find_if(calls.begin(), calls.end(), [&](const FaultFileSystem::Call& call) {
    return call.name == "rename" && call.other == backup(*id) / "backup.json";
  });
  ASSERT_NE(receipt, calls.end());
  const std::vector<fs::path> copies = {backup(*id) / "saves/World/level.dat", backup(*id) / "options.txt"};
  for (const fs::path& copy : copies) {
    EXPECT_TRUE(std::any_of(calls.begin(), receipt, [&](const FaultFileSystem::Call& call) {
      return call.name == "sync_file_data" && call.path == copy;
    })) << copy;
  }
  EXPECT_EQ(files->lost_in_power_cut(copies, dir.path()), std::vector<fs::path>{});
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const FaultFileSystem::Call& call) { return call.name == "sync_file_system"; }),
            0);
}

TEST_F(BackupsTest, TwoBackupsInOneSecondGetTwoIds) {
  fill_game(game(), "1");
  const Result<std::string> first = make();
  const Result<std::string> second = make();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->substr(0, 16), second->substr(0, 16));
  EXPECT_EQ(tree_of(backup(*first), item_names()), tree_of(game(), item_names()));
  EXPECT_EQ(tree_of(backup(*second), item_names()), tree_of(game(), item_names()));
}

TEST_F(BackupsTest, LinksAreKeptAsLinksAndRestoredWithoutBeingFollowed) {
  testing::TempDir outside;
  write_file(outside.path() / "shared-mods/a.jar", "their a");
  write_file(outside.path() / "Shared World/level.dat", "their world");
  write_file(outside.path() / "options.txt", "their options");
  write_file(game() / "saves/World/level.dat", "level");
  fs::create_directory_symlink(outside.path() / "shared-mods", game() / "mods");
  fs::create_directory_symlink(outside.path() / "Shared World", game() / "saves/Shared World");
  fs::create_symlink(outside.path() / "options.txt", game() / "options.txt");
  fs::create_symlink("../gone", game() / "saves/Dangling");
  const Tree theirs = tree_of(outside.path());

  const Result<std::string> id = make();
  ASSERT_TRUE(id.ok()) << id.error();
  struct Kept {
    const char* relative;
    fs::path target;
  };
  const Kept kept[] = {{"mods", outside.path() / "shared-mods"},
                       {"saves/Shared World", outside.path() / "Shared World"},
                       {"options.txt", outside.path() / "options.txt"},
                       {"saves/Dangling", "../gone"}};
  for (const Kept& link : kept) {
    SCOPED_TRACE(link.relative);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(backup(*id) / link.relative)));
    EXPECT_EQ(fs::read_symlink(backup(*id) / link.relative), link.target);
  }
  EXPECT_EQ(read_file(backup(*id) / "saves/World/level.dat"), "level");

  // The player takes the links away; the restore puts them back as links, and what they point
  // at is neither copied nor changed.
  for (const Kept& link : kept) fs::remove(game() / link.relative);
  write_file(game() / "options.txt", "our options");
  const Status restored = restore(*id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  for (const Kept& link : kept) {
    SCOPED_TRACE(link.relative);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(game() / link.relative)));
    EXPECT_EQ(fs::read_symlink(game() / link.relative), link.target);
  }
  EXPECT_EQ(tree_of(outside.path()), theirs);
}

TEST_F(BackupsTest, ASpecialFileIsNamedAndTheFailedBackupLeavesNoFolder) {
  const char* places[] = {"saves/World/pipe", "servers.dat"};
  for (const char* relative : places) {
    SCOPED_TRACE(relative);
    fs::remove_all(game());
    fs::remove_all(backups());
    write_file(game() / "config/a.toml", "a");
    write_file(game() / "saves/World/level.dat", "level");
    ASSERT_EQ(::mkfifo((game() / relative).c_str(), 0600), 0);
    const Tree before = game_state(game());
    const Result<std::string> id = make();
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), (game() / relative).string() + ": Unsupported file type.");
    EXPECT_EQ(backup_folders(), 0u);
    EXPECT_EQ(game_state(game()), before);
  }
}

TEST_F(BackupsTest, AFailedBackupOnAFullDiskFreesWhatItWroteForTheNextTry) {
  fill_game(game(), "1");
  files->no_space_after(20);
  const Result<std::string> failed = make();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
  EXPECT_EQ(backup_folders(), 0u);
  files->no_space_after(uint64_t{1} << 40);
  const Result<std::string> retried = make();
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_EQ(tree_of(backup(*retried), item_names()), tree_of(game(), item_names()));
}

TEST_F(BackupsTest, AWorldAnotherProgramHasOpenIsNeitherBackedUpNorRestored) {
  write_file(game() / "saves/World/level.dat", "level");
  write_file(game() / "saves/World/session.lock", "\xe2\x98\x83");
  write_file(game() / "saves/Other/session.lock", "");
  const std::string id = *make();
  write_file(game() / "saves/World/level.dat", "played on");
  const Tree before = game_state(game());
  const std::string open = "The world \"World\" is open in another program. Close it there, then try again.";
  for (const testing::LockKind kind : {testing::LockKind::kRecordByAnotherProcess, testing::LockKind::kFlock}) {
    SCOPED_TRACE(kind == testing::LockKind::kFlock ? "flock" : "record lock");
    const testing::HeldLock held(game() / "saves/World/session.lock", kind);
    EXPECT_EQ(make().error(), open);
    EXPECT_EQ(restore(id).error(), open);
    EXPECT_EQ(listed(), std::vector<std::string>{id});
    EXPECT_EQ(backup_folders(), 1u);
    EXPECT_EQ(game_state(game()), before);
    EXPECT_TRUE(dot_folders().empty());
  }
  // Once the program lets the world go, both go through.
  ASSERT_TRUE(make().ok());
  const Status restored = restore(id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read_file(game() / "saves/World/level.dat"), "level");
}

TEST_F(BackupsTest, AWorldOpenedWhileTheBackupIsCopiedIsNotMovedAway) {
  write_file(game() / "saves/World/level.dat", "level");
  write_file(game() / "saves/World/session.lock", "");
  const std::string id = *make();
  write_file(game() / "saves/World/level.dat", "played on");
  const Tree before = game_state(game());
  // The server opens the world while the restore copies the backup into its staging.
  std::optional<testing::HeldLock> held;
  files->before_first_call("copy_file", (game() / ".restore-").string(), [&] {
    held.emplace(game() / "saves/World/session.lock", testing::LockKind::kRecordByAnotherProcess);
  });
  EXPECT_EQ(restore(id).error(), "The world \"World\" is open in another program. Close it there, then try again.");
  EXPECT_EQ(game_state(game()), before);
  EXPECT_TRUE(dot_folders().empty());
}

TEST_F(BackupsTest, TheFilesBesideTheItemsThatABackupCoversAreRestoredOrTakenAway) {
  write_file(game() / "mods/a.jar", "old a");
  write_file(game() / "defaultconfigs/x.toml", "player x");
  const std::vector<fs::path> outside = {"kubejs/new.js", "defaultconfigs/x.toml", "mods/a.jar", "kubejs/new.js"};
  const std::string id = *make(outside);
  // Listed in order, once each; a path inside the items is the items' own.
  const json receipt = json::parse(read_file(backup(id) / "backup.json"));
  EXPECT_EQ(receipt["outside"], json({"defaultconfigs/x.toml", "kubejs/new.js"}));
  EXPECT_EQ(tree_of(backup(id) / "outside"), Tree({{"defaultconfigs/", ""}, {"defaultconfigs/x.toml", "player x"}}));

  // What an import did: a file replaced and a file added beside the items.
  write_file(game() / "defaultconfigs/x.toml", "pack x");
  write_file(game() / "kubejs/new.js", "pack script");
  write_file(game() / "mods/a.jar", "pack a");
  const Status restored = restore(id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read_file(game() / "mods/a.jar"), "old a");
  EXPECT_EQ(read_file(game() / "defaultconfigs/x.toml"), "player x");
  EXPECT_FALSE(fs::exists(game() / "kubejs/new.js"));

  // The safety backup covers the same paths as they stood, so restoring it gives the import back.
  const std::vector<std::string> ids = listed();
  ASSERT_EQ(ids.size(), 2u);
  const std::string safety = ids[0] == id ? ids[1] : ids[0];
  EXPECT_EQ(read_file(game() / (".before-restore-" + safety) / "kubejs/new.js"), "pack script");
  ASSERT_TRUE(restore(safety).ok());
  EXPECT_EQ(read_file(game() / "defaultconfigs/x.toml"), "pack x");
  EXPECT_EQ(read_file(game() / "kubejs/new.js"), "pack script");
  EXPECT_EQ(read_file(game() / "mods/a.jar"), "pack a");
}

TEST_F(BackupsTest, APathBesideTheItemsThroughALinkIsRefusedByName) {
  testing::TempDir elsewhere;
  write_file(elsewhere.path() / "x.js", "theirs");
  fs::create_directory_symlink(elsewhere.path(), game() / "kubejs");
  const Result<std::string> made = make({"kubejs/x.js"});
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), (game() / "kubejs").string() + ": Links and junctions are not permitted here.");
  EXPECT_EQ(backup_folders(), 0u);
  EXPECT_EQ(read_file(elsewhere.path() / "x.js"), "theirs");
}

TEST_F(BackupsTest, ARunningGameIsNeitherBackedUpNorRestored) {
  fill_game(game(), "1");
  const std::string id = *make();
  core->running.with([](auto& games) { games[kGameId] = model::GameSession{}; });
  EXPECT_EQ(make().error(), "Stop this game before changing its files.");
  EXPECT_EQ(restore(id).error(), "Stop this game before changing its files.");
  EXPECT_EQ(listed().size(), 1u);
  EXPECT_TRUE(dot_folders().empty());
}

TEST_F(BackupsTest, RestoreOfABackupWithoutModsTakesModsAwayAndKeepsThem) {
  write_file(game() / "saves/World/level.dat", "old world");
  write_file(game() / "transaction.json", R"({"backup":"x","schema":1,"state":"applying"})");
  const std::string id = *make();
  const Tree backed_up = tree_of(backup(id), item_names());
  write_file(game() / "saves/World/level.dat", "new world");
  write_file(game() / "mods/old.jar", "old mod");
  const Tree replaced = tree_of(game(), item_names());

  const Status restored = restore(id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(tree_of(game(), item_names()), backed_up);
  EXPECT_FALSE(fs::exists(game() / "mods"));
  EXPECT_EQ(read_file(game() / "transaction.json"),
            "{\n  \"restoredFrom\": \"" + id + "\",\n  \"schema\": 1,\n  \"state\": \"complete\"\n}");
  // The safety backup is listed and the replaced items are in its holding folder.
  const std::vector<std::string> ids = listed();
  ASSERT_EQ(ids.size(), 2u);
  const std::string safety = ids[0] == id ? ids[1] : ids[0];
  EXPECT_EQ(tree_of(backup(safety), item_names()), replaced);
  EXPECT_EQ(dot_folders(), std::vector<std::string>{".before-restore-" + safety});
  EXPECT_EQ(tree_of(game() / (".before-restore-" + safety)), replaced);
  EXPECT_EQ(read_file(game() / (".before-restore-" + safety) / "mods/old.jar"), "old mod");
  // What the restored form vouches for reached the disk before it: the restored files, flushed
  // one by one, and the folders they moved into.
  std::vector<fs::path> restored_files;
  for (const auto& [path, bytes] : tree_of(game(), item_names())) {
    if (!path.ends_with('/')) restored_files.push_back(game() / path);
  }
  const std::vector<FaultFileSystem::Call> calls = files->calls();
  const auto record = std::find_if(calls.rbegin(), calls.rend(), [&](const FaultFileSystem::Call& call) {
    return call.name == "rename" && call.other == game() / "transaction.json";
  });
  ASSERT_NE(record, calls.rend());
  const auto synced_before_record = [&](const std::string& name, const fs::path& path) {
    return std::any_of(calls.begin(), record.base(),
                       [&](const FaultFileSystem::Call& call) { return call.name == name && call.path == path; });
  };
  EXPECT_TRUE(synced_before_record("sync_folder", game()));
  for (const fs::path& file : restored_files) {
    const fs::path staged = restore_staging(game(), safety) / fs::relative(file, game());
    EXPECT_TRUE(synced_before_record("sync_file_data", staged)) << file;
  }
  EXPECT_EQ(files->lost_in_power_cut(restored_files, dir.path()), std::vector<fs::path>{});
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const FaultFileSystem::Call& call) { return call.name == "sync_file_system"; }),
            0);
}

TEST_F(BackupsTest, RestoringABackupPutsBackTheFilesAnEarlierImportSetAside) {
  write_file(game() / "mods/a.jar", "old a");
  const std::string id = *make();
  // An import by an earlier version kept the player's file aside and replaced it; whether it
  // ended or not, restoring its backup gives the file back.
  write_file(before_import_folder(game(), id) / "defaultconfigs/x.toml", "player x");
  write_file(game() / "defaultconfigs/x.toml", "pack x");
  write_file(game() / "mods/a.jar", "pack a");
  write_file(game() / "transaction.json", R"({"backup":")" + id + R"(","schema":1,"state":"complete"})");
  const Status restored = restore(id);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read_file(game() / "mods/a.jar"), "old a");
  EXPECT_EQ(read_file(game() / "defaultconfigs/x.toml"), "player x");
  EXPECT_FALSE(fs::exists(before_import_folder(game(), id)));
  // What the restore replaced is kept in its holding folder and its safety backup.
  const std::vector<std::string> ids = listed();
  ASSERT_EQ(ids.size(), 2u);
  const std::string safety = ids[0] == id ? ids[1] : ids[0];
  EXPECT_EQ(read_file(holding_folder(game(), safety) / "defaultconfigs/x.toml"), "pack x");
  EXPECT_EQ(read_file(backup(safety) / "outside/defaultconfigs/x.toml"), "pack x");
}

TEST_F(BackupsTest, RestoreChecksComeBeforeAnyChange) {
  fill_game(game(), "1");
  const std::string id = *make();
  fs::create_directories(backup("unfinished"));
  write_file(backup("unfinished") / "options.txt", "x");
  // A receipt outside the data directory that "../.." would reach.
  write_file(dir.path().parent_path() / "backup.json", "{}");
  struct Case {
    std::string game_id;
    std::string backup_id;
    std::string expected;
  };
  const Case cases[] = {
      {kGameId, "a/b", "Invalid backup ID."},
      {kGameId, id + "/saves", "Invalid backup ID."},
      {kGameId, id + "//", "Invalid backup ID."},
      {kGameId, "..", "Unsafe archive path."},
      {kGameId, "", "Unsafe file path."},
      {kGameId, "/etc", "Unsafe file path."},
      {kGameId, "unfinished", "Backup receipt is missing."},
      {kGameId, "20250102-030405-00000000", "Backup receipt is missing."},
      {"../x", id, "Invalid game ID."},
      {"../..", "..", "Invalid game ID."},
      {testing::kOtherGameId, id, "Game no longer exists."},
  };
  const Tree before = game_state(game());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game_id + " " + c.backup_id);
    const Status restored = restore(c.backup_id, c.game_id);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), c.expected);
    EXPECT_EQ(listed(), std::vector<std::string>{id});
    EXPECT_EQ(game_state(game()), before);
    EXPECT_TRUE(dot_folders().empty());
  }
  fs::remove(dir.path().parent_path() / "backup.json");
}

TEST_F(BackupsTest, ACorruptedCopyFailsVerificationAndChangesNothing) {
  fill_game(game(), "1");
  files->corrupt_next_copy();
  const Result<std::string> failed = make();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Copy verification failed.");
  EXPECT_TRUE(listed().empty());

  const std::string id = *make();
  fill_game(game(), "2");
  const Tree before = game_state(game());
  // Each copy of a restore in turn, the safety backup's and then the staging's: the corruption
  // is armed after `renames` renames (each verified copy ends with one).
  std::function<void(int)> corrupt_after = [&](int renames) {
    if (renames == 0) return files->corrupt_next_copy();
    files->before_next_rename([&corrupt_after, renames] { corrupt_after(renames - 1); });
  };
  int failed_copies = 0;
  for (int renames = 0; renames < 40; ++renames) {
    SCOPED_TRACE(renames);
    corrupt_after(renames);
    const Status restored = restore(id);
    if (restored.ok()) break;
    ++failed_copies;
    EXPECT_EQ(restored.error(), "Copy verification failed.");
    EXPECT_EQ(game_state(game()), before);
    EXPECT_TRUE(dot_folders().empty());
  }
  // The eight files of the safety backup, then at least one of the staging.
  EXPECT_GT(failed_copies, 8);
}

// One fresh game for each failing call: the game of version 2 over which backup B of version 1
// is restored, with a transaction.json of an interrupted import.
class FaultSweep : public ::testing::Test {
 protected:
  struct Fixture : BackupServices {
    // The sweeps run a few hundred backups and restores; what they check (which files stand
    // where) does not depend on the disk.
    testing::TempDir dir{testing::TempPlace::kInMemory};
    std::shared_ptr<FaultFileSystem> files = std::make_shared<FaultFileSystem>();
    std::shared_ptr<model::Core> core = testing::core_with_games(dir.path(), {testing::sample_game()}, nullptr, files);
    std::string backup;  // B
    uint64_t armed_from = 0;
    Tree version1;  // B's items
    Tree version2;  // the game's items before the case
    Tree before;    // the game's items and transaction.json before the case

    fs::path game() const { return dir.path() / "games" / kGameId; }
    fs::path backups() const { return dir.path() / "backups" / kGameId; }

    Fixture() {
      fill_game(game(), "1");
      backup = *backup_game_content(imports, *core, kGameId);
      fill_game(game(), "2");
      write_file(game() / "mods/extra.jar", "only in version 2");
      write_file(game() / "transaction.json", R"({"backup":"x","schema":1,"stage":"s","state":"applying"})");
      armed_from = files->call_count();
      version1 = tree_of(backups() / backup, item_names());
      version2 = tree_of(game(), item_names());
      before = game_state(game());
    }
    Status restore() { return restore_backup(imports, *core, kGameId, backup); }

    // Whatever stands in the game folder or the game's backups besides the items, their backups
    // and what restores keep: a staging, an unfinished backup, a temporary file.
    std::vector<std::string> leftovers() const {
      std::vector<std::string> found;
      for (const fs::directory_entry& entry : fs::directory_iterator(game())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".restore-") || name.starts_with(".import-") || name.ends_with(".tmp")) {
          found.push_back(name);
        }
      }
      for (const fs::directory_entry& entry : fs::directory_iterator(backups())) {
        if (!fs::exists(entry.path() / "backup.json")) found.push_back("backup " + entry.path().filename().string());
      }
      return found;
    }

    // Every backup with a receipt holds what its receipt vouches for: the items of version 1 for
    // B, of version 2 for any other.
    void expect_listed_backups_whole() const {
      for (const fs::directory_entry& entry : fs::directory_iterator(backups())) {
        if (!fs::exists(entry.path() / "backup.json")) continue;
        const Tree held = tree_of(entry.path(), item_names());
        EXPECT_EQ(held, entry.path().filename() == backup ? version1 : version2) << entry.path();
      }
    }
    bool staging_left() const {
      for (const fs::directory_entry& entry : fs::directory_iterator(game())) {
        if (entry.path().filename().string().rfind(".restore-", 0) == 0) return true;
      }
      return false;
    }
  };

  static uint64_t clean_calls(bool restoring) {
    Fixture fixture;
    if (restoring) {
      EXPECT_TRUE(fixture.restore().ok());
    } else {
      EXPECT_TRUE(backup_game_content(fixture.imports, *fixture.core, kGameId).ok());
    }
    return fixture.files->call_count() - fixture.armed_from;
  }

  // Runs `body` on a fresh fixture for each call n of a clean backup or restore, in turn.
  template <class Body>
  static void each_call(bool restoring, Body body) {
    const uint64_t calls = clean_calls(restoring);
    ASSERT_GT(calls, 20u);
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      Fixture f;
      body(f, n);
    }
  }
};

// The errors a failing call answers, taken in turn.
constexpr int kErrors[] = {ENOSPC, EIO, EBUSY};

TEST_F(FaultSweep, AFailedBackupLeavesTheGameAndTheListAsTheyWere) {
  each_call(false, [](Fixture& f, uint64_t n) {
    f.files->fail_call(f.armed_from + n, kErrors[n % 3]);
    const Result<std::string> made = backup_game_content(f.imports, *f.core, kGameId);
    EXPECT_EQ(game_state(f.game()), f.before);
    f.expect_listed_backups_whole();
    // A backup that failed took its folder with it; one whose last flush of a folder failed
    // unseen is whole and listed.
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
    const Result<std::string> retried = backup_game_content(f.imports, *f.core, kGameId);
    ASSERT_TRUE(retried.ok()) << retried.error();
    EXPECT_EQ(tree_of(f.backups() / *retried, item_names()), tree_of(f.game(), item_names()));
  });
}

TEST_F(FaultSweep, AFailedRestoreChangesNothingAndARetryCompletes) {
  each_call(true, [](Fixture& f, uint64_t n) {
    f.files->fail_call(f.armed_from + n, kErrors[n % 3]);
    const Status restored = f.restore();
    if (restored.ok()) {
      // Only a flush after a rename that is already in place may fail unseen.
      EXPECT_EQ(tree_of(f.game(), item_names()), f.version1);
      EXPECT_EQ(json::parse(read_file(f.game() / "transaction.json")).value("state", ""), "complete");
    } else {
      EXPECT_EQ(game_state(f.game()), f.before);
    }
    EXPECT_FALSE(f.staging_left());
    f.expect_listed_backups_whole();
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});

    const Status retried = f.restore();
    ASSERT_TRUE(retried.ok()) << retried.error();
    EXPECT_EQ(tree_of(f.game(), item_names()), f.version1);
    EXPECT_EQ(json::parse(read_file(f.game() / "transaction.json")),
              json({{"restoredFrom", f.backup}, {"schema", 1}, {"state", "complete"}}));
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  });
}

TEST_F(FaultSweep, ARestoreEndedAtAnyCallLeavesBeforeAfterOrABlockedGame) {
  each_call(true, [](Fixture& f, uint64_t n) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      f.files->exit_at_call(f.armed_from + n, 3);
      ::_exit(f.restore().ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the restore ended before call " << n;

    const Tree now = game_state(f.game());
    const json transaction = json::parse(read_file(f.game() / "transaction.json"));
    if (now != f.before) {
      if (transaction.value("state", "") == "complete") {
        EXPECT_EQ(tree_of(f.game(), item_names()), f.version1);
      } else {
        // Between the first move and the restored form: the game stays blocked, and the record
        // names the backup to restore again.
        EXPECT_EQ(transaction.value("state", ""), "applying");
        EXPECT_EQ(transaction.value("restoring", ""), f.backup);
        EXPECT_EQ(transaction.value("stage", ""),
                  (f.game() / (".restore-" + transaction.value("backup", ""))).string());
      }
    }
    f.expect_listed_backups_whole();
    // The next start takes away what the killed restore left, but the staging that an "applying"
    // record names.
    remove_leftovers(*f.core);
    std::vector<std::string> expected;
    if (transaction.value("state", "") == "applying" && transaction.value("restoring", "") == f.backup &&
        fs::exists(transaction.value("stage", ""))) {
      expected.push_back(fs::path(transaction.value("stage", "")).filename().string());
    }
    EXPECT_EQ(f.leftovers(), expected);
    const Status retried = f.restore();
    ASSERT_TRUE(retried.ok()) << retried.error();
    EXPECT_EQ(tree_of(f.game(), item_names()), f.version1);
    EXPECT_EQ(f.leftovers(), std::vector<std::string>{});
  });
}

}  // namespace
}  // namespace tolm::imports
