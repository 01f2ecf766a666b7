// The program's clock: the system's wall clock and its monotonic clock.
#pragma once

#include "platform/clock.h"

namespace tolm::platform {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
  std::chrono::steady_clock::time_point monotonic() const override;
};

}  // namespace tolm::platform
