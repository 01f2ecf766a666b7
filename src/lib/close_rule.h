// The decisions behind closing the window and the tray's Quit, apart from any desktop.
#pragma once

namespace tolm::lib {

enum class CloseAction {
  kHideToTray,  // close-to-tray is on: hide, whatever runs
  kRefuse,      // an operation or a game runs: stay open and say why
  kClose,       // nothing runs: the window closes and the program ends
};

// The window-close rule. Busy and running are not looked at while close-to-tray is on.
CloseAction decide_close(bool close_to_tray, bool busy, bool game_running);

// The tray's Quit: allowed only while no operation and no game runs.
inline bool may_quit(bool busy, bool game_running) { return !busy && !game_running; }

}  // namespace tolm::lib
