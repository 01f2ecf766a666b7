#include "platform/linux/system_clock.h"

#include <time.h>

namespace tolm::platform {

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

std::string local_time_text(std::chrono::system_clock::time_point time, const char* format) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char text[64];
  const size_t length = ::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

}  // namespace tolm::platform
