// The decisions behind closing the window and the tray's Quit, apart from any desktop, and what
// they read of the running program.
#pragma once

#include <memory>

#include "model/core.h"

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

// What the close rule and the tray's Quit read of the running program. Any thread.
class Activity {
 public:
  virtual ~Activity() = default;
  virtual bool busy() const = 0;
  virtual bool game_running() const = 0;
};

// The activity of Core: its busy flag, read atomically, and whether its running map holds a game,
// under that map's lock only.
class CoreActivity final : public Activity {
 public:
  explicit CoreActivity(std::shared_ptr<const model::Core> core) : core_(std::move(core)) {}
  bool busy() const override;
  bool game_running() const override;

 private:
  std::shared_ptr<const model::Core> core_;
};

}  // namespace tolm::lib
