#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/uuid.h"
#include "model/model.h"
#include "storage/path_safety.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace tolm::model {
namespace {
constexpr const char* kInvalidGameId = "Invalid game ID.";
constexpr const char* kGameGone = "Game no longer exists.";
constexpr const char* kCancelled = "Cancelled. Verified files are kept for the next attempt.";
namespace fs = std::filesystem;
using testing::read_file;
using testing::RecordingShell;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

using testing::core_with_games;
using testing::sample_game;
constexpr const char* kId = testing::kGameId;
constexpr const char* kOtherId = testing::kOtherGameId;

TEST(FindGame, ComparesTheStoredTextByteForByte) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {sample_game(kOtherId, "Other"), sample_game(kId, "Survival")});
  struct Case {
    std::string id;
    const char* message;  // nullptr: found
  } cases[] = {
      {kId, nullptr},
      {"abc", kInvalidGameId},
      {"", kInvalidGameId},
      {"0f8fad5b-d9cb-469f-a165-70867728950", kInvalidGameId},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", kInvalidGameId},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", kGameGone},
      {"0f8fad5bd9cb469fa16570867728950e", kGameGone},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", kGameGone},
      {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", kGameGone},
      {"16fd2706-8baf-433b-82eb-8c7fada847da", kGameGone},
  };
  for (const Case& c : cases) {
    const Result<Game> found = find_game(*core, c.id);
    if (c.message == nullptr) {
      ASSERT_TRUE(found.ok()) << c.id;
      EXPECT_EQ(found->name, "Survival");
    } else {
      EXPECT_EQ(found.ok() ? "(found)" : found.error(), c.message) << c.id;
    }
  }
}

TEST(FindGame, RefusesATextThatIsNotAUuidWithoutWaitingForTheLock) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    core->state.with([&](Data&) {
      locked.set_value();
      release.get_future().wait();
    });
  });
  locked.get_future().wait();
  auto answer = std::async(std::launch::async, [&] { return find_game(*core, "abc"); });
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
  holder.join();
  EXPECT_EQ(answer.get().error(), kInvalidGameId);
}

TEST(EnsureGameStopped, RefusesOnlyARunningGame) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  core->running.with([](auto& running) { running[kId] = model::GameSession{.pid = 4242}; });
  EXPECT_EQ(ensure_game_stopped(*core, kId).error(), "Stop this game before changing its files.");
  EXPECT_TRUE(ensure_game_stopped(*core, kOtherId).ok());
  EXPECT_TRUE(ensure_game_stopped(*core, "not an id").ok());
}

TEST(GameFolder, OneSafeComponentUnderGames) {
  TempDataDir data;
  TempDir elsewhere;
  fs::create_directories(data / "games");
  fs::create_directory_symlink(elsewhere.path(), data / "games/Linked");
  struct Case {
    std::optional<std::string> folder;
    std::string expected;  // a path below data_dir, or the message
  } cases[] = {
      {std::nullopt, std::string("games/") + kId},
      {"Survival - 1.21.4", "games/Survival - 1.21.4"},
      {"a/b", "Invalid game folder."},
      {"..", "Unsafe archive path."},
      {"/etc", "Unsafe file path."},
      {"Linked", "Links and junctions are not permitted here."},
  };
  for (const Case& c : cases) {
    auto core = core_with_games(data.path(), {sample_game(kId, "Survival", c.folder)});
    const Result<fs::path> folder = game_folder(*core, kId);
    if (folder.ok()) {
      EXPECT_EQ(*folder, data.path() / c.expected) << c.expected;
    } else {
      EXPECT_EQ(folder.error(), c.expected);
    }
  }
  auto core = core_with_games(data.path(), {});
  EXPECT_EQ(game_folder(*core, kId).error(), kGameGone);
  EXPECT_FALSE(fs::exists(data / "games" / kId));
}

TEST(CheckCancelled, FailsWhileTheFlagIsSetAndLeavesItSet) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  EXPECT_TRUE(check_cancelled(*core).ok());
  core->cancel = true;
  EXPECT_EQ(check_cancelled(*core).error(), kCancelled);
  EXPECT_EQ(check_cancelled(*core).error(), kCancelled);
  EXPECT_TRUE(core->cancel.load());
}

TEST(Progress, ReportPhaseKeepsTheIdOfTheHeldRecord) {
  TempDataDir data;
  auto shell = std::make_shared<RecordingShell>();
  auto core = core_with_games(data.path(), {}, shell);

  report_phase(*core, kId, model::Phase::kPlanning, "Preparing operation");
  const std::string first = core->operation.copy()->id;
  EXPECT_TRUE(
      std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first;
  report_phase(*core, "", model::Phase::kReady, "Done.");
  Operation progress;
  progress.id = kOtherId;
  progress.game_id = kOtherId;
  progress.phase = Phase::kDownloading;
  progress.done = 5;
  progress.total = 10;
  progress.files = 1;
  progress.speed = 2048;
  progress.error = "Download failed.";
  emit_operation(*core, progress);
  EXPECT_EQ(core->operation.copy(), progress);
  report_phase(*core, kId, model::Phase::kFailed, "Could not start.");

  const auto events = shell->events_named("operation");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].payload, R"({"id":")" + first + R"(","gameId":")" + kId +
                                   R"(","phase":"planning","message":"Preparing operation","done":0,"total":0,)"
                                   R"("files":0,"speed":0,"error":null})");
  EXPECT_EQ(events[1].payload, R"({"id":")" + first +
                                   R"(","gameId":"","phase":"ready","message":"Done.","done":0,"total":0,"files":0,)"
                                   R"("speed":0,"error":null})");
  EXPECT_EQ(events[2].payload, std::string(R"({"id":")") + kOtherId + R"(","gameId":")" + kOtherId +
                                   R"(","phase":"downloading","message":"","done":5,"total":10,"files":1,)"
                                   R"("speed":2048,"error":"Download failed."})");
  EXPECT_EQ(events[3].value["id"], kOtherId);
  EXPECT_EQ(events[3].value["error"], nullptr);
  EXPECT_EQ(shell->events().size(), 4u);
}

TEST(Progress, EveryPhaseHasItsText) {
  const std::pair<Phase, const char*> phases[] = {
      {Phase::kPlanning, "planning"},
      {Phase::kDownloading, "downloading"},
      {Phase::kRuntime, "runtime"},
      {Phase::kVerifying, "verifying"},
      {Phase::kLaunching, "launching"},
      {Phase::kRunning, "running"},
      {Phase::kAuthenticating, "authenticating"},
      {Phase::kImporting, "importing"},
      {Phase::kBackup, "backup"},
      {Phase::kCopying, "copying"},
      {Phase::kReady, "ready"},
      {Phase::kFailed, "failed"},
      {Phase::kCancelled, "cancelled"},
  };
  for (const auto& [phase, text] : phases) {
    Operation record;
    record.phase = phase;
    EXPECT_EQ(operation_json(record)["phase"], text);
  }
}

TEST(BusyLease, OneHolderAtATimeAndTheFlagBackOnEveryPath) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  {
    std::optional<BusyLease> first = BusyLease::take(*core);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(core->busy.load());
    EXPECT_FALSE(BusyLease::take(*core).has_value()) << "a second holder";
    EXPECT_TRUE(core->busy.load()) << "a refused take gave the flag back";

    BusyLease moved(std::move(*first));
    EXPECT_FALSE(first->held());
    first.reset();
    EXPECT_TRUE(core->busy.load()) << "a moved-from lease released";
    moved.release();
    EXPECT_FALSE(core->busy.load());
    ASSERT_TRUE(BusyLease::take(*core).has_value()) << "released, then taken and destroyed at once";
    EXPECT_FALSE(core->busy.load());

    std::optional<BusyLease> again = BusyLease::take(*core);
    ASSERT_TRUE(again.has_value());
    again->release();
    std::optional<BusyLease> other = BusyLease::take(*core);
    ASSERT_TRUE(other.has_value());
    again->release();
    EXPECT_TRUE(core->busy.load()) << "a second release freed another holder's runner";
  }
  EXPECT_FALSE(core->busy.load()) << "the destructor did not release";
  const auto leave_by_throw = [&] {
    std::optional<BusyLease> lease = BusyLease::take(*core);
    throw std::runtime_error("fault");
  };
  EXPECT_THROW(leave_by_throw(), std::runtime_error);
  EXPECT_FALSE(core->busy.load());
}

// Eight threads let loose together at each round's barrier all try to take the lease: exactly
// one wins, and it holds the lease until every other has tried.
TEST(BusyLease, ThreadsStartedTogetherFindExactlyOneHolderEachRound) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  std::vector<std::atomic<int>> holders(kRounds);
  std::barrier<> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        together.arrive_and_wait();
        std::optional<BusyLease> lease = BusyLease::take(*core);
        if (lease) holders[round].fetch_add(1);
        together.arrive_and_wait();  // every thread has tried while the winner still holds it
        lease.reset();
        together.arrive_and_wait();  // released before the next round starts
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (holders[round].load() != 1 && ++wrong <= 5) ADD_FAILURE() << "round " << round << ": " << holders[round].load();
  }
  EXPECT_EQ(wrong, 0) << "rounds without exactly one holder";
  EXPECT_FALSE(core->busy.load());
}

TEST(Progress, ACoreWithoutAShellStoresRecordsAndEmitsNothing) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  report_phase(*core, kId, model::Phase::kPlanning, "Preparing operation");
  const std::optional<Operation> held = core->operation.copy();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->phase, Phase::kPlanning);
  EXPECT_EQ(held->game_id, kId);
}

// The core hands an event to its shell as it is: a shell that faults (which none may) is a
// programming error that goes on to the caller's frame instead of being dropped.
TEST(Progress, AFaultOfTheShellIsNotHiddenByTheCore) {
  class FaultingShell final : public RecordingShell {
   public:
    void emit(const std::string&, const nlohmann::ordered_json&) override { throw std::runtime_error("emit fault"); }
  };
  TempDataDir data;
  auto core = core_with_games(data.path(), {}, std::make_shared<FaultingShell>());
  EXPECT_THROW(core->emit("state-changed", nullptr), std::runtime_error);
}

TEST(Progress, GeneralPayloadsKeepTheirKeysInByteOrder) {
  TempDataDir data;
  auto shell = std::make_shared<RecordingShell>();
  auto core = core_with_games(data.path(), {}, shell);
  core->emit("state-changed", nullptr);
  core->emit("crash-diagnosis", nlohmann::json{{"gameId", kId}, {"finding", {{"code", "X"}, {"b", 1}}}});
  const auto events = shell->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "state-changed");
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_EQ(events[1].payload, std::string(R"({"finding":{"b":1,"code":"X"},"gameId":")") + kId + "\"}");
}

// Every change sets the playtime of all games to one new value, so a file that holds one state
// of the library has one playtime throughout.
uint64_t single_playtime(const Data& data) {
  for (const Game& game : data.games) EXPECT_EQ(game.playtime, data.games.front().playtime);
  return data.games.front().playtime;
}

TEST(SaveState, ConcurrentChangesAndSavesLeaveOneStateOfTheLibrary) {
  TempDataDir data;
  std::vector<Game> games;
  for (int i = 0; i < 20; ++i) games.push_back(sample_game(new_uuid_v4(), "Game " + std::to_string(i)));
  auto core = core_with_games(data.path(), games);
  ASSERT_TRUE(save_state(*core).ok());

  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (writing) {
      const Result<Data> read = deserialize_data(read_file(data / "state.json"));
      ASSERT_TRUE(read.ok()) << read.error();
      single_playtime(*read);
      ++reads;
    }
  });
  std::atomic<uint64_t> counter{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t) {
    writers.emplace_back([&] {
      for (int n = 0; n < 30; ++n) {
        const uint64_t mine = core->state.with([&](Data& library) {
          const uint64_t value = ++counter;
          for (Game& game : library.games) game.playtime = value;
          return value;
        });
        EXPECT_TRUE(save_state(*core).ok());
        // Once the save has returned, no file older than this change may appear.
        const Result<Data> now = deserialize_data(read_file(data / "state.json"));
        ASSERT_TRUE(now.ok()) << now.error();
        EXPECT_GE(single_playtime(*now), mine);
      }
    });
  }
  for (std::thread& w : writers) w.join();
  writing = false;
  reader.join();
  EXPECT_GT(reads.load(), 0);

  const Result<Data> final_file = deserialize_data(read_file(data / "state.json"));
  ASSERT_TRUE(final_file.ok()) << final_file.error();
  EXPECT_EQ(*final_file, core->state.copy());
  EXPECT_EQ(single_playtime(*final_file), 180u);
}

TEST(SaveState, ACopyOlderThanOneWrittenIsSkipped) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {sample_game(kId, "Survival")});
  const StateCopy older = copy_state(*core);
  core->state.with([](Data& library) { library.games[0].name = "Renamed"; });
  const StateCopy newer = copy_state(*core);
  EXPECT_GT(newer.number, older.number);
  ASSERT_TRUE(write_state(*core, newer).ok());
  EXPECT_TRUE(write_state(*core, older).ok());
  EXPECT_EQ(deserialize_data(read_file(data / "state.json"))->games[0].name, "Renamed");

  // A failed write counts for nothing: the older copy behind it is still written.
  core->state.with([](Data& library) { library.games[0].notes = "\xC3"; });
  const StateCopy broken = copy_state(*core);
  core->state.with([](Data& library) {
    library.games[0].notes = "";
    library.games[0].name = "Third";
  });
  const StateCopy third = copy_state(*core);
  core->state.with([](Data& library) { library.games[0].name = "Fourth"; });
  const StateCopy fourth = copy_state(*core);
  EXPECT_FALSE(write_state(*core, broken).ok());
  ASSERT_TRUE(write_state(*core, third).ok());
  EXPECT_EQ(deserialize_data(read_file(data / "state.json"))->games[0].name, "Third");
  ASSERT_TRUE(write_state(*core, fourth).ok());
  EXPECT_EQ(deserialize_data(read_file(data / "state.json"))->games[0].name, "Fourth");
}

TEST(SaveState, TheLibraryStaysUsableWhileItsCopyIsWritten) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {sample_game(kId, "Survival")});
  // Another write holds the save lock, so this save waits with its copy in hand.
  std::unique_lock other_write(core->saves.lock);
  auto save = std::async(std::launch::async, [&] { return save_state(*core); });
  auto change = std::async(std::launch::async, [&] {
    while (core->state.with([&](const Data&) { return core->saves.copied == 0; })) std::this_thread::yield();
    core->state.with([](Data& library) { library.games[0].name = "Changed meanwhile"; });
  });
  EXPECT_EQ(change.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the lock on the state was held while the save waited to write";
  other_write.unlock();
  change.wait();
  ASSERT_TRUE(save.get().ok());
  EXPECT_EQ(deserialize_data(read_file(data / "state.json"))->games[0].name, "Survival")
      << "the save wrote something else than its copy";
}

TEST(SaveState, AFailedSaveLeavesThePreviousFileAndKeepsTheChangeInMemory) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {sample_game(kId, "Survival")});
  ASSERT_TRUE(save_state(*core).ok());
  const std::string before = read_file(data / "state.json");
  core->state.with([](Data& library) { library.games[0].notes = "\xC3"; });
  EXPECT_EQ(save_state(*core).error(), "[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0xC3");
  EXPECT_EQ(read_file(data / "state.json"), before);
  EXPECT_EQ(core->state.copy().games[0].notes, "\xC3");
}

}  // namespace
}  // namespace tolm::model
