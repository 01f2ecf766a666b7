// The windows of running games on the desktop: whether a game has shown its window, and the
// polite way to ask that window to close. The program's implementation is X11GameWindows
// (platform/linux/x11_game_windows.h); without a desktop nothing is ever found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tolm::platform {

// A window of the desktop, as its display names it.
using WindowId = uint32_t;

// One connection to the desktop. One thread at a time: each thread that looks at windows opens
// its own. Every call blocks on the display for a moment and never fails: a lost display finds
// nothing and sends nothing.
class WindowDisplay {
 public:
  virtual ~WindowDisplay() = default;

  // The first window owned by process `pid` that is viewable and larger than 100 × 100 pixels,
  // among the top-level windows and their children (where a window manager has put a frame
  // around the game's own window); none when there is no such window.
  virtual std::optional<WindowId> find_process_window(uint32_t pid) = 0;

  // Whether the window takes a close request: its WM_PROTOCOLS list WM_DELETE_WINDOW.
  virtual bool accepts_close_request(WindowId window) = 0;

  // Sends the window a WM_DELETE_WINDOW message, as a window manager's close button does.
  // False when it could not be sent.
  virtual bool request_close(WindowId window) = 0;
};

class GameWindows {
 public:
  virtual ~GameWindows() = default;

  // A connection of its own to the desktop; without one (no DISPLAY, or the display refuses), a
  // connection that finds nothing. Any thread.
  virtual std::unique_ptr<WindowDisplay> open() const = 0;
};

// The GameWindows of a machine without a desktop: every connection finds nothing.
class NoGameWindows final : public GameWindows {
 public:
  std::unique_ptr<WindowDisplay> open() const override;
};

}  // namespace tolm::platform
