// A Sleeper that remembers what it was asked to wait, and returns at once unless made to let the
// time pass for real (for a fake whose other side needs it, such as a game's window answering a
// close request).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sleeper.h"

namespace tolm::testing {

class FakeSleeper final : public platform::Sleeper {
 public:
  enum class Passes { kNoTime, kRealTime };
  explicit FakeSleeper(Passes passes = Passes::kNoTime) : passes_(passes) {}

  void sleep_for(std::chrono::milliseconds duration) const override {
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(duration);
    }
    if (passes_ == Passes::kRealTime) std::this_thread::sleep_for(duration);
  }
  // The waits asked for so far, in order, in milliseconds.
  std::vector<int64_t> waits_ms() const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> values;
    for (const std::chrono::milliseconds wait : waits_) values.push_back(wait.count());
    return values;
  }

 private:
  const Passes passes_;
  mutable std::mutex mutex_;
  mutable std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace tolm::testing
