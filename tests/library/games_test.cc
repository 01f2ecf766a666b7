// The games of the library: creating one (with its folder chosen under the folder lock), editing,
// deleting and duplicating, and the selections, against a temporary data directory.
#include "library/games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/uuid.h"
#include "library/game_folder_allocation.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "model/state_file.h"
#include "storage/path_safety.h"
#include "support/fake_clock.h"
#include "support/fault_file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::library {
namespace {
constexpr const char* kCreateNameLength = "Use a game name between 1 and 64 characters.";
constexpr const char* kCreateMemory = "Memory must fit the available system RAM.";
constexpr const char* kConfirmName = "Type the exact game name to confirm.";
constexpr const char* kLinksRefused = "Links and junctions are not permitted here.";
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;

// 8 << 30 bytes, which is 8192 MB in the unit used for a game's memory.
constexpr uint64_t kEightGiB = 8ULL << 30;

// Appends whole strings, not single chars, so a letter of several bytes can be repeated without
// being split.
std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each test starts with one saved sample game. Tests call the library functions on the Core, then
// look at the state in memory, at state.json read afresh, and at the folders under the data
// directory.
class GamesTest : public ::testing::Test {
 protected:
  void SetUp() override { make_core({testing::sample_game()}); }

  // Replaces the Core and writes its state at once, so that saved() has a file to read even before
  // the test changes anything. Calling it again starts over with other games in the same
  // directory.
  void make_core(std::vector<model::Game> games) {
    core = testing::core_with_games(data.path(), std::move(games));
    ASSERT_TRUE(model::save_state(*core).ok());
  }

  // createGame's work with a catalog of two versions and a machine of `memory` bytes.
  Result<model::Game> create(const std::string& name, std::optional<uint64_t> memory_mb = std::nullopt,
                             uint64_t memory = kEightGiB, const std::string& version = "1.21.4") {
    const NewGame game{.name = name, .version = version, .loader = std::nullopt, .memory_mb = memory_mb};
    // The machine's memory is passed as a callback, so a test can claim any size whatever the real
    // machine has.
    return create_game(*core, clock, game, catalog, [memory] { return std::optional<uint64_t>(memory); });
  }

  // Gives "(ok)" for a success, so an unexpected success shows up as a readable mismatch.
  std::string error_of(const Result<model::Game>& result) const { return result.ok() ? "(ok)" : result.error(); }

  // The library as state.json holds it now.
  model::Data saved() const { return model::load_state(data.path()).value(); }

  testing::TempDataDir data;
  testing::FakeClock clock;
  std::shared_ptr<model::Core> core;
  // A member and not a constant, so a test can swap in a catalog that fails, is malformed or
  // records that it was asked.
  VersionList catalog = [] {
    return Result<json>(json::parse(R"({"versions": [{"id": "1.21.4"}, {"id": "24w14a"}]})"));
  };
};

// Both threads want the folder "Race N - 1.21.4". Choosing a free name and making the folder must
// be one step under the lock, or both could find the same name free.
TEST_F(GamesTest, TwoCreationsOfOneNameAtOnceGetAFolderEach) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "Race " + std::to_string(round);
    // Holds both threads until each has started, so the two calls overlap as closely as possible.
    // Many rounds are run because a single one could miss the race.
    std::latch start(2);
    // Placeholder failures: if a thread did not store its result, the checks below would report
    // "not run".
    Result<model::Game> results[2] = {fail("not run"), fail("not run")};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        start.arrive_and_wait();
        // Each thread writes only its own slot, and the slots are read after both joins, so the
        // results need no lock.
        results[i] = create(name);
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(results[0].ok()) << results[0].error();
    ASSERT_TRUE(results[1].ok()) << results[1].error();
    ASSERT_NE(results[0]->folder, results[1]->folder) << "round " << round << ": one folder for two games";
    // A set, because either thread may win the plain name; what matters is that one gets it and
    // the other gets " (2)".
    const std::set<std::string> folders = {*results[0]->folder, *results[1]->folder};
    EXPECT_EQ(folders, (std::set<std::string>{name + " - 1.21.4", name + " - 1.21.4 (2)"}));
  }
  // The sample game plus two for each round: 1 + 2 * 200 = 401. The saved file is checked too,
  // since one save overwriting another would lose games only on disk.
  EXPECT_EQ(core->state.copy().games.size(), 1u + 2 * kRounds);
  EXPECT_EQ(saved().games.size(), 1u + 2 * kRounds);
}

TEST_F(GamesTest, AllocationSkipsWhatIsThereAndRefusesALink) {
  fs::create_directories(data / "games" / "Survival - 1.21.4");
  // A plain file takes up a name just as a folder does. With the plain name and " (2)" both taken,
  // the search goes on to " (3)".
  testing::write_file(data / "games" / "Survival - 1.21.4 (2)", "a file, not a folder");
  const Result<std::string> folder = allocate_game_folder(*core, "Survival", "1.21.4");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, "Survival - 1.21.4 (3)");
  // Allocation creates the folder as well as naming it, which is what reserves the name against
  // the next caller.
  EXPECT_TRUE(fs::is_directory(data / "games" / *folder));

  // A link at the wanted name is an error and is not skipped like a taken name, so no game folder
  // is made through it.
  fs::create_symlink("/tmp", data / "games" / "Linked - 1.21.4");
  const Result<std::string> linked = allocate_game_folder(*core, "Linked", "1.21.4");
  EXPECT_EQ(linked.ok() ? "(ok)" : linked.error(), kLinksRefused);
}

TEST_F(GamesTest, CreateGameAcceptsOnlyAVersionTheCatalogLists) {
  const struct {
    Result<json> catalog;
    const char* expected;
  } cases[] = {
      {fail("Invalid version manifest"), "Invalid version manifest"},
      {json::parse(R"({"versions": [{"id": "1.21.3"}, {"id": "1.21.4 "}, {"version": "1.21.4"}, "1.21.4"]})"),
       "Choose a supported version."},
      {json::parse(R"({"versions": {"1.21.4": {"id": "1.21.4"}}})"), "Choose a supported version."},
      {json::parse(R"({"latest": "1.21.4"})"), "Choose a supported version."},
      {json::array(), "Choose a supported version."},
  };
  for (const auto& c : cases) {
    // Each row is a catalog that fails or lists the version in the wrong form: an id with a
    // trailing space, a wrong key, a bare string, an object in place of the array. A catalog's own
    // error is passed on; the others give the general message.
    catalog = [&] { return c.catalog; };
    EXPECT_EQ(error_of(create("New")), c.expected);
  }
  EXPECT_EQ(error_of(create("New", std::nullopt, kEightGiB, "1.99")), "Choose a supported version.");
  EXPECT_EQ(core->state.copy().games.size(), 1u);
  // The version is checked before a folder is allocated, so refused requests leave no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(data / "games" / "New - 1.21.4"));
}

TEST_F(GamesTest, CreateGameAddsASelectedGameInAFolderOfItsOwn) {
  // The fake clock starts at 03:04:05, so moving it by 1.5 seconds gives the creation time
  // 03:04:06.500 expected below and shows that milliseconds are kept.
  clock.advance(std::chrono::milliseconds(1500));
  const NewGame request{.name = "  Créatif  ", .version = "1.21.4", .loader = "fabric:0.16.9", .memory_mb = 2048};
  const Result<model::Game> created =
      create_game(*core, clock, request, catalog, [] { return std::optional<uint64_t>(kEightGiB); });
  ASSERT_TRUE(created.ok()) << created.error();
  // Read back through the text sent to the page, so the JSON key names and value types are checked
  // along with the stored values.
  const json game = json::parse(model::game_page_text(*created));
  EXPECT_EQ(game["name"], "Créatif");
  EXPECT_EQ(game["folder"], "Créatif - 1.21.4");
  EXPECT_EQ(game["loader"], "fabric:0.16.9");
  EXPECT_EQ(game["memory"], 2048);
  EXPECT_EQ(game["installed"], false);
  EXPECT_EQ(game["jvmArgs"], json::array());
  EXPECT_EQ(game["playtime"], 0);
  EXPECT_EQ(game["created"], "2025-01-02T03:04:06.500+00:00");
  EXPECT_TRUE(is_uuid_text(game["id"].get<std::string>()));
  // The new folder already has its subfolders, here mods, before anything is installed.
  EXPECT_TRUE(fs::is_directory(data / "games" / "Créatif - 1.21.4" / "mods"));

  const model::Data library = saved();
  ASSERT_EQ(library.games.size(), 2u);
  // Creating a game also selects it and marks setup as done, and both must be on disk and not only
  // in memory.
  EXPECT_EQ(library.selected_game, game["id"]);
  EXPECT_TRUE(library.preferences.setup_done);

  // The same name again is allowed, as only folders must be unique. This request leaves out loader
  // and memory, so the loader stays empty and the memory takes the default of 4096 MB.
  const Result<model::Game> vanilla = create("Créatif");
  ASSERT_TRUE(vanilla.ok()) << vanilla.error();
  EXPECT_EQ(vanilla->loader, std::nullopt);
  EXPECT_EQ(vanilla->memory, 4096u);
  EXPECT_EQ(vanilla->folder, "Créatif - 1.21.4 (2)");
}

TEST_F(GamesTest, CreateGameNamesAreTrimmedAndCountedInCharacters) {
  // Records whether the catalog was consulted, to show that the name is checked before it.
  bool asked = false;
  catalog = [&] {
    asked = true;
    return Result<json>(json::parse(R"({"versions": [{"id": "1.21.4"}, {"id": "24w14a"}]})"));
  };
  // Both names are exactly at the limit of 64 characters, though they take 128 and 192 bytes. A
  // limit counted in bytes would refuse them.
  const std::string names_64[] = {repeated("é", 64), repeated("字", 64)};
  EXPECT_EQ(create(names_64[0]).value().name, names_64[0]);
  EXPECT_EQ(create(names_64[1], std::nullopt, kEightGiB, "24w14a").value().name, names_64[1]);
  // Trimming covers Unicode spaces such as U+2003 as well as ASCII ones.
  EXPECT_EQ(create("\u2003 Spaced \n").value().name, "Spaced");
  // The accepted creations above have asked the catalog, so the flag is reset before the refusals.
  asked = false;
  EXPECT_EQ(error_of(create(repeated("é", 65))), kCreateNameLength);
  // Nothing is left after trimming tab, space and U+3000, so the length is 0 and below the
  // minimum.
  EXPECT_EQ(error_of(create(" \t\u3000")), kCreateNameLength);
  EXPECT_FALSE(asked) << "the catalog was asked for a name that cannot pass";

  const model::Data library = saved();
  // The sample game and the three accepted names; the two refused ones added nothing.
  ASSERT_EQ(library.games.size(), 4u);
  EXPECT_EQ(library.selected_game, library.games.back().id);
  for (const model::Game& game : library.games) {
    // The sample game was put into the state directly and not created here, so no folder is
    // expected for it.
    if (game.id == kGameId) continue;
    EXPECT_TRUE(fs::is_directory(data / "games" / *game.folder / "saves")) << game.name;
  }
}

// The allowed range is 512 MB up to the machine's full memory, both ends included. The default has
// to pass the same check: on a machine of 3 GiB, 3072 MB, the default of 4096 MB is refused.
TEST_F(GamesTest, CreateGameMemoryMustFitTheMachine) {
  const struct {
    std::optional<uint64_t> memory_mb;
    uint64_t machine;
    const char* expected;  // null: accepted with `stored`
    uint32_t stored;
  } cases[] = {
      {511, kEightGiB, kCreateMemory, 0},
      {512, kEightGiB, nullptr, 512},
      {8192, kEightGiB, nullptr, 8192},  // all of the machine's memory
      {8193, kEightGiB, kCreateMemory, 0},
      {std::nullopt, kEightGiB, nullptr, 4096},
      {std::nullopt, 3ULL << 30, kCreateMemory, 0},  // a machine below the default
      {3072, 3ULL << 30, nullptr, 3072},
  };
  for (const auto& c : cases) {
    // The name is the same for each row, which is fine because each accepted game gets a numbered
    // folder of its own.
    const Result<model::Game> created = create("Game", c.memory_mb, c.machine);
    if (c.expected != nullptr) {
      EXPECT_EQ(error_of(created), c.expected) << c.memory_mb.value_or(0);
    } else {
      ASSERT_TRUE(created.ok()) << created.error();
      EXPECT_EQ(created->memory, c.stored);
    }
  }
}

TEST_F(GamesTest, DuplicatingMakesItsFolderUnderTheSameLockAsCreating) {
  testing::write_file(data / "games" / kGameId / "mods" / "a.jar", "jar");
  // A folder of the duplicate's name exists already, as a game being created would leave it.
  fs::create_directories(data / "games" / "Survival copy - 1.21.4");
  // The folder made above already holds the plain name, so the duplicate must move on to " (2)"
  // instead of copying into a folder it does not own.
  ASSERT_TRUE(duplicate_game(*core, kGameId).ok());
  const model::Game copy = core->state.copy().games.back();
  EXPECT_EQ(copy.folder, "Survival copy - 1.21.4 (2)");
  EXPECT_EQ(testing::read_file(data / "games" / *copy.folder / "mods" / "a.jar"), "jar");
  // The copy is reported as an operation, and its record is still there, in the copying phase,
  // when the call returns.
  EXPECT_EQ(core->operation.copy()->phase, model::Phase::kCopying);
}

// A duplicate that cannot be copied whole, or whose copies cannot be flushed, takes its folder
// with it and lists nothing, so that the next duplicate gets the same folder name.
TEST_F(GamesTest, AFailedDuplicateRemovesItsFolderAndListsNothing) {
  struct Case {
    const char* label;
    std::function<void(testing::FaultFileSystem&)> fault;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a copy that differs from its source", [](testing::FaultFileSystem& files) { files.corrupt_next_copy(); },
       "Copy verification failed."},
      {"a flush that fails",
       [](testing::FaultFileSystem& files) {
         // The number of file calls before the first flush is not fixed, so the test doesn't count
         // them. It waits for the first sync_file_data and then marks the next call to fail with
         // EIO, which is error 5 in the expected text.
         files.before_first_call("sync_file_data", "", [&files] { files.fail_call(files.call_count() + 1, EIO); });
       },
       "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto files = std::make_shared<testing::FaultFileSystem>();
    // A new Core for each case, on the same directory but with its own faulty file system, so no
    // fault carries over to the next case.
    core = testing::core_with_games(data.path(), {testing::sample_game()}, nullptr, files);
    testing::write_file(data / "games" / kGameId / "saves/World/level.dat", "level");
    c.fault(*files);
    EXPECT_EQ(duplicate_game(*core, kGameId).error(), c.error);
    // Files copied before the failure must go too. A folder left behind would push the retry below
    // to " (2)".
    EXPECT_FALSE(fs::exists(data / "games" / "Survival copy - 1.21.4"));
    EXPECT_EQ(core->state.copy().games.size(), 1u);
    // Each fault strikes once, so the same call now succeeds and shows that the failure left
    // nothing in the way.
    ASSERT_TRUE(duplicate_game(*core, kGameId).ok());
    EXPECT_EQ(core->state.copy().games.back().folder, "Survival copy - 1.21.4");
    // Frees the name for the next case, which expects the plain folder name again.
    fs::remove_all(data / "games" / "Survival copy - 1.21.4");
  }
}

TEST_F(GamesTest, DeletingNeedsTheExactNameAndSelectsTheFirstGameLeft) {
  make_core({testing::sample_game(kGameId, "Survival"), testing::sample_game(testing::kOtherGameId, "Creative")});
  // Selects the game that is about to be deleted, so that the deletion has to pick another
  // selection.
  core->state.with([](model::Data& library) { library.selected_game = kGameId; });
  const model::Game game = model::find_game(*core, kGameId).value();
  EXPECT_EQ(delete_game(*core, game, "survival").error(), kConfirmName);
  // The typed name is not trimmed and its case counts, unlike a name given at creation, which is
  // trimmed.
  EXPECT_EQ(delete_game(*core, game, "Survival ").error(), kConfirmName);
  testing::write_file(data / "games" / kGameId / "saves" / "World" / "level.dat", "level");
  ASSERT_TRUE(delete_game(*core, game, "Survival").ok());
  // Deleting moves the folder to trash/<game id> and erases nothing, so the saves can still be
  // recovered.
  EXPECT_EQ(testing::read_file(data / "trash" / kGameId / "saves" / "World" / "level.dat"), "level");
  const model::Data library = saved();
  ASSERT_EQ(library.games.size(), 1u);
  EXPECT_EQ(library.selected_game, testing::kOtherGameId);
}

// The trash folder for this id is taken, so the game goes to a sibling named <id>-<suffix>.
// Merging the two would mix files of separate deletions.
TEST_F(GamesTest, ADeletedGameGoesBesideAnEarlierTrashOfItsId) {
  testing::write_file(data / "trash" / kGameId / "old.txt", "an earlier deletion");
  testing::write_file(data / "games" / kGameId / "saves" / "World" / "level.dat", "level");
  const model::Game game = model::find_game(*core, kGameId).value();
  ASSERT_TRUE(delete_game(*core, game, "Survival").ok());
  EXPECT_TRUE(saved().games.empty());
  EXPECT_EQ(testing::read_file(data / "trash" / kGameId / "old.txt"), "an earlier deletion");
  EXPECT_FALSE(fs::exists(data / "trash" / kGameId / "saves"));
  std::vector<fs::path> beside;
  // The suffix is not fixed, so the test collects whatever is in the trash besides the earlier
  // folder and expects exactly one entry.
  for (const fs::directory_entry& entry : fs::directory_iterator(data / "trash")) {
    if (entry.path().filename() != kGameId) beside.push_back(entry.path());
  }
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_TRUE(beside[0].filename().string().starts_with(std::string(kGameId) + "-")) << beside[0];
  EXPECT_EQ(testing::read_file(beside[0] / "saves" / "World" / "level.dat"), "level");
}

// Guards against a selection that checks a game exists and then stores its id after a deletion has
// removed it. The check and the store must happen under one hold of the state lock.
TEST_F(GamesTest, ASelectionRacingADeletionNeverNamesAGoneGame) {
  constexpr size_t kGames = 500;
  std::vector<model::Game> games;
  for (size_t i = 0; i < kGames; ++i) games.push_back(testing::sample_game(new_uuid_v4(), "Game " + std::to_string(i)));
  make_core(games);
  // Every save fails at once (state.json is a link), so that an attempt takes microseconds and
  // the two calls meet often; what is checked is the library in memory, which each call changes
  // before it saves.
  fs::remove(data / "state.json");
  fs::create_symlink(data / "elsewhere.json", data / "state.json");
  // Selectors keep choosing the game being deleted; after each deletion the selection must name
  // a game still in the library.
  std::atomic<size_t> current{0};
  std::atomic<bool> done{false};
  constexpr size_t kSelectors = 3;
  // How many selections each selector has ended.
  std::array<std::atomic<size_t>, kSelectors> ended{};
  std::vector<std::thread> selectors;
  for (size_t t = 0; t < kSelectors; ++t) {
    selectors.emplace_back([&, t] {
      while (!done.load()) {
        const size_t i = current.load();
        // The result is dropped on purpose: the save fails in any case, and the game may already
        // be gone.
        if (i < kGames) (void)select_game(*core, games[i].id);
        // Counted even when the index has passed the last game and nothing is selected. Without
        // that, the wait after the final deletion would not end.
        ended[t].fetch_add(1);
        // Each selector gives way after each attempt: with more threads than cores, one that
        // never yields holds its core for whole time slices while the others wait on it.
        std::this_thread::yield();
      }
    });
  }
  // Stale selections are counted and checked after the joins. A fatal assertion inside the loop
  // would return with threads still joinable, which ends the whole program.
  size_t stale = 0;
  for (size_t i = 0; i < kGames; ++i) {
    // This error comes from the save, so it also shows that the deletion got past its own checks
    // and had already changed the library in memory.
    EXPECT_EQ(delete_game(*core, games[i], games[i].name).error(), kLinksRefused);
    // Must come before the counters are read, so that a selection begun after the snapshot aims at
    // the next game.
    current.store(i + 1);
    // A select of the deleted game that was already past its check sets it about now: once each
    // selector has ended the selection it was in, none of the deleted game is left in flight.
    std::array<size_t, kSelectors> seen{};
    for (size_t t = 0; t < kSelectors; ++t) seen[t] = ended[t].load();
    for (size_t t = 0; t < kSelectors; ++t) {
      while (ended[t].load() == seen[t]) std::this_thread::yield();
    }
    // One copy under the lock gives a selection and a game list from the same moment; two separate
    // reads could disagree without any fault in the library.
    const model::Data now = core->state.copy();
    // No selection at all is also consistent, which is the state left by the last deletion.
    const bool named = !now.selected_game || std::any_of(now.games.begin(), now.games.end(), [&](const model::Game& g) {
      return g.id == *now.selected_game;
    });
    if (!named) ++stale;
  }
  done.store(true);
  for (std::thread& selector : selectors) selector.join();
  EXPECT_EQ(stale, 0u);
  const model::Data library = core->state.copy();
  EXPECT_TRUE(library.games.empty());
  // With no game left to fall back on, the selection is cleared and does not keep the last id.
  EXPECT_EQ(library.selected_game, std::nullopt);
}

}  // namespace
}  // namespace tolm::library
