// The real launcher under the test session's X display and session bus: its window, its single
// instance and its start on a stored library; through the probe build, the page bridge (with a
// probe page) and the real page's calls to the program's dispatcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "desktop_session.h"
#include "model/data_dir.h"
#include "model/state_file.h"
#include "platform/linux/failure_dialog.h"
#include "platform/linux/tray_indicator.h"
#include "platform/linux/x11_game_windows.h"
#include "status_notifier_watcher.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr char kTitle[] = "TOLM — Your worlds, ready.";

std::vector<TopWindow> titled(const char* title) {
  std::vector<TopWindow> found = viewable_windows();
  std::erase_if(found, [&](const TopWindow& w) { return w.title != title; });
  return found;
}

// Polls `done` until it holds or `limit` has passed; whether it held.
template <class Done>
bool wait_until(Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::vector<TopWindow> wait_for_window(const char* title, std::chrono::seconds limit) {
  std::vector<TopWindow> found;
  wait_until([&] { return !(found = titled(title)).empty(); }, limit);
  return found;
}

// The program's window once it is shown, or none when the program ends first or `limit` passes;
// `why` then says which, with what the program printed.
std::vector<TopWindow> wait_for_program_window(StartedProgram& program, std::chrono::seconds limit, std::string& why) {
  std::vector<TopWindow> found;
  std::optional<int> exited;
  wait_until([&] { return !(found = titled(kTitle)).empty() || (exited = program.wait_exit(0ms)).has_value(); }, limit);
  if (!found.empty()) return found;
  why = exited ? "the program ended with status " + std::to_string(*exited) : "the program still runs";
  while (const std::optional<std::string> line = program.next_line(100ms)) why += "\n" + *line;
  return found;
}

// Stores a library of one game where the program started with `home` looks for it, and answers
// the file's path.
fs::path store_library(const fs::path& home, int schema) {
  const fs::path state = home / "data" / model::kApplicationId / model::kStateFileName;
  model::Data data;
  data.schema = schema;
  data.games = {sample_game(kGameId, "Shellwire Survival")};
  fs::create_directories(state.parent_path());
  EXPECT_TRUE(testing::store_state(state, data).ok());
  return state;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      FAIL() << "run under xvfb-run -a dbus-run-session (make test does)";
    }
  }
  TempDir home_;
};

TEST_F(Desktop, OneFramelessWindowAtItsSizeAndASecondStartOnlyHandsOver) {
  store_library(home_.path(), 1);
  StartedProgram first(TOLM_EXE, home_.path());
  std::string why;
  const auto windows = wait_for_program_window(first, 120s, why);
  ASSERT_EQ(windows.size(), 1u) << "the launcher's window did not appear: " << why;
  const TopWindow& w = windows.front();
  // Around the 1280 x 800 content GTK draws its own frame: a shadow where a compositor runs
  // (announced as frame extents), else resize edges of the same width on every side. The probe
  // below measures the content from inside the page.
  const int edge_x = w.width - w.frame_left - w.frame_right - 1280;
  const int edge_y = w.height - w.frame_top - w.frame_bottom - 800;
  EXPECT_EQ(edge_x, edge_y);
  EXPECT_GE(edge_x, 0);
  EXPECT_LE(edge_x, 40);

  EXPECT_TRUE(wait_until([&] { return shows_drawing(w); }, 60s)) << "the page did not paint";
  EXPECT_TRUE(save_screenshot(w, fs::path(TOLM_ARTIFACTS) / "tolm-window.png"));

  // The first instance answers the hand-over by presenting its window, which takes the focus.
  focus_root();
  ASSERT_NE(focused_top_window(), w.id);
  StartedProgram second(TOLM_EXE, home_.path());
  EXPECT_EQ(second.wait_exit(30s), std::optional<int>(0));
  EXPECT_TRUE(wait_until([&] { return focused_top_window() == w.id; }, 30s)) << "the first instance did not present";
  EXPECT_EQ(titled(kTitle).size(), 1u);
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << "the first instance must go on";
}

// A window that appeared since `before` was listed, of a tooltip's size.
std::optional<TopWindow> new_tooltip(const std::vector<TopWindow>& before) {
  for (const TopWindow& w : viewable_windows()) {
    const bool seen = std::any_of(before.begin(), before.end(), [&](const TopWindow& old) { return old.id == w.id; });
    if (!seen && w.width < 400 && w.height < 100) return w;
  }
  return std::nullopt;
}

// Settings in each theme, as the real page shows it in the real window: the frame GTK draws round
// the page (resize edges, without a compositor) takes the page's background, the colour of the
// page's own title bar, and so does the tooltip of a window button. The screenshots go to the test
// artifacts.
TEST_F(Desktop, TheWindowFrameAndTooltipsFollowThePagesThemeOnSettings) {
  store_library(home_.path(), 1);
  for (const auto& [theme, background] : {std::pair<std::string, Rgb>{"light", 0xF4F3EE}, {"dark", 0x18181B}}) {
    SCOPED_TRACE(theme);
    StartedProgram program(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=settings-" + theme});
    std::optional<std::string> line;
    while ((line = program.next_line(90s)) && *line != R"({"op":"probeSettingsShown"})") {
    }
    ASSERT_TRUE(line.has_value()) << "the page did not show Settings";
    const auto windows = wait_for_window(kTitle, 60s);
    ASSERT_EQ(windows.size(), 1u);
    const TopWindow& w = windows.front();
    const int edge = (w.width - w.frame_left - w.frame_right - 1280) / 2;
    ASSERT_GT(edge, 0) << "no frame drawn round the page to look at";
    // Half-way down the left edge, and the page's title bar right of the sidebar and left of its buttons.
    const int frame_x = w.x + w.frame_left + edge / 2;
    const int frame_y = w.y + w.height / 2;
    const int bar_x = w.x + w.frame_left + edge + 700;
    const int bar_y = w.y + w.frame_top + edge + 18;
    // The page draws and hands its theme to the window in its own time; wait for both, generously.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           (screen_pixel(frame_x, frame_y) != background || screen_pixel(bar_x, bar_y) != background)) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(save_screenshot(w, fs::path(TOLM_ARTIFACTS) / ("tolm-settings-" + theme + ".png")));
    EXPECT_EQ(screen_pixel(bar_x, bar_y), std::optional<Rgb>(background)) << "the page's title bar";
    EXPECT_EQ(screen_pixel(frame_x, frame_y), std::optional<Rgb>(background)) << "the frame round the page";

    // The pointer comes in from the page's middle and rests on "Minimize", the first of the title
    // bar's three 46 px buttons, moving by a pixel now and then as a hand would.
    const std::vector<TopWindow> before = viewable_windows();
    const int minimize_x = w.x + w.frame_left + edge + 1280 - 3 * 46 + 23;
    const int minimize_y = w.y + w.frame_top + edge + 18;
    ASSERT_TRUE(move_pointer(w.x + w.width / 2, w.y + w.height / 2));
    std::optional<TopWindow> tooltip;
    const auto shown_by = std::chrono::steady_clock::now() + 30s;
    for (int step = 0; !tooltip && std::chrono::steady_clock::now() < shown_by; ++step) {
      if (step % 10 == 0) {
        ASSERT_TRUE(move_pointer(minimize_x + step / 10 % 2, minimize_y));
      }
      std::this_thread::sleep_for(100ms);
      tooltip = new_tooltip(before);
    }
    ASSERT_TRUE(tooltip.has_value()) << "no tooltip appeared over Minimize";
    SCOPED_TRACE("tooltip " + std::to_string(tooltip->width) + "x" + std::to_string(tooltip->height));
    EXPECT_TRUE(save_screenshot(*tooltip, fs::path(TOLM_ARTIFACTS) / ("tolm-tooltip-" + theme + ".png")));
    EXPECT_EQ(screen_pixel(tooltip->x + 2, tooltip->y + tooltip->height / 2), std::optional<Rgb>(background))
        << "the tooltip";
    program.terminate();
  }
}

// Skins in the real window: the studio's 3-D preview either draws the player, seen on the screen as
// more than one colour inside the preview's box, or reads the text for a view without WebGL. Which
// one the web view gives is written to the test's output; the screenshot goes to the artifacts.
TEST_F(Desktop, SkinsShowsThePlayerOrTheWebglTextInTheRealWindow) {
  store_library(home_.path(), 1);
  StartedProgram program(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=skins"});
  json shown;
  while (auto line = program.next_line(90s)) {
    const json parsed = json::parse(*line, nullptr, false);
    if (parsed.is_object() && parsed.value("op", "") == "probeSkinsShown" && parsed.contains("args")) {
      shown = parsed["args"];
      break;
    }
  }
  ASSERT_TRUE(shown.is_object()) << "the page did not show Skins";
  const auto windows = wait_for_window(kTitle, 60s);
  ASSERT_EQ(windows.size(), 1u);
  const TopWindow& w = windows.front();
  const std::string preview = shown.value("preview", "");
  std::printf("Skins preview in the real window: %s\n", preview.c_str());
  if (preview == "text") {
    EXPECT_TRUE(save_screenshot(w, fs::path(TOLM_ARTIFACTS) / "tolm-skins.png"));
    EXPECT_EQ(shown["text"], "The 3D preview needs WebGL. Your texture can still be imported, saved and applied.");
    program.terminate();
    return;
  }
  ASSERT_EQ(preview, "player");
  const json& box = shown["box"];
  ASSERT_TRUE(box.is_array() && box.size() == 4u);
  const int edge = (w.width - w.frame_left - w.frame_right - 1280) / 2;
  const int left = w.x + w.frame_left + edge + box[0].get<int>();
  const int top = w.y + w.frame_top + edge + box[1].get<int>();
  const int width = box[2].get<int>();
  const int height = box[3].get<int>();
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 100);
  // The player stands in the middle of the box; its corner shows the background.
  const auto drawn = [&] {
    const std::optional<Rgb> background = screen_pixel(left + 2, top + 2);
    int differing = 0;
    for (int y = top + height / 6; y < top + 5 * height / 6; y += 8) {
      for (int x = left + width / 3; x < left + 2 * width / 3; x += 4) {
        const std::optional<Rgb> pixel = screen_pixel(x, y);
        if (pixel && background && *pixel != *background) ++differing;
      }
    }
    return differing;
  };
  // 1 in 4 of the sampled points, as the player covers most of the middle.
  const int samples = ((width / 3 + 3) / 4) * ((2 * height / 3 + 7) / 8);
  EXPECT_TRUE(wait_until([&] { return drawn() * 4 > samples; }, 30s)) << "no player drawn in the preview";
  EXPECT_TRUE(save_screenshot(w, fs::path(TOLM_ARTIFACTS) / "tolm-skins.png"));
  program.terminate();
}

// The reports the probe page sends ({"report", "pid"} each) until the output ends.
std::vector<json> probe_reports(StartedProgram& probe) {
  std::vector<json> reports;
  while (auto line = probe.next_line(90s)) {
    const json parsed = json::parse(*line, nullptr, false);
    if (parsed.is_object() && parsed.contains("report")) reports.push_back(parsed);
  }
  return reports;
}

// The probe page checks the bridge from inside and reports; the probe then quits.
json run_probe(const fs::path& home) {
  StartedProgram probe(TOLM_PROBE_EXE, home);
  const std::vector<json> reports = probe_reports(probe);
  EXPECT_EQ(probe.wait_exit(30s), std::optional<int>(0));
  return reports.size() == 1 ? reports.front()["report"] : json();
}

TEST_F(Desktop, PageBridgeServesOnlyItsOwnTopFrameUnderThePolicy) {
  const json report = run_probe(home_.path());
  ASSERT_FALSE(report.is_null()) << "the probe page sent no report";
  // The page runs at our own origin, where 'self' admits its module script and the policy
  // blocks its inline one.
  EXPECT_EQ(report["origin"], "tolm://app");
  EXPECT_EQ(report["bridge"], "object");
  EXPECT_EQ(report["viewport"], json::array({1280, 800}));
  EXPECT_EQ(report["inlineBlocked"], true);
  EXPECT_EQ(report["frozen"], true);
  EXPECT_EQ(report["snapshot"], json({{"value", {{"probe", true}}}}));
  // The page loaded a second time (a reload gets a fresh token) and the bridge still answered.
  EXPECT_EQ(report["reloaded"], true);
  const json refused = {{"error", "Refused: the message did not come from the launcher page."}};
  EXPECT_EQ(report["tokenless"], refused);
  EXPECT_EQ(report["wrongToken"], refused);

  const auto failure = [](const char* text) { return json{{"error", text}, {"type", "string"}}; };
  EXPECT_EQ(report["missingOp"], failure("The dispatch command needs a text op."));
  EXPECT_EQ(report["unknownCommand"], failure("Unknown command nope."));
  EXPECT_EQ(report["unknownOp"], failure("Unknown probe op."));
  EXPECT_EQ(report["thrown"], failure("Operation worker failed."));
  EXPECT_EQ(report["afterThrow"], json({{"value", {{"probe", true}}}}));
  EXPECT_EQ(report["argsSeen"], json({{"value", json::object()}}));
  EXPECT_EQ(report["metAtOnce"], json::array({true, true})) << "two dispatch calls should run at once";

  json expected = json::array();
  for (int i = 0; i < 200; ++i) expected.push_back({"probe-event", i});
  expected.push_back({"state-changed", nullptr});
  EXPECT_EQ(report["events"], expected);

  EXPECT_EQ(report["isMaximized"], json({{"value", false}}));
  EXPECT_EQ(report["newWindow"], true);
  EXPECT_EQ(report["afterFragment"], json({{"value", {{"probe", true}}}}));
  EXPECT_EQ(report["stayedOnPage"], "tolm://app/index.html#x");
  EXPECT_EQ(report["afterLeaving"], json({{"value", {{"probe", true}}}}));
  EXPECT_EQ(report["starts"], 1);

  // Local storage lasts from one start to the next.
  EXPECT_EQ(run_probe(home_.path())["starts"], 2);
}

TEST_F(Desktop, ANewerDataSchemaEndsTheStartWithItsMessageAndLeavesTheFile) {
  const fs::path state = store_library(home_.path(), 2);
  const std::string stored = read_file(state);
  StartedProgram program(TOLM_EXE, home_.path(), {}, Output::kErrorOnly);
  // The message also waits in a dialog until the user closes it; then the program ends by itself.
  const std::vector<TopWindow> dialog = wait_for_window(platform::desktop::kFailureDialogTitle, 60s);
  ASSERT_EQ(dialog.size(), 1u) << "the failure dialog should show";
  EXPECT_FALSE(program.wait_exit(0ms).has_value()) << "the program waits for the dialog's answer";
  ASSERT_TRUE(platform::X11GameWindows().open()->request_close(dialog[0].id));
  std::vector<std::string> errors;
  while (auto line = program.next_line(60s)) errors.push_back(*line);
  const std::optional<int> status = program.wait_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program should have ended";
  EXPECT_NE(*status, 0);
  EXPECT_THAT(errors, ::testing::Contains("This data schema requires a newer TOLM version."));
  EXPECT_EQ(read_file(state), stored);
  EXPECT_TRUE(titled(kTitle).empty());
}

// The program's commands as the probe build writes them out while it runs the program itself.
struct ServedCommands {
  std::vector<json> dispatch_calls;    // {"op"} as each arrives
  std::vector<json> dispatch_replies;  // {"op", "reply"}
  std::optional<json> check_update;    // {"command", "reply"}
};

ServedCommands serve_real_page(StartedProgram& program) {
  ServedCommands served;
  const auto has_snapshot_reply = [&] {
    return std::any_of(served.dispatch_replies.begin(), served.dispatch_replies.end(),
                       [](const json& line) { return line["op"] == "snapshot"; });
  };
  while (!(has_snapshot_reply() && served.check_update)) {
    const std::optional<std::string> line = program.next_line(90s);
    if (!line) break;
    const json parsed = json::parse(*line, nullptr, false);
    if (!parsed.is_object()) continue;
    if (parsed.contains("op"))
      (parsed.contains("reply") ? served.dispatch_replies : served.dispatch_calls).push_back(parsed);
    if (parsed.value("command", "") == "check_update") served.check_update = parsed;
  }
  return served;
}

TEST_F(Desktop, TheRealPageReadsItsSnapshotFromTheDispatcher) {
  store_library(home_.path(), 1);
  StartedProgram program(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=program"});
  const ServedCommands served = serve_real_page(program);
  ASSERT_FALSE(served.dispatch_calls.empty()) << "the page made no dispatch call";
  // The page hands its theme over at start too; the snapshot is read whichever comes first.
  EXPECT_TRUE(std::any_of(served.dispatch_calls.begin(), served.dispatch_calls.end(),
                          [](const json& line) { return line["op"] == "snapshot"; }));
  const auto snapshot = std::find_if(served.dispatch_replies.begin(), served.dispatch_replies.end(),
                                     [](const json& line) { return line["op"] == "snapshot"; });
  ASSERT_NE(snapshot, served.dispatch_replies.end());
  const json& value = (*snapshot)["reply"]["ok"];
  EXPECT_EQ(value["root"], (home_.path() / "data" / model::kApplicationId).string());
  EXPECT_EQ(value["version"], "1.9.0");
  EXPECT_EQ(value["data"]["games"][0]["name"], "Shellwire Survival");
  ASSERT_TRUE(served.check_update.has_value());
  EXPECT_EQ(
      (*served.check_update)["reply"],
      json({{"error", "Updates are not configured for this development build. A signed release feed is required."}}));
}

// A slow set-up (a large library's folders) never keeps the window from appearing: window "main"
// is on screen while the set-up runs, and the page, loaded after it, reads the library.
TEST_F(Desktop, TheWindowIsShownWhileTheSetUpRuns) {
  store_library(home_.path(), 1);
  const fs::path release = home_.path() / "release";
  StartedProgram program(TOLM_PROBE_EXE, home_.path(),
                         {"TOLM_PROBE_MODE=program-held", "TOLM_PROBE_RELEASE=" + release.string()});
  std::optional<std::string> line;
  while ((line = program.next_line(60s)) && json::parse(*line, nullptr, false) != json({{"setup", "held"}})) {
  }
  ASSERT_TRUE(line.has_value()) << "the set-up did not start";
  std::string why;
  const std::vector<TopWindow> shown = wait_for_program_window(program, 30s, why);
  EXPECT_FALSE(shown.empty()) << "no window while the set-up runs: " << why;
  write_file(release, "");
  const ServedCommands served = serve_real_page(program);
  const auto snapshot = std::find_if(served.dispatch_replies.begin(), served.dispatch_replies.end(),
                                     [](const json& reply) { return reply["op"] == "snapshot"; });
  ASSERT_NE(snapshot, served.dispatch_replies.end());
  EXPECT_EQ((*snapshot)["reply"]["ok"]["data"]["games"][0]["name"], "Shellwire Survival");
}

TEST_F(Desktop, ASecondStartBringsBackAWindowHiddenToTheTray) {
  // A tray that shows the icon: without one the window would be minimised, not hidden.
  const StatusNotifierWatcher tray;
  ASSERT_TRUE(tray.owned());
  StartedProgram first(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=hide"});
  ASSERT_EQ(wait_for_window(kTitle, 60s).size(), 1u);
  std::optional<std::string> line;
  while ((line = first.next_line(60s)) && *line != R"({"op":"hide"})") {
  }
  ASSERT_TRUE(line.has_value()) << "the page did not ask to hide";
  ASSERT_TRUE(wait_until([] { return titled(kTitle).empty(); }, 20s)) << "the window should be hidden";

  StartedProgram second(TOLM_PROBE_EXE, home_.path());
  EXPECT_EQ(second.wait_exit(30s), std::optional<int>(0));
  EXPECT_EQ(wait_for_window(kTitle, 20s).size(), 1u);
}

// The processes under `root`, by their parent links in /proc.
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent_of;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(text.substr(after_name + 2));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent) parent_of[std::stoi(name)] = parent;
  }
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parent_of) {
    for (pid_t up = parent; up > 1 && parent_of.count(up) > 0; up = parent_of[up]) {
      if (up == root) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// The settings the shell makes for the page's engine (tiles painted on the processor) reach its web
// process, which inherits the shell's environment.
TEST_F(Desktop, ThePagesWebProcessRunsWithTheShellsEngineSettings) {
  StartedProgram program(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=hide"});
  std::optional<std::string> line;
  while ((line = program.next_line(60s)) && *line != R"({"op":"hide"})") {
  }
  ASSERT_TRUE(line.has_value()) << "the page did not ask to hide";
  std::vector<std::string> seen;
  for (const pid_t pid : descendants(program.pid())) {
    std::ifstream comm(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "WebKitWebProces") continue;
    std::ifstream environ(fs::path("/proc") / std::to_string(pid) / "environ");
    for (std::string entry; std::getline(environ, entry, '\0');) {
      if (entry.starts_with("JSC_") || entry.starts_with("WEBKIT_SKIA")) seen.push_back(entry);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"}));
}

TEST(DesktopTray, AHostIsPresentOnlyWhileAWatcherSaysSo) {
  EXPECT_FALSE(platform::desktop::status_notifier_host_present()) << "the test bus has no tray";
  {
    const StatusNotifierWatcher tray;
    ASSERT_TRUE(tray.owned());
    EXPECT_TRUE(platform::desktop::status_notifier_host_present());
  }
  EXPECT_FALSE(platform::desktop::status_notifier_host_present());
}

TEST(DesktopTray, TheProgramsIconShipsInAThemeFolderBesideIt) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkIconTheme* theme = gtk_icon_theme_new();
  const gchar* folders[] = {TOLM_ICON_FOLDER};
  gtk_icon_theme_set_search_path(theme, folders, 1);
  EXPECT_TRUE(gtk_icon_theme_has_icon(theme, "app.tolm.launcher"));
  g_object_unref(theme);
}

TEST_F(Desktop, ARestartStartsANewProcessOnceThisOneHasEnded) {
  StartedProgram probe(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=restart"});
  const std::vector<json> reports = probe_reports(probe);
  EXPECT_EQ(probe.wait_exit(30s), std::optional<int>(0));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["report"]["starts"], 1);
  // The successor became the running instance itself instead of handing over to the old one.
  EXPECT_EQ(reports[1]["report"]["starts"], 2);
  EXPECT_NE(reports[0]["pid"], reports[1]["pid"]);
}

}  // namespace
}  // namespace tolm::testing
