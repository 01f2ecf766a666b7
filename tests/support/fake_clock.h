// A Clock that stands still until a test moves it. Both of its clocks move together.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/clock.h"

namespace tolm::testing {

class FakeClock final : public platform::Clock {
 public:
  // 2025-01-02T03:04:05Z, and a monotonic clock at its own zero.
  static constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1735787045)};

  std::chrono::system_clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return kStart + elapsed_;
  }
  std::chrono::steady_clock::time_point monotonic() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(elapsed_);
  }

  void advance(std::chrono::nanoseconds duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::nanoseconds elapsed_{0};
};

}  // namespace tolm::testing
