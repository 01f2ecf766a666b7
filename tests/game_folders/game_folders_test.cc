#include "game_folders/game_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/model.h"
#include "storage/path_safety.h"
#include "support/fault_file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::game_folders {
namespace {
namespace fs = std::filesystem;
using model::Core;
using model::Data;
using model::Game;
using testing::read_file;
using testing::TempDataDir;
using testing::write_file;

constexpr const char* kId = testing::kGameId;

TEST(GameFolderName, CleansAndJoinsNameAndVersion) {
  const std::string long_name(80, 'x');
  std::string accented;
  for (int i = 0; i < 75; ++i) accented += "\xC3\xA9";  // é
  std::string emoji;
  for (int i = 0; i < 64; ++i) emoji += "\xF0\x9F\x8E\xAE";  // a game controller, four bytes each
  struct Case {
    std::string name;
    std::string version;
    std::string expected;
  } cases[] = {
      {"Survival", "1.21.4", "Survival - 1.21.4"},
      {"Fabric 1.21.4", "1.21.4", "Fabric 1.21.4"},
      {"a/b:c?", "1.20", "a-b-c- - 1.20"},
      {"<x>|\"y\"*\\z", "1.20", "-x---y---z - 1.20"},
      {"tab\there\x7F and\xC2\x85 next\xC2\xA0kept", "1.20", "tab-here- and- next\xC2\xA0kept - 1.20"},
      {" . Spaced out. . ", " 1.21 .", "Spaced out - 1.21"},
      {"Survival", "", "Survival"},
      {"Survival", "1.21/snapshot", "Survival - 1.21-snapshot"},
      {long_name, "1.21.4", std::string(70, 'x') + " - 1.21.4"},
      {accented, "1.21.4", accented.substr(0, 140) + " - 1.21.4"},
      // 256 bytes of name: cut between characters so that name, version and counter fit in 255.
      {emoji, "1.21.4", emoji.substr(0, 236) + " - 1.21.4"},
      {"NUL.1.21", "1.21", "Game - 1.21"},
      {"aux", "aux", "Game - aux"},
      {"...", "1.21", " - 1.21"},
      // Without a version the fallback is itself a safe name.
      {"...", "", "Game"},
      {"NUL", "", "Game"},
      {"", "  ", "Game"},
  };
  for (const Case& c : cases) {
    const std::string name = game_folder_name(c.name, c.version);
    EXPECT_EQ(name, c.expected) << "name: " << c.name << ", version: " << c.version;
    EXPECT_TRUE(storage::safe_relative_path(name).ok()) << name;
  }
}

TEST(UniqueGameFolder, FirstFreeNumberUpTo9999) {
  TempDataDir data;
  EXPECT_EQ(*unique_game_folder(data.links(), data.path(), "Survival", "1.21.4"), "Survival - 1.21.4");
  fs::create_directories(data / "games/Survival - 1.21.4");
  EXPECT_EQ(*unique_game_folder(data.links(), data.path(), "Survival", "1.21.4"), "Survival - 1.21.4 (2)");
  write_file(data / "games/Survival - 1.21.4 (2)", "a file takes the name too");
  EXPECT_EQ(*unique_game_folder(data.links(), data.path(), "Survival", "1.21.4"), "Survival - 1.21.4 (3)");
  for (int i = 3; i <= 9999; ++i) fs::create_directory(data / ("games/Survival - 1.21.4 (" + std::to_string(i) + ")"));
  EXPECT_EQ(unique_game_folder(data.links(), data.path(), "Survival", "1.21.4").error(),
            "Too many game folders with this name.");
  EXPECT_EQ(*unique_game_folder(data.links(), data.path(), "Survival", "1.21.5"), "Survival - 1.21.5");
}

TEST(UniqueGameFolder, ACandidateBehindALinkIsRefused) {
  TempDataDir data;
  testing::TempDir elsewhere;
  fs::create_directories(data / "games");
  fs::create_directory_symlink(elsewhere.path(), data / "games/Survival - 1.21.4");
  EXPECT_EQ(unique_game_folder(data.links(), data.path(), "Survival", "1.21.4").error(),
            "Links and junctions are not permitted here.");
}

Game survival(std::optional<std::string> folder = std::nullopt) {
  return testing::sample_game(kId, "Survival", std::move(folder));
}

std::shared_ptr<Core> core_with(const fs::path& dir, const Game& game) { return testing::core_with_games(dir, {game}); }

std::optional<std::string> stored_folder(Core& core) { return core.state.copy().games.at(0).folder; }

std::vector<std::string> games_folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "games")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RenameGameFolder, MovesTheFolderStoresTheNameAndSaves) {
  TempDataDir data;
  write_file(data / "games" / kId / "saves/world/level.dat", "world");
  auto core = core_with(data.path(), survival());
  ASSERT_TRUE(rename_game_folder(*core, kId).ok());
  EXPECT_EQ(stored_folder(*core), "Survival - 1.21.4");
  EXPECT_EQ(read_file(data / "games/Survival - 1.21.4/saves/world/level.dat"), "world");
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{"Survival - 1.21.4"});
  EXPECT_EQ(model::load_state(data.path())->games.at(0).folder, "Survival - 1.21.4");
}

TEST(RenameGameFolder, KeepsTheWantedNameOrANumberedVariant) {
  for (const char* folder : {"Survival - 1.21.4", "Survival - 1.21.4 (2)"}) {
    TempDataDir data;
    fs::create_directories(data / "games" / folder);
    auto core = core_with(data.path(), survival(folder));
    ASSERT_TRUE(rename_game_folder(*core, kId).ok());
    EXPECT_EQ(stored_folder(*core), folder);
    EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{folder});
    EXPECT_FALSE(fs::exists(data / "state.json")) << "nothing to save";
  }
}

TEST(RenameGameFolder, AMissingOldFolderGivesANewEmptyOne) {
  TempDataDir data;
  fs::create_directories(data / "games/Survival - 1.21.4");
  auto core = core_with(data.path(), survival("Old name"));
  ASSERT_TRUE(rename_game_folder(*core, kId).ok());
  EXPECT_EQ(stored_folder(*core), "Survival - 1.21.4 (2)");
  EXPECT_TRUE(fs::is_empty(data / "games/Survival - 1.21.4 (2)"));
}

TEST(RenameGameFolder, RefusesBeforeTouchingAnything) {
  TempDataDir data;
  fs::create_directories(data / "games" / kId);
  auto core = core_with(data.path(), survival());
  core->running.with([](auto& running) { running[kId] = model::GameSession{.pid = 77}; });
  EXPECT_EQ(rename_game_folder(*core, kId).error(), "Stop this game before changing its files.");
  core->running.with([](auto& running) { running.clear(); });
  EXPECT_EQ(rename_game_folder(*core, "abc").error(), "Invalid game ID.");
  EXPECT_EQ(rename_game_folder(*core, "7c9e6679-7425-40de-944b-e07fc1f90ae7").error(), "Game no longer exists.");
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{kId});
  EXPECT_EQ(stored_folder(*core), std::nullopt);
}

TEST(RenameGameFolder, AFailedSaveRollsBackRecordAndMove) {
  TempDataDir data;
  fs::create_directory(data / "state.json");  // a folder in the file's place: every save fails
  write_file(data / "games" / kId / "options.txt", "keep");
  auto core = core_with(data.path(), survival());
  EXPECT_EQ(rename_game_folder(*core, kId).error(), "Is a directory (os error 21)");
  EXPECT_EQ(stored_folder(*core), std::nullopt);
  EXPECT_EQ(read_file(data / "games" / kId / "options.txt"), "keep");
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{kId});

  // A folder made because the old one was missing stays; the record still goes back.
  auto missing = core_with(data.path(), survival("Gone"));
  EXPECT_EQ(rename_game_folder(*missing, kId).error(), "Is a directory (os error 21)");
  EXPECT_EQ(stored_folder(*missing), "Gone");
  EXPECT_TRUE(fs::is_directory(data / "games/Survival - 1.21.4"));
}

// Another program holding the folder blocks the move; a move back that is blocked too leaves the
// files at the new name with the record back at the old one, and says so.
TEST(RenameGameFolder, ABlockedMoveOrMoveBackSaysWhatToDo) {
  TempDataDir data;
  write_file(data / "games" / kId / "options.txt", "keep");
  auto files = std::make_shared<testing::FaultFileSystem>();
  auto core = testing::core_with_games(data.path(), {survival()}, nullptr, files);

  files->fail_next_rename(EBUSY, data / "games" / kId);
  EXPECT_EQ(rename_game_folder(*core, kId).error(),
            "Close the file manager or Minecraft files and retry the folder rename.");
  EXPECT_EQ(stored_folder(*core), std::nullopt);
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{kId});
  EXPECT_FALSE(fs::exists(data / "state.json"));

  fs::create_directory(data / "state.json");  // every save fails
  files->fail_next_rename(EBUSY, data / "games/Survival - 1.21.4");
  EXPECT_EQ(rename_game_folder(*core, kId).error(),
            "Could not roll back game folder; preserve both folders for recovery.");
  EXPECT_EQ(stored_folder(*core), std::nullopt);
  EXPECT_EQ(read_file(data / "games/Survival - 1.21.4/options.txt"), "keep");
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{"Survival - 1.21.4"});
}

TEST(RenameGameFolder, ConcurrentRenamesOfOneGameKeepItsFiles) {
  TempDataDir data;
  write_file(data / "games" / kId / "options.txt", "keep");
  auto core = core_with(data.path(), survival());
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(rename_game_folder(*core, kId).ok());
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(stored_folder(*core), "Survival - 1.21.4");
  EXPECT_EQ(games_folder(data.path()), std::vector<std::string>{"Survival - 1.21.4"});
  EXPECT_EQ(read_file(*model::game_folder(*core, kId) / "options.txt"), "keep");
}

}  // namespace
}  // namespace tolm::game_folders
