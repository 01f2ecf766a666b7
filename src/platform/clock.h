// The time of day and the time that only moves forward, behind one interface, so that code that
// stamps records, ages caches or measures durations can be handed a fake in tests. Any thread may
// call either function of any implementation at any time.
#pragma once

#include <chrono>
#include <string>

namespace tolm::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock: what RFC 3339 stamps and the ages of stored files are read from. It may jump
  // (the user or the network sets the system time).
  virtual std::chrono::system_clock::time_point now() const = 0;

  // A clock that never goes back, for time-outs, speeds and session lengths within this process.
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

// `time` on the local clock of this machine (its time zone), as strftime's `format` writes it
// ("%H:%M" gives "21:07"). Any thread.
std::string local_time_text(std::chrono::system_clock::time_point time, const char* format);

}  // namespace tolm::platform
