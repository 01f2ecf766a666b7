// A played game's session through the dispatcher: the fake game installed from the universe runs
// on the real JVM after the op launch, steered by its -D options, and the test reads what the
// page would see (the "operation" records and the session's events), the game log and the
// library. The cases that show a window run on the test display (GameSessionOnTheDesktop).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch_fixture.h"
#include "model/busy_lease.h"
#include "model/progress.h"
#include "support/fake_game.h"
#include "support/fake_services.h"
#include "support/game_universe.h"
#include "support/process_state.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kVersion = "1.20.1-fake";
constexpr std::chrono::seconds kDeadline{120};
constexpr const char* kClosed = "Game closed. Ready to play.";

std::string unexpected_exit(int code) {
  return "The game closed unexpectedly (exit code " + std::to_string(code) +
         "). TOLM did not recognise this crash; view the log or create a report.";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The peak resident memory of this process so far, in KiB.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class SessionOpsTest : public DispatchTest {
 protected:
  void SetUp() override {
    const Result<testing::FakeGameJars> jars = testing::build_fake_game(work.path());
    ASSERT_TRUE(jars.ok()) << jars.error();
    universe.add(testing::fake_game_version(kVersion, *jars));
    testing::add_standard_universe(universe);
    model::Game game = testing::sample_game();
    game.version = kVersion;
    game.memory = 256;
    make_core({game});
    context.free_space = [](const fs::path&) { return uint64_t{1} << 40; };
    const Result<json> installed = dispatch("install", {{"id", testing::kGameId}});
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_TRUE(model::find_game(*core, testing::kGameId)->installed) << "the install ended " << last_record();
    const Result<json> account = dispatch("offlineAccount", {{"name", "Steve"}});
    ASSERT_TRUE(account.ok()) << account.error();
  }

  void TearDown() override { EXPECT_TRUE(idle()) << "a session thread outlived the test"; }

  fs::path folder() const { return data_dir() / "games" / testing::kGameId; }
  std::string log() const { return testing::read_file(folder() / "logs/tolm-latest.log"); }

  // Plays the game with these -D options of the fake game; the launch's reply.
  Result<json> play(std::vector<std::string> options) {
    core->state.with([&](model::Data& library) { library.games.at(0).jvm_args = options; });
    shell->clear();
    return dispatch("launch", {{"id", testing::kGameId}});
  }

  // The waits of 100 ms asked of the engine's sleeper so far: a stop's polls after its close request.
  int close_polls() const {
    const std::vector<int64_t> waits = fakes->session_waits.waits_ms();
    return static_cast<int>(std::count(waits.begin(), waits.end(), 100));
  }

  // Until every session thread has recorded the end.
  bool idle() { return fakes->engine.sessions->wait_until_idle(kDeadline); }

  bool wait_for_event(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (shell->events_named(name).empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const testing::RecordedEvent& event : shell->events()) names.push_back(event.event);
    return names;
  }

  // The last "operation" record the page saw; null when none.
  json last_record() const {
    const std::vector<testing::RecordedEvent> records = shell->events_named("operation");
    return records.empty() ? json() : json(records.back().value);
  }

  bool running() {
    return core->running.with([](const auto& running) { return running.count(testing::kGameId) > 0; });
  }

  uint64_t playtime() {
    return core->state.with([](const model::Data& library) { return library.games.at(0).playtime; });
  }

  testing::TempDir work;
  testing::FakeServices services;
  testing::GameUniverse universe{services};
};

TEST_F(SessionOpsTest, TheGamesExitCodeDecidesTheRecordedEnd) {
  const struct Case {
    std::vector<std::string> options;
    std::string phase;
    std::string message;
  } cases[] = {
      {{}, "ready", kClosed},
      {{"-Dtolm.exit=3"}, "failed", unexpected_exit(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result<json> started = play(c.options);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(*started, json({{"started", true}}));
    ASSERT_TRUE(idle());
    const json end = last_record();
    EXPECT_EQ(end["phase"], c.phase);
    EXPECT_EQ(end["message"], c.message);
    EXPECT_EQ(end["gameId"], testing::kGameId);
    EXPECT_EQ(end["error"], c.phase == "failed" ? json(c.message) : json());
    // The page restores its window on "game-exited", then sees the end; no crash was recognised.
    const std::vector<std::string> names = event_names();
    const auto exited = std::find(names.begin(), names.end(), "game-exited");
    ASSERT_NE(exited, names.end());
    EXPECT_EQ(std::vector<std::string>(exited, names.end()), (std::vector<std::string>{"game-exited", "operation"}));
    EXPECT_EQ(shell->events_named("game-exited")[0].value, testing::kGameId);
    EXPECT_FALSE(running());
    // Java read its arguments from a file only the player may read, gone with the session.
    EXPECT_NE(log().find("\nARGFILE rw-------\n"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(folder() / ".tolm-java-arguments"));
  }
}

TEST_F(SessionOpsTest, ALongSessionsLogKeepsItsStartAndItsNewestOutput) {
  // 9 MiB on standard output, then 1 MiB on standard error, in lines of 1 KiB.
  ASSERT_TRUE(play({"-Dtolm.flood=9216", "-Dtolm.floodErr=1024"}).ok());
  ASSERT_TRUE(idle());
  const std::string logged = log();
  EXPECT_EQ(logged.rfind("FAKE GAME STARTED\n", 0), 0u) << "the start of the session is kept";
  const std::vector<std::string> lines = lines_of(logged);
  const auto marker = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[TOLM] ") && line.ends_with(" lines of game output left out here");
  });
  ASSERT_NE(marker, lines.end()) << "one line says where output was left out";
  EXPECT_EQ(std::count_if(marker + 1, lines.end(), [](const std::string& line) { return line.starts_with("[TOLM]"); }),
            0);
  EXPECT_EQ(std::count(marker, lines.end(), std::string(1023, 'e')), 1024) << "the newest output is all there";
  EXPECT_LE(logged.size(), 8u * 1'048'576 + 2048) << "about 1 MiB of head and 7 MiB of tail";
  EXPECT_EQ(last_record()["message"], kClosed) << "the game was never blocked on a full pipe";
}

TEST_F(SessionOpsTest, BytesThatAreNotUtf8AreReplacedAndLoggingGoesOn) {
  ASSERT_TRUE(play({"-Dtolm.invalidUtf8=true"}).ok());
  ASSERT_TRUE(idle());
  // The streams are logged as their lines come, so the standard error's line may be the first.
  const std::string logged = "\n" + log();
  EXPECT_NE(logged.find("\nHELPER found\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\nBAD \ufffd\ufffd\nAFTER BAD\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\nSTDERR AFTER BAD\n"), std::string::npos) << logged;
  EXPECT_EQ(last_record()["message"], kClosed);
}

TEST_F(SessionOpsTest, TwoHundredMiBWithoutALineFeedKeepTheLaunchersMemoryBounded) {
  const long before = peak_memory_kib();
  ASSERT_TRUE(play({"-Dtolm.noFeed=209715200"}).ok());
  ASSERT_TRUE(idle());
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024) << "KiB more at the peak";
  const std::string logged = log();
  const std::string cut = std::string(1'048'576, 'a') + "\nAFTER\n";
  ASSERT_GE(logged.size(), cut.size());
  EXPECT_EQ(logged.substr(logged.size() - cut.size()), cut) << "the line is cut after 1 MiB, the next one logged";
  EXPECT_EQ(logged.find(std::string(1'048'577, 'a')), std::string::npos);
  EXPECT_EQ(last_record()["message"], kClosed);
}

TEST_F(SessionOpsTest, PlayTimeFollowsTheClockAtMostADayAndNeverBackwards) {
  const struct Case {
    std::chrono::nanoseconds played;
    uint64_t added;
  } cases[] = {{30h, 86'400}, {-1h, 0}, {90s + 900ms, 90}};
  const fs::path go = folder() / "go";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.played.count()) + " ns played");
    fs::remove(go);
    const uint64_t before = playtime();
    ASSERT_TRUE(play({"-Dtolm.waitFor=" + go.string()}).ok());
    ASSERT_EQ(last_record()["phase"], "running");
    fakes->clock.advance(c.played);
    testing::write_file(go, "");
    ASSERT_TRUE(idle());
    EXPECT_EQ(playtime(), before + c.added);
    EXPECT_NE(testing::read_file(data_dir() / "state.json").find("\"playtime\": " + std::to_string(before + c.added)),
              std::string::npos)
        << "the play time is saved";
  }
}

TEST_F(SessionOpsTest, AFailingExitWhileAnotherGamesInstallRunsLeavesThatRecordAlone) {
  const fs::path go = folder() / "go";
  ASSERT_TRUE(play({"-Dtolm.exit=3", "-Dtolm.waitFor=" + go.string()}).ok());
  ASSERT_EQ(last_record()["phase"], "running");
  // Another game's install takes the runner while this game plays.
  std::optional<model::BusyLease> lease = model::BusyLease::take(*core);
  ASSERT_TRUE(lease.has_value());
  model::report_phase(*core, testing::kOtherGameId, model::Phase::kDownloading, "Step 2 of 4");
  const std::optional<model::Operation> install = core->operation.copy();
  shell->clear();
  testing::write_file(go, "");
  ASSERT_TRUE(idle());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"game-exited", "game-failure", "state-changed"}));
  EXPECT_EQ(shell->events_named("game-failure")[0].value, unexpected_exit(3));
  EXPECT_EQ(core->operation.copy(), install) << "no \"failed\" record over the install's";
  EXPECT_FALSE(running());
}

TEST_F(SessionOpsTest, WithoutADisplayNoWindowIsSeenAndStopEndsTheGameAtOnce) {
  {
    const testing::ScopedEnvironmentVariable no_display("DISPLAY", std::nullopt);
    ASSERT_TRUE(play({"-Dtolm.sleep=600000"}).ok());
    const Result<json> stopped = dispatch("stop", {{"id", testing::kGameId}});
    ASSERT_TRUE(stopped.ok()) << stopped.error();
    EXPECT_EQ(*stopped, true);
    EXPECT_EQ(close_polls(), 0) << "no window to ask: straight to the kill";
    ASSERT_TRUE(idle());
  }
  EXPECT_EQ(last_record()["phase"], "ready") << "a game the stop killed closed cleanly";
  EXPECT_EQ(last_record()["message"], kClosed);
  EXPECT_TRUE(shell->events_named("window-shown").empty());
  EXPECT_EQ(error_of("stop", {{"id", testing::kGameId}}), "Game is not running");
}

// The fake game's 300 x 300 window on the test display.
class GameSessionOnTheDesktop : public SessionOpsTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a display";
    SessionOpsTest::SetUp();
  }
};

TEST_F(GameSessionOnTheDesktop, AShownWindowIsReportedAndAHonouredCloseEndsTheGameByItsOwnExit) {
  ASSERT_TRUE(play({"-Dtolm.window=true", "-Dtolm.exit=5"}).ok());
  ASSERT_TRUE(wait_for_event("window-shown"));
  EXPECT_EQ(shell->events_named("window-shown")[0].value, testing::kGameId);
  const Result<json> stopped = dispatch("stop", {{"id", testing::kGameId}});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_GE(close_polls(), 1) << "the close request was waited on";
  EXPECT_LT(close_polls(), 30) << "the game left on the close request";
  ASSERT_TRUE(idle());
  EXPECT_EQ(last_record()["phase"], "failed");
  EXPECT_EQ(last_record()["message"], unexpected_exit(5)) << "judged by its own exit code, not killed";
  EXPECT_FALSE(running());
}

TEST_F(GameSessionOnTheDesktop, AWindowThatIgnoresTheCloseIsKilledAfterThreeSecondsAndCountsAsClean) {
  ASSERT_TRUE(play({"-Dtolm.window=true", "-Dtolm.ignoreClose=true", "-Dtolm.exit=5"}).ok());
  ASSERT_TRUE(wait_for_event("window-shown"));
  const Result<json> stopped = dispatch("stop", {{"id", testing::kGameId}});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(close_polls(), 30) << "30 polls of 100 ms first";
  ASSERT_TRUE(idle());
  EXPECT_NE(log().find("\nCLOSE IGNORED\n"), std::string::npos) << log();
  EXPECT_EQ(last_record()["phase"], "ready");
  EXPECT_EQ(last_record()["message"], kClosed);
  EXPECT_FALSE(running());
}

}  // namespace
}  // namespace tolm::commands
