// The time of day and the monotonic time, behind one interface so that code which stamps or
// paces its work can be handed a clock that tests move by hand.
#pragma once

#include <chrono>

namespace tolm::platform {

class Clock {
 public:
  virtual ~Clock();
  // The wall-clock time, for stamps that people read or that are stored.
  virtual std::chrono::system_clock::time_point now() const = 0;
  // A time that never goes back, for measuring intervals.
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

}  // namespace tolm::platform
