// Opening music links through the harness, in a process whose desktop setup the test decides: a
// Spotify link goes to the app when a desktop entry handles spotify: links, else to the browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "support/process_state.h"

namespace tolm::harness {
namespace {
using nlohmann::json;

constexpr const char* kTrack = "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC";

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

  // The desktop's application and setting folders are the test's own, so the machine's own
  // handlers play no part (the harness gives the data folder).
  const testing::ScopedEnvironmentVariable data_dirs{"XDG_DATA_DIRS", (root.path() / "system-data").string()};
  const testing::ScopedEnvironmentVariable config_home{"XDG_CONFIG_HOME", (root.path() / "config").string()};
  const testing::ScopedEnvironmentVariable config_dirs{"XDG_CONFIG_DIRS", (root.path() / "system-config").string()};
};

TEST_F(MusicDispatchTest, ASpotifyLinkOpensTheAppOnlyWhenItHandlesItsLinks) {
  const auto [browser_reply, browser_opened] = open(kTrack);
  EXPECT_EQ(browser_reply, R"({"ok":{"opened":"browser"}})");
  EXPECT_EQ(browser_opened, std::vector<std::string>{kTrack});

  // The app's entry and the type cache that installing a desktop entry updates, which GIO reads.
  testing::write_file(root.path() / "applications" / "spotify.desktop",
                      "[Desktop Entry]\nType=Application\nName=Spotify\nExec=/bin/true %U\n"
                      "MimeType=x-scheme-handler/spotify;\n");
  testing::write_file(root.path() / "applications" / "mimeinfo.cache",
                      "[MIME Cache]\nx-scheme-handler/spotify=spotify.desktop;\n");
  const auto [app_reply, app_opened] = open(kTrack);
  EXPECT_EQ(app_reply, R"({"ok":{"opened":"app"}})");
  EXPECT_EQ(app_opened, std::vector<std::string>{"spotify:track:4uLU6hMCjMI75M1A2tKUQC"});

  const auto [folder_reply, folder_opened] = open(std::string(kTrack) + "/");
  EXPECT_EQ(folder_reply, R"({"ok":{"opened":"browser"}})");
  EXPECT_EQ(folder_opened, std::vector<std::string>{std::string(kTrack) + "/"});
}

}  // namespace
}  // namespace tolm::harness
