// A Sleeper that returns at once and remembers what it was asked to wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sleeper.h"

namespace tolm::testing {

class FakeSleeper final : public platform::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) const override {
    std::lock_guard lock(mutex_);
    waits_.push_back(duration);
  }
  // The waits asked for so far, in order, in milliseconds.
  std::vector<int64_t> waits_ms() const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> values;
    for (const std::chrono::milliseconds wait : waits_) values.push_back(wait.count());
    return values;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace tolm::testing
