#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_shell.h"
#include "lib/tray.h"

namespace tolm::lib {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kCloseBlockedEvent =
    "emit close-blocked \"Finish or cancel the current operation and stop Minecraft before closing TOLM.\"";
const std::string kQuitBlockedEvent =
    "emit close-blocked \"Stop Minecraft and wait for downloads to finish before quitting TOLM.\"";
const std::string kNotice =
    "notify TOLM is still running | It's in the system tray by the clock (look under ^). Click the TOLM icon to "
    "open it, or right-click for Play and more.";

struct TrayFixture {
  FakeShell shell;
  std::shared_ptr<FakeActivity> activity = std::make_shared<FakeActivity>();
  Tray tray{shell};
  TrayFixture(bool busy, bool running) {
    activity->is_busy = busy;
    activity->is_running = running;
    tray.set_activity(activity);
  }
};

struct CloseCase {
  bool close_to_tray;
  bool busy;
  bool running;
  std::vector<std::string> calls;
};

TEST(CloseRule, HidesRefusesOrQuitsByTrayChoiceOperationAndGame) {
  const std::vector<CloseCase> cases = {
      {true, true, true, {"hide", kNotice}},  // an install goes on while the window hides
      {true, false, false, {"hide", kNotice}},
      {false, true, false, {kCloseBlockedEvent}},
      {false, false, true, {kCloseBlockedEvent}},
      {false, true, true, {kCloseBlockedEvent}},
      {false, false, false, {"quit 0"}},
  };
  for (const CloseCase& c : cases) {
    TrayFixture f(c.busy, c.running);
    f.tray.set_close_to_tray(c.close_to_tray);
    f.tray.on_close_request();
    EXPECT_EQ(f.shell.calls, c.calls) << c.close_to_tray << c.busy << c.running;
  }
}

TEST(CloseRule, WithoutSetupNothingCountsAsRunning) {
  FakeShell shell;
  Tray tray(shell);
  tray.on_close_request();
  EXPECT_THAT(shell.calls, ElementsAre("quit 0"));
}

TEST(TrayQuit, RefusedWhileBusyOrPlayingShowsTheWindowFirst) {
  const std::vector<CloseCase> cases = {
      {false, true, false, {"show", kQuitBlockedEvent}},
      {false, false, true, {"show", kQuitBlockedEvent}},
      {false, false, false, {"quit 0"}},
      // The tray's Quit does not hide to the tray, whatever the close choice.
      {true, false, false, {"quit 0"}},
  };
  for (const CloseCase& c : cases) {
    TrayFixture f(c.busy, c.running);
    f.tray.set_close_to_tray(c.close_to_tray);
    f.tray.on_tray_menu_event("quit");
    EXPECT_EQ(f.shell.calls, c.calls) << c.busy << c.running;
  }
}

TEST(TrayHide, OnlyTheFirstHideOfARunShowsTheNotice) {
  TrayFixture f(false, false);
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  f.tray.set_close_to_tray(true);
  f.tray.on_close_request();
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  EXPECT_THAT(f.shell.calls, ElementsAre("hide", kNotice, "hide", "hide"));
}

TEST(TrayMenu, ItemsShowTheWindowOrGoToThePage) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"open", {"show"}},
      {"play", {"emit tray-action \"play\""}},
      {"stop", {"emit tray-action \"stop\""}},
      {"library", {"show", "emit tray-navigate \"library\""}},
      {"discover", {"show", "emit tray-navigate \"discover\""}},
      {"settings", {"show", "emit tray-navigate \"settings\""}},
  };
  for (const auto& [id, calls] : cases) {
    TrayFixture f(false, false);
    f.tray.on_tray_menu_event(id);
    EXPECT_EQ(f.shell.calls, calls) << id;
  }
}

TEST(TrayMenu, OpenLeadsAndStopStartsDisabled) {
  std::vector<std::string> shown;
  for (const auto& entry : Tray::menu()) {
    shown.push_back(entry.id.empty() ? "-" : entry.id + (entry.enabled ? "" : " (off)") + " " + entry.text);
  }
  EXPECT_THAT(shown, ElementsAre("open Open TOLM", "-", "play Play", "stop (off) Stop Minecraft", "-", "library Library",
                                 "discover Discover mods", "servers Servers", "skins Skins", "settings Settings", "-",
                                 "quit Quit TOLM"));
}

TEST(TrayStatusView, PlayAndStopFollowCanPlayAndRunning) {
  struct Case {
    bool can_play, running, play_enabled, stop_enabled;
  };
  for (const Case& c : std::vector<Case>{{true, false, true, false},
                                         {true, true, false, true},
                                         {false, true, false, true},
                                         {false, false, false, false}}) {
    const auto view = Tray::view({"TOLM", "Play Survival", c.can_play, c.running});
    EXPECT_EQ(view.play_enabled, c.play_enabled) << c.can_play << c.running;
    EXPECT_EQ(view.stop_enabled, c.stop_enabled) << c.can_play << c.running;
    EXPECT_EQ(view.play_text, "Play Survival");
  }
}

TEST(TrayStatusView, TitleIsTheTooltipsFirstLineCutTo127Characters) {
  const std::string long_line(200, 'x');
  EXPECT_EQ(Tray::view({long_line, "Play", true, false}).title, std::string(127, 'x'));
  EXPECT_EQ(Tray::view({"TOLM · Survival\nReady to play", "Play", true, false}).title, "TOLM · Survival");
  // Characters, not bytes: 200 two-byte letters keep 127 letters whole.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "é";
  EXPECT_EQ(Tray::view({accents, "Play", true, false}).title.size(), 127u * 2);
  EXPECT_THAT(Tray::view({"", "Play", true, false}).title, IsEmpty());
}

}  // namespace
}  // namespace tolm::lib
