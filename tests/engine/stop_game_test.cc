// Stopping a running game: a window that honours the close request ends the game by its own
// exit, one that ignores it is killed after about 3 seconds and counts as a clean close, and a
// game that exits just as the kill is sent leaves no running entry behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/engine.h"
#include "engine/session_fixture.h"

namespace tolm::engine {
namespace {

using testing::Desktop;
using testing::kGameId;
using testing::NoDesktop;
using testing::SessionFixture;
using testing::unexpected_exit;
using namespace std::chrono_literals;

std::vector<std::string> window_game(std::vector<std::string> options) {
  options.insert(options.begin(), TOLM_FAKE_WINDOW_GAME);
  return options;
}

// The waits of 100 ms the stop asked of the engine's sleeper: its polls after the close request.
int close_polls(const SessionFixture<Desktop>& fixture) {
  const std::vector<int64_t> waits = fixture.desktop.sleeper.waits_ms();
  return static_cast<int>(std::count(waits.begin(), waits.end(), 100));
}

class StopOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "needs a display";
  }
};

TEST_F(StopOnTheDesktop, AShownWindowIsReportedAndAHonouredCloseEndsTheGameByItsOwnExit) {
  SessionFixture<Desktop> fixture;
  fixture.start(window_game({"--close=honour", "--exit=5"}));
  ASSERT_TRUE(fixture.wait_for_event("window-shown"));
  EXPECT_EQ(fixture.shell->events_named("window-shown")[0].value, kGameId);
  EXPECT_TRUE(stop_game(fixture.engine, *fixture.core, kGameId).ok());
  EXPECT_GE(close_polls(fixture), 1) << "the close request was waited on";
  EXPECT_LT(close_polls(fixture), 30) << "the game left on the close request";
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->message, unexpected_exit(5)) << "judged by its own exit code, not killed";
  EXPECT_FALSE(fixture.running());
}

TEST_F(StopOnTheDesktop, AWindowThatIgnoresTheCloseIsKilledAfterThreeSecondsAndCountsAsClean) {
  SessionFixture<Desktop> fixture;
  fixture.start(window_game({"--close=ignore"}));
  ASSERT_TRUE(fixture.wait_for_event("window-shown"));
  EXPECT_TRUE(stop_game(fixture.engine, *fixture.core, kGameId).ok());
  EXPECT_EQ(close_polls(fixture), 30) << "30 polls of 100 ms first";
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->phase, model::Phase::kReady);
  EXPECT_EQ(fixture.operation()->message, "Game closed. Ready to play.");
  EXPECT_FALSE(fixture.running());
}

TEST_F(StopOnTheDesktop, AWindowWithoutTheCloseProtocolIsKilledAtOnce) {
  SessionFixture<Desktop> fixture;
  fixture.start(window_game({"--close=none"}));
  ASSERT_TRUE(fixture.wait_for_event("window-shown"));
  EXPECT_TRUE(stop_game(fixture.engine, *fixture.core, kGameId).ok());
  EXPECT_EQ(close_polls(fixture), 0) << "killed without waiting";
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->phase, model::Phase::kReady);
}

TEST(StopGame, AGameThatDoesNotRunIsNotStopped) {
  SessionFixture<NoDesktop> fixture;
  EXPECT_EQ(stop_game(fixture.engine, *fixture.core, kGameId).error(), "Game is not running");
}

TEST(StopGame, WithoutAWindowTheGameIsKilledAndItsEndIsClean) {
  SessionFixture<NoDesktop> fixture;
  fixture.start({"/bin/sleep", "600"});
  EXPECT_TRUE(stop_game(fixture.engine, *fixture.core, kGameId).ok());
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->message, "Game closed. Ready to play.");
  EXPECT_FALSE(fixture.running());
}

// A game whose kill runs a script of the test's in place of the real one.
class ScriptedKill final : public platform::Process {
 public:
  ScriptedKill(std::unique_ptr<platform::Process> real, std::function<Status(platform::Process&)> kill)
      : real_(std::move(real)), kill_(std::move(kill)) {}
  int pid() const override { return real_->pid(); }
  int pidfd() const override { return real_->pidfd(); }
  Result<size_t> read(platform::OutputStream stream, char* buffer, size_t capacity) override {
    return real_->read(stream, buffer, capacity);
  }
  Result<int> wait() override { return real_->wait(); }
  Status kill() override { return kill_(*real_); }

 private:
  std::unique_ptr<platform::Process> real_;
  std::function<Status(platform::Process&)> kill_;
};

TEST(StopGame, AGameThatExitsJustAsTheKillIsSentLeavesNoRunningEntry) {
  struct Case {
    const char* label;
    bool kill_fails;
  };
  for (const Case c :
       {Case{"the kill finds the game gone", false}, Case{"the kill fails after the game ended", true}}) {
    SCOPED_TRACE(c.label);
    SessionFixture<NoDesktop> fixture;
    const std::filesystem::path go = fixture.folder() / "go";
    auto kill = [&](platform::Process& real) -> Status {
      // The game ends on its own and its exit monitor finishes before the signal goes.
      testing::write_file(go, "");
      EXPECT_TRUE(fixture.idle());
      if (c.kill_fails) return fail("Operation not permitted (os error 1)");
      return real.kill();
    };
    fixture.hand_over(std::make_unique<ScriptedKill>(
        fixture.spawn({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done; exit 4"}), kill));
    EXPECT_TRUE(stop_game(fixture.engine, *fixture.core, kGameId).ok());
    EXPECT_FALSE(fixture.running());
    EXPECT_EQ(fixture.operation()->phase, model::Phase::kReady) << "the stop took the entry first";
  }
}

TEST(StopGame, AKillThatFailsWhileTheGameLivesPutsTheEntryBack) {
  SessionFixture<NoDesktop> fixture;
  const std::filesystem::path go = fixture.folder() / "go";
  const uint32_t pid = fixture.hand_over(std::make_unique<ScriptedKill>(
      fixture.spawn({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done"}),
      [](platform::Process&) -> Status { return fail("Operation not permitted (os error 1)"); }));
  EXPECT_EQ(stop_game(fixture.engine, *fixture.core, kGameId).error(), "Could not stop Minecraft.");
  EXPECT_EQ(fixture.core->running.copy().at(kGameId).pid, pid);
  testing::write_file(go, "");
  ASSERT_TRUE(fixture.idle());
  EXPECT_FALSE(fixture.running());
  EXPECT_EQ(fixture.operation()->message, "Game closed. Ready to play.");
}

}  // namespace
}  // namespace tolm::engine
