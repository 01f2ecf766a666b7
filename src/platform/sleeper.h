// Waiting on the calling thread. Code that pauses between retries takes a Sleeper, so tests can
// record the waits instead of spending them.
#pragma once

#include <chrono>
#include <thread>

namespace tolm::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Blocks the calling thread for `duration` (nothing for zero or less). Any thread may call it.
  virtual void sleep_for(std::chrono::milliseconds duration) const = 0;
};

// The real wait of the program.
class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) const override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
};

}  // namespace tolm::platform
