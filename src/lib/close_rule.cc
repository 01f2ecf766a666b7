#include "lib/close_rule.h"

namespace tolm::lib {

CloseAction decide_close(bool close_to_tray, bool busy, bool game_running) {
  if (close_to_tray) return CloseAction::kHideToTray;
  return may_quit(busy, game_running) ? CloseAction::kClose : CloseAction::kRefuse;
}

}  // namespace tolm::lib
