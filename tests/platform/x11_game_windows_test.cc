// Finding a game's window on the test's display: by _NET_WM_PID or, without it, by the X
// server's own knowledge of the window's process; only a viewable window larger than 100 × 100.
#include "platform/linux/x11_game_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/posix_process_spawner.h"
#include "support/process_state.h"

namespace tolm::platform {
namespace {

// Starts the fake game and waits until it says its window is shown.
std::unique_ptr<Process> show_window(std::vector<std::string> options) {
  // The options hold flags alone; the program's path has to come first, as argv[0].
  options.insert(options.begin(), TOLM_FAKE_WINDOW_GAME);
  SpawnRequest request;
  request.argv = options;
  request.pipe_stdout = true;
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> process = spawner.spawn(request);
  EXPECT_TRUE(process.ok()) << process.error();
  if (!process.ok()) return nullptr;
  std::string said;
  char buffer[64];
  // A read may return part of the line, so the pieces are joined until the whole line is there.
  // End of output or a failed read ends the loop too, and the comparison below then reports what
  // the game did say.
  while (said.find("shown\n") == std::string::npos) {
    const Result<size_t> n = (*process)->read(OutputStream::kStdout, buffer, sizeof buffer);
    if (!n.ok() || *n == 0) break;
    said.append(buffer, *n);
  }
  EXPECT_EQ(said, "shown\n");
  return std::move(process).value();
}

TEST(X11GameWindows, TheWindowsOfAProcess) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a display";
  struct Case {
    std::vector<std::string> options;
    bool found;
    bool accepts_close;
  };
  // The last row is the size limit: a window of exactly 100 is not larger than 100, so it is not
  // found, and its accepts_close value goes unused.
  const std::vector<Case> cases = {
      {{"--close=honour"}, true, true},
      {{"--close=none"}, true, false},
      {{"--no-pid"}, true, true},
      {{"--size=100"}, false, false},
  };
  const X11GameWindows windows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::unique_ptr<Process> game = show_window(c.options);
    ASSERT_NE(game, nullptr);
    // Opened after show_window returns, so the game's window is already up when the search runs.
    std::unique_ptr<WindowDisplay> connection = windows.open();
    const std::optional<WindowId> window = connection->find_process_window(static_cast<uint32_t>(game->pid()));
    EXPECT_EQ(window.has_value(), c.found);
    if (window) {
      EXPECT_EQ(connection->accepts_close_request(*window), c.accepts_close);
    }
    // The test process shows no window itself. A search that returned just some visible window
    // would pass the check above but fail here.
    EXPECT_FALSE(connection->find_process_window(static_cast<uint32_t>(::getpid())).has_value());
    // The game is ended and waited for before the next case starts its own.
    EXPECT_TRUE(game->kill().ok());
    (void)game->wait();
  }
}

TEST(X11GameWindows, WithoutADisplayNothingIsFound) {
  std::unique_ptr<WindowDisplay> connection;
  {
    // DISPLAY is overridden just while open() runs. The connection lives on past the block, and it
    // must be an object that can be called, not null: its searches find nothing and its close
    // requests answer false.
    const testing::ScopedEnvironmentVariable no_display("DISPLAY", std::nullopt);
    connection = X11GameWindows().open();
  }
  EXPECT_FALSE(connection->find_process_window(1).has_value());
  EXPECT_FALSE(connection->request_close(1));
}

}  // namespace
}  // namespace tolm::platform
