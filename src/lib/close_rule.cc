#include "lib/close_rule.h"

namespace tolm::lib {

CloseAction decide_close(bool close_to_tray, bool busy, bool game_running) {
  if (close_to_tray) return CloseAction::kHideToTray;
  return may_quit(busy, game_running) ? CloseAction::kClose : CloseAction::kRefuse;
}

bool CoreActivity::busy() const { return core_->busy.load(); }

bool CoreActivity::game_running() const {
  return core_->running.with([](const auto& running) { return !running.empty(); });
}

}  // namespace tolm::lib
