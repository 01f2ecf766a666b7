/*
 * Checks what the tray asks of the desktop shell when the window is closed, hidden or driven from
 * the tray menu. Most tests build a fixture around a real Core, trigger one tray action and
 * compare the recording shell's log, in which each call or event is one line of text, so order
 * counts as much as content. The tests at the end use the static menu and view functions, which
 * need neither a shell nor a Core.
 */
#include "lib/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace tolm::lib {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kCloseBlockedEvent =
    "close-blocked \"Finish or cancel the current operation and stop Minecraft before closing TOLM.\"";
const std::string kQuitBlockedEvent =
    "close-blocked \"Stop Minecraft and wait for downloads to finish before quitting TOLM.\"";
// The two raw literals join into one string. The comparison is exact, so a change to the notice's
// wording, key order or spacing must be repeated here.
const std::string kNotice = R"(notify {"title":"TOLM is still running","body":"It's in the system tray on your panel. )"
                            R"(Click the TOLM icon and choose Open TOLM to open it, or Play and more."})";
const std::string kShow = "show_window {}";
const std::string kHide = "hide_window {}";
const std::string kQuit = R"(quit {"status":0})";

// A tray whose activity is a real Core's: `busy` forces its busy flag, `running` puts a game in
// its running map.
struct TrayFixture {
  testing::TempDir dir;
  testing::RecordingShell shell;
  std::shared_ptr<model::Core> core = testing::core_with_games(dir.path(), {testing::sample_game()});
  // Declared after the shell it is built on, so it is destroyed before it.
  Tray tray{shell};
  TrayFixture(bool busy, bool running) {
    core->busy = busy;
    // An entry in the map is all it takes for a game to count as running; the pid is made up and
    // no process is started.
    if (running) core->running.with([](auto& games) { games[testing::kGameId] = model::GameSession{.pid = 4242}; });
    // The activity is built on the same Core the fixture keeps, so a test can change the Core
    // later and the tray sees it.
    tray.set_activity(std::make_shared<CoreActivity>(core));
  }
};

struct CloseCase {
  bool close_to_tray;
  bool busy;
  bool running;
  std::vector<std::string> log;
};

// With close-to-tray on, the window hides even when an operation and a game are both active. With
// it off, either one alone blocks the close, and only an idle tray quits.
TEST(CloseRule, HidesRefusesOrQuitsByTrayChoiceOperationAndGame) {
  const std::vector<CloseCase> cases = {
      {true, true, true, {kHide, kNotice}},  // an install goes on while the window hides
      {true, false, false, {kHide, kNotice}},
      {false, true, false, {kCloseBlockedEvent}},
      {false, false, true, {kCloseBlockedEvent}},
      {false, true, true, {kCloseBlockedEvent}},
      {false, false, false, {kQuit}},
  };
  for (const CloseCase& c : cases) {
    // A new fixture for each row, because the log accumulates and the notice is given only on the
    // first hide.
    TrayFixture f(c.busy, c.running);
    f.tray.set_close_to_tray(c.close_to_tray);
    f.tray.on_close_request();
    // The flags print as digits, so a failure marked 010 is the row with only busy set.
    EXPECT_EQ(f.shell.log(), c.log) << c.close_to_tray << c.busy << c.running;
  }
}

// No activity is set here, so the close rule has to cope without one. It then takes the idle path
// and quits.
TEST(CloseRule, WithoutSetupNothingCountsAsRunning) {
  testing::RecordingShell shell;
  Tray tray(shell);
  tray.on_close_request();
  EXPECT_THAT(shell.log(), ElementsAre(kQuit));
}

// A refusal logs the show before the event, so that the message arrives in a window the user can
// see. An accepted quit logs no show at all.
TEST(TrayQuit, RefusedWhileBusyOrPlayingShowsTheWindowFirst) {
  const std::vector<CloseCase> cases = {
      {false, true, false, {kShow, kQuitBlockedEvent}},
      {false, false, true, {kShow, kQuitBlockedEvent}},
      {false, false, false, {kQuit}},
      // The tray's Quit does not hide to the tray, whatever the close choice.
      {true, false, false, {kQuit}},
  };
  for (const CloseCase& c : cases) {
    TrayFixture f(c.busy, c.running);
    f.tray.set_close_to_tray(c.close_to_tray);
    f.tray.on_tray_menu_event("quit");
    EXPECT_EQ(f.shell.log(), c.log) << c.busy << c.running;
  }
}

// Only the flag changes between the two quits, so a tray that remembered its first answer would
// log a second refusal instead of the quit.
TEST(TrayQuit, FollowsTheBusyFlagAsItChanges) {
  TrayFixture f(true, false);
  f.tray.on_tray_menu_event("quit");
  f.core->busy = false;
  f.tray.on_tray_menu_event("quit");
  EXPECT_THAT(f.shell.log(), ElementsAre(kShow, kQuitBlockedEvent, kQuit));
}

// Hiding directly and hiding through the close rule share one notice. The first hide logs the hide
// and the notice, and the close and the last hide add one hide line each, four lines in all.
TEST(TrayHide, OnlyTheFirstHideOfARunShowsTheNotice) {
  TrayFixture f(false, false);
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  f.tray.set_close_to_tray(true);
  f.tray.on_close_request();
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  EXPECT_THAT(f.shell.log(), ElementsAre(kHide, kNotice, kHide, kHide));
}

TEST(TrayHide, WithoutATrayHostTheWindowIsMinimisedAndTheNoticeSaysSo) {
  TrayFixture f(false, false);
  // Set after the tray was built, so the tray has to look for a host when it hides and not only at
  // construction.
  f.shell.tray_host = false;
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  EXPECT_TRUE(f.tray.hide_to_tray().ok());
  EXPECT_THAT(f.shell.log(),
              ElementsAre("minimize_window {}",
                          R"(notify {"title":"TOLM is still running","body":"There's no system tray on this desktop, )"
                          R"(so it's minimized instead. Open it again from the taskbar or the app overview."})",
                          "minimize_window {}"));

  // The close rule takes the same way.
  TrayFixture closing(false, false);
  closing.shell.tray_host = false;
  closing.tray.set_close_to_tray(true);
  closing.tray.on_close_request();
  // Only the first line is compared, since the notice that goes with minimizing is covered above.
  EXPECT_EQ(closing.shell.log().front(), "minimize_window {}");
}

TEST(TrayMenu, ItemsShowTheWindowOrGoToThePage) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"open", {kShow}},
      {"play", {"tray-action \"play\""}},
      {"stop", {"tray-action \"stop\""}},
      {"library", {kShow, "tray-navigate \"library\""}},
      {"discover", {kShow, "tray-navigate \"discover\""}},
      {"settings", {kShow, "tray-navigate \"settings\""}},
  };
  for (const auto& [id, log] : cases) {
    TrayFixture f(false, false);
    f.tray.on_tray_menu_event(id);
    EXPECT_EQ(f.shell.log(), log) << id;
  }
}

TEST(TrayMenu, OpenLeadsAndStopStartsDisabled) {
  std::vector<std::string> shown;
  for (const auto& entry : Tray::menu()) {
    // Flattens each entry to one string: an empty id marks a separator and becomes "-", and a
    // disabled entry gets " (off)" after its id, as in "stop (off) Stop Minecraft".
    shown.push_back(entry.id.empty() ? "-" : entry.id + (entry.enabled ? "" : " (off)") + " " + entry.text);
  }
  EXPECT_THAT(shown, ElementsAre("open Open TOLM", "-", "play Play", "stop (off) Stop Minecraft", "-",
                                 "library Library", "discover Discover mods", "servers Servers", "skins Skins",
                                 "settings Settings", "-", "quit Quit TOLM"));
}

// Stop follows running alone, while Play needs can_play and no running game. With both true, Play
// is off and Stop is on.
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
  // Each é takes two bytes in UTF-8, so 127 whole letters are 254 bytes. A cut at 127 bytes would
  // split the 64th letter and leave invalid text.
  EXPECT_EQ(Tray::view({accents, "Play", true, false}).title.size(), 127u * 2);
  EXPECT_THAT(Tray::view({"", "Play", true, false}).title, IsEmpty());
}

}  // namespace
}  // namespace tolm::lib
