// The settings the shell makes for its own web engine reach the engine (it inherits the shell's
// environment) and no program the launcher starts: neither the game nor the handler a link is
// opened with, both of which may start a web engine of their own. A value of the player's own
// stays as it is, for the engine and for every program started from here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/piped_child.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {

// The child's standard output, up to its end.
std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// The "<who> NAME=VALUE" lines of `text` for `who`, as "NAME=VALUE".
std::set<std::string> lines_of(const std::string& text, const std::string& who) {
  std::set<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(who + " ")) found.insert(line.substr(who.size() + 1));
  }
  return found;
}

// The engine's variables among the "NAME=VALUE" lines of an environment.
std::set<std::string> engine_lines(const std::string& environment) {
  std::set<std::string> found;
  std::istringstream lines(environment);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("JSC_") || line.starts_with("WEBKIT_")) found.insert(line);
  }
  return found;
}

TEST(EngineEnvironment, TheEngineGetsItsSettingsAndNeitherTheGameNorAnOpenedLinkInheritsThem) {
  const testing::TempDir xdg;
  const std::filesystem::path seen = xdg / "link-environment";
  // The player's default browser: writes the environment it was started with, whole, then renames it in place.
  testing::write_file(xdg / "browser.sh",
                      "#!/bin/sh\nenv > \"$TOLM_LINK_ENVIRONMENT.part\" && mv \"$TOLM_LINK_ENVIRONMENT.part\" "
                      "\"$TOLM_LINK_ENVIRONMENT\"\n");
  std::filesystem::permissions(xdg / "browser.sh", std::filesystem::perms::owner_all);
  testing::write_file(xdg / "data/applications/tolm-test-browser.desktop",
                      "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + (xdg / "browser.sh").string() +
                          " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  testing::write_file(xdg / "config/mimeapps.list",
                      "[Default Applications]\nx-scheme-handler/https=tolm-test-browser.desktop\n");

  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> players_own;
    std::set<std::string> engine;     // what the launcher's own environment holds, for its engine
    std::set<std::string> inherited;  // what the game and the browser get
  } cases[] = {
      {"no setting of the player's own", {}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"}, {}},
      {"the player's own painting setting",
       {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
       {"WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"},
       {"WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"}},
      {"an engine variable the shell does not set",
       {{"JSC_useJIT", "1"}},
       {"JSC_useJIT=1", "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"},
       {"JSC_useJIT=1"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(seen);
    testing::ChildSetup setup{.set_variables = {{"XDG_DATA_HOME", (xdg / "data").string()},
                                                {"XDG_CONFIG_HOME", (xdg / "config").string()},
                                                {"TOLM_LINK_ENVIRONMENT", seen.string()}},
                              .removed_variables = {"JSC_useJIT", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"}};
    for (const auto& own : c.players_own) setup.set_variables.push_back(own);
    const testing::PipedChild child =
        testing::start_piped_child({TOLM_ENGINE_ENVIRONMENT_CHILD, "https://www.minecraft.net/en-us"}, setup);
    ASSERT_GE(child.pid, 0) << c.label;
    const std::string output = read_to_end(child.output);
    ::close(child.output);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid) << c.label;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": " << output;

    EXPECT_EQ(lines_of(output, "self"), c.engine) << c.label;
    EXPECT_EQ(lines_of(output, "game"), c.inherited) << c.label;
    // The browser starts on its own after the opener has asked for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(seen)) << c.label << ": the browser was not started";
    EXPECT_EQ(engine_lines(testing::read_file(seen)), c.inherited) << c.label;
  }
}

}  // namespace
}  // namespace tolm::platform
