// Opening music links through the harness, in a process whose desktop setup the test decides: a
// Spotify link goes to the app when a desktop entry handles spotify: links, else to the browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "harness/harness_process.h"

namespace tolm::harness {
namespace {
using nlohmann::json;

constexpr const char* kTrack = "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC";

// Points the desktop's application and setting folders at the test's own for its lifetime, so the
// machine's own handlers play no part.
class DesktopFolders {
 public:
  explicit DesktopFolders(const std::filesystem::path& root) {
    set("XDG_DATA_DIRS", (root / "system-data").string());
    set("XDG_CONFIG_HOME", (root / "config").string());
    set("XDG_CONFIG_DIRS", (root / "system-config").string());
  }
  ~DesktopFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  DesktopFolders(const DesktopFolders&) = delete;
  DesktopFolders& operator=(const DesktopFolders&) = delete;

 private:
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class MusicDispatchTest : public HarnessTest {
 protected:
  // The reply line of openMusicLink and the links the shell was asked to open.
  std::pair<std::string, std::vector<std::string>> open(const std::string& link) {
    const ProcessRun result = run({"--events", events().string(), "openMusicLink", json({{"url", link}}).dump()});
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<std::string> opened;
    for (const json& line : event_lines()) {
      if (line.value("shell", "") == "open_uri") opened.push_back(line["args"]["uri"]);
    }
    std::filesystem::remove(events());
    return {result.lines.empty() ? "" : result.lines.front(), opened};
  }

  DesktopFolders folders{root.path()};
};

TEST_F(MusicDispatchTest, ASpotifyLinkOpensTheAppOnlyWhenItHandlesItsLinks) {
  const auto [browser_reply, browser_opened] = open(kTrack);
  EXPECT_EQ(browser_reply, R"({"ok":{"opened":"browser"}})");
  EXPECT_EQ(browser_opened, std::vector<std::string>{kTrack});

  testing::write_file(root.path() / "applications" / "spotify.desktop",
                      "[Desktop Entry]\nType=Application\nName=Spotify\nExec=/bin/true %U\n"
                      "MimeType=x-scheme-handler/spotify;\n");
  const auto [app_reply, app_opened] = open(kTrack);
  EXPECT_EQ(app_reply, R"({"ok":{"opened":"app"}})");
  EXPECT_EQ(app_opened, std::vector<std::string>{"spotify:track:4uLU6hMCjMI75M1A2tKUQC"});

  const auto [folder_reply, folder_opened] = open(std::string(kTrack) + "/");
  EXPECT_EQ(folder_reply, R"({"ok":{"opened":"browser"}})");
  EXPECT_EQ(folder_opened, std::vector<std::string>{std::string(kTrack) + "/"});
}

}  // namespace
}  // namespace tolm::harness
