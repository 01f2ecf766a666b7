// The crashes of a web view's web process, as far as the reload after one needs them.
#pragma once

#include <chrono>
#include <optional>

namespace tolm::platform::desktop {

class WebProcessCrashes {
 public:
  static constexpr std::chrono::seconds kSoon{60};

  // Notes a crash at `now`; true when it came within kSoon of the one before.
  bool crashed_again_soon(std::chrono::steady_clock::time_point now) {
    const bool soon = last_ && now - *last_ < kSoon;
    last_ = now;
    return soon;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace tolm::platform::desktop
