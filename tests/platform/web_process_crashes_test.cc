#include "platform/linux/web_process_crashes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tolm::platform::desktop {
namespace {

using namespace std::chrono_literals;

// Each case: the crashes' times from a common start, and for each whether it came soon after the one before.
TEST(WebProcessCrashes, OnlyACrashWithinAMinuteOfThePreviousOneComesSoon) {
  struct Case {
    const char* label;
    std::vector<std::chrono::seconds> at;
    std::vector<bool> soon;
  };
  for (const Case& c : {
           Case{"the first crash", {0s}, {false}},
           Case{"a second within the minute", {0s, 59s}, {false, true}},
           Case{"a second a minute later", {0s, 60s}, {false, false}},
           Case{"the minute counts from the crash before", {0s, 50s, 100s, 170s}, {false, true, true, false}},
       }) {
    WebProcessCrashes crashes;
    const auto start = std::chrono::steady_clock::time_point(1h);
    std::vector<bool> soon;
    for (const auto at : c.at) soon.push_back(crashes.crashed_again_soon(start + at));
    EXPECT_EQ(soon, c.soon) << c.label;
  }
}

}  // namespace
}  // namespace tolm::platform::desktop
