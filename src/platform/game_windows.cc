#include "platform/game_windows.h"

namespace tolm::platform {
namespace {

class EmptyDisplay final : public WindowDisplay {
 public:
  std::optional<WindowId> find_process_window(uint32_t) override { return std::nullopt; }
  bool accepts_close_request(WindowId) override { return false; }
  bool request_close(WindowId) override { return false; }
};

}  // namespace

std::unique_ptr<WindowDisplay> NoGameWindows::open() const { return std::make_unique<EmptyDisplay>(); }

}  // namespace tolm::platform
