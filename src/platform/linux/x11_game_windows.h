// The desktop's windows through X11, with XCB: each open() is a connection of its own, so the
// threads that watch games never share one. A window's owner is its _NET_WM_PID, or, for a
// window without one, the process id the X server knows for the window's client (the X-Resource
// extension; local clients only). Without DISPLAY nothing is found.
#pragma once

#include "platform/game_windows.h"

namespace tolm::platform {

class X11GameWindows final : public GameWindows {
 public:
  std::unique_ptr<WindowDisplay> open() const override;
};

}  // namespace tolm::platform
