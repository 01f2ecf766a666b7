// Helpers of the desktop tests: a started program with its own XDG folders and its standard
// output read line by line, and the top-level windows of the X display with a screenshot.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolm::testing {

// Which of a started program's streams its lines are read from.
enum class Output {
  kBoth,       // standard output and error as one stream
  kErrorOnly,  // standard error; standard output is dropped
};

// A program started with HOME and the XDG data, cache, config and state folders below `home`;
// its output is read line by line. Extra variables are "NAME=value".
class StartedProgram {
 public:
  StartedProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                 std::vector<std::string> extra_env = {}, Output output = Output::kBoth);
  ~StartedProgram();  // kills the program if it still runs
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of output, or nothing at end of output (when the program and every process
  // that inherited its output have ended) or after `limit`.
  std::optional<std::string> next_line(std::chrono::milliseconds limit);
  // The exit status, or nothing while it still runs after `limit` (a signal reads 128 + number).
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void terminate();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

struct TopWindow {
  unsigned id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  // What GTK draws around the content (_GTK_FRAME_EXTENTS: left, right, top, bottom).
  int frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
  bool viewable = false;
};

// The viewable top-level windows of $DISPLAY.
std::vector<TopWindow> viewable_windows();
// Writes the screen's part under `window` as a PNG file; false when it cannot.
bool save_screenshot(const TopWindow& window, const std::filesystem::path& file);
// True when the screen's part under `window` holds more than one colour: something was drawn
// on the window's background.
bool shows_drawing(const TopWindow& window);

// Gives the keyboard focus to the root window, so that a later focus shows who took it.
void focus_root();
// The top-level window that holds the keyboard focus (itself or through a child), or 0 when no
// top-level window holds it.
unsigned focused_top_window();

// A colour on the screen as 0xRRGGBB.
using Rgb = uint32_t;
// The colour of the screen's pixel at `x`, `y` (screen coordinates), or nothing when it cannot be read.
std::optional<Rgb> screen_pixel(int x, int y);
// Moves the pointer to `x`, `y` (screen coordinates), as the user's mouse would; false when it cannot.
bool move_pointer(int x, int y);

}  // namespace tolm::testing
