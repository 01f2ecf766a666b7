// The real launcher under the test session's X display and session bus: its window, its single
// instance, and (through the probe build, which serves a probe page) the page bridge.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_session.h"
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

std::vector<TopWindow> wait_for_window(const char* title, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto found = titled(title); !found.empty()) return found;
    std::this_thread::sleep_for(100ms);
  }
  return {};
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
  StartedProgram first(TOLM_EXE, home_.path());
  const auto windows = wait_for_window(kTitle, 60s);
  ASSERT_EQ(windows.size(), 1u) << "the launcher's window did not appear";
  const TopWindow& w = windows.front();
  // Around the 1280 x 800 content GTK draws its own frame: a shadow where a compositor runs
  // (announced as frame extents), else resize edges of the same width on every side. The probe
  // below measures the content from inside the page.
  const int edge_x = w.width - w.frame_left - w.frame_right - 1280;
  const int edge_y = w.height - w.frame_top - w.frame_bottom - 800;
  EXPECT_EQ(edge_x, edge_y);
  EXPECT_GE(edge_x, 0);
  EXPECT_LE(edge_x, 40);

  std::this_thread::sleep_for(3s);  // let the page paint
  EXPECT_TRUE(save_screenshot(w, fs::path(TOLM_ARTIFACTS) / "tolm-window.png"));

  StartedProgram second(TOLM_EXE, home_.path());
  EXPECT_EQ(second.wait_exit(30s), std::optional<int>(0));
  EXPECT_EQ(titled(kTitle).size(), 1u);
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << "the first instance must go on";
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
  EXPECT_LT(report["twoSleepsMs"].get<double>(), 2800) << "two 1.5 s dispatch calls should run at once";

  json expected = json::array();
  for (int i = 0; i < 200; ++i) expected.push_back({"probe-event", i});
  expected.push_back({"state-changed", nullptr});
  EXPECT_EQ(report["events"], expected);

  EXPECT_EQ(report["isMaximized"], json({{"value", false}}));
  EXPECT_EQ(report["newWindow"], true);
  EXPECT_EQ(report["stayedOnPage"], "tolm://app/index.html");
  EXPECT_EQ(report["starts"], 1);

  // Local storage lasts from one start to the next.
  EXPECT_EQ(run_probe(home_.path())["starts"], 2);
}

TEST_F(Desktop, AFailedSetupEndsTheStartWithItsMessage) {
  StartedProgram probe(TOLM_PROBE_EXE, home_.path(),
                       {"TOLM_PROBE_SETUP_FAILS=This data schema requires a newer TOLM version."});
  std::vector<std::string> lines;
  while (auto line = probe.next_line(60s)) lines.push_back(*line);
  EXPECT_EQ(probe.wait_exit(30s), std::optional<int>(1));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "This data schema requires a newer TOLM version."), lines.end());
  EXPECT_TRUE(titled(kTitle).empty());
}

TEST_F(Desktop, ASecondStartBringsBackAWindowHiddenToTheTray) {
  StartedProgram first(TOLM_PROBE_EXE, home_.path(), {"TOLM_PROBE_MODE=hide"});
  ASSERT_EQ(wait_for_window(kTitle, 60s).size(), 1u);
  std::optional<std::string> line;
  while ((line = first.next_line(60s)) && *line != R"({"op":"hide"})") {
  }
  ASSERT_TRUE(line.has_value()) << "the page did not ask to hide";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!titled(kTitle).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(titled(kTitle).empty()) << "the window should be hidden";

  StartedProgram second(TOLM_PROBE_EXE, home_.path());
  EXPECT_EQ(second.wait_exit(30s), std::optional<int>(0));
  EXPECT_EQ(wait_for_window(kTitle, 20s).size(), 1u);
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
